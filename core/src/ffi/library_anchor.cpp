// Keeps the shared library target non-empty; every exported entry lives in the static core.
