"""Chunked uploads: announcement, chunks with checksums, finalize and abort."""
import hashlib
import math
import re
import secrets

from .errors import ApiFailure, bad_request
from .state import clone

MAX_FILE = 27262976
MIME_TYPES = {
    "jpg": "image/jpeg", "jpeg": "image/jpeg", "png": "image/png", "gif": "image/gif",
    "webp": "image/webp", "pdf": "application/pdf", "doc": "application/msword",
    "docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "xls": "application/vnd.ms-excel",
    "xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "txt": "text/plain", "csv": "text/csv", "zip": "application/zip",
}
HEX64 = re.compile(r"^[0-9a-f]{64}$")
BOUNDARY = re.compile(r"^----vrnboundary[0-9a-f]{24}$")
FIELDS = ("upload_id", "chunk_index", "chunk_checksum")


def upload_init(ctx, b):
    st = ctx.state
    s = st.sessions.get(b["session_id"])
    if s is None:
        raise ApiFailure(404, "Sitzung nicht gefunden")
    if s["status"] == "closed":
        raise ApiFailure(409, "Die Sitzung ist geschlossen")
    name = b["filename"]
    ext = name.rsplit(".", 1)[1].lower() if "." in name else ""
    if ext not in MIME_TYPES:
        raise bad_request("Dateityp nicht erlaubt")
    if b["mime_type"] != MIME_TYPES[ext]:
        raise bad_request("mime_type passt nicht zur Endung")
    if not 0 <= b["total_size"] <= MAX_FILE:
        raise ApiFailure(413, "Datei zu groß")
    if not HEX64.match(b["checksum"]):
        raise bad_request("checksum muss 64 kleine Hexziffern haben")
    cfg = st.upload_config
    chunk_size = cfg["chunk_size"] if isinstance(cfg["chunk_size"], int) and \
        cfg["chunk_size"] > 0 else 524288
    if cfg["total_chunks"] == "auto":
        total = max(1, math.ceil(b["total_size"] / chunk_size))
    elif isinstance(cfg["total_chunks"], int) and cfg["total_chunks"] > 0:
        total = cfg["total_chunks"]
    else:  # announced as absent: the client derives it
        total = max(1, math.ceil(b["total_size"] / chunk_size))
    upload_id = secrets.token_hex(16)
    st.uploads[upload_id] = {"upload_id": upload_id, "session_id": s["id"],
                             "agent_id": ctx.agent["id"], "filename": name,
                             "total_size": b["total_size"], "checksum": b["checksum"],
                             "mime_type": b["mime_type"], "chunk_size": chunk_size,
                             "total_chunks": total, "chunks": {}, "attempts": 0,
                             "complete_after": cfg["complete_after"]}
    reply = {"upload_id": upload_id, "php_upload_limit": 2097152}
    if cfg["chunk_size"] is not None:
        reply["chunk_size"] = cfg["chunk_size"]
    if cfg["total_chunks"] == "auto":
        reply["total_chunks"] = total
    elif cfg["total_chunks"] is not None:
        reply["total_chunks"] = cfg["total_chunks"]
    return reply


def parse_multipart(content_type, raw):
    """Reads the exact multipart layout of a chunk request. Returns (fields, chunk bytes)."""
    from .checks import media_type
    mtype, params = media_type(content_type)
    if mtype != "multipart/form-data":
        raise bad_request("Content-Type muss multipart/form-data sein")
    boundary = params.get("boundary", "")
    if not BOUNDARY.match(boundary):
        raise bad_request("Ungültige Boundary: %r" % boundary)
    delim = b"--" + boundary.encode()
    closing = delim + b"--\r\n"
    if not raw.endswith(closing):
        raise bad_request("Multipart endet nicht mit der Schlusszeile")
    body = raw[:-len(closing)]
    if not body.startswith(delim + b"\r\n"):
        raise bad_request("Multipart beginnt nicht mit der Boundary")
    pieces = body.split(b"\r\n" + delim + b"\r\n")
    pieces[0] = pieces[0][len(delim) + 2:]
    if not pieces[-1].endswith(b"\r\n"):
        raise bad_request("Letzter Teil endet nicht mit CRLF")
    pieces[-1] = pieces[-1][:-2]
    if len(pieces) != 4:
        raise bad_request("Multipart braucht genau vier Teile, nicht %d" % len(pieces))
    fields = {}
    for name, piece in zip(FIELDS, pieces[:3]):
        head = b'Content-Disposition: form-data; name="%s"\r\n\r\n' % name.encode()
        if not piece.startswith(head):
            raise bad_request("Teil %s hat nicht die erwarteten Kopfzeilen" % name)
        try:
            fields[name] = piece[len(head):].decode("utf-8")
        except UnicodeDecodeError:
            raise bad_request("Teil %s ist kein UTF-8" % name)
    head = (b'Content-Disposition: form-data; name="chunk"; filename="chunk"\r\n'
            b"Content-Type: application/octet-stream\r\n\r\n")
    if not pieces[3].startswith(head):
        raise bad_request("Dateiteil hat nicht die erwarteten Kopfzeilen")
    return fields, pieces[3][len(head):]


def upload_chunk(ctx, content_type, raw):
    fields, data = parse_multipart(content_type, raw)
    up = ctx.state.uploads.get(fields["upload_id"])
    if up is None:
        raise ApiFailure(404, "Upload nicht gefunden")
    idx_text = fields["chunk_index"]
    if not idx_text.isascii() or not idx_text.isdigit() or \
            (len(idx_text) > 1 and idx_text[0] == "0"):
        raise bad_request("chunk_index muss eine Dezimalzahl ohne führende Nullen sein")
    index = int(idx_text)
    if index >= up["total_chunks"]:
        raise bad_request("chunk_index außerhalb des Uploads")
    if not HEX64.match(fields["chunk_checksum"]):
        raise bad_request("chunk_checksum muss 64 kleine Hexziffern haben")
    if hashlib.sha256(data).hexdigest() != fields["chunk_checksum"]:
        raise bad_request("Prüfsumme des Teils stimmt nicht")
    if len(data) > up["chunk_size"]:
        raise bad_request("Teil größer als chunk_size")
    up["chunks"][index] = data
    up["attempts"] += 1
    received = len(up["chunks"])
    complete = received >= up["total_chunks"] or (
        up["complete_after"] is not None and received >= up["complete_after"])
    return {"chunk_index": index, "chunk_size": len(data), "received": received,
            "total": up["total_chunks"], "complete": complete}


def upload_finalize(ctx, b):
    st = ctx.state
    up = st.uploads.get(b["upload_id"])
    if up is None:
        raise ApiFailure(404, "Upload nicht gefunden")
    data = b"".join(up["chunks"][i] for i in sorted(up["chunks"]))
    done = up["complete_after"] is not None and len(up["chunks"]) >= up["complete_after"]
    if not done:
        missing = [i for i in range(up["total_chunks"]) if i not in up["chunks"]]
        if missing:
            raise bad_request("Es fehlen Teile: %s" % missing[:10])
    if len(data) != up["total_size"]:
        raise bad_request("Größe stimmt nicht: %d statt %d" % (len(data), up["total_size"]))
    if hashlib.sha256(data).hexdigest() != up["checksum"]:
        raise bad_request("Prüfsumme der Datei stimmt nicht")
    del st.uploads[up["upload_id"]]
    st.finished_uploads.append({"upload_id": up["upload_id"], "outcome": "finalized",
                                "size": len(data), "chunks": sorted(up["chunks"])})
    att = st.make_attachment(up["filename"], data, up["mime_type"])
    kind = "image" if up["mime_type"].startswith("image/") else "file"
    msg = st.add_message(up["session_id"], "agent", up["filename"], kind, ctx.agent,
                         attachments=[att])
    ctx.publish("support:message", {"session_id": up["session_id"], "message": clone(msg)})
    return {"message": clone(msg), "attachment": clone(att)}


def upload_abort(ctx, b):
    st = ctx.state
    up = st.uploads.pop(b["upload_id"], None)
    if up is None:
        raise ApiFailure(404, "Upload nicht gefunden")
    st.finished_uploads.append({"upload_id": up["upload_id"], "outcome": "aborted",
                                "chunks": sorted(up["chunks"])})
    return None
