"""Runs a server inside the test's event loop and offers small client helpers."""
import json
import unittest

import aiohttp

from fakesupport.control import make_control_app
from fakesupport.fixture import build_test_state
from fakesupport.server import Server


def compact(value):
    """JSON as the client writes it: compact, members in ascending key order."""
    return json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False).encode()


class ServerTestCase(unittest.IsolatedAsyncioTestCase):
    relay = "on"

    async def asyncSetUp(self):
        self.server = Server(build_test_state, relay=self.relay)
        await self.server.start(make_control_app(self.server, lambda: {}))
        self.base = self.server.base_url()
        self.control = "http://127.0.0.1:%d" % self.server.ports["control"]
        self.http = aiohttp.ClientSession()

    async def asyncTearDown(self):
        await self.http.close()
        await self.server.stop()

    def url(self, action, module="support-external", query=""):
        return "%s/api.php?mod=%s/%s&area=frontend%s" % (self.base, module, action, query)

    def token(self, login="anna"):
        agent = self.server.state.agent_by_login(login)
        return self.server.state.issue_token(agent)["token"]

    async def call(self, action, body=None, token=None, method=None, raw=None, headers=None,
                   module="support-external", query=""):
        h = dict(headers or {})
        if token:
            h["Authorization"] = "Bearer " + token
        data = raw
        if body is not None:
            data = compact(body)
            h.setdefault("Content-Type", "application/json")
        method = method or ("POST" if data is not None else "GET")
        async with self.http.request(method, self.url(action, module, query), data=data,
                                     headers=h) as r:
            text = await r.read()
            try:
                parsed = json.loads(text)
            except ValueError:
                parsed = None
            return r.status, parsed, r

    async def ctl(self, path, body=None):
        async with self.http.post(self.control + path, json=body or {}) as r:
            assert r.status == 200, await r.text()
            return await r.json()
