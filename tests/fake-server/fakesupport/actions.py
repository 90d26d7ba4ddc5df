"""The server actions: request shape per action and what each does to the state."""
import math
import re

from .errors import ApiFailure, bad_request
from .state import TOPICS, clone, now_text

NOT_FOUND_SESSION = "Sitzung nicht gefunden"


class Action:
    def __init__(self, method, handler, body=None, optional=None, query=None, perm=None,
                 auth=True, kind="json"):
        self.method = method
        self.handler = handler
        self.body = body or {}        # required JSON members
        self.optional = optional or {}
        self.query = query or {}      # required query parameters: name -> "int" | "str"
        self.perm = perm
        self.auth = auth
        self.kind = kind              # "json", "none" (GET / empty POST), "empty_object",
                                      # "form", "multipart"


def _session(st, sid):
    s = st.sessions.get(sid)
    if s is None:
        raise ApiFailure(404, NOT_FOUND_SESSION)
    return s


def _agent_name(agent):
    return agent["name"]


# ---- sessions and conversation ----

def session_list(ctx, q):
    st, me = ctx.state, ctx.agent
    kind, dep = q["list_type"], q["department_id"]
    if kind == "mine":
        pick = lambda s: s["assigned_agent_id"] == me["id"] and s["status"] != "closed"
    elif kind == "queue":
        pick = lambda s: s["status"] == "queue"
    elif kind == "all":
        if not me["permissions"]["assign"]:
            raise ApiFailure(403, "Keine Berechtigung")
        pick = lambda s: True
    else:
        raise bad_request("Unbekannter Listentyp: %s" % kind)
    sessions = [s for s in st.sessions.values()
                if pick(s) and (dep == 0 or s["department_id"] == dep)]
    sessions.sort(key=lambda s: s.get("last_message_at") or "", reverse=True)
    queue = sum(1 for s in st.sessions.values() if s["status"] == "queue"
                and (dep == 0 or s["department_id"] == dep))
    return {"sessions": clone(sessions), "queue_count": queue}


def get_session(ctx, b):
    s = _session(ctx.state, b["session_id"])
    s["unread_count"] = 0
    return {"session": clone(s), "messages": clone(ctx.state.messages.get(s["id"], [])),
            "has_more": False}


def poll_messages(ctx, b):
    s = _session(ctx.state, b["session_id"])
    msgs = [m for m in ctx.state.messages.get(s["id"], []) if m["id"] > b["after_id"]]
    return {"messages": clone(msgs)}


def send_agent_message(ctx, b):
    s = _session(ctx.state, b["session_id"])
    if b["message_type"] not in ("text", "note"):
        raise bad_request("message_type muss text oder note sein")
    if b["body"].strip() == "":
        raise bad_request("Leere Nachricht")
    if s["status"] == "closed":
        raise ApiFailure(409, "Die Sitzung ist geschlossen")
    msg = ctx.state.add_message(s["id"], "agent", b["body"], b["message_type"], ctx.agent)
    ctx.publish("support:message", {"session_id": s["id"], "message": clone(msg)})
    return {"message": clone(msg)}


def assign_to_me(ctx, b):
    s = _session(ctx.state, b["session_id"])
    if s["status"] == "closed":
        raise ApiFailure(409, "Die Sitzung ist geschlossen")
    if s["status"] == "active" and s["assigned_agent_id"] not in (None, ctx.agent["id"]):
        raise ApiFailure(409, "Die Sitzung ist bereits vergeben")
    s["status"] = "active"
    s["assigned_agent_id"] = ctx.agent["id"]
    s["assigned_agent_name"] = _agent_name(ctx.agent)
    ctx.publish("support:assigned", {"session_id": s["id"], "agent_id": ctx.agent["id"]})
    return None


def close_session(ctx, b):
    s = _session(ctx.state, b["session_id"])
    if s["status"] == "closed":
        raise ApiFailure(409, "Die Sitzung ist bereits geschlossen")
    s["status"] = "closed"
    ctx.publish("support:closed", {"session_id": s["id"]})
    return None


def transfer(ctx, b):
    s = _session(ctx.state, b["session_id"])
    target = ctx.state.agents.get(b["agent_id"])
    if target is None:
        raise ApiFailure(404, "Agent nicht gefunden")
    if s["status"] == "closed":
        raise ApiFailure(409, "Die Sitzung ist geschlossen")
    if s["assigned_agent_id"] == target["id"]:
        raise ApiFailure(409, "Die Sitzung gehört bereits diesem Agenten")
    old = s["assigned_agent_id"]
    s["assigned_agent_id"] = target["id"]
    s["assigned_agent_name"] = _agent_name(target)
    s["status"] = "active"
    ctx.publish("support:transferred", {"session_id": s["id"], "from_agent_id": old,
                                        "to_agent_id": target["id"]})
    return None


def customer_history(ctx, b):
    s = _session(ctx.state, b["session_id"])
    cid = s.get("customer_id")
    others = [clone(o) for o in ctx.state.sessions.values()
              if cid is not None and o["customer_id"] == cid and o["id"] != s["id"]]
    return {"customer_id": cid, "sessions": others}


def list_agents(ctx, _):
    return {"agents": [ctx.state.agent_wire(a) for a in ctx.state.agents.values()]}


def ai_suggest(ctx, b):
    s = _session(ctx.state, b["session_id"])
    last = [m for m in ctx.state.messages.get(s["id"], []) if m["sender_type"] == "customer"]
    topic = last[-1]["body"] if last else "Ihre Anfrage"
    return {"suggestion": "Vielen Dank für Ihre Nachricht zu „%s“. Ich kümmere mich sofort "
                          "darum." % topic[:60], "summary": None, "used_tokens": 42}


def ai_summarize(ctx, b):
    s = _session(ctx.state, b["session_id"])
    n = len(ctx.state.messages.get(s["id"], []))
    return {"suggestion": None, "summary": "%s hat %d Nachrichten geschrieben; Status %s."
            % (s.get("customer_name") or "Anonym", n, s["status"]), "used_tokens": 64}


# ---- knowledge base ----

def _article(a):
    out = {k: v for k, v in a.items() if k != "status"}
    return clone(out)


def _visible(a):
    return a.get("status", "published") == "published"


def kb_articles(ctx, b):
    s = _session(ctx.state, b["session_id"])
    words = set()
    for m in ctx.state.messages.get(s["id"], []):
        words |= {w.lower() for w in re.findall(r"\w+", m.get("body") or "") if len(w) > 3}
    scored = []
    for a in ctx.state.articles.values():
        if not _visible(a):
            continue
        text = (a["title"] + " " + " ".join(a["tags"])).lower()
        hits = sum(1 for w in words if w in text)
        if hits:
            scored.append((hits, a))
    scored.sort(key=lambda p: -p[0])
    out = []
    for hits, a in scored[:5]:
        rec = _article(a)
        rec["relevance"] = round(min(1.0, hits / 3), 2)
        out.append(rec)
    return {"articles": out}


def _matches(a, q):
    q = q.lower()
    return q in a["title"].lower() or q in (a.get("content") or "").lower() \
        or any(q in t.lower() for t in a["tags"])


def kb_search(ctx, b):
    if b["limit"] < 1:
        raise bad_request("limit muss mindestens 1 sein")
    q = b["q"].strip()
    found = [_article(a) for a in ctx.state.articles.values()
             if _visible(a) and q and _matches(a, q)]
    return {"articles": found[:b["limit"]]}


def _category_ids(categories, root):
    ids = set()

    def walk(nodes, inside):
        for c in nodes:
            here = inside or c["id"] == root
            if here:
                ids.add(c["id"])
            walk(c.get("children") or [], here)
    walk(categories, False)
    return ids


def kb_list(ctx, b):
    for name in ("status", "search"):
        if b.get(name) == "":
            raise bad_request("%s wird leer nicht gesendet" % name)
    page = max(1, b["page"])
    per_page = b["per_page"] if b["per_page"] > 0 else 20
    arts = list(ctx.state.articles.values())
    if b["category_id"]:
        ids = _category_ids(ctx.state.categories, b["category_id"])
        arts = [a for a in arts if a["category_id"] in ids]
    if "status" in b:
        arts = [a for a in arts if a.get("status") == b["status"]]
    if "search" in b:
        arts = [a for a in arts if _matches(a, b["search"])]
    total = len(arts)
    pages = max(1, math.ceil(total / per_page))
    chunk = arts[(page - 1) * per_page: page * per_page]
    return {"articles": [_article(a) for a in chunk], "total": total, "page": page,
            "per_page": per_page, "pages": pages}


def _kb(ctx, aid):
    a = ctx.state.articles.get(aid)
    if a is None:
        raise ApiFailure(404, "Artikel nicht gefunden")
    return a


def kb_get(ctx, b):
    return {"article": _article(_kb(ctx, b["id"]))}


def kb_categories(ctx, _):
    return {"categories": clone(ctx.state.categories)}


def kb_vote(ctx, b):
    a = _kb(ctx, b["id"])
    key = "helpful_yes" if b["helpful"] else "helpful_no"
    a[key] = (a.get(key) or 0) + 1
    return None


def kb_increment_views(ctx, b):
    a = _kb(ctx, b["id"])
    a["views_count"] = (a.get("views_count") or 0) + 1
    return None


# ---- canned responses and departments ----

def list_canned(ctx, _):
    return {"canned": clone(sorted(ctx.state.canned.values(), key=lambda c: c["shortcut"]))}


def save_canned(ctx, b):
    st = ctx.state
    if not b["shortcut"].strip() or not b["title"].strip():
        raise bad_request("Kürzel und Titel dürfen nicht leer sein")
    for c in st.canned.values():
        if c["shortcut"] == b["shortcut"] and c["id"] != b["id"]:
            raise ApiFailure(409, "Das Kürzel ist schon vergeben")
    if b["id"] == 0:
        cid = st.new_id()
    elif b["id"] in st.canned:
        cid = b["id"]
    else:
        raise ApiFailure(404, "Textbaustein nicht gefunden")
    st.canned[cid] = {"id": cid, "shortcut": b["shortcut"], "title": b["title"],
                      "body": b["body"], "category": b["category"] or None}
    return {"id": cid, "message": "Gespeichert"}


def delete_canned(ctx, b):
    if ctx.state.canned.pop(b["id"], None) is None:
        raise ApiFailure(404, "Textbaustein nicht gefunden")
    return None


def list_departments(ctx, _):
    deps = sorted(ctx.state.departments.values(), key=lambda d: (d.get("sort_order") or 0,
                                                                d["id"]))
    return {"departments": clone(deps)}


def save_department(ctx, b):
    st = ctx.state
    if not b["name"].strip():
        raise bad_request("Der Name darf nicht leer sein")
    if b["id"] == 0:
        did = st.new_id()
        st.department_members[did] = []
    elif b["id"] in st.departments:
        did = b["id"]
    else:
        raise ApiFailure(404, "Abteilung nicht gefunden")
    st.departments[did] = {"id": did, "name": b["name"], "description": b["description"] or None,
                           "is_active": bool(b["is_active"]), "sort_order": b["sort_order"],
                           "auto_assign": bool(b["auto_assign"])}
    return {"id": did, "message": "Gespeichert"}


def delete_department(ctx, b):
    if ctx.state.departments.pop(b["id"], None) is None:
        raise ApiFailure(404, "Abteilung nicht gefunden")
    ctx.state.department_members.pop(b["id"], None)
    return None


def _member(agent):
    return {"id": agent["id"], "name": agent["name"], "email": agent.get("email")}


def list_department_members(ctx, b):
    st = ctx.state
    if b["id"] not in st.departments:
        raise ApiFailure(404, "Abteilung nicht gefunden")
    members = [_member(st.agents[i]) for i in st.department_members.get(b["id"], [])
               if i in st.agents]
    return {"members": members, "all_agents": [_member(a) for a in st.agents.values()]}


def save_department_members(ctx, b):
    st = ctx.state
    if b["id"] not in st.departments:
        raise ApiFailure(404, "Abteilung nicht gefunden")
    for uid in b["user_ids"]:
        if uid not in st.agents:
            raise bad_request("Unbekannter Agent: %d" % uid)
    if len(set(b["user_ids"])) != len(b["user_ids"]):
        raise bad_request("Agent doppelt")
    st.department_members[b["id"]] = list(b["user_ids"])
    return None


# ---- account, presence, theme ----

def auth_logout(ctx, _):
    ctx.token["revoked"] = True
    return None


def auth_revoke(ctx, b):
    for rec in ctx.state.tokens.values():
        if rec["id"] == b["token_id"] and rec["agent_id"] == ctx.agent["id"]:
            rec["revoked"] = True
            return None
    raise ApiFailure(404, "Token nicht gefunden")


def auth_tokens(ctx, _):
    out = []
    for rec in ctx.state.tokens.values():
        if rec["agent_id"] == ctx.agent["id"] and not rec["revoked"]:
            out.append({k: rec[k] for k in ("id", "device_name", "platform", "last_used_at",
                                             "expires_at", "created_at")})
    return {"tokens": out}


def me(ctx, _):
    return {"user": ctx.state.agent_wire(ctx.agent),
            "permissions": dict(ctx.agent["permissions"])}


def status_get(ctx, _):
    return {"status": ctx.state.presence.get(ctx.agent["id"], "offline")}


def status_set(ctx, b):
    if b["status"] not in ("online", "away", "offline"):
        raise bad_request("Unbekannter Status: %s" % b["status"])
    ctx.state.presence[ctx.agent["id"]] = b["status"]
    return None


def theme(ctx, _):
    return clone(ctx.state.theme)


def push_config(ctx, _):
    relay = ctx.server.config["relay"]
    if relay == "off":
        return {"enabled": False, "relay_url": None, "product": "support", "topics": TOPICS}
    url = "" if relay == "empty_url" else ctx.server.relay_http_url()
    return {"enabled": True, "relay_url": url, "product": "support", "topics": list(TOPICS)}


def push_register(ctx, b):
    if b["app_id"] != "support":
        raise bad_request("app_id muss support sein")
    if not b["push_token"]:
        raise bad_request("push_token fehlt")
    ctx.state.push_registrations[b["push_token"]] = dict(b, agent_id=ctx.agent["id"],
                                                         registered_at=now_text())
    return None


def push_update(ctx, b):
    reg = ctx.state.push_registrations.pop(b["old_push_token"], None)
    if reg is None:
        raise ApiFailure(404, "Push-Token unbekannt")
    reg["push_token"] = b["new_push_token"]
    reg["push_platform"] = b["push_platform"]
    ctx.state.push_registrations[b["new_push_token"]] = reg
    return None


def push_unregister(ctx, b):
    if ctx.state.push_registrations.pop(b["push_token"], None) is None:
        raise ApiFailure(404, "Push-Token unbekannt")
    return None


def push_badge_reset(ctx, _):
    ctx.state.badge_resets += 1
    return None


SID = {"session_id": "int"}
ID = {"id": "int"}
SE = "support-external"
PS = "push_service"

ACTIONS = {
    (SE, "session_list"): Action("GET", session_list, kind="none",
                                 query={"list_type": "str", "department_id": "int"}),
    (SE, "get_session"): Action("POST", get_session, SID),
    (SE, "poll_messages"): Action("POST", poll_messages, {"session_id": "int", "after_id": "int"}),
    (SE, "send_agent_message"): Action("POST", send_agent_message,
                                       {"session_id": "int", "body": "str",
                                        "message_type": "str"}, perm="chat"),
    (SE, "assign_to_me"): Action("POST", assign_to_me, SID, perm="chat"),
    (SE, "close_session"): Action("POST", close_session, SID, perm="chat"),
    (SE, "transfer"): Action("POST", transfer, {"session_id": "int", "agent_id": "int"},
                             perm="chat"),
    (SE, "customer_history"): Action("POST", customer_history, SID),
    (SE, "list_agents"): Action("GET", list_agents, kind="none"),
    (SE, "ai_suggest"): Action("POST", ai_suggest, SID, perm="chat"),
    (SE, "ai_summarize"): Action("POST", ai_summarize, SID, perm="chat"),
    (SE, "kb_articles"): Action("POST", kb_articles, SID, perm="kb_view"),
    (SE, "kb_search"): Action("POST", kb_search, {"q": "str", "limit": "int"}, perm="kb_view"),
    (SE, "kb_list"): Action("POST", kb_list, {"page": "int", "per_page": "int",
                                              "category_id": "int"},
                            optional={"status": "str", "search": "str"}, perm="kb_view"),
    (SE, "kb_get"): Action("POST", kb_get, ID, perm="kb_view"),
    (SE, "kb_categories"): Action("GET", kb_categories, kind="none", perm="kb_view"),
    (SE, "kb_vote"): Action("POST", kb_vote, {"id": "int", "helpful": "bool"}, perm="kb_view"),
    (SE, "kb_increment_views"): Action("POST", kb_increment_views, ID, perm="kb_view"),
    (SE, "list_canned"): Action("GET", list_canned, kind="none"),
    (SE, "save_canned"): Action("POST", save_canned, {"id": "int", "shortcut": "str",
                                                      "title": "str", "body": "str",
                                                      "category": "str"}, perm="manage_chat"),
    (SE, "delete_canned"): Action("POST", delete_canned, ID, perm="manage_chat"),
    (SE, "list_departments"): Action("GET", list_departments, kind="none"),
    (SE, "save_department"): Action("POST", save_department,
                                    {"id": "int", "name": "str", "description": "str",
                                     "is_active": "flag", "sort_order": "int",
                                     "auto_assign": "flag"}, perm="manage_chat"),
    (SE, "delete_department"): Action("POST", delete_department, ID, perm="manage_chat"),
    (SE, "list_department_members"): Action("POST", list_department_members, ID,
                                            perm="manage_chat"),
    (SE, "save_department_members"): Action("POST", save_department_members,
                                            {"id": "int", "user_ids": "intlist"},
                                            perm="manage_chat"),
    (SE, "auth_login"): Action("POST", None, auth=False, kind="form"),
    (SE, "auth_logout"): Action("POST", auth_logout, kind="empty_object"),
    (SE, "auth_revoke"): Action("POST", auth_revoke, {"token_id": "int"}),
    (SE, "auth_tokens"): Action("GET", auth_tokens, kind="none"),
    (SE, "me"): Action("GET", me, kind="none"),
    (SE, "status_get"): Action("GET", status_get, kind="none"),
    (SE, "status_set"): Action("POST", status_set, {"status": "str"}),
    (SE, "theme"): Action("GET", theme, kind="none", auth=False),
    (SE, "push_config"): Action("GET", push_config, kind="none"),
    (PS, "push_register"): Action("POST", push_register,
                                  {"push_token": "str", "push_platform": "str", "app_id": "str"},
                                  optional={"device_name": "str", "push_env": "str"}),
    (PS, "push_update"): Action("POST", push_update, {"old_push_token": "str",
                                                      "new_push_token": "str",
                                                      "push_platform": "str"}),
    (PS, "push_unregister"): Action("POST", push_unregister, {"push_token": "str"}),
    (PS, "push_badge_reset"): Action("POST", push_badge_reset, kind="none"),
    (SE, "upload_init"): Action("POST", None, {"session_id": "int", "filename": "str",
                                               "total_size": "int", "checksum": "str",
                                               "mime_type": "str"}, perm="chat"),
    (SE, "upload_chunk"): Action("POST", None, kind="multipart", perm="chat"),
    (SE, "upload_finalize"): Action("POST", None, {"upload_id": "str"}, perm="chat"),
    (SE, "upload_abort"): Action("POST", None, {"upload_id": "str"}, perm="chat"),
}
