"""Strict request checks: every malformed request is refused instead of answered."""
import base64

from tests.harness import ServerTestCase

FORM = "username=anna&password=passwort1&device_name=Laptop&platform=linux"
FORM_CT = {"Content-Type": "application/x-www-form-urlencoded"}


class StrictChecksTest(ServerTestCase):
    async def test_malformed_action_requests_are_refused(self):
        t = self.token()
        cases = [
            # (action, kwargs, status)
            ("nope", {"token": t}, 404),
            ("me", {"token": t, "method": "POST", "raw": b""}, 405),
            ("get_session", {"token": t}, 405),
            ("me", {}, 401),
            ("me", {"token": "unbekannt"}, 401),
            ("me", {"token": t, "raw": b"{}", "method": "GET"}, 400),
            ("get_session", {"token": t, "body": {"session_id": "104"}}, 400),
            ("get_session", {"token": t, "body": {"session_id": 104.0}}, 400),
            ("get_session", {"token": t, "body": {"session_id": True}}, 400),
            ("get_session", {"token": t, "body": {}}, 400),
            ("get_session", {"token": t, "body": {"session_id": 104, "x": 1}}, 400),
            ("get_session", {"token": t, "body": [104]}, 400),
            ("get_session", {"token": t, "raw": b'{"session_id":104}'}, 400),  # no content type
            ("get_session", {"token": t, "raw": b'{"session_id":104,"session_id":104}',
                             "headers": {"Content-Type": "application/json"}}, 400),
            ("get_session", {"token": t, "raw": b'{"session_id":NaN}',
                             "headers": {"Content-Type": "application/json"}}, 400),
            ("get_session", {"token": t, "body": {"session_id": 999}}, 404),
            ("poll_messages", {"token": t, "raw": b'{"session_id":104,"after_id":0}',
                               "headers": {"Content-Type": "application/json"}}, 400),
            ("get_session", {"token": t, "raw": b'{"session_id": 104}',
                             "headers": {"Content-Type": "application/json"}}, 400),
            ("kb_vote", {"token": t, "body": {"id": 11, "helpful": 1}}, 400),
            ("kb_list", {"token": t, "body": {"category_id": 0, "page": 1, "per_page": 5,
                                              "status": ""}}, 400),
            ("save_department", {"token": t, "body": {"id": 0, "name": "X", "description": "",
                                                      "is_active": True, "sort_order": 0,
                                                      "auto_assign": 0}}, 400),
            ("auth_logout", {"token": t, "raw": b"", "method": "POST"}, 400),
            ("push_badge_reset", {"token": t, "body": {}, "module": "push_service"}, 400),
            ("push_register", {"token": t, "body": {"push_token": "a", "push_platform": "x",
                                                    "app_id": "support"}}, 404),  # wrong module
            ("theme", {"token": t}, 400),  # theme goes without a bearer
            ("session_list", {"token": t, "query": "&list_type=mine"}, 400),
            ("session_list", {"token": t, "query": "&department_id=0&list_type=mine"}, 400),
            ("session_list", {"token": t, "query": "&list_type=mine&department_id=x"}, 400),
            ("session_list", {"token": t, "query": "&list_type=mine&department_id=0&y=1"}, 400),
            ("session_list", {"token": self.token("bernd"),
                              "query": "&list_type=all&department_id=0"}, 403),
            ("save_canned", {"token": self.token("bernd"),
                             "body": {"id": 0, "shortcut": "/x", "title": "x", "body": "x",
                                      "category": ""}}, 403),
        ]
        for action, kwargs, status in cases:
            with self.subTest(action=action, kwargs=kwargs):
                got, reply, _ = await self.call(action, **kwargs)
                self.assertEqual(got, status)
                self.assertIs(reply["success"], False)
                self.assertIsInstance(reply["error"], str)

    async def test_url_form_is_checked(self):
        t = {"Authorization": "Bearer " + self.token()}
        for target in ("/api.php?mod=support-external/me",
                       "/api.php?area=frontend&mod=support-external/me",
                       "/api.php?mod=support-external/me&area=backend",
                       "/api.php?mod=me&area=frontend",
                       "/index.php?mod=support-external/me&area=frontend"):
            with self.subTest(target=target):
                async with self.http.get(self.base + target, headers=t) as r:
                    self.assertIn(r.status, (400, 404))

    async def test_well_formed_requests_pass(self):
        t = self.token()
        ok = [
            ("theme", {}),
            ("me", {"token": t}),
            ("session_list", {"token": t, "query": "&list_type=all&department_id=-1"}),
            ("kb_list", {"token": t, "body": {"category_id": 0, "page": 0, "per_page": 0}}),
            ("kb_list", {"token": t, "body": {"category_id": 1, "page": 1, "per_page": 5,
                                              "status": "published", "search": " "}}),
            ("kb_vote", {"token": t, "body": {"id": 11, "helpful": False}}),
            ("save_department", {"token": t, "body": {"id": 2, "name": "V", "description": "",
                                                      "is_active": 1, "sort_order": 3,
                                                      "auto_assign": 0}}),
            ("save_department_members", {"token": t, "body": {"id": 2, "user_ids": []}}),
            ("push_register", {"token": t, "module": "push_service",
                               "body": {"push_token": "a", "push_platform": "linux",
                                        "app_id": "support", "push_env": ""}}),
            ("push_badge_reset", {"token": t, "module": "push_service", "method": "POST"}),
            ("auth_logout", {"token": t, "body": {}}),
        ]
        for action, kwargs in ok:
            with self.subTest(action=action):
                status, reply, _ = await self.call(action, **kwargs)
                self.assertEqual(status, 200, reply)
                self.assertIs(reply["success"], True)
        # The sign-out revoked the token.
        self.assertEqual((await self.call("me", token=t))[0], 401)

    async def test_sign_in_form_is_strict(self):
        bad = [
            (FORM, {}),  # no content type
            ("password=passwort1&username=anna&device_name=Laptop&platform=linux", FORM_CT),
            (FORM + "&approval_client=0123456789abcdef&totp_code=1", FORM_CT),
            (FORM + "&extra=1", FORM_CT),
            (FORM + "&totp_code=+123456", FORM_CT),
            (FORM + "&approval_client=short", FORM_CT),
        ]
        for raw, headers in bad:
            with self.subTest(raw=raw):
                status, _, _ = await self.call("auth_login", raw=raw.encode(), headers=headers,
                                               method="POST")
                self.assertEqual(status, 400)
        status, reply, _ = await self.call("auth_login", raw=FORM.encode(), method="POST",
                                           headers=dict(FORM_CT, Authorization="Bearer x"))
        self.assertEqual(status, 400)
        status, reply, _ = await self.call("auth_login", raw=FORM.encode(), headers=FORM_CT,
                                           method="POST")
        self.assertEqual(status, 200)
        self.assertEqual(set(reply["data"]), {"token", "expires_at", "token_id", "user"})

    async def test_faults_replace_the_reply_in_order_and_the_log_keeps_raw_bytes(self):
        t = self.token()
        await self.ctl("/__control/faults", [
            {"action": "me", "kind": "status", "status": 503, "times": 2},
            {"action": "me", "kind": "envelope", "error": "kaputt"},
            {"action": "me", "kind": "raw", "body": "<html>", "status": 200},
        ])
        statuses = []
        for _ in range(5):
            status, reply, _ = await self.call("me", token=t)
            statuses.append((status, reply and reply.get("error")))
        self.assertEqual(statuses, [(503, "Fehler 503"), (503, "Fehler 503"), (200, "kaputt"),
                                    (200, None), (200, None)])
        await self.call("get_session", {"session_id": 104}, token=t)
        async with self.http.get(self.control + "/__control/requests?since=5") as r:
            entry = (await r.json())["requests"][0]
        self.assertEqual(entry["method"], "POST")
        self.assertEqual(base64.b64decode(entry["body_b64"]), b'{"session_id":104}')
        self.assertIn(["Authorization", "Bearer " + t], entry["headers"])

    async def test_compressed_replies_on_request(self):
        t = self.token()
        await self.ctl("/__control/config", {"compress": True})
        status, reply, resp = await self.call("me", token=t, headers={"Accept-Encoding": "gzip"})
        self.assertEqual((status, resp.headers.get("Content-Encoding")), (200, "gzip"))
        self.assertEqual(reply["data"]["user"]["id"], 1)

    async def test_redirect_to_the_alt_port_keeps_the_target(self):
        t = self.token()
        await self.ctl("/__control/faults", {"action": "me", "kind": "redirect",
                                             "location": "{alt}"})
        await self.call("me", token=t)
        log = self.server.log
        self.assertEqual([e["listener"] for e in log[-2:]], ["main", "alt"])
        self.assertEqual(log[-1]["target"], log[-2]["target"])

    async def test_actions_change_state(self):
        t = self.token()
        status, reply, _ = await self.call("send_agent_message",
                                           {"session_id": 104, "body": "Hallo",
                                            "message_type": "note"}, token=t)
        self.assertEqual(status, 200)
        msg = reply["data"]["message"]
        self.assertEqual((msg["sender_type"], msg["message_type"]), ("agent", "note"))
        _, reply, _ = await self.call("poll_messages", {"session_id": 104,
                                                        "after_id": msg["id"] - 1}, token=t)
        self.assertEqual([m["id"] for m in reply["data"]["messages"]], [msg["id"]])
        _, reply, _ = await self.call("save_canned", {"id": 0, "shortcut": "/neu", "title": "N",
                                                      "body": "B", "category": ""}, token=t)
        new_id = reply["data"]["id"]
        status, _, _ = await self.call("save_canned", {"id": 0, "shortcut": "/neu", "title": "N",
                                                       "body": "B", "category": ""}, token=t)
        self.assertEqual(status, 409)
        _, reply, _ = await self.call("list_canned", token=t)
        self.assertIn(new_id, [c["id"] for c in reply["data"]["canned"]])
        await self.call("close_session", {"session_id": 104}, token=t)
        status, _, _ = await self.call("send_agent_message",
                                       {"session_id": 104, "body": "x", "message_type": "text"},
                                       token=t)
        self.assertEqual(status, 409)
        await self.call("status_set", {"status": "away"}, token=t)
        _, reply, _ = await self.call("status_get", token=t)
        self.assertEqual(reply["data"], {"status": "away"})
        _, reply, _ = await self.call("kb_get", {"id": 11}, token=t)
        self.assertEqual(reply["data"]["article"]["title"], "Passwort zurücksetzen")
