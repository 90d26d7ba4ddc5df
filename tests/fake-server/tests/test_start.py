"""Starting the server process on a chosen port: its ready line, or one clear line when taken."""
import json
import os
import socket
import subprocess
import sys
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "fake_support_server.py")


def start(port, timeout=20):
    """Runs the server on `port` until its ready line (then ends it by closing its stdin)."""
    p = subprocess.Popen([sys.executable, SCRIPT, "--demo", "--port", str(port), "--watch-stdin"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True)
    with p:
        ready = p.stdout.readline()
        p.stdin.close()
        p.stdout.read()
        err = p.stderr.read()
        p.wait(timeout)
    return p.returncode, ready, err


class StartTest(unittest.TestCase):
    def test_taken_port_gives_one_line_and_its_status(self):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            port = holder.getsockname()[1]
            status, ready, err = start(port)
        self.assertEqual(status, 98)
        self.assertEqual(ready, "")
        self.assertEqual(err, "fake_support_server: port %d is already in use\n" % port)

    def test_free_port_is_the_one_it_serves(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        status, ready, err = start(port)
        self.assertEqual(status, 0, err)
        self.assertEqual(json.loads(ready)["port"], port)
        self.assertNotIn("Traceback", err)


if __name__ == "__main__":
    unittest.main()
