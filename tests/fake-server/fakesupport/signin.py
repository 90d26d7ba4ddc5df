"""Password sign-in with its second step: one-time codes, backup codes and phone approval."""
import secrets
import time

from .errors import ApiFailure

FORM_ORDER = ("username", "password", "device_name", "platform")
FORM_OPTIONAL = ("totp_code", "approval_client")
THROTTLE_AFTER = 5      # wrong codes before the account is throttled
APPROVAL_LIFETIME = 120  # seconds

MESSAGES = {
    "required": "Zwei-Faktor-Code erforderlich.",
    "invalid": "Der Code stimmt nicht.",
    "setup_incomplete": "Die Zwei-Faktor-Anmeldung dieses Kontos ist unvollständig "
                        "eingerichtet. Bitte im Browser in der Verwaltung neu einrichten.",
    "approval_required": "Bitte am Handy bestätigen.",
    "approval_pending": "Warte auf dein Handy …",
    "approval_denied": "Die Anmeldung wurde am Handy abgelehnt. Bitte melde dich erneut an.",
    "approval_expired": "Die Anfrage ist abgelaufen. Sende eine neue.",
    "setup_required": "Für dein Konto ist die Anmeldung per Handy vorgeschrieben.",
    "totp_not_allowed": "Der Code aus der Authenticator-App ist für dein Konto abgeschaltet.",
    "throttled": "Zu viele Versuche. Bitte warte einige Minuten.",
}


def _attempt_id_ok(text):
    return 16 <= len(text) <= 128 and all(c.isascii() and (c.isalnum() or c in "-_")
                                           for c in text)


def refusal(totp_state, **details):
    d = {"requires_2fa": True, "totp_state": totp_state}
    d.update(details)
    return ApiFailure(401, MESSAGES[totp_state], details=d)


class SignIn:
    """The second-step state machine. clock() gives seconds (monotonic); injectable for tests."""

    def __init__(self, state, clock=time.monotonic):
        self.state = state
        self.clock = clock

    def new_approval(self, agent, attempt):
        approval_id = secrets.token_hex(16)
        record = {"id": approval_id, "agent_id": agent["id"], "attempt": attempt,
                  "number": secrets.randbelow(100),
                  "code": "".join(str(secrets.randbelow(10)) for _ in range(8)),
                  "created": self.clock(), "expires_in": APPROVAL_LIFETIME,
                  "decision": "pending", "approve_after": agent.get("approve_after")}
        self.state.approvals[approval_id] = record
        return record

    @staticmethod
    def approval_wire(record):
        return {"id": record["id"], "number": record["number"], "code": record["code"],
                "qr": "vrnverify://approve?id=%s&code=%s" % (record["id"], record["code"]),
                "expires_in": record["expires_in"]}

    def decide(self, approval_id=None, agent_id=None, decision="approve"):
        """Decides pending approvals by id, or every pending one of an agent. Returns the count."""
        n = 0
        for rec in self.state.approvals.values():
            if rec["decision"] != "pending":
                continue
            if approval_id is not None and rec["id"] != approval_id:
                continue
            if agent_id is not None and rec["agent_id"] != agent_id:
                continue
            if decision == "expire":
                rec["created"] -= rec["expires_in"] + 1
            else:
                rec["decision"] = {"approve": "approved", "deny": "denied"}[decision]
            n += 1
        return n

    def _fail_code(self, agent):
        count = self.state.failed_codes.get(agent["id"], 0) + 1
        self.state.failed_codes[agent["id"]] = count
        if count >= THROTTLE_AFTER:
            return refusal("throttled")
        return refusal("invalid")

    def _good_code(self, agent, code):
        if code in agent.get("backup_codes", []):
            agent["backup_codes"].remove(code)
            return True
        return False

    def _poll(self, agent, code, attempt):
        rec = self.state.approvals.get(code[3:])
        if rec is None or rec["agent_id"] != agent["id"] or rec["attempt"] != attempt:
            return self._fail_code(agent)
        age = self.clock() - rec["created"]
        if rec["decision"] == "pending" and age >= rec["expires_in"]:
            del self.state.approvals[rec["id"]]
            raise refusal("approval_expired")
        if (rec["decision"] == "pending" and rec["approve_after"] is not None
                and age >= rec["approve_after"]):
            rec["decision"] = "approved"
        if rec["decision"] == "denied":
            del self.state.approvals[rec["id"]]
            raise refusal("approval_denied")
        if rec["decision"] == "approved":
            del self.state.approvals[rec["id"]]
            return None
        raise refusal("approval_pending")

    def sign_in(self, form):
        """Returns the signed-in agent or raises ApiFailure."""
        agent = self.state.agent_by_login(form["username"])
        if agent is None or agent["password"] != form["password"]:
            raise ApiFailure(401, "Invalid credentials")
        if self.state.failed_codes.get(agent["id"], 0) >= THROTTLE_AFTER:
            raise refusal("throttled")
        step = agent["second_step"]
        code = form.get("totp_code")
        attempt = form.get("approval_client")
        if code is not None and (code != code.strip() or code == ""):
            raise ApiFailure(400, "totp_code mit Leerraum")
        if attempt is not None and not _attempt_id_ok(attempt):
            raise ApiFailure(400, "approval_client ungültig")
        if step == "none":
            return agent
        if step == "setup_incomplete":
            raise refusal("setup_incomplete")
        if step == "setup_required":
            raise refusal("setup_required")
        if step == "totp":
            if code is None:
                raise refusal("required", approval_available=False)
            if code == agent.get("totp_code") or self._good_code(agent, code):
                self.state.failed_codes.pop(agent["id"], None)
                return agent
            raise self._fail_code(agent)
        if step == "approval":
            if code is None:
                if attempt is None:
                    raise refusal("required", approval_available=True)
                rec = self.new_approval(agent, attempt)
                raise refusal("approval_required", approval=self.approval_wire(rec))
            if code.startswith("APR"):
                failure = self._poll(agent, code, attempt)
                if failure is not None:
                    raise failure
                self.state.failed_codes.pop(agent["id"], None)
                return agent
            if self._good_code(agent, code):
                self.state.failed_codes.pop(agent["id"], None)
                return agent
            if not agent.get("totp_allowed", True):
                raise refusal("totp_not_allowed")
            if code == agent.get("totp_code"):
                self.state.failed_codes.pop(agent["id"], None)
                return agent
            raise self._fail_code(agent)
        raise ApiFailure(500, "Unbekannte Anmeldeart")
