"""Scripted faults: answers a test asks for in place of the normal reply of one action."""
import asyncio
import json

from aiohttp import web

KINDS = ("status", "envelope", "raw", "truncated", "delay", "drop", "redirect", "oversized")


class FaultBook:
    """Faults waiting per action, used first-in first-out. A fault with "times" -1 stays."""

    def __init__(self):
        self.queue = {}

    def add(self, fault):
        if not isinstance(fault, dict) or not isinstance(fault.get("action"), str):
            raise ValueError("a fault needs an action")
        kind = fault.get("kind")
        if kind not in KINDS:
            raise ValueError("unknown fault kind %r" % kind)
        times = fault.get("times", 1)
        if not isinstance(times, int) or times == 0 or times < -1:
            raise ValueError("times must be a positive count or -1")
        f = dict(fault)
        f["times"] = times
        self.queue.setdefault(fault["action"], []).append(f)

    def take(self, action):
        for key in (action, "*"):
            q = self.queue.get(key)
            if q:
                f = q[0]
                if f["times"] > 0:
                    f["times"] -= 1
                    if f["times"] == 0:
                        q.pop(0)
                return f
        return None

    def clear(self):
        self.queue.clear()

    def pending(self):
        return {k: v for k, v in self.queue.items() if v}


def _body_bytes(fault, default_error):
    if "json" in fault:
        return json.dumps(fault["json"]).encode(), "application/json"
    if "body" in fault:
        return fault["body"].encode("utf-8"), fault.get("content_type", "text/plain")
    if "body_b64" in fault:
        import base64
        return base64.b64decode(fault["body_b64"]), fault.get("content_type",
                                                             "application/octet-stream")
    env = {"success": False}
    if fault.get("error", default_error) is not None:
        env["error"] = fault.get("error", default_error)
    if "details" in fault:
        env["details"] = fault["details"]
    return json.dumps(env).encode(), "application/json"


def _headers(fault):
    h = dict(fault.get("headers") or {})
    if "retry_after" in fault:
        h["Retry-After"] = str(fault["retry_after"])
    return h


async def drop_connection(request):
    request.transport.abort()
    raise asyncio.CancelledError()


async def apply(fault, request, server):
    """Returns a response for the fault, or None to go on with the normal handler."""
    delay = fault.get("delay_ms", 0)
    if delay:
        await asyncio.sleep(delay / 1000)
    kind = fault["kind"]
    status = fault.get("status", 200)
    if kind == "delay":
        return None
    if kind == "drop":
        await drop_connection(request)
    if kind == "status":
        body, ctype = _body_bytes(fault, "Fehler %d" % status)
        return web.Response(status=status, body=body, content_type=ctype,
                            headers=_headers(fault))
    if kind == "envelope":
        env = {"success": fault.get("success", False)}
        for k in ("error", "data", "details"):
            if k in fault:
                env[k] = fault[k]
        return web.Response(status=status, body=json.dumps(env).encode(),
                            content_type="application/json", headers=_headers(fault))
    if kind == "raw":
        body, ctype = _body_bytes(fault, None)
        return web.Response(status=status, body=body, content_type=ctype,
                            headers=_headers(fault))
    if kind == "redirect":
        location = fault.get("location", "{self}")
        location = (location.replace("{self}", request.path_qs)
                    .replace("{alt}", server.alt_base_url() + request.path_qs)
                    .replace("{base}", server.base_url()))
        headers = _headers(fault)
        headers["Location"] = location
        return web.Response(status=fault.get("status", 302), headers=headers)
    if kind == "truncated":
        body, ctype = _body_bytes(fault, "abgeschnitten")
        if "json" not in fault and "body" not in fault:
            body = json.dumps({"success": True, "data": {"padding": "x" * 256}}).encode()
        resp = web.StreamResponse(status=status, headers=_headers(fault))
        resp.content_type = ctype
        resp.content_length = len(body)
        await resp.prepare(request)
        await resp.write(body[:max(1, len(body) // 2)])
        request.transport.close()
        raise asyncio.CancelledError()
    if kind == "oversized":
        size = int(fault.get("size", 10 * 1024 * 1024 + 1))
        resp = web.StreamResponse(status=status, headers=_headers(fault))
        resp.content_type = "application/json"
        if not fault.get("chunked", False):
            resp.content_length = size
        await resp.prepare(request)
        head = b'{"success":true,"data":"'
        tail = b'"}'
        pad = max(0, size - len(head) - len(tail))
        await resp.write(head)
        block = b"x" * 65536
        while pad > 0:
            n = min(pad, len(block))
            await resp.write(block[:n])
            pad -= n
        await resp.write(tail)
        await resp.write_eof()
        return resp
    return None
