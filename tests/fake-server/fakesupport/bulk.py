"""Bulk test data: thousands of sessions and messages written straight into the state.

Nothing is relayed: a client sees the records at its next list or conversation load.
"""
import datetime
import json

from aiohttp import web

from .state import stamp

STATUSES = ("bot", "queue", "active", "closed")
SENDERS = ("customer", "agent")
# Far above a working day's data, low enough that a typo cannot exhaust the server's memory.
MAX_SESSIONS = 100000
MAX_MESSAGES = 100000


def _count(value, name, limit):
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= limit:
        raise ValueError("%s must be an integer from 0 to %d" % (name, limit))
    return value


def _stamps(count, end):
    """`count` time stamps one second apart, the last one at `end`: oldest first."""
    return [stamp(end - datetime.timedelta(seconds=count - 1 - i)) for i in range(count)]


def _after(messages, count):
    """The newest of `count` new messages: now, or later when the conversation already ends
    less than `count` seconds before now (appended messages stay in time order)."""
    now = datetime.datetime.now(datetime.timezone.utc)
    try:
        last = datetime.datetime.fromisoformat(messages[-1]["created_at"]) if messages else None
    except (TypeError, ValueError):
        last = None
    if last is None or last.tzinfo is None:
        return now
    return max(now, last + datetime.timedelta(seconds=count))


def check_messages(st, session_id, count, sender):
    if isinstance(session_id, bool) or not isinstance(session_id, int):
        raise ValueError("session_id must be an integer")
    if session_id not in st.sessions:
        raise LookupError("no such session")
    if sender not in SENDERS:
        raise ValueError("sender must be customer or agent")
    _count(count, "count", MAX_MESSAGES)


def add_messages(st, session_id, count, sender="customer", end=None):
    """Appends messages "Nachricht <n>" (n counts on from the session's messages) one second
    apart, the newest at `end` (now). Returns the new messages' ids."""
    check_messages(st, session_id, count, sender)
    session = st.sessions[session_id]
    author = None
    if sender == "agent":
        author = st.agents.get(session.get("assigned_agent_id")) or st.agents.get(1)
    end = end or _after(st.messages.get(session_id, []), count)
    first = len(st.messages.get(session_id, [])) + 1
    ids = []
    for i, created in enumerate(_stamps(count, end)):
        msg = st.add_message(session_id, sender, "Nachricht %d" % (first + i), sender=author)
        msg["created_at"] = created
        session["last_message_at"] = created
        ids.append(msg["id"])
    return ids


def check_sessions(st, count, status, agent_id, department_id, messages_per_session):
    _count(count, "sessions", MAX_SESSIONS)
    _count(messages_per_session, "messages_per_session", MAX_MESSAGES)
    if count * messages_per_session > MAX_MESSAGES * 10:
        raise ValueError("too many messages in all")
    if status not in STATUSES:
        raise ValueError("status must be one of " + ", ".join(STATUSES))
    for name, value in (("agent_id", agent_id), ("department_id", department_id)):
        if value is not None and (isinstance(value, bool) or not isinstance(value, int)):
            raise ValueError("%s must be an integer or null" % name)
    if agent_id is not None and st.agents.get(agent_id) is None:
        raise LookupError("no such agent")
    if department_id is not None and department_id not in st.departments:
        raise LookupError("no such department")


def add_sessions(st, count, status="queue", agent_id=None, department_id=None,
                 messages_per_session=0):
    """Creates `count` sessions named "Kundin <id>", each with `messages_per_session` customer
    messages; later sessions carry later time stamps. Returns the new ids, ascending."""
    check_sessions(st, count, status, agent_id, department_id, messages_per_session)
    agent = st.agents.get(agent_id) if agent_id is not None else None
    now = datetime.datetime.now(datetime.timezone.utc)
    created = _stamps(count, now - datetime.timedelta(seconds=messages_per_session))
    ids = []
    for i in range(count):
        sid = st.new_id()
        name = "Kundin %d" % sid
        st.sessions[sid] = {
            "id": sid, "customer_id": None, "customer_name": name,
            "customer_email": "kundin%d@kunde.test" % sid, "customer_phone": None,
            "customer_info": {"name": name, "email": None, "phone": None},
            "status": status,
            "assigned_agent_id": agent["id"] if agent else None,
            "assigned_agent_name": agent["name"] if agent else None,
            "department_id": department_id if department_id is not None else 1,
            "last_message": None, "last_message_at": None, "unread_count": 0,
            "created_at": created[i]}
        st.messages[sid] = []
        if messages_per_session:
            # Each session's last message a little later than the one before it.
            end = now - datetime.timedelta(seconds=count - 1 - i)
            add_messages(st, sid, messages_per_session, "customer", end)
        ids.append(sid)
    return ids


def _span(ids):
    return [ids[0], ids[-1]] if ids else []


def handler(server):
    """The control call `POST /__control/bulk`."""

    async def bulk(request):
        raw = await request.read()
        try:
            body = json.loads(raw) if raw else {}
        except ValueError:
            raise web.HTTPBadRequest(text="control body must be JSON")
        if not isinstance(body, dict) or not ("sessions" in body or "messages" in body):
            raise web.HTTPBadRequest(text="give sessions and/or messages")
        st = server.state
        reply = {"ok": True}
        sessions = None
        if "sessions" in body:
            sessions = (body["sessions"], body.get("status", "queue"), body.get("agent_id"),
                        body.get("department_id"), body.get("messages_per_session", 0))
        messages = body.get("messages")
        try:
            # Both parts are checked before either changes the state.
            if sessions is not None:
                check_sessions(st, *sessions)
            if messages is not None:
                if not isinstance(messages, dict):
                    raise ValueError("messages must be an object")
                messages = (messages.get("session_id"), messages.get("count", 1),
                            messages.get("sender", "customer"))
                check_messages(st, *messages)
            if sessions is not None:
                ids = add_sessions(st, *sessions)
                reply.update(session_ids=_span(ids), count=len(ids))
            if messages is not None:
                ids = add_messages(st, *messages)
                reply.update(message_ids=_span(ids), message_count=len(ids))
        except LookupError as e:
            raise web.HTTPNotFound(text=str(e))
        except ValueError as e:
            raise web.HTTPBadRequest(text=str(e))
        return web.json_response(reply)

    return bulk
