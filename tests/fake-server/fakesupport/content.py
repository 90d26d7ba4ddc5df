"""Test content put in by the control API: articles as a test writes them, long message texts."""
from .state import clone

ARTICLE_FIELDS = {"title": str, "content": (str, type(None)), "tags": list,
                  "category_id": (int, type(None)), "visibility": str, "views_count": int,
                  "helpful_yes": int, "helpful_no": int, "status": str}
# Far above a relay frame (16 MB), low enough that a typo cannot exhaust the server's memory.
MAX_TEXT_LENGTH = 64 * 1024 * 1024
FILLER = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. "


def put_article(st, body):
    """Changes the given fields of article `id`, or adds the article (under `id`, or a fresh id
    when none is given) with defaults for the rest; kb_get, kb_list and kb_search serve it like
    any other. Returns the stored article."""
    if not isinstance(body, dict):
        raise ValueError("article must be an object")
    unknown = sorted(set(body) - set(ARTICLE_FIELDS) - {"id"})
    if unknown:
        raise ValueError("unknown article fields: " + ", ".join(unknown))
    for name, kind in ARTICLE_FIELDS.items():
        value = body.get(name)
        if name in body and (isinstance(value, bool) or not isinstance(value, kind)):
            raise ValueError("%s has the wrong type" % name)
    aid = body.get("id")
    if aid is not None and (isinstance(aid, bool) or not isinstance(aid, int)):
        raise ValueError("id must be an integer")
    if aid is None:
        aid = st.new_id()
    article = st.articles.get(aid)
    if article is None:
        article = {"id": aid, "title": "Artikel %d" % aid, "content": None, "tags": [],
                   "category_id": None, "visibility": "public", "views_count": 0,
                   "helpful_yes": 0, "helpful_no": 0, "status": "published"}
        st.articles[aid] = article
    article.update({k: clone(v) for k, v in body.items() if k != "id"})
    return clone(article)


def long_text(seed, length):
    """`seed` repeated and cut to exactly `length` characters (a filler text when it is empty)."""
    if isinstance(length, bool) or not isinstance(length, int) or \
            not 0 <= length <= MAX_TEXT_LENGTH:
        raise ValueError("length must be an integer from 0 to %d" % MAX_TEXT_LENGTH)
    seed = seed or FILLER
    return (seed * (length // len(seed) + 1))[:length]
