#!/usr/bin/python3
"""Starts the fake support server on loopback and prints one JSON ready line on stdout.

  fake_support_server.py [--tls] [--relay on|off|empty_url] [--watch-stdin] [--demo] [--port N]

A main port that is taken ends it with one line on stderr and the exit status PORT_IN_USE.
"""
import argparse
import asyncio
import errno
import json
import os
import shutil
import signal
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fakesupport.control import make_control_app  # noqa: E402
from fakesupport.fixture import build_test_state  # noqa: E402
from fakesupport.server import Server  # noqa: E402

PORT_IN_USE = 98  # the errno's number, for scripts that try another port


class PortInUse(Exception):
    pass


def parse_args(argv):
    p = argparse.ArgumentParser(description="Fake support server (loopback only)")
    p.add_argument("--tls", action="store_true", help="serve HTTPS/WSS with a fresh test CA")
    p.add_argument("--relay", choices=("on", "off", "empty_url"), default="on",
                   help="live relay offered in push_config")
    p.add_argument("--cert-kind", choices=["valid", "expired", "self-signed"], default="valid",
                   help="server certificate: signed by the test authority, expired, or self-signed")
    p.add_argument("--cert-host", action="append", default=None,
                   help="names in the server certificate (default 127.0.0.1 and localhost)")
    p.add_argument("--port", type=int, default=0, help="main port (0 picks a free one)")
    p.add_argument("--watch-stdin", action="store_true", help="stop when stdin closes")
    p.add_argument("--demo", action="store_true", help="German demo data and a live customer")
    return p.parse_args(argv)


async def run(args):
    tmp = tempfile.mkdtemp(prefix="varnel-fake-server-")
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    try:
        tls = None
        ca_path = None
        if args.tls:
            from fakesupport import tls as tlsmod
            ca_path, cert, key = tlsmod.make_authority(tmp, args.cert_host or
                                                       ["127.0.0.1", "localhost"],
                                                       kind=args.cert_kind)
            tls = (tlsmod.server_context(cert, key), ca_path)
        if args.demo:
            from fakesupport import demo
            server = Server(demo.build_demo_state, tls=tls, relay=args.relay)
        else:
            server = Server(build_test_state, tls=tls, relay=args.relay)

        def info():
            return {"ready": True, "pid": os.getpid(), "tls": bool(tls),
                    "port": server.ports["main"], "base_url": server.base_url(),
                    "alt_port": server.ports["alt"], "alt_base_url": server.alt_base_url(),
                    "control_port": server.ports["control"],
                    "control_url": "http://127.0.0.1:%d" % server.ports["control"],
                    "relay_url": server.relay_ws_url(), "ca_pem": ca_path}

        try:
            await server.start(make_control_app(server, info), main_port=args.port)
        except OSError as e:
            await server.stop()
            if e.errno == errno.EADDRINUSE:
                raise PortInUse() from None
            raise
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, stop.set)
        if args.watch_stdin:
            def watch_stdin():
                # Works for pipes, terminals and files alike; a daemon thread never delays exit.
                try:
                    while os.read(sys.stdin.fileno(), 4096):
                        pass
                except OSError:
                    pass
                loop.call_soon_threadsafe(stop.set)
            threading.Thread(target=watch_stdin, daemon=True).start()
        sys.stdout.write(json.dumps(info()) + "\n")
        sys.stdout.flush()
        tasks = []
        if args.demo:
            from fakesupport import demo
            demo.print_banner(server, info())
            tasks.append(asyncio.create_task(demo.simulated_customer(server)))
        await stop.wait()
        for t in tasks:
            t.cancel()
        await server.stop()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        asyncio.run(run(args))
    except PortInUse:
        sys.stderr.write("fake_support_server: port %d is already in use\n" % args.port)
        return PORT_IN_USE
    return 0


if __name__ == "__main__":
    sys.exit(main())
