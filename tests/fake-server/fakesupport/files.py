"""Attachment downloads: bearer check, Range requests, 206, 416, redirects and scripted oddities."""
import asyncio
import re

from aiohttp import web

from .errors import ApiFailure

RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


def parse_range(header, size):
    """Returns (start, end) inclusive, "unsatisfiable", or None when the header is ignored."""
    m = RANGE.match(header.strip())
    if not m or (m.group(1) == "" and m.group(2) == ""):
        return None
    first, last = m.group(1), m.group(2)
    if first == "":
        n = int(last)
        if n == 0:
            return "unsatisfiable"
        return (max(0, size - n), size - 1) if size else "unsatisfiable"
    start = int(first)
    end = int(last) if last else size - 1
    if last and end < start:
        return None
    if start >= size:
        return "unsatisfiable"
    return start, min(end, size - 1)


async def _write_body(request, status, headers, body, declared, chunked):
    resp = web.StreamResponse(status=status, headers=headers)
    if chunked:
        resp.enable_chunked_encoding()
    elif declared is not None:
        resp.content_length = declared
    await resp.prepare(request)
    if body:
        for i in range(0, len(body), 1 << 20):
            await resp.write(body[i:i + (1 << 20)])
    if declared is not None and not chunked and declared != len(body):
        request.transport.close()   # the client sees a short or empty body
        raise asyncio.CancelledError()
    await resp.write_eof()
    return resp


class Drips:
    """Downloads that send their body a byte at a time: how many are open, and their release
    (the rest of every open body at once, later ones whole)."""

    def __init__(self):
        self.open = 0
        self.started = 0
        self.released = asyncio.Event()

    def release(self, released=True):
        if released:
            self.released.set()
        else:
            self.released.clear()

    def summary(self):
        return {"open": self.open, "started": self.started,
                "released": self.released.is_set()}


async def _drip(drips, request, status, headers, body, drip_ms):
    resp = web.StreamResponse(status=status, headers=headers)
    resp.content_length = len(body)
    await resp.prepare(request)
    drips.open += 1
    drips.started += 1
    try:
        sent = 0
        while sent < len(body) and not drips.released.is_set():
            await resp.write(body[sent:sent + 1])
            sent += 1
            try:
                await asyncio.wait_for(drips.released.wait(), drip_ms / 1000)
            except asyncio.TimeoutError:
                pass
        await resp.write(body[sent:])
        await resp.write_eof()
    finally:
        drips.open -= 1
    return resp


async def serve(server, request):
    if request.method != "GET":
        raise ApiFailure(405, "Nur GET")
    entry = server.state.files.get(request.path)
    if entry is None:
        raise ApiFailure(404, "Datei nicht gefunden")
    if entry["auth"]:
        server.authenticate(request)
    if entry["redirect"] is not None:
        return web.Response(status=entry["status"] or 302,
                            headers={"Location": entry["redirect"]})
    if entry["status"]:
        return web.Response(status=entry["status"], text="Fehler %d" % entry["status"])
    data = entry["data"]
    size = len(data)
    headers = {"Content-Type": entry["mimetype"], "Accept-Ranges": "bytes"}
    rng_header = request.headers.get("Range")
    mode = entry["range"]
    status, body = 200, data
    if rng_header is not None and mode in ("honor", "refuse"):
        rng = "unsatisfiable" if mode == "refuse" else parse_range(rng_header, size)
        if rng == "unsatisfiable":
            return web.Response(status=416, headers={"Content-Range": "bytes */%d" % size})
        if rng is not None:
            status = 206
            body = data[rng[0]:rng[1] + 1]
            headers["Content-Range"] = "bytes %d-%d/%d" % (rng[0], rng[1], size)
    elif mode == "always_416":
        return web.Response(status=416, headers={"Content-Range": "bytes */%d" % size})
    if entry["content_range"] is not None:
        status = 206
        headers["Content-Range"] = entry["content_range"]
    if entry["send"] is not None:
        body = body[:entry["send"]]
    if entry["drip_ms"] is not None and not server.drips.released.is_set():
        return await _drip(server.drips, request, status, headers, body, entry["drip_ms"])
    length = entry["length"]
    if length == "none":
        return await _write_body(request, status, headers, body, None, True)
    declared = len(body) if length == "declared" else int(length)
    return await _write_body(request, status, headers, body, declared, False)
