"""The fake support server: listeners, request log, strict dispatch of actions."""
import asyncio
import base64
import json
import time

from aiohttp import web

from . import actions, faults, files, uploads
from .checks import (check_members, media_type, parse_form_strict, parse_int_text,
                     parse_json_strict)
from .errors import ApiFailure, bad_request
from .relay import Relay
from .signin import FORM_OPTIONAL, FORM_ORDER, SignIn
from .state import now_text

MAX_BODY = 64 * 1024 * 1024

actions.ACTIONS[(actions.SE, "upload_init")].handler = uploads.upload_init
actions.ACTIONS[(actions.SE, "upload_finalize")].handler = uploads.upload_finalize
actions.ACTIONS[(actions.SE, "upload_abort")].handler = uploads.upload_abort


class Context:
    """What an action handler sees: the state, the signed-in agent and token, event publishing."""

    def __init__(self, server, agent=None, token=None):
        self.server = server
        self.state = server.state
        self.agent = agent
        self.token = token
        self.events = []

    def publish(self, topic, data):
        self.events.append((topic, data))


def envelope(data):
    return web.json_response({"success": True, "data": data},
                             dumps=lambda o: json.dumps(o, ensure_ascii=False))


def failure_response(f):
    return web.json_response(f.envelope(), status=f.status, headers=f.headers,
                             dumps=lambda o: json.dumps(o, ensure_ascii=False))


class Server:
    def __init__(self, state_factory, tls=None, relay="on", clock=time.monotonic):
        self.state_factory = state_factory
        self.state = state_factory()
        self.signin = SignIn(self.state, clock)
        self.config = {"relay": relay, "compress": False}
        self.tls = tls          # (ssl context, ca path) or None
        self.log = []
        self.faults = faults.FaultBook()
        self.relay = Relay(self)
        self.ports = {}
        self.api_runner = None
        self.control_runner = None
        # While hanging, every request of the main and alt ports waits (unanswered) until
        # released; set means answering.
        self.answering = asyncio.Event()
        self.answering.set()
        # Control work that goes on after its request was answered (a burst of events).
        self.tasks = set()
        self.drips = files.Drips()

    # ---- addresses ----
    def scheme(self):
        return "https" if self.tls else "http"

    def base_url(self):
        return "%s://127.0.0.1:%d" % (self.scheme(), self.ports["main"])

    def alt_base_url(self):
        return "%s://127.0.0.1:%d" % (self.scheme(), self.ports["alt"])

    def relay_http_url(self):
        return self.base_url() + "/relay"

    def relay_ws_url(self):
        return ("wss" if self.tls else "ws") + "://127.0.0.1:%d/relay" % self.ports["main"]

    def background(self, coro):
        """Runs `coro` on the server's loop after the current request; kept until it ends."""
        task = asyncio.get_running_loop().create_task(coro)
        self.tasks.add(task)
        task.add_done_callback(self.tasks.discard)
        return task

    def cancel_background(self):
        for task in list(self.tasks):
            task.cancel()

    def reset(self):
        self.cancel_background()
        # Open drips end (each holds its own), later ones drip again.
        self.drips.release()
        self.drips = files.Drips()
        self.state = self.state_factory()
        self.signin.state = self.state
        self.faults.clear()
        self.relay.faults.clear()
        self.log.clear()
        self.relay.log.clear()

    # ---- request log and faults ----
    async def hang(self, hanging):
        """A server that stops answering: requests wait, open relay sockets fall silent.
        Released, the waiting requests are answered and the relay speaks again."""
        if hanging:
            self.answering.clear()
        else:
            self.answering.set()
        self.relay.silence(hanging)

    @web.middleware
    async def middleware(self, request, handler):
        body = await request.read()
        port = request.transport.get_extra_info("sockname")[1] if request.transport else 0
        peer = request.transport.get_extra_info("peername") if request.transport else None
        self.log.append({
            "seq": len(self.log), "time": time.time(),
            "listener": "alt" if port == self.ports.get("alt") else "main",
            "conn": peer[1] if peer else 0,
            "method": request.method, "target": request.raw_path, "path": request.path,
            "headers": [[k, v] for k, v in request.headers.items()],
            "body_b64": base64.b64encode(body).decode(),
            "action": self.action_key(request),
        })
        await self.answering.wait()
        key = self.action_key(request)
        if key is not None and key != "relay":
            fault = self.faults.take(key)
            if fault is not None:
                resp = await faults.apply(fault, request, self)
                if resp is not None:
                    return resp
        try:
            return await handler(request)
        except ApiFailure as f:
            return failure_response(f)

    @staticmethod
    def action_key(request):
        path = request.path
        if path == "/api.php":
            mod = request.query.get("mod", "")
            return mod.split("/", 1)[1] if "/" in mod else mod
        if path.startswith("/files/"):
            return "download"
        if path == "/mod-api/support-external/pair":
            return "pair"
        if path == "/relay":
            return "relay"
        return None

    # ---- actions ----
    def authenticate(self, request):
        auth = request.headers.getall("Authorization", [])
        if len(auth) != 1 or not auth[0].startswith("Bearer ") or len(auth[0]) <= 7:
            raise ApiFailure(401, "Nicht angemeldet")
        rec = self.state.token_record(auth[0][7:])
        if rec is None:
            raise ApiFailure(401, "Sitzung abgelaufen")
        agent = self.state.agents.get(rec["agent_id"])
        if agent is None:
            raise ApiFailure(401, "Nicht angemeldet")
        rec["last_used_at"] = now_text()
        return agent, rec

    async def api(self, request):
        q = request.query
        keys = list(q.keys())
        if keys[:1] != ["mod"] or "area" not in q or q.getall("area") != ["frontend"] or \
                len(q.getall("mod")) != 1:
            raise bad_request("Erwartet ?mod=<modul>/<aktion>&area=frontend")
        if keys[1:2] != ["area"]:
            raise bad_request("area muss direkt nach mod stehen")
        module, _, name = q["mod"].partition("/")
        spec = actions.ACTIONS.get((module, name))
        if spec is None:
            raise ApiFailure(404, "Unbekannte Aktion: %s" % q["mod"])
        if request.method != spec.method:
            f = ApiFailure(405, "Methode %s nicht erlaubt" % request.method)
            f.headers["Allow"] = spec.method
            raise f
        raw = await request.read()
        ctype, _ = media_type(request.headers.get("Content-Type"))
        extra = keys[2:]
        if spec.kind == "form":
            return await self.auth_login(request, raw, ctype, extra)
        if not spec.auth:
            if "Authorization" in request.headers:
                raise bad_request("Diese Aktion nimmt kein Authorization-Feld")
            ctx = Context(self)
        else:
            agent, token = self.authenticate(request)
            ctx = Context(self, agent, token)
            if spec.perm and not agent["permissions"].get(spec.perm):
                raise ApiFailure(403, "Keine Berechtigung")
        params = {}
        if set(extra) != set(spec.query) or len(extra) != len(spec.query) or \
                [k for k in keys[2:] if k in spec.query] != list(spec.query):
            raise bad_request("Query-Parameter erwartet: %s, erhalten: %s"
                              % (list(spec.query), extra))
        for name_, kind in spec.query.items():
            if len(q.getall(name_)) != 1:
                raise bad_request("Parameter %s doppelt" % name_)
            params[name_] = parse_int_text(name_, q[name_]) if kind == "int" else q[name_]
        if spec.kind == "none":
            if raw:
                raise bad_request("Diese Aktion nimmt keinen Body")
            data = spec.handler(ctx, params)
        elif spec.kind == "multipart":
            data = uploads.upload_chunk(ctx, request.headers.get("Content-Type"), raw)
        else:
            if ctype != "application/json":
                raise bad_request("Content-Type muss application/json sein")
            body = parse_json_strict(raw)
            if spec.kind == "empty_object":
                if body != {}:
                    raise bad_request("Body muss ein leeres JSON-Objekt sein")
            else:
                check_members(body, spec.body, spec.optional)
            data = spec.handler(ctx, body)
        for topic, payload in ctx.events:
            await self.relay.publish(topic, payload)
        resp = envelope(data)
        if self.config["compress"] and "gzip" in request.headers.get("Accept-Encoding", ""):
            resp.enable_compression(web.ContentCoding.gzip)
        return resp

    async def auth_login(self, request, raw, ctype, extra):
        if extra:
            raise bad_request("auth_login nimmt keine Query-Parameter")
        if "Authorization" in request.headers:
            raise bad_request("auth_login nimmt kein Authorization-Feld")
        if ctype != "application/x-www-form-urlencoded":
            raise bad_request("Content-Type muss application/x-www-form-urlencoded sein")
        form = parse_form_strict(raw, FORM_ORDER, FORM_OPTIONAL)
        agent = self.signin.sign_in(form)
        rec = self.state.issue_token(agent, form["device_name"], form["platform"])
        return envelope({"token": rec["token"], "expires_at": rec["expires_at"],
                         "token_id": rec["id"], "user": self.state.agent_wire(agent)})

    async def download(self, request):
        return await files.serve(self, request)

    async def pair(self, request):
        from . import pairing  # cryptography is loaded only when pairing is used
        return await pairing.handle(self, request)

    async def not_found(self, request):
        raise ApiFailure(404, "Nicht gefunden: %s" % request.path)

    # ---- setup ----
    def make_app(self):
        app = web.Application(middlewares=[self.middleware], client_max_size=MAX_BODY)
        app.router.add_route("*", "/api.php", self.api)
        app.router.add_get("/relay", self.relay.handle)
        app.router.add_route("*", "/files/{tail:.*}", self.download)
        app.router.add_route("*", "/mod-api/support-external/pair", self.pair)
        app.router.add_route("*", "/{tail:.*}", self.not_found)
        return app

    async def _listen(self, main_port, alt_port):
        ssl_ctx = self.tls[0] if self.tls else None
        runner = web.AppRunner(self.make_app(), access_log=None, handle_signals=False)
        await runner.setup()
        self.api_runner = runner
        for name, port in (("main", main_port), ("alt", alt_port)):
            site = web.TCPSite(runner, "127.0.0.1", port, ssl_context=ssl_ctx,
                               reuse_address=True, shutdown_timeout=0.5)
            await site.start()
            self.ports[name] = site._server.sockets[0].getsockname()[1]

    async def start(self, control_app=None, main_port=0):
        await self._listen(main_port, 0)
        if control_app is not None:
            crunner = web.AppRunner(control_app, access_log=None, handle_signals=False)
            await crunner.setup()
            self.control_runner = crunner
            site = web.TCPSite(crunner, "127.0.0.1", 0, shutdown_timeout=0.5)
            await site.start()
            self.ports["control"] = site._server.sockets[0].getsockname()[1]

    async def restart(self, down_ms=300):
        """As a server process that ends and starts again with its data kept: every connection
        goes (relay sockets without a close frame), the ports refuse for `down_ms`, then the
        same ports answer again. Tokens, sessions and logs stay."""
        await self.relay.close_all(drop=True)
        self.answering.set()
        runner, self.api_runner = self.api_runner, None
        if runner is not None:
            await runner.cleanup()
        await asyncio.sleep(max(0, down_ms) / 1000)
        await self._listen(self.ports["main"], self.ports["alt"])

    async def stop(self):
        self.cancel_background()
        self.answering.set()
        try:
            await asyncio.wait_for(self.relay.close_all(code=1001), 2)
        except asyncio.TimeoutError:
            await self.relay.close_all(drop=True)
        for r in (self.api_runner, self.control_runner):
            if r is not None:
                await r.cleanup()
