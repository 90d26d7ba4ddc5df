"""Outages a client must live through: a silent relay, a server that stops answering, a restart."""
import asyncio
import json

import aiohttp

from tests.harness import ServerTestCase
from tests.test_live import SUBSCRIBE


class OutageTest(ServerTestCase):
    async def subscribed_socket(self, token):
        ws = await self.http.ws_connect(self.server.relay_ws_url(),
                                        headers={"Authorization": "Bearer " + token},
                                        autoping=False)
        await ws.send_str(SUBSCRIBE)
        for _ in range(200):
            if self.server.relay.subscribers():
                return ws
            await asyncio.sleep(0.01)
        self.fail("no subscriber")

    async def test_silent_socket_gets_nothing_until_spoken_to_again(self):
        ws = await self.subscribed_socket(self.token())
        self.assertEqual((await self.ctl("/__control/relay/silence", {"silent": True}))["changed"], 1)
        reply = await self.ctl("/__control/customer_message", {"session_id": 104, "body": "Eins"})
        self.assertEqual(reply["delivered"], 0)
        await ws.ping(b"")
        with self.assertRaises(asyncio.TimeoutError):
            await ws.receive(timeout=0.3)
        # The message is kept, only its frame was withheld.
        self.assertEqual(self.server.state.messages[104][-1]["body"], "Eins")
        await self.ctl("/__control/relay/silence", {"silent": False})
        await ws.ping(b"")
        self.assertEqual((await ws.receive(timeout=5)).type, aiohttp.WSMsgType.PONG)
        # A connection made while another one is silent is a normal one.
        await self.ctl("/__control/relay/silence", {"silent": True})
        fresh = await self.subscribed_socket(self.token())
        reply = await self.ctl("/__control/customer_message", {"session_id": 104, "body": "Zwei"})
        self.assertEqual(reply["delivered"], 1)
        self.assertEqual(json.loads((await fresh.receive(timeout=5)).data)["data"]["message"]["body"],
                         "Zwei")
        await ws.close()
        await fresh.close()

    async def test_hanging_server_answers_once_released(self):
        token = self.token()
        await self.ctl("/__control/hang", {"hang": True})
        call = asyncio.ensure_future(self.call("me", token=token))
        await asyncio.sleep(0.3)
        self.assertFalse(call.done())
        await self.ctl("/__control/hang", {"hang": False})
        status, body, _ = await asyncio.wait_for(call, 5)
        self.assertEqual(status, 200)
        self.assertEqual(body["data"]["user"]["id"], 1)

    async def test_restart_drops_connections_and_keeps_the_data(self):
        token = self.token()
        ws = await self.subscribed_socket(token)
        await self.ctl("/__control/customer_message", {"session_id": 104, "body": "Vorher"})
        await ws.receive(timeout=5)
        port = self.server.ports["main"]
        await self.ctl("/__control/restart", {"down_ms": 100})
        msg = await ws.receive(timeout=5)
        self.assertIn(msg.type, (aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR,
                                 aiohttp.WSMsgType.CLOSE))
        self.assertEqual(self.server.ports["main"], port)
        # Same port, same token, same messages.
        status, body, _ = await self.call("get_session", {"session_id": 104}, token)
        self.assertEqual(status, 200, body)
        self.assertIn("Vorher", [m["body"] for m in body["data"]["messages"]])

    async def test_revoked_tokens_are_refused(self):
        token = self.token()
        other = self.token("bernd")
        self.assertEqual((await self.ctl("/__control/revoke", {"login": "anna"}))["revoked"], 1)
        status, _, _ = await self.call("me", token=token)
        self.assertEqual(status, 401)
        status, _, _ = await self.call("me", token=other)
        self.assertEqual(status, 200)
