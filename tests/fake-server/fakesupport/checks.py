"""Strict reading of request bodies and queries: exact members, exact JSON types."""
import json
import urllib.parse

from .errors import bad_request

# Member kinds: "int" (JSON integer, never a boolean or float), "str", "bool" (JSON boolean),
# "flag" (the integer 0 or 1), "intlist" (array of JSON integers).


def _reject_constant(name):
    raise ValueError("not JSON: " + name)


def _sorted_members(pairs):
    obj = {}
    last = None
    for k, v in pairs:
        if k in obj:
            raise ValueError("duplicate member " + k)
        key = k.encode("utf-8", "surrogatepass")
        if last is not None and key < last:
            raise ValueError("members not in ascending key order (%s after %s)"
                             % (k, last.decode("utf-8", "replace")))
        last = key
        obj[k] = v
    return obj


def _whitespace_outside_strings(text):
    in_string = escaped = False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in " \t\r\n":
            return True
    return False


def parse_json_strict(raw):
    """Compact JSON whose objects list their members in ascending key order, no duplicates."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        raise bad_request("Body ist kein UTF-8")
    try:
        value = json.loads(text, object_pairs_hook=_sorted_members,
                           parse_constant=_reject_constant)
    except ValueError as e:
        raise bad_request("Body ist kein gültiges JSON: %s" % e)
    if _whitespace_outside_strings(text):
        raise bad_request("JSON nicht kompakt: Leerraum außerhalb von Texten")
    return value


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def check_kind(name, value, kind):
    ok = {
        "int": _is_int(value),
        "str": isinstance(value, str),
        "bool": isinstance(value, bool),
        "flag": _is_int(value) and value in (0, 1),
        "intlist": isinstance(value, list) and all(_is_int(x) for x in value),
    }[kind]
    if not ok:
        raise bad_request("Feld %s hat den falschen Typ (erwartet %s)" % (name, kind))
    if _is_int(value) and not -2**63 <= value < 2**63:
        raise bad_request("Feld %s liegt außerhalb von int64" % name)


def check_members(body, required, optional=None):
    """body must be an object holding every required member and no member beyond both maps."""
    optional = optional or {}
    if not isinstance(body, dict):
        raise bad_request("Body muss ein JSON-Objekt sein")
    for name in body:
        if name not in required and name not in optional:
            raise bad_request("Unerwartetes Feld: %s" % name)
    for name, kind in required.items():
        if name not in body:
            raise bad_request("Feld fehlt: %s" % name)
        check_kind(name, body[name], kind)
    for name, kind in optional.items():
        if name in body:
            check_kind(name, body[name], kind)
    return body


def parse_int_text(name, text):
    t = text
    if t.startswith("-"):
        t = t[1:]
    if not t.isdigit() or not t.isascii():
        raise bad_request("Parameter %s ist keine Zahl" % name)
    v = int(text)
    if not -2**63 <= v < 2**63:
        raise bad_request("Parameter %s liegt außerhalb von int64" % name)
    return v


def parse_form_strict(raw, order, optional_tail):
    """An x-www-form-urlencoded body whose fields come in the given order, then optional ones
    (in their order). Returns a dict."""
    try:
        text = raw.decode("ascii")
    except UnicodeDecodeError:
        raise bad_request("Formular enthält unkodierte Bytes")
    try:
        pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, strict_parsing=bool(text),
                                       encoding="utf-8", errors="strict")
    except (ValueError, UnicodeDecodeError) as e:
        raise bad_request("Formular nicht lesbar: %s" % e)
    names = [k for k, _ in pairs]
    if len(set(names)) != len(names):
        raise bad_request("Formularfeld doppelt")
    if names[:len(order)] != list(order):
        raise bad_request("Formularfelder fehlen oder in falscher Reihenfolge: %s" % names)
    rest = names[len(order):]
    allowed = [n for n in optional_tail if n in rest]
    if rest != allowed:
        raise bad_request("Unerwartete oder falsch geordnete Formularfelder: %s" % rest)
    return dict(pairs)


def media_type(content_type_header):
    if content_type_header is None:
        return None, {}
    parts = [p.strip() for p in content_type_header.split(";")]
    params = {}
    for p in parts[1:]:
        if "=" in p:
            k, v = p.split("=", 1)
            params[k.strip().lower()] = v.strip()
    return parts[0].lower(), params
