"""Bulk test data: many sessions and messages at once, listed and fetched like any others."""
from tests.harness import ServerTestCase


class BulkTest(ServerTestCase):
    async def post(self, body):
        async with self.http.post(self.control + "/__control/bulk", json=body) as r:
            return r.status, (await r.json() if r.status == 200 else await r.text())

    async def test_sessions_and_messages_reach_the_list_and_the_conversation(self):
        status, reply = await self.post({"sessions": 300, "status": "active", "agent_id": 1,
                                         "department_id": 2, "messages_per_session": 2})
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["count"], 300)
        first, last = reply["session_ids"]
        status, more = await self.post({"messages": {"session_id": last, "count": 50,
                                                     "sender": "agent"}})
        self.assertEqual((status, more["message_count"]), (200, 50))

        t = self.token()
        status, listed, _ = await self.call("session_list", token=t,
                                            query="&list_type=mine&department_id=2")
        sessions = listed["data"]["sessions"]
        self.assertEqual(len(sessions), 300)
        self.assertEqual(sessions[0]["id"], last)  # newest message first
        self.assertEqual(sessions[0]["last_message"], "Nachricht 52")

        status, conv, _ = await self.call("get_session", {"session_id": last}, t)
        messages = conv["data"]["messages"]
        self.assertEqual(len(messages), 52)
        self.assertEqual([m["sender_type"] for m in messages[1:3]], ["customer", "agent"])
        self.assertEqual(messages[2]["sender_id"], 1)
        stamps = [m["created_at"] for m in messages]
        self.assertEqual(stamps, sorted(stamps))
        self.assertTrue(all(s["assigned_agent_id"] == 1 and s["department_id"] == 2
                            for s in sessions if s["id"] >= first))

    async def test_bad_bodies_are_refused_and_change_nothing(self):
        st = self.server.state
        before = (len(st.sessions), len(st.messages[104]), st.next_id)
        for body, status in [
            ({}, 400),
            ({"sessions": -1}, 400),
            ({"sessions": "3"}, 400),
            ({"sessions": 3, "status": "open"}, 400),
            ({"sessions": 3, "agent_id": 99}, 404),
            ({"sessions": 3, "department_id": True}, 400),
            ({"messages": {"session_id": 9999, "count": 3}}, 404),
            ({"messages": {"session_id": 104, "count": 3, "sender": "bot"}}, 400),
            # A bad second part keeps the first from being applied.
            ({"sessions": 3, "messages": {"session_id": 104, "count": 1.5}}, 400),
        ]:
            with self.subTest(body=body):
                got, _ = await self.post(body)
                self.assertEqual(got, status)
        self.assertEqual((len(st.sessions), len(st.messages[104]), st.next_id), before)
