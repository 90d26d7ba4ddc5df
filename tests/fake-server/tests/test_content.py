"""Test content from the control API: articles served by the knowledge-base actions, long
customer messages."""
from tests.harness import ServerTestCase

SVG = "data:image/svg+xml;base64,PHN2Zy8+"


class ContentTest(ServerTestCase):
    async def post(self, path, body):
        async with self.http.post(self.control + path, json=body) as r:
            return r.status, (await r.json() if r.status == 200 else await r.text())

    async def test_an_article_put_in_is_served_by_kb_get_and_the_list(self):
        t = self.token()
        status, reply = await self.post("/__control/article",
                                        {"id": 12, "content": '<img src="%s">' % SVG})
        self.assertEqual(status, 200, reply)
        status, got, _ = await self.call("kb_get", {"id": 12}, t)
        self.assertEqual(status, 200)
        self.assertEqual(got["data"]["article"]["content"], '<img src="%s">' % SVG)
        self.assertEqual(got["data"]["article"]["title"], "Lieferzeiten")  # the rest unchanged

        status, reply = await self.post("/__control/article",
                                        {"title": "Neu", "content": "<p>x</p>", "tags": ["a"]})
        new_id = reply["article"]["id"]
        self.assertGreater(new_id, 1000)
        status, got, _ = await self.call("kb_get", {"id": new_id}, t)
        self.assertEqual((status, got["data"]["article"]["visibility"]), (200, "public"))
        status, listed, _ = await self.call("kb_list", {"category_id": 0, "page": 1,
                                                        "per_page": 50}, t)
        self.assertIn("Neu", [a["title"] for a in listed["data"]["articles"]])

    async def test_bad_articles_are_refused_and_change_nothing(self):
        before = dict(self.server.state.articles)
        for body in ([], {"id": "12"}, {"id": True}, {"title": 5}, {"tags": "a"},
                     {"colour": "rot"}, {"views_count": False}):
            with self.subTest(body=body):
                status, _ = await self.post("/__control/article", body)
                self.assertEqual(status, 400)
        self.assertEqual(self.server.state.articles, before)

    async def test_a_long_customer_message_is_made_to_its_length(self):
        for body, length, start in (({"body": "Ab"}, 5, "AbAbA"), ({}, 3000000, "Lorem ipsum"),
                                    ({"body": "x"}, 0, "")):
            with self.subTest(length=length):
                status, reply = await self.post("/__control/customer_message",
                                                {"session_id": 104, "length": length, **body})
                self.assertEqual(status, 200)
                text = self.server.state.messages[104][-1]["body"]
                self.assertEqual((len(text), text[:len(start)]), (length, start))
                self.assertEqual(reply["message"]["body"], text)
        self.assertEqual(self.server.state.sessions[104]["last_message"], "")
        for length in (-1, "5", 1.5, 64 * 1024 * 1024 + 1):
            with self.subTest(length=length):
                status, _ = await self.post("/__control/customer_message",
                                            {"session_id": 104, "length": length})
                self.assertEqual(status, 400)
