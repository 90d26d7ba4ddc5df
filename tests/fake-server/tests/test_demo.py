"""The demo data set and its simulated customer."""
import asyncio
import collections
import random
import re

from fakesupport import demo
from fakesupport.fixture import build_test_state
from tests.harness import ServerTestCase

# The internet date-time form with a zone designator, as the client's bubbles require.
STAMP = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$")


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

    async def test_time_stamps_take_the_internet_form(self):
        self.server.state_factory = demo.build_demo_state
        self.server.reset()
        for sid, messages in self.server.state.messages.items():
            self.assertRegex(self.server.state.sessions[sid]["created_at"], STAMP)
            for m in messages:
                self.assertRegex(m["created_at"], STAMP)
        self.server.state_factory = build_test_state
        self.server.reset()
        status, reply, _ = await self.call(
            "send_agent_message", {"body": "Hallo", "message_type": "text", "session_id": 104},
            self.token())
        self.assertEqual(status, 200)
        self.assertRegex(reply["data"]["message"]["created_at"], STAMP)
        # A test may still send the old blank form on purpose.
        reply = await self.ctl("/__control/customer_message",
                               {"session_id": 104, "body": "Alt",
                                "created_at": "2026-12-16 14:05:00"})
        self.assertEqual(reply["message"]["created_at"], "2026-12-16 14:05:00")
