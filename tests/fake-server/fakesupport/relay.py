"""Live event relay: WebSocket with bearer handshake, subscribe message, event frames, pings."""
import asyncio
import base64
import json
import time

from aiohttp import WSMsgType, web

from .checks import parse_json_strict
from .errors import ApiFailure
from .state import TOPICS

RELAY_FAULT_KINDS = ("refuse", "stall", "close_after", "frames", "drop_after")


class Relay:
    def __init__(self, server):
        self.server = server
        self.sockets = []   # {"ws", "topics", "agent_id", "sent", "close_after", "conn"}
        self.log = []
        self.faults = []
        self.connections = 0

    def add_fault(self, fault):
        if fault.get("kind") not in RELAY_FAULT_KINDS:
            raise ValueError("unknown relay fault kind %r" % fault.get("kind"))
        f = dict(fault)
        f.setdefault("times", 1)
        self.faults.append(f)

    def _take_fault(self, kinds):
        for f in self.faults:
            if f["kind"] in kinds:
                if f["times"] > 0:
                    f["times"] -= 1
                    if f["times"] == 0:
                        self.faults.remove(f)
                return f
        return None

    def record(self, kind, **data):
        entry = {"seq": len(self.log), "kind": kind, "time": time.time()}
        entry.update(data)
        self.log.append(entry)

    def subscribers(self):
        return [s for s in self.sockets if s["topics"] is not None]

    async def publish(self, topic, data, frame=None):
        """Sends one event frame to every socket subscribed to the topic; returns the count."""
        text = json.dumps(frame if frame is not None else {"topic": topic, "data": data},
                          ensure_ascii=False)
        n = 0
        for s in list(self.sockets):
            if s["topics"] is None or (topic is not None and topic not in s["topics"]):
                continue
            if s["silent"]:
                self.record("withheld", conn=s["conn"], text=text)
                continue
            if await self._send(s, text):
                n += 1
        return n

    async def _send(self, s, text):
        ws = s["ws"]
        if ws.closed:
            return False
        try:
            await ws.send_str(text)
        except (ConnectionError, RuntimeError):
            return False
        s["sent"] += 1
        self.record("sent", conn=s["conn"], text=text)
        if s["close_after"] is not None and s["sent"] >= s["close_after"]:
            if s.get("drop"):
                s["req"].transport.abort()
            else:
                await self._close(s, s.get("close_code", 1000))
        return True

    @staticmethod
    async def _close(s, code):
        # Closing from another task: the socket's own handler waits for this before it ends,
        # or its default close (code 1000) would overtake ours.
        done = asyncio.get_running_loop().create_future()
        s["closing"] = done
        try:
            await s["ws"].close(code=code)
        finally:
            done.set_result(None)

    async def send_raw(self, text=None, binary=None, ping=None):
        n = 0
        for s in list(self.sockets):
            if s["ws"].closed:
                continue
            if text is not None:
                await s["ws"].send_str(text)
            elif ping is not None:
                await s["ws"].ping(ping)
            else:
                await s["ws"].send_bytes(binary)
            n += 1
        return n

    def silence(self, silent):
        """Silent sockets stay open but get no frames and have their pings ignored, as a
        connection whose far end went away without closing. Only sockets open now fall silent;
        a connection made later is normal. Returns how many sockets changed."""
        n = 0
        for s in self.sockets:
            if s["silent"] != silent:
                s["silent"] = silent
                n += 1
        self.record("silence", silent=silent, sockets=n)
        return n

    async def close_all(self, code=1000, drop=False):
        n = 0
        for s in list(self.sockets):
            if drop:
                s["req"].transport.abort()
            elif not s["ws"].closed:
                await self._close(s, code)
            n += 1
        return n

    async def handle(self, request):
        self.connections += 1
        conn = self.connections
        self.record("handshake", conn=conn, target=request.path_qs,
                    headers=[[k, v] for k, v in request.headers.items()])
        fault = self._take_fault(("stall",))
        if fault:
            self.record("stalled", conn=conn)
            await asyncio.sleep(fault.get("seconds", 3600))
            request.transport.abort()
            raise asyncio.CancelledError()
        fault = self._take_fault(("refuse",))
        if fault:
            self.record("refused", conn=conn, status=fault.get("status", 403))
            return web.json_response({"success": False, "error": "Verbindung abgelehnt"},
                                     status=fault.get("status", 403))
        if self.server.config["relay"] == "off":
            return web.json_response({"success": False, "error": "Kein Relay"}, status=404)
        auth = request.headers.get("Authorization", "")
        rec = None
        if auth.startswith("Bearer "):
            rec = self.server.state.token_record(auth[len("Bearer "):])
        if rec is None:
            self.record("refused", conn=conn, status=401)
            return web.json_response({"success": False, "error": "Nicht angemeldet"},
                                     status=401)
        ws = web.WebSocketResponse(autoping=False, heartbeat=None, timeout=2.0)
        if not ws.can_prepare(request).ok:
            return web.json_response({"success": False, "error": "Kein WebSocket"},
                                     status=400)
        await ws.prepare(request)
        s = {"ws": ws, "req": request, "topics": None, "agent_id": rec["agent_id"], "sent": 0,
             "conn": conn, "close_after": None, "silent": False}
        cf = self._take_fault(("close_after", "drop_after"))
        if cf:
            s["close_after"] = int(cf.get("frames", 0))
            s["close_code"] = cf.get("code", 1000)
            s["drop"] = cf["kind"] == "drop_after"
        frames_fault = self._take_fault(("frames",))
        self.sockets.append(s)
        self.record("open", conn=conn, agent_id=rec["agent_id"])
        try:
            while True:
                msg = await ws.receive()
                if msg.type == WSMsgType.TEXT:
                    self.record("text", conn=conn, data=msg.data)
                    if s["topics"] is None:
                        topics = self._read_subscribe(msg.data)
                        if topics is None:
                            self.record("bad_subscribe", conn=conn)
                            await ws.close(code=1008, message=b"subscribe expected")
                            break
                        s["topics"] = topics
                        self.record("subscribed", conn=conn, topics=topics)
                        if frames_fault:
                            for fr in frames_fault.get("frames", []):
                                if "text" in fr:
                                    await ws.send_str(fr["text"])
                                else:
                                    await ws.send_bytes(base64.b64decode(fr["binary_b64"]))
                        if s["close_after"] == 0:
                            if s.get("drop"):
                                request.transport.abort()
                            else:
                                await ws.close(code=s["close_code"])
                elif msg.type == WSMsgType.BINARY:
                    self.record("binary", conn=conn, size=len(msg.data))
                elif msg.type == WSMsgType.PING:
                    self.record("ping", conn=conn, data_b64=base64.b64encode(msg.data).decode(),
                                answered=not s["silent"])
                    if not s["silent"]:
                        await ws.pong(msg.data)
                elif msg.type == WSMsgType.PONG:
                    self.record("pong", conn=conn)
                elif msg.type == WSMsgType.CLOSE:
                    # The peer's close frame; code 0 means a frame without code or reason.
                    self.record("close_frame", conn=conn, code=msg.data,
                                reason=msg.extra or "")
                    break
                elif msg.type in (WSMsgType.CLOSING, WSMsgType.CLOSED):
                    break
                elif msg.type == WSMsgType.ERROR:
                    self.record("error", conn=conn, error=str(ws.exception()))
                    break
        finally:
            if "closing" in s:
                await s["closing"]
            self.sockets.remove(s)
            self.record("closed", conn=conn, code=ws.close_code)
        return ws

    @staticmethod
    def _read_subscribe(text):
        try:
            obj = parse_json_strict(text.encode("utf-8"))
        except ApiFailure:
            return None
        if not isinstance(obj, dict) or obj.get("type") != "subscribe" or set(obj) != {
                "type", "topics"}:
            return None
        topics = obj.get("topics")
        if not isinstance(topics, list) or not topics or \
                not all(isinstance(t, str) and t in TOPICS for t in topics):
            return None
        return topics
