"""Pairing endpoint: the token encrypted for the client's P-256 key (ECDH, HKDF-SHA256, AES-GCM)."""
import base64
import json
import os
import secrets

from aiohttp import web
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

from .checks import check_members, media_type, parse_json_strict
from .errors import ApiFailure

INFO = b"vrn-pairing-v1"
MEMBERS = {"client_public_key": "str", "device_name": "str", "pairing_id": "str",
           "platform": "str"}


def b64url(data, padded=False):
    text = base64.urlsafe_b64encode(data).decode()
    return text if padded else text.rstrip("=")


def b64url_decode_strict(text):
    """URL-safe Base64 without padding; refuses the standard alphabet and stray characters."""
    if not text or any(c not in
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                       for c in text) or len(text) % 4 == 1:
        raise ValueError("not URL-safe Base64 without padding")
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def public_key_text(private_key, form="uncompressed", padded=False):
    pub = private_key.public_key()
    if form == "compressed":
        raw = pub.public_bytes(serialization.Encoding.X962,
                               serialization.PublicFormat.CompressedPoint)
    else:
        raw = pub.public_bytes(serialization.Encoding.X962,
                               serialization.PublicFormat.UncompressedPoint)
        if form == "raw64":
            raw = raw[1:]
    return b64url(raw, padded)


def derive_key(private_key, peer_public):
    shared = private_key.exchange(ec.ECDH(), peer_public)
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=INFO).derive(shared)


def load_client_key(text):
    """The client's key: an uncompressed P-256 point in URL-safe Base64 without padding."""
    raw = b64url_decode_strict(text)
    if len(raw) != 65 or raw[0] != 4:
        raise ValueError("client key must be an uncompressed P-256 point")
    return ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), raw)


def encrypt_token(server_private, client_public_text, token, nonce=None):
    """Returns (ciphertext, nonce, tag) as raw bytes for the client's public key text."""
    key = derive_key(server_private, load_client_key(client_public_text))
    nonce = nonce or os.urandom(12)
    sealed = AESGCM(key).encrypt(nonce, token.encode("utf-8"), None)
    return sealed[:-16], nonce, sealed[-16:]


def decrypt_token(client_private, server_public_text, ct_text, nonce_text, tag_text):
    """The client's side, for tests of this module: the inverse of encrypt_token."""
    raw = b64url_decode_strict(server_public_text.rstrip("="))
    if len(raw) == 64:
        raw = b"\x04" + raw
    peer = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), raw)
    key = derive_key(client_private, peer)
    ct = b64url_decode_strict(ct_text.rstrip("="))
    nonce = b64url_decode_strict(nonce_text.rstrip("="))
    tag = b64url_decode_strict(tag_text.rstrip("="))
    return AESGCM(key).decrypt(nonce, ct + tag, None).decode("utf-8")


def create(server, agent_id=1, key_form="uncompressed", padded=False, reply=None, host=None):
    """Registers a pairing for an agent; returns what the control interface reports."""
    state = server.state
    if agent_id not in state.agents:
        raise ValueError("unknown agent %r" % agent_id)
    private = ec.generate_private_key(ec.SECP256R1())
    pairing_id = secrets.token_hex(32)
    key_text = public_key_text(private, key_form, padded)
    state.pairings[pairing_id] = {"id": pairing_id, "agent_id": agent_id, "private": private,
                                  "used": False, "reply": dict(reply or {})}
    host = host or "127.0.0.1:%d" % server.ports["main"]
    return {"pairing_id": pairing_id, "server_public_key": key_text, "host": host,
            "link": "vrnpair-support://%s/%s/%s" % (host, pairing_id, key_text)}


def _reply(body, status=200):
    return web.Response(status=status, body=json.dumps(body).encode(),
                        content_type="application/json")


async def handle(server, request):
    if request.method != "POST":
        raise ApiFailure(405, "Nur POST")
    if "Authorization" in request.headers:
        raise ApiFailure(400, "Pairing nimmt kein Authorization-Feld")
    ctype, _ = media_type(request.headers.get("Content-Type"))
    if ctype != "application/json":
        raise ApiFailure(400, "Content-Type muss application/json sein")
    body = check_members(parse_json_strict(await request.read()), MEMBERS)
    pairing = server.state.pairings.get(body["pairing_id"])
    if pairing is None:
        return _reply({"success": False, "error": "Pairing-Code unbekannt", "code": 404}, 404)
    if pairing["used"]:
        return _reply({"success": False, "error": "Pairing-Code bereits verwendet",
                       "code": 409}, 409)
    try:
        load_client_key(body["client_public_key"])
    except ValueError as e:
        return _reply({"success": False, "error": "Ungültiger Schlüssel: %s" % e,
                       "code": 400}, 400)
    agent = server.state.agents[pairing["agent_id"]]
    rec = server.state.issue_token(agent, body["device_name"], body["platform"])
    ct, nonce, tag = encrypt_token(pairing["private"], body["client_public_key"], rec["token"])
    pairing["used"] = True
    override = pairing["reply"]
    if override.get("tamper") == "ciphertext":
        ct = bytes([ct[0] ^ 1]) + ct[1:] if ct else b"\x00"
    elif override.get("tamper") == "tag":
        tag = bytes([tag[0] ^ 1]) + tag[1:]
    elif override.get("tamper") == "nonce":
        nonce = bytes([nonce[0] ^ 1]) + nonce[1:]
    reply = {"success": True, "encrypted_token": b64url(ct), "nonce": b64url(nonce),
             "tag": b64url(tag), "token_id": rec["id"], "expires_at": rec["expires_at"],
             "user_name": agent["name"]}
    for k in override.get("omit", []):
        reply.pop(k, None)
    for k, v in override.get("set", {}).items():
        reply[k] = v
    return _reply(reply)
