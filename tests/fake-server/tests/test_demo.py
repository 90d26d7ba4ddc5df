"""The demo data set and its simulated customer."""
import asyncio
import collections
import random

from fakesupport import demo
from tests.harness import ServerTestCase


class DemoTest(ServerTestCase):
    async def test_demo_data_serves_every_list_and_the_customer_writes(self):
        self.server.state_factory = demo.build_demo_state
        self.server.reset()
        st = self.server.state
        counts = collections.Counter(s["status"] for s in st.sessions.values())
        self.assertEqual(set(counts), {"bot", "queue", "active", "closed"})
        self.assertEqual(sum(counts.values()), 40)
        self.assertEqual(len(st.articles), 20)
        t = self.token("demo")
        for kind in ("mine", "queue", "all"):
            status, reply, _ = await self.call(
                "session_list", token=t, query="&list_type=%s&department_id=0" % kind)
            self.assertEqual(status, 200)
            self.assertTrue(reply["data"]["sessions"])
        for action in ("kb_categories", "list_canned", "list_departments", "theme"):
            status, _, _ = await self.call(action, token=None if action == "theme" else t)
            self.assertEqual(status, 200)
        before = sum(len(m) for m in st.messages.values())
        task = asyncio.create_task(demo.simulated_customer(self.server, random.Random(1), 0, 0))
        await asyncio.sleep(0.05)
        task.cancel()
        self.assertGreater(sum(len(m) for m in st.messages.values()), before)
