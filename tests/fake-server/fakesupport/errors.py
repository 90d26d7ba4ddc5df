"""Error answers: raised by handlers, turned into envelope replies by the server."""


class ApiFailure(Exception):
    """A refusal with a status and an error envelope {"success": false, "error": ..., ...}."""

    def __init__(self, status, message, **extra):
        super().__init__(message)
        self.status = status
        self.message = message
        self.extra = extra
        self.headers = {}

    def envelope(self):
        body = {"success": False, "error": self.message}
        body.update(self.extra)
        return body


def bad_request(message):
    return ApiFailure(400, message)
