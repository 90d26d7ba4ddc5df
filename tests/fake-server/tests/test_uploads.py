"""Upload bookkeeping: chunk layout and checksums, missing chunks, finalize and abort."""
import hashlib
import os

from tests.harness import ServerTestCase


def multipart(upload_id, index, data, checksum=None, boundary=None, order=None, tail=b"--\r\n"):
    b = boundary or "----vrnboundary" + os.urandom(12).hex()
    fields = {"upload_id": upload_id, "chunk_index": str(index),
              "chunk_checksum": checksum or hashlib.sha256(data).hexdigest()}
    out = b""
    for name in order or ("upload_id", "chunk_index", "chunk_checksum"):
        out += ("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                % (b, name, fields[name])).encode()
    out += ("--%s\r\nContent-Disposition: form-data; name=\"chunk\"; filename=\"chunk\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" % b).encode()
    out += data + b"\r\n--" + b.encode() + tail
    return out, {"Content-Type": "multipart/form-data; boundary=" + b}


class UploadTest(ServerTestCase):
    async def init(self, data, name="bericht.pdf", mime="application/pdf"):
        self.t = self.token()
        status, reply, _ = await self.call("upload_init", {
            "session_id": 104, "filename": name, "total_size": len(data),
            "checksum": hashlib.sha256(data).hexdigest(), "mime_type": mime}, token=self.t)
        self.assertEqual(status, 200, reply)
        return reply["data"]

    async def chunk(self, upload_id, index, data, **kw):
        raw, headers = multipart(upload_id, index, data, **kw)
        return await self.call("upload_chunk", raw=raw, headers=headers, token=self.t,
                               method="POST")

    async def test_three_chunks_finalize_into_a_message_with_the_file(self):
        await self.ctl("/__control/config", {"upload": {"chunk_size": 4}})
        data = b"abcdefghi"
        init = await self.init(data)
        self.assertEqual((init["chunk_size"], init["total_chunks"]), (4, 3))
        uid = init["upload_id"]
        replies = []
        for i in (0, 2, 1):
            status, reply, _ = await self.chunk(uid, i, data[i * 4:i * 4 + 4])
            self.assertEqual(status, 200, reply)
            replies.append(reply["data"])
        self.assertEqual([(r["chunk_index"], r["received"], r["complete"]) for r in replies],
                         [(0, 1, False), (2, 2, False), (1, 3, True)])
        status, reply, _ = await self.call("upload_finalize", {"upload_id": uid}, token=self.t)
        self.assertEqual(status, 200, reply)
        msg, att = reply["data"]["message"], reply["data"]["attachment"]
        self.assertEqual((msg["session_id"], msg["message_type"]), (104, "file"))
        self.assertEqual(msg["attachments"], [att])
        async with self.http.get(self.base + att["file_url"],
                                 headers={"Authorization": "Bearer " + self.t}) as r:
            self.assertEqual(await r.read(), data)
        self.assertEqual(self.server.state.finished_uploads[-1]["outcome"], "finalized")

    async def test_bad_chunks_are_refused_and_leave_no_trace(self):
        await self.ctl("/__control/config", {"upload": {"chunk_size": 4}})
        data = b"abcdefgh"
        uid = (await self.init(data))["upload_id"]
        bad = [
            dict(index=0, data=b"abcd", checksum="0" * 64),
            dict(index=0, data=b"abcd", checksum="A" * 64),
            dict(index=2, data=b""),
            dict(index="01", data=b"abcd"),
            dict(index=0, data=b"abcde"),
            dict(index=0, data=b"abcd", boundary="----other"),
            dict(index=0, data=b"abcd", order=("chunk_index", "upload_id", "chunk_checksum")),
            dict(index=0, data=b"abcd", tail=b"--"),
        ]
        for case in bad:
            with self.subTest(case=case):
                status, reply, _ = await self.chunk(uid, case.pop("index"), case.pop("data"),
                                                    **case)
                self.assertEqual(status, 400, reply)
        self.assertEqual(self.server.state.uploads[uid]["chunks"], {})
        status, _, _ = await self.chunk("f" * 32, 0, b"abcd")
        self.assertEqual(status, 404)

    async def test_finalize_needs_every_chunk_and_abort_forgets_the_upload(self):
        await self.ctl("/__control/config", {"upload": {"chunk_size": 4}})
        data = b"abcdefgh"
        uid = (await self.init(data))["upload_id"]
        await self.chunk(uid, 0, b"abcd")
        await self.chunk(uid, 0, b"abcd")  # a repeated chunk replaces the first copy
        status, _, _ = await self.call("upload_finalize", {"upload_id": uid}, token=self.t)
        self.assertEqual(status, 400)
        status, _, _ = await self.call("upload_abort", {"upload_id": uid}, token=self.t)
        self.assertEqual(status, 200)
        self.assertEqual(self.server.state.finished_uploads[-1],
                         {"upload_id": uid, "outcome": "aborted", "chunks": [0]})
        for action in ("upload_abort", "upload_finalize"):
            status, _, _ = await self.call(action, {"upload_id": uid}, token=self.t)
            self.assertEqual(status, 404)

    async def test_announced_chunk_count_and_early_completion(self):
        await self.ctl("/__control/config", {"upload": {"chunk_size": None, "total_chunks": 5,
                                                        "complete_after": 1}})
        data = b"x" * 10
        init = await self.init(data, "bild.PNG", "image/png")
        self.assertNotIn("chunk_size", init)
        self.assertEqual(init["total_chunks"], 5)
        _, reply, _ = await self.chunk(init["upload_id"], 0, data)
        self.assertIs(reply["data"]["complete"], True)
        status, reply, _ = await self.call("upload_finalize", {"upload_id": init["upload_id"]},
                                           token=self.t)
        self.assertEqual(status, 200)
        self.assertEqual(reply["data"]["message"]["message_type"], "image")

    async def test_announcement_is_checked(self):
        t = self.token()
        good = {"session_id": 104, "filename": "a.pdf", "total_size": 3,
                "checksum": "a" * 64, "mime_type": "application/pdf"}
        cases = [({"filename": "a.exe"}, 400), ({"mime_type": "image/png"}, 400),
                 ({"checksum": "abc"}, 400), ({"total_size": 27262977}, 413),
                 ({"session_id": 106}, 409), ({"session_id": 9}, 404)]
        for change, status in cases:
            with self.subTest(change=change):
                got, _, _ = await self.call("upload_init", dict(good, **change), token=t)
                self.assertEqual(got, status)
        got, _, _ = await self.call("upload_init", dict(good, total_size=27262976), token=t)
        self.assertEqual(got, 200)
