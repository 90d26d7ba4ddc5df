"""Pairing over HTTPS: the token sealed for the client's key, and every refusal."""
import base64
import hashlib
import hmac
import shutil
import ssl
import tempfile
import unittest

import aiohttp
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec

from fakesupport import pairing, tls
from fakesupport.control import make_control_app
from fakesupport.fixture import build_test_state
from fakesupport.server import Server
from tests.harness import compact


def client_key():
    key = ec.generate_private_key(ec.SECP256R1())
    raw = key.public_key().public_bytes(serialization.Encoding.X962,
                                        serialization.PublicFormat.UncompressedPoint)
    return key, base64.urlsafe_b64encode(raw).decode().rstrip("=")


class KeyDerivationTest(unittest.TestCase):
    def test_hkdf_has_no_salt_and_the_fixed_info(self):
        a = ec.generate_private_key(ec.SECP256R1())
        b = ec.generate_private_key(ec.SECP256R1())
        shared = a.exchange(ec.ECDH(), b.public_key())
        # RFC 5869 by hand: an absent salt is 32 zero bytes; one block of output.
        prk = hmac.new(b"\x00" * 32, shared, hashlib.sha256).digest()
        okm = hmac.new(prk, b"vrn-pairing-v1\x01", hashlib.sha256).digest()
        self.assertEqual(pairing.derive_key(a, b.public_key()), okm)
        self.assertEqual(pairing.derive_key(b, a.public_key()), okm)

    def test_client_key_text_must_be_url_safe_unpadded_uncompressed(self):
        server = ec.generate_private_key(ec.SECP256R1())
        key, text = client_key()
        ct, nonce, tag = pairing.encrypt_token(server, text, "geheim")
        self.assertEqual((len(nonce), len(tag), len(ct)), (12, 16, 6))
        std = base64.b64encode(base64.urlsafe_b64decode(text + "=")).decode()
        compressed = base64.urlsafe_b64encode(key.public_key().public_bytes(
            serialization.Encoding.X962, serialization.PublicFormat.CompressedPoint)).decode()
        for bad in (text + "=", std if ("+" in std or "/" in std) else text + "!",
                    compressed.rstrip("="), text[:-2], ""):
            with self.subTest(bad=bad):
                with self.assertRaises(ValueError):
                    pairing.encrypt_token(server, bad, "geheim")


class PairingEndpointTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.tmp = tempfile.mkdtemp()
        ca, cert, key = tls.make_authority(self.tmp)
        self.server = Server(build_test_state, tls=(tls.server_context(cert, key), ca))
        await self.server.start(make_control_app(self.server, lambda: {}))
        ctx = ssl.create_default_context(cafile=ca)
        self.http = aiohttp.ClientSession(connector=aiohttp.TCPConnector(ssl=ctx))
        self.control = "http://127.0.0.1:%d" % self.server.ports["control"]

    async def asyncTearDown(self):
        await self.http.close()
        await self.server.stop()
        shutil.rmtree(self.tmp)

    async def new_pairing(self, **spec):
        async with self.http.post(self.control + "/__control/pairing", json=spec) as r:
            self.assertEqual(r.status, 200, await r.text())
            return await r.json()

    async def redeem(self, pairing_id, public_text, headers=None, body=None):
        body = body if body is not None else {"client_public_key": public_text,
                                              "device_name": "Laptop",
                                              "pairing_id": pairing_id, "platform": "linux"}
        async with self.http.post(self.server.base_url() + "/mod-api/support-external/pair",
                                  data=compact(body),
                                  headers=dict(headers or {},
                                               **{"Content-Type": "application/json"})) as r:
            return r.status, await r.json()

    async def test_token_is_sealed_for_the_client_and_signs_in(self):
        for form, padded in (("uncompressed", False), ("compressed", False), ("raw64", True)):
            with self.subTest(form=form, padded=padded):
                p = await self.new_pairing(key_form=form, padded=padded)
                self.assertTrue(p["link"].startswith("vrnpair-support://127.0.0.1:%d/"
                                                     % self.server.ports["main"]))
                key, text = client_key()
                status, reply = await self.redeem(p["pairing_id"], text)
                self.assertEqual(status, 200, reply)
                token = pairing.decrypt_token(key, p["server_public_key"],
                                              reply["encrypted_token"], reply["nonce"],
                                              reply["tag"])
                self.assertEqual(reply["user_name"], "Anna Alt")
                url = self.server.base_url() + "/api.php?mod=support-external/me&area=frontend"
                async with self.http.get(url, headers={"Authorization": "Bearer " + token}) as r:
                    self.assertEqual(r.status, 200)
                # A pairing is redeemed once.
                status, reply = await self.redeem(p["pairing_id"], text)
                self.assertEqual((status, reply["success"]), (409, False))

    async def test_tampered_reply_fails_authentication(self):
        for part in ("ciphertext", "tag", "nonce"):
            with self.subTest(part=part):
                p = await self.new_pairing(reply={"tamper": part})
                key, text = client_key()
                _, reply = await self.redeem(p["pairing_id"], text)
                with self.assertRaises(InvalidTag):
                    pairing.decrypt_token(key, p["server_public_key"], reply["encrypted_token"],
                                          reply["nonce"], reply["tag"])

    async def test_refusals(self):
        p = await self.new_pairing()
        _, text = client_key()
        self.assertEqual((await self.redeem("0" * 64, text))[0], 404)
        self.assertEqual((await self.redeem(p["pairing_id"], text[:-1] + "+"))[0], 400)
        self.assertEqual((await self.redeem(p["pairing_id"], text,
                                            headers={"Authorization": "Bearer x"}))[0], 400)
        self.assertEqual((await self.redeem(p["pairing_id"], text,
                                            body={"pairing_id": p["pairing_id"]}))[0], 400)
        # None of the refusals used up the pairing.
        self.assertEqual((await self.redeem(p["pairing_id"], text))[0], 200)
