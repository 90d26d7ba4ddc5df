"""Downloads: Range answers, 416, Content-Range and the scripted length oddities."""
import aiohttp

from fakesupport.files import parse_range
from tests.harness import ServerTestCase


class RangeParseTest(ServerTestCase):
    async def test_parse_range(self):
        cases = [("bytes=0-", 100, (0, 99)), ("bytes=0-9", 100, (0, 9)),
                 ("bytes=90-200", 100, (90, 99)), ("bytes=-10", 100, (90, 99)),
                 ("bytes=100-", 100, "unsatisfiable"), ("bytes=0-", 0, "unsatisfiable"),
                 ("bytes=5-1", 100, None), ("items=0-", 100, None), ("bytes=-", 100, None),
                 ("bytes=0-1,3-4", 100, None)]
        for header, size, expected in cases:
            with self.subTest(header=header, size=size):
                self.assertEqual(parse_range(header, size), expected)


class DownloadTest(ServerTestCase):
    async def fetch(self, path, rng=None, auth=True):
        headers = {"Accept-Encoding": "identity"}
        if rng:
            headers["Range"] = rng
        if auth:
            headers["Authorization"] = "Bearer " + self.token()
        # Raw connection: aiohttp would refuse a body shorter than declared.
        async with self.http.get(self.base + path, headers=headers) as r:
            try:
                body = await r.read()
            except aiohttp.ClientPayloadError:
                body = None
            return r.status, r.headers, body

    async def add(self, **spec):
        return await self.ctl("/__control/file", spec)

    async def test_ranged_and_plain_requests(self):
        await self.add(path="/files/a.bin", size=100)
        status, h, body = await self.fetch("/files/a.bin", "bytes=0-")
        self.assertEqual((status, h["Content-Range"], len(body)), (206, "bytes 0-99/100", 100))
        status, h, body = await self.fetch("/files/a.bin")
        self.assertEqual((status, h["Content-Length"], len(body)), (200, "100", 100))
        self.assertNotIn("Content-Range", h)
        status, h, _ = await self.fetch("/files/a.bin", "bytes=100-")
        self.assertEqual((status, h["Content-Range"]), (416, "bytes */100"))

    async def test_empty_file_refuses_the_range_and_serves_without_it(self):
        await self.add(path="/files/leer.txt", text="")
        self.assertEqual((await self.fetch("/files/leer.txt", "bytes=0-"))[0], 416)
        status, _, body = await self.fetch("/files/leer.txt")
        self.assertEqual((status, body), (200, b""))

    async def test_scripted_modes(self):
        await self.add(path="/files/r.bin", size=10, range="refuse")
        await self.add(path="/files/i.bin", size=10, range="ignore")
        await self.add(path="/files/p.bin", size=100, content_range="bytes 0-49/100", send=50)
        await self.add(path="/files/s.bin", size=100, send=90, length=100)
        await self.add(path="/files/c.bin", size=90, length="none")
        await self.add(path="/files/x.bin", size=10, auth=False, status=503)
        self.assertEqual((await self.fetch("/files/r.bin", "bytes=0-"))[0], 416)
        self.assertEqual((await self.fetch("/files/r.bin"))[0], 200)
        self.assertEqual((await self.fetch("/files/i.bin", "bytes=0-"))[0], 200)
        status, h, body = await self.fetch("/files/p.bin", "bytes=0-")
        self.assertEqual((status, h["Content-Range"], len(body)), (206, "bytes 0-49/100", 50))
        status, h, body = await self.fetch("/files/s.bin")
        self.assertEqual((status, h["Content-Length"], body), (200, "100", None))
        status, h, body = await self.fetch("/files/c.bin")
        self.assertEqual((status, "Content-Length" in h, len(body)), (200, False, 90))
        self.assertEqual((await self.fetch("/files/x.bin", auth=False))[0], 503)

    async def test_redirect_of_one_path(self):
        await self.add(path="/files/weiter.png", redirect="file:///etc/passwd", auth=False)
        await self.add(path="/files/dauerhaft.png", redirect="/files/a.bin", status=301)
        async with self.http.get(self.base + "/files/weiter.png", allow_redirects=False) as r:
            self.assertEqual((r.status, r.headers["Location"]), (302, "file:///etc/passwd"))
        headers = {"Authorization": "Bearer " + self.token()}
        async with self.http.get(self.base + "/files/dauerhaft.png", headers=headers,
                                 allow_redirects=False) as r:
            self.assertEqual((r.status, r.headers["Location"]), (301, "/files/a.bin"))

    async def test_bearer_and_path_checks(self):
        await self.add(path="/files/a.bin", size=1)
        self.assertEqual((await self.fetch("/files/a.bin", auth=False))[0], 401)
        self.assertEqual((await self.fetch("/files/fehlt.bin"))[0], 404)

    async def test_drips_until_released(self):
        await self.add(path="/files/tropf.bin", size=1000, auth=False, drip_ms=50)

        async def drips():
            async with self.http.get(self.control + "/__control/drips") as r:
                return await r.json()

        async with self.http.get(self.base + "/files/tropf.bin") as r:
            self.assertEqual((r.status, r.headers["Content-Length"]), (200, "1000"))
            first = await r.content.readexactly(2)
            state = await drips()
            self.assertEqual((state["open"], state["started"]), (1, 1))
            released = await self.ctl("/__control/drips", {"release": True})
            self.assertTrue(released["released"])
            body = first + await r.read()
        self.assertEqual(body, (await self.fetch("/files/tropf.bin", auth=False))[2])
        self.assertEqual(len(body), 1000)
        state = await drips()
        self.assertEqual((state["open"], state["started"]), (0, 1))  # released: served whole
        await self.ctl("/__control/drips", {"release": False})
        async with self.http.get(self.base + "/files/tropf.bin") as r:
            await r.content.readexactly(1)
            self.assertEqual((await drips())["open"], 1)
        await self.ctl("/__control/reset")
        self.assertEqual((await drips())["open"], 0)
