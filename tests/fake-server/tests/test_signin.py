"""The second-step state machine of the password sign-in, driven with a fake clock."""
import unittest

from fakesupport.errors import ApiFailure
from fakesupport.fixture import build_test_state
from fakesupport.signin import SignIn

ATTEMPT = "0123456789abcdef0123456789abcdef"


class Clock:
    def __init__(self):
        self.now = 1000.0

    def __call__(self):
        return self.now


class SignInTest(unittest.TestCase):
    def setUp(self):
        self.state = build_test_state()
        self.clock = Clock()
        self.signin = SignIn(self.state, self.clock)

    def attempt(self, login, password, code=None, attempt=None):
        form = {"username": login, "password": password, "device_name": "d", "platform": "p"}
        if code is not None:
            form["totp_code"] = code
        if attempt is not None:
            form["approval_client"] = attempt
        try:
            return self.signin.sign_in(form)["login"]
        except ApiFailure as f:
            self.assertEqual(f.status, 401)
            details = f.extra.get("details")
            return details["totp_state"] if details else "login_failed"

    def test_fixed_outcomes(self):
        cases = [
            (("anna", "passwort1"), "anna"),
            (("anna", "Passwort1"), "login_failed"),
            (("niemand", "x"), "login_failed"),
            (("dieter", "passwort4"), "setup_incomplete"),
            (("erika", "passwort5"), "setup_required"),
            (("bernd", "passwort2"), "required"),
            (("bernd", "passwort2", "123456"), "bernd"),
            (("clara", "passwort3"), "required"),
            (("clara", "passwort3", "123456"), "totp_not_allowed"),
            (("frank", "passwort6", "654321"), "frank"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.attempt(*args), expected)

    def test_email_signs_in_like_the_login(self):
        cases = [
            (("anna@example.test", "passwort1"), "anna"),
            (("Anna@Example.TEST", "passwort1"), "anna"),
            (("anna@example.test", "falsch"), "login_failed"),
            (("bernd@example.test", "passwort2"), "required"),
            (("bernd@example.test", "passwort2", "123456"), "bernd"),
            (("anna@example", "passwort1"), "login_failed"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.attempt(*args), expected)

    def test_required_tells_whether_approval_is_available(self):
        for login, pw, available in (("bernd", "passwort2", False), ("clara", "passwort3", True)):
            with self.assertRaises(ApiFailure) as cm:
                self.signin.sign_in({"username": login, "password": pw, "device_name": "d",
                                     "platform": "p"})
            self.assertIs(cm.exception.extra["details"]["approval_available"], available)

    def test_backup_codes_work_once(self):
        self.assertEqual(self.attempt("bernd", "passwort2", "11112222"), "bernd")
        self.assertEqual(self.attempt("bernd", "passwort2", "11112222"), "invalid")
        self.assertEqual(self.attempt("clara", "passwort3", "55556666"), "clara")

    def test_wrong_codes_throttle_until_reset(self):
        states = [self.attempt("bernd", "passwort2", "000000") for _ in range(5)]
        self.assertEqual(states, ["invalid"] * 4 + ["throttled"])
        self.assertEqual(self.attempt("bernd", "passwort2", "123456"), "throttled")
        # A wrong password still reads as wrong credentials, not as a second-step state.
        self.assertEqual(self.attempt("bernd", "falsch"), "login_failed")

    def approval(self, login="clara", password="passwort3", attempt=ATTEMPT):
        with self.assertRaises(ApiFailure) as cm:
            self.signin.sign_in({"username": login, "password": password, "device_name": "d",
                                 "platform": "p", "approval_client": attempt})
        d = cm.exception.extra["details"]
        self.assertEqual(d["totp_state"], "approval_required")
        a = d["approval"]
        self.assertRegex(a["id"], r"^[0-9a-f]{32}$")
        self.assertRegex(a["code"], r"^[0-9]{8}$")
        self.assertTrue(0 <= a["number"] < 100)
        self.assertEqual(a["expires_in"], 120)
        return a

    def test_approval_pending_then_approved(self):
        a = self.approval()
        poll = "APR" + a["id"]
        self.assertEqual(self.attempt("clara", "passwort3", poll, ATTEMPT), "approval_pending")
        self.signin.decide(approval_id=a["id"], decision="approve")
        self.assertEqual(self.attempt("clara", "passwort3", poll, ATTEMPT), "clara")
        # An approval signs in once.
        self.assertEqual(self.attempt("clara", "passwort3", poll, ATTEMPT), "invalid")

    def test_approval_denied_and_expired(self):
        a = self.approval()
        self.signin.decide(agent_id=3, decision="deny")
        self.assertEqual(self.attempt("clara", "passwort3", "APR" + a["id"], ATTEMPT),
                         "approval_denied")
        b = self.approval()
        self.clock.now += 119
        self.assertEqual(self.attempt("clara", "passwort3", "APR" + b["id"], ATTEMPT),
                         "approval_pending")
        self.clock.now += 1
        self.assertEqual(self.attempt("clara", "passwort3", "APR" + b["id"], ATTEMPT),
                         "approval_expired")

    def test_approval_approves_itself_after_the_agents_delay(self):
        self.state.agents[3]["approve_after"] = 3
        a = self.approval()
        poll = "APR" + a["id"]
        self.clock.now += 2.9
        self.assertEqual(self.attempt("clara", "passwort3", poll, ATTEMPT), "approval_pending")
        self.clock.now += 0.1
        self.assertEqual(self.attempt("clara", "passwort3", poll, ATTEMPT), "clara")

    def test_poll_must_come_from_the_same_attempt(self):
        a = self.approval()
        self.signin.decide(approval_id=a["id"])
        other = "ffffffffffffffffffffffffffffffff"
        self.assertEqual(self.attempt("clara", "passwort3", "APR" + a["id"], other), "invalid")
        self.assertEqual(self.attempt("clara", "passwort3", "APR" + a["id"]), "invalid")
        self.assertEqual(self.attempt("frank", "passwort6", "APR" + a["id"], ATTEMPT), "invalid")


if __name__ == "__main__":
    unittest.main()
