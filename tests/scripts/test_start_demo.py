"""scripts/start-demo with a stand-in program: the port it takes, one clear line when it cannot,
a second start that leaves a running demo and its profile alone, and a killed demo that leaves
nothing behind. Builds nothing."""
import configparser
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from processes import alive, session_members

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
START_DEMO = os.path.join(ROOT, "scripts", "start-demo")

# Stands in for the program: notes that it started, then waits until told to end. When its profile
# is removed while it runs, it says so in the file $STAND_IN_WIPED (outside the profile).
STAND_IN = """#!/bin/sh
touch "$XDG_CONFIG_HOME/mine.$$" "$XDG_RUNTIME_DIR/../started"
while [ ! -e "$XDG_RUNTIME_DIR/../release" ]; do
  [ -e "$XDG_CONFIG_HOME/mine.$$" ] || touch "$STAND_IN_WIPED"
  sleep 0.05
done
exit 3
"""


def wait_for(predicate, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


class StartDemoTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="varnel-start-demo-")
        self.addCleanup(self.dir.cleanup)
        self.program = os.path.join(self.dir.name, "program")
        with open(self.program, "w") as f:
            f.write(STAND_IN)
        os.chmod(self.program, 0o755)
        self.profile = os.path.join(self.dir.name, "demo-profile")
        self.wiped = os.path.join(self.dir.name, "wiped")

    def hold_port(self):
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        self.addCleanup(holder.close)
        return holder.getsockname()[1]

    def start(self, *args):
        p = subprocess.Popen([START_DEMO, self.program, self.profile, *args],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             start_new_session=True,
                             env=dict(os.environ, STAND_IN_WIPED=self.wiped))

        def stop():
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
            p.communicate(timeout=30)
        self.addCleanup(stop)
        return p

    def path(self, *names):
        return os.path.join(self.profile, *names)

    def server_url(self):
        conf = configparser.ConfigParser()
        conf.read(self.path("config", "de.varnel.support", "support.conf"))
        return conf["General"]["onboarding.serverURL"]

    def answers(self, url):
        try:
            with urllib.request.urlopen(
                    url + "/api.php?mod=support-external/theme&area=frontend", timeout=5) as r:
                return r.status == 200
        except OSError:
            return False

    def keyring(self):
        with open(self.path("keyring.pid")) as f:
            return int(f.read())

    def assert_free_to_start(self):
        """No demo holds the profile: a new one may start."""
        check = subprocess.run([START_DEMO, "--check", "", self.profile], capture_output=True,
                               text=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stderr)

    def end(self, p):
        open(self.path("release"), "w").close()
        out, err = p.communicate(timeout=30)
        return p.returncode, out, err

    def test_taken_preferred_port_gives_a_free_one(self):
        port = self.hold_port()
        demo = self.start("--preferred-port", str(port))
        self.assertTrue(wait_for(lambda: os.path.exists(self.path("started"))))
        url = self.server_url()
        self.assertNotEqual(url, "http://127.0.0.1:%d" % port)
        self.assertTrue(self.answers(url))
        keyring = self.keyring()
        self.assertTrue(alive(keyring))
        status, out, err = self.end(demo)
        self.assertEqual(status, 3)  # the program's
        self.assertIn("Port %d is in use: the demo server takes a free port instead.\n" % port,
                      out)
        self.assertNotIn("Traceback", out + err)
        # The server and the keyring ended with the program.
        self.assertFalse(self.answers(url))
        self.assertTrue(wait_for(lambda: not alive(keyring), 5))

    def test_taken_port_gives_one_line(self):
        port = self.hold_port()
        demo = self.start("--port", str(port))
        out, err = demo.communicate(timeout=30)
        self.assertEqual(demo.returncode, 1)
        self.assertEqual(err, "Port %d is in use: end what holds it, or choose another with "
                              "--port N.\n" % port)
        self.assertEqual(out, "")
        self.assertFalse(os.path.exists(self.path("started")))

    def test_second_start_leaves_the_running_demo_alone(self):
        first = self.start("--preferred-port", str(self.hold_port()))
        self.assertTrue(wait_for(lambda: os.path.exists(self.path("started"))))
        url = self.server_url()
        marker = self.path("data", "kept")
        open(marker, "w").close()
        for args in (["--check", "", self.profile], [self.program, self.profile]):
            second = subprocess.run([START_DEMO, *args], capture_output=True, text=True,
                                    timeout=30)
            self.assertEqual(second.returncode, 1)
            self.assertEqual(second.stderr, "A demo is already running with %s: use that one, "
                                            "or close it first.\n" % self.profile)
        self.assertTrue(os.path.exists(marker))
        self.assertTrue(self.answers(url))
        self.assertEqual(self.end(first)[0], 3)
        # Once it ended, a new demo may start (in a fresh profile).
        self.assert_free_to_start()

    def test_interrupt_ends_server_and_keyring(self):
        demo = self.start("--preferred-port", str(self.hold_port()))
        self.assertTrue(wait_for(lambda: os.path.exists(self.path("started"))))
        url = self.server_url()
        keyring = self.keyring()
        os.killpg(demo.pid, signal.SIGINT)  # as Ctrl-C in its terminal
        demo.communicate(timeout=30)
        self.assertEqual(demo.returncode, 130)
        self.assertFalse(self.answers(url))
        self.assertTrue(wait_for(lambda: not alive(keyring), 5))

    def test_kill_ends_every_part(self):
        demo = self.start("--preferred-port", str(self.hold_port()))
        self.assertTrue(wait_for(lambda: os.path.exists(self.path("started"))))
        url = self.server_url()
        keyring = self.keyring()
        self.assertTrue(alive(keyring))
        os.kill(demo.pid, signal.SIGKILL)  # no cleanup of its own runs
        demo.wait(timeout=30)
        # Program, server, bus session and keyring all end, and the server's port is free.
        self.assertTrue(wait_for(lambda: not session_members(demo.pid), 15),
                        "left running: %s" % session_members(demo.pid))
        self.assertFalse(alive(keyring))
        self.assertFalse(self.answers(url))
        with socket.socket() as s:
            s.bind(("127.0.0.1", urllib.parse.urlsplit(url).port))
        self.assert_free_to_start()

    def test_start_after_a_kill_never_removes_a_running_profile(self):
        first = self.start("--preferred-port", str(self.hold_port()))
        self.assertTrue(wait_for(lambda: os.path.exists(self.path("started"))))
        os.kill(first.pid, signal.SIGKILL)
        first.wait(timeout=30)
        os.remove(self.path("started"))
        # Started at once, and again for as long as the killed demo's parts hold its lock.
        second = None
        deadline = time.monotonic() + 30
        while second is None and time.monotonic() < deadline:
            attempt = self.start("--preferred-port", str(self.hold_port()))
            wait_for(lambda: os.path.exists(self.path("started")) or attempt.poll() is not None)
            if attempt.poll() is None:
                second = attempt
                break
            out, err = attempt.communicate(timeout=30)
            self.assertEqual((attempt.returncode, err),
                             (1, "A demo is already running with %s: use that one, or close it "
                                 "first.\n" % self.profile))
            time.sleep(0.1)
        self.assertIsNotNone(second, "the killed demo held its lock for 30 s")
        # By the time the new demo removed the profile, nothing of the killed one ran.
        self.assertEqual(session_members(first.pid), [])
        self.assertFalse(os.path.exists(self.wiped))
        self.assertEqual(self.end(second)[0], 3)


if __name__ == "__main__":
    unittest.main()
