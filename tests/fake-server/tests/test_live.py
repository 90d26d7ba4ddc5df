"""The relay: bearer handshake, subscribe, events from actions and from the control API."""
import asyncio
import json

import aiohttp

from tests.harness import ServerTestCase

SUBSCRIBE = ('{"topics":["support:queued","support:assigned","support:transferred",'
             '"support:closed","support:message"],"type":"subscribe"}')


class RelayTest(ServerTestCase):
    async def connect(self, token):
        return await self.http.ws_connect(self.server.relay_ws_url(),
                                          headers={"Authorization": "Bearer " + token},
                                          autoping=False)

    async def wait_subscribed(self, n=1):
        for _ in range(200):
            if len(self.server.relay.subscribers()) >= n:
                return
            await asyncio.sleep(0.01)
        self.fail("no subscriber")

    async def test_handshake_needs_a_valid_bearer(self):
        for headers in ({}, {"Authorization": "Bearer nope"}):
            with self.assertRaises(aiohttp.WSServerHandshakeError) as cm:
                await self.http.ws_connect(self.server.relay_ws_url(), headers=headers)
            self.assertEqual(cm.exception.status, 401)

    async def test_action_events_reach_subscribers_in_order(self):
        token = self.token()
        ws = await self.connect(token)
        await ws.send_str(SUBSCRIBE)
        await self.wait_subscribed()
        status, _, _ = await self.call("assign_to_me", {"session_id": 102}, token)
        self.assertEqual(status, 200)
        await self.call("transfer", {"session_id": 102, "agent_id": 2}, token)
        await self.call("close_session", {"session_id": 102}, token)
        frames = [json.loads((await ws.receive(timeout=5)).data) for _ in range(3)]
        self.assertEqual([f["topic"] for f in frames],
                         ["support:assigned", "support:transferred", "support:closed"])
        self.assertEqual(frames[0]["data"], {"session_id": 102, "agent_id": 1})
        self.assertEqual(frames[1]["data"],
                         {"session_id": 102, "from_agent_id": 1, "to_agent_id": 2})
        await ws.close()

    async def test_customer_message_and_ping_are_relayed_and_logged(self):
        ws = await self.connect(self.token())
        await ws.send_str(SUBSCRIBE)
        await self.wait_subscribed()
        reply = await self.ctl("/__control/customer_message",
                               {"session_id": 104, "body": "Noch da?"})
        self.assertEqual(reply["delivered"], 1)
        frame = json.loads((await ws.receive(timeout=5)).data)
        self.assertEqual(frame["topic"], "support:message")
        self.assertEqual(frame["data"]["message"]["body"], "Noch da?")
        await ws.ping(b"")
        self.assertEqual((await ws.receive(timeout=5)).type, aiohttp.WSMsgType.PONG)
        kinds = [e["kind"] for e in self.server.relay.log]
        self.assertIn("ping", kinds)
        await ws.close()

    async def test_a_background_burst_runs_on_after_the_reply(self):
        ws = await self.connect(self.token())
        await ws.send_str(SUBSCRIBE)
        await self.wait_subscribed()
        reply = await self.ctl("/__control/event", {"topic": "support:queued",
                                                    "data": {"session_id": 7}, "count": 20,
                                                    "interval_ms": 5, "background": True})
        self.assertEqual(reply["scheduled"], 20)
        # Answered before the burst ended; every frame still comes, in order.
        self.assertLess(sum(e["kind"] == "sent" for e in self.server.relay.log), 20)
        frames = [json.loads((await ws.receive(timeout=5)).data) for _ in range(20)]
        self.assertEqual({f["data"]["session_id"] for f in frames}, {7})
        self.assertEqual(sum(e["kind"] == "sent" for e in self.server.relay.log), 20)
        await ws.close()

    async def test_wrong_first_frame_closes_with_policy_code(self):
        ws = await self.connect(self.token())
        await ws.send_str('{"type":"subscribe","topics":["support:everything"]}')
        msg = await ws.receive(timeout=5)
        self.assertEqual(msg.type, aiohttp.WSMsgType.CLOSE)
        self.assertEqual(msg.data, 1008)

    async def test_relay_faults(self):
        token = self.token()
        await self.ctl("/__control/relay/faults", {"kind": "refuse", "status": 503})
        with self.assertRaises(aiohttp.WSServerHandshakeError) as cm:
            await self.connect(token)
        self.assertEqual(cm.exception.status, 503)

        await self.ctl("/__control/relay/faults", {"kind": "close_after", "frames": 1,
                                                   "code": 1011})
        ws = await self.connect(token)
        await ws.send_str(SUBSCRIBE)
        await self.wait_subscribed()
        await self.ctl("/__control/event", {"topic": "support:queued", "data": {"session_id": 7}})
        self.assertEqual(json.loads((await ws.receive(timeout=5)).data)["data"]["session_id"], 7)
        msg = await ws.receive(timeout=5)
        self.assertEqual((msg.type, msg.data), (aiohttp.WSMsgType.CLOSE, 1011))

        await self.ctl("/__control/relay/faults", {"kind": "stall", "seconds": 30})
        with self.assertRaises(asyncio.TimeoutError):
            await asyncio.wait_for(self.connect(token), 0.5)
