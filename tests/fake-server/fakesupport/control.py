"""Control interface for tests: request log, faults, events, state. Plain HTTP, loopback only."""
import asyncio
import base64
import json
import time

from aiohttp import web

from . import bulk, content
from .errors import ApiFailure
from .state import now_text


def _ok(data=None):
    return web.json_response({"ok": True, **(data or {})},
                             dumps=lambda o: json.dumps(o, ensure_ascii=False))


async def _body(request):
    raw = await request.read()
    if not raw:
        return {}
    try:
        return json.loads(raw)
    except ValueError:
        raise web.HTTPBadRequest(text="control body must be JSON")


def make_control_app(server, info):
    app = web.Application(client_max_size=300 * 1024 * 1024)
    r = app.router

    async def get_info(_):
        return _ok(info())

    async def get_requests(request):
        since = int(request.query.get("since", "0"))
        return _ok({"requests": server.log[since:]})

    async def clear_requests(_):
        server.log.clear()
        return _ok()

    async def add_each(request, add):
        """Adds the fault in the body, or each fault of a list, with `add`."""
        body = await _body(request)
        try:
            for f in body if isinstance(body, list) else [body]:
                add(f)
        except ValueError as e:
            raise web.HTTPBadRequest(text=str(e))
        return _ok()

    async def add_faults(request):
        return await add_each(request, server.faults.add)

    async def list_faults(_):
        return _ok({"faults": server.faults.pending()})

    async def clear_faults(_):
        server.faults.clear()
        return _ok()

    async def add_relay_faults(request):
        return await add_each(request, server.relay.add_fault)

    async def clear_relay_faults(_):
        server.relay.faults.clear()
        return _ok()

    async def relay_log(request):
        since = int(request.query.get("since", "0"))
        return _ok({"log": server.relay.log[since:],
                    "connected": len(server.relay.sockets),
                    "subscribed": len(server.relay.subscribers())})

    async def relay_send(request):
        body = await _body(request)
        if "text" in body:
            n = await server.relay.send_raw(text=body["text"])
        elif "ping_b64" in body:
            n = await server.relay.send_raw(ping=base64.b64decode(body["ping_b64"]))
        else:
            n = await server.relay.send_raw(binary=base64.b64decode(body.get("binary_b64", "")))
        return _ok({"delivered": n})

    async def relay_close(request):
        body = await _body(request)
        n = await server.relay.close_all(code=body.get("code", 1000), drop=body.get("drop", False))
        return _ok({"closed": n})

    async def relay_silence(request):
        body = await _body(request)
        return _ok({"changed": server.relay.silence(bool(body.get("silent", True)))})

    async def hang(request):
        body = await _body(request)
        await server.hang(bool(body.get("hang", True)))
        return _ok()

    async def restart(request):
        body = await _body(request)
        await server.restart(int(body.get("down_ms", 300)))
        return _ok()

    async def event(request):
        body = await _body(request)
        count = int(body.get("count", 1))
        if body.get("frame") is None and "topic" not in body:
            raise web.HTTPBadRequest(text="event needs a topic or a frame")

        async def send():
            delivered = 0
            for i in range(count):
                data = dict(body.get("data") or {})
                frame = body.get("frame")
                if body.get("stamp"):
                    data["seq"] = i
                    data["sent_ns"] = time.monotonic_ns()
                if frame is not None:
                    delivered += await server.relay.publish(None, None, frame=frame)
                else:
                    delivered += await server.relay.publish(body["topic"], data)
                if body.get("interval_ms") and i + 1 < count:
                    await asyncio.sleep(body["interval_ms"] / 1000)
            return delivered

        if body.get("background"):
            # A burst that runs on while the test drives the client: the reply comes at once,
            # the relay log shows what was sent.
            server.background(send())
            return _ok({"scheduled": count})
        return _ok({"delivered": await send()})

    async def customer_message(request):
        body = await _body(request)
        st = server.state
        sid = body.get("session_id")
        if sid not in st.sessions:
            raise web.HTTPNotFound(text="no such session")
        text = body.get("body", "Hallo")
        if "length" in body:
            # A long text made here, so a test need not send megabytes to the control port.
            try:
                text = content.long_text(body.get("body", ""), body["length"])
            except ValueError as e:
                raise web.HTTPBadRequest(text=str(e))
        msg = st.add_message(sid, "customer", text, body.get("message_type", "text"))
        if body.get("created_at") is not None:
            # Lets a test send a time stamp in another form (the old blank one, say).
            msg["created_at"] = str(body["created_at"])
        delivered = await server.relay.publish("support:message",
                                               {"session_id": sid, "message": msg})
        return _ok({"message": msg, "delivered": delivered})

    async def put_article(request):
        body = await _body(request)
        try:
            article = content.put_article(server.state, body)
        except ValueError as e:
            raise web.HTTPBadRequest(text=str(e))
        return _ok({"article": article})

    async def new_session(request):
        body = await _body(request)
        st = server.state
        sid = body.get("id") or st.new_id()
        name = body.get("customer_name", "Neue Kundin")
        st.sessions[sid] = {
            "id": sid, "customer_id": body.get("customer_id"), "customer_name": name,
            "customer_email": body.get("customer_email"), "customer_phone": None,
            "customer_info": {"name": name, "email": None, "phone": None},
            "status": body.get("status", "queue"), "assigned_agent_id": None,
            "assigned_agent_name": None, "department_id": body.get("department_id", 1),
            "last_message": None, "last_message_at": None, "unread_count": 0,
            "created_at": now_text()}
        st.messages[sid] = []
        if body.get("message"):
            st.add_message(sid, "customer", body["message"])
        delivered = 0
        if st.sessions[sid]["status"] == "queue":
            delivered = await server.relay.publish("support:queued", {"session_id": sid})
        return _ok({"session": st.sessions[sid], "delivered": delivered})

    async def revoke(request):
        body = await _body(request)
        st = server.state
        agent = st.agent_by_login(body["login"]) if "login" in body else \
            st.agents.get(body.get("agent_id"))
        if agent is None:
            raise web.HTTPNotFound(text="no such agent")
        gone = [t for t, rec in st.tokens.items() if rec["agent_id"] == agent["id"]]
        for t in gone:
            del st.tokens[t]
        return _ok({"revoked": len(gone)})

    async def reset(_):
        server.reset()
        return _ok()

    async def token(request):
        body = await _body(request)
        st = server.state
        agent = st.agent_by_login(body["login"]) if "login" in body else \
            st.agents.get(body.get("agent_id", 1))
        if agent is None:
            raise web.HTTPNotFound(text="no such agent")
        rec = st.issue_token(agent, body.get("device_name", "Test"), body.get("platform", "test"))
        return _ok({"token": rec["token"], "token_id": rec["id"], "agent_id": agent["id"]})

    async def config(request):
        body = await _body(request)
        if "relay" in body:
            if body["relay"] not in ("on", "off", "empty_url"):
                raise web.HTTPBadRequest(text="relay must be on, off or empty_url")
            server.config["relay"] = body["relay"]
        if "compress" in body:
            server.config["compress"] = bool(body["compress"])
        if "upload" in body:
            server.state.upload_config.update(body["upload"])
        if "agent" in body:
            a = body["agent"]
            agent = server.state.agents.get(a.get("id"))
            if agent is None:
                raise web.HTTPNotFound(text="no such agent")
            agent.update({k: v for k, v in a.items() if k != "id"})
        return _ok({"config": server.config, "upload": server.state.upload_config})

    async def add_file(request):
        body = await _body(request)
        if "text" in body:
            data = body["text"].encode("utf-8")
        elif "data_b64" in body:
            data = base64.b64decode(body["data_b64"])
        else:
            size = int(body.get("size", 0))
            data = bytes((i * 7 + 3) % 251 for i in range(min(size, 1 << 20)))
            while len(data) < size:
                data += data[:size - len(data)]
        path = body.get("path", "/files/test.bin")
        if not path.startswith("/files/"):
            raise web.HTTPBadRequest(text="path must start with /files/")
        opts = {k: body[k] for k in ("auth", "range", "content_range", "send", "length",
                                     "status", "redirect", "drip_ms") if k in body}
        server.state.add_file(path, data, body.get("mimetype", "application/octet-stream"),
                              **opts)
        return _ok({"path": path, "url": server.base_url() + path, "size": len(data)})

    async def get_drips(_):
        return _ok(server.drips.summary())

    async def release_drips(request):
        body = await _body(request)
        server.drips.release(bool(body.get("release", True)))
        return _ok(server.drips.summary())

    async def new_pairing(request):
        body = await _body(request)
        from . import pairing  # cryptography is loaded only when pairing is used
        try:
            out = pairing.create(server, body.get("agent_id", 1),
                                 body.get("key_form", "uncompressed"),
                                 body.get("padded", False), body.get("reply"), body.get("host"))
        except ValueError as e:
            raise web.HTTPBadRequest(text=str(e))
        return _ok(out)

    async def approval(request):
        body = await _body(request)
        decision = body.get("decision", "approve")
        if decision not in ("approve", "deny", "expire"):
            raise web.HTTPBadRequest(text="decision must be approve, deny or expire")
        n = server.signin.decide(body.get("approval_id"), body.get("agent_id"), decision)
        return _ok({"decided": n})

    async def state(_):
        return _ok({"state": server.state.summary(), "config": server.config})

    async def fallback(request):
        raise web.HTTPNotFound(text="unknown control path %s" % request.path)

    r.add_get("/__control/info", get_info)
    r.add_get("/__control/requests", get_requests)
    r.add_delete("/__control/requests", clear_requests)
    r.add_post("/__control/faults", add_faults)
    r.add_get("/__control/faults", list_faults)
    r.add_delete("/__control/faults", clear_faults)
    r.add_post("/__control/relay/faults", add_relay_faults)
    r.add_delete("/__control/relay/faults", clear_relay_faults)
    r.add_get("/__control/relay/log", relay_log)
    r.add_post("/__control/relay/send", relay_send)
    r.add_post("/__control/relay/close", relay_close)
    r.add_post("/__control/relay/silence", relay_silence)
    r.add_post("/__control/hang", hang)
    r.add_post("/__control/restart", restart)
    r.add_post("/__control/event", event)
    r.add_post("/__control/customer_message", customer_message)
    r.add_post("/__control/session", new_session)
    r.add_post("/__control/article", put_article)
    r.add_post("/__control/bulk", bulk.handler(server))
    r.add_post("/__control/reset", reset)
    r.add_post("/__control/token", token)
    r.add_post("/__control/revoke", revoke)
    r.add_post("/__control/config", config)
    r.add_post("/__control/file", add_file)
    r.add_get("/__control/drips", get_drips)
    r.add_post("/__control/drips", release_drips)
    r.add_post("/__control/pairing", new_pairing)
    r.add_post("/__control/approval", approval)
    r.add_get("/__control/state", state)
    r.add_route("*", "/{tail:.*}", fallback)
    return app
