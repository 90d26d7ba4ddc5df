"""In-memory state of the fake server: agents, sessions, messages, knowledge base and the rest."""
import copy
import datetime
import secrets

ALL_PERMISSIONS = {"chat": True, "assign": True, "manage_chat": True,
                   "kb_view": True, "kb_edit": True, "kb_manage": True}
NO_PERMISSIONS = {k: False for k in ALL_PERMISSIONS}
TOPICS = ["support:queued", "support:assigned", "support:transferred", "support:closed",
          "support:message"]


def stamp(t):
    """The internet date-time form with the local zone: "2026-12-16T14:05:00+01:00"."""
    return t.astimezone().isoformat(timespec="seconds")


def now_text():
    return stamp(datetime.datetime.now(datetime.timezone.utc))


def later_text(days=30):
    return stamp(datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days))


class State:
    """Everything the actions read and change. Plain dicts shaped like the wire records."""

    def __init__(self):
        self.agents = {}        # id -> agent dict (wire fields plus login settings)
        self.sessions = {}      # id -> session dict
        self.messages = {}      # session id -> list of message dicts
        self.files = {}         # path -> file dict (bytes and serving options)
        self.articles = {}      # id -> article dict (wire fields plus "status")
        self.categories = []    # tree of category dicts
        self.canned = {}        # id -> canned response
        self.departments = {}   # id -> department
        self.department_members = {}  # department id -> list of agent ids
        self.tokens = {}        # token text -> token record
        self.presence = {}      # agent id -> status text
        self.push_registrations = {}  # push token -> registration
        self.badge_resets = 0
        self.uploads = {}       # upload id -> upload bookkeeping
        self.finished_uploads = []  # {"upload_id", "outcome": "finalized"|"aborted"}
        self.upload_config = {"chunk_size": 524288, "total_chunks": "auto",
                              "complete_after": None}
        self.approvals = {}     # approval id -> approval bookkeeping
        self.failed_codes = {}  # agent id -> count of wrong codes
        self.pairings = {}      # pairing id -> pairing bookkeeping
        self.theme = {}
        self.next_id = 1000
        self.ai_tokens = 0

    def new_id(self):
        self.next_id += 1
        return self.next_id

    # ---- agents and tokens ----
    def agent_by_login(self, username):
        """The agent signing in as `username`: the login name, or the e-mail address in any
        letter case (what a client sends when it re-signs in an account by its e-mail)."""
        for a in self.agents.values():
            if a["login"] == username:
                return a
        wanted = username.casefold()
        for a in self.agents.values():
            if a.get("email") and a["email"].casefold() == wanted:
                return a
        return None

    @staticmethod
    def agent_wire(agent):
        return {"id": agent["id"], "name": agent["name"], "email": agent.get("email"),
                "display_name": agent.get("display_name")}

    def issue_token(self, agent, device_name="Test", platform="linux"):
        token = secrets.token_hex(24)
        record = {"id": self.new_id(), "token": token, "agent_id": agent["id"],
                  "device_name": device_name, "platform": platform,
                  "created_at": now_text(), "expires_at": later_text(30),
                  "last_used_at": None, "revoked": False}
        self.tokens[token] = record
        return record

    def token_record(self, token):
        rec = self.tokens.get(token)
        if rec is None or rec["revoked"]:
            return None
        return rec

    # ---- sessions and messages ----
    def add_message(self, session_id, sender_type, body, message_type="text", sender=None,
                    attachments=None):
        session = self.sessions[session_id]
        msg = {"id": self.new_id(), "session_id": session_id, "sender_type": sender_type,
               "sender_id": sender["id"] if sender else None,
               "sender_name": (sender.get("display_name") or sender["name"]) if sender
               else (session.get("customer_name") if sender_type == "customer" else None),
               "message_type": message_type, "body": body,
               "attachments": attachments or [], "created_at": now_text()}
        self.messages.setdefault(session_id, []).append(msg)
        if message_type != "note":
            session["last_message"] = body
            session["last_message_at"] = msg["created_at"]
        if sender_type == "customer":
            session["unread_count"] = (session.get("unread_count") or 0) + 1
        return msg

    def add_file(self, path, data, mimetype="application/octet-stream", **options):
        entry = {"data": data, "mimetype": mimetype, "auth": True, "range": "honor",
                 "content_range": None, "send": None, "length": "declared", "status": None,
                 "redirect": None, "drip_ms": None}
        entry.update(options)
        self.files[path] = entry
        return entry

    def make_attachment(self, filename, data, mimetype):
        att_id = self.new_id()
        stored = "%d_%s" % (att_id, filename)
        path = "/files/%d/%s" % (att_id, filename)
        self.add_file(path, data, mimetype)
        return {"id": att_id, "filename": stored, "original_name": filename,
                "filepath": "uploads/support/" + stored, "filesize": len(data),
                "mimetype": mimetype, "file_url": path}

    # ---- snapshots for the control interface ----
    def summary(self):
        return {
            "sessions": list(self.sessions.values()),
            "messages": {str(k): v for k, v in self.messages.items()},
            "canned": list(self.canned.values()),
            "departments": list(self.departments.values()),
            "department_members": {str(k): v for k, v in self.department_members.items()},
            "presence": {str(k): v for k, v in self.presence.items()},
            "push_registrations": list(self.push_registrations.values()),
            "badge_resets": self.badge_resets,
            "uploads": [{k: v for k, v in u.items() if k != "chunks"}
                        | {"received": sorted(u["chunks"].keys())}
                        for u in self.uploads.values()],
            "finished_uploads": self.finished_uploads,
            "tokens": [{k: v for k, v in t.items() if k != "token"}
                       for t in self.tokens.values()],
            "articles": list(self.articles.values()),
            "files": sorted(self.files.keys()),
        }


def clone(value):
    return copy.deepcopy(value)
