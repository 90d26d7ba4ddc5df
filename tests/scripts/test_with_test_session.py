"""scripts/with-test-session keeps the command's status and leaves neither its folder nor its
keyring daemon behind: after a pass, a failure or an interrupt."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

from processes import alive

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SESSION = os.path.join(ROOT, "scripts", "with-test-session")

# Prints the id of the Secret Service's owner on the session's bus, then runs the rest.
SHOW_KEYRING = ("dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
                "/org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "
                "string:org.freedesktop.secrets | awk '{ print $2 }'; ")


class WithTestSessionTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="varnel-session-check-")
        self.addCleanup(self.tmp.cleanup)

    def run_session(self, script, interrupt=False):
        env = dict(os.environ, TMPDIR=self.tmp.name)
        p = subprocess.Popen([SESSION, "sh", "-c", SHOW_KEYRING + script], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             start_new_session=True)
        keyring = int(p.stdout.readline())
        self.assertTrue(alive(keyring))
        if interrupt:
            os.killpg(p.pid, signal.SIGINT)  # as Ctrl-C in its terminal
        p.communicate(timeout=60)
        return p.returncode, keyring

    def test_status_kept_and_nothing_left(self):
        for script, interrupt, expected in (("exit 0", False, 0), ("exit 7", False, 7),
                                            ("sleep 30", True, 130)):
            with self.subTest(script=script):
                status, keyring = self.run_session(script, interrupt)
                self.assertEqual(status, expected)
                self.assertEqual(os.listdir(self.tmp.name), [])
                end = time.monotonic() + 5
                while alive(keyring) and time.monotonic() < end:
                    time.sleep(0.05)
                self.assertFalse(alive(keyring))


if __name__ == "__main__":
    unittest.main()
