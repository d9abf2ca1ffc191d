#!/usr/bin/python3
"""The exam server for tests and the demo: an anonymous FTP server on the
loopback interface with one writable folder per teaching class.

    /usr/bin/python3 scripts/exam_server.py --root DIR [--host 127.0.0.1]
        [--port 0] [--classes A,B] [--read-only-classes C] [--no-anonymous]
        [--drop-data] [--verbose]

Prints exactly one line "PORT <n>" on stdout once it listens, and stops on
SIGTERM or SIGINT.
"""

import argparse
import ipaddress
import logging
import os
import signal
import socket
import struct
import sys
import warnings

# Plain FTP, as the client speaks it: pyftpdlib's TLS handlers are not used,
# and importing pyOpenSSL for them was half of the server's start-up.
sys.modules.setdefault("OpenSSL", None)

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

# Anonymous users may list, read, store and rename (a paper arrives as
# NAME.part and is renamed over NAME), but not make folders: a missing class
# folder must stay missing so that the client sees the refusal.
WRITE_PERM = "elrwf"
READ_PERM = "elr"


class DroppingDTPHandler(DTPHandler):
    """Breaks off an upload after its first bytes, as a lost link would:
    both connections are reset and no reply is sent."""

    def handle_read(self):
        DTPHandler.handle_read(self)
        if self.receive and self.tot_bytes_received > 0 and not self._closed:
            reset = struct.pack("ii", 1, 0)
            cmd = self.cmd_channel
            for sock in (self.socket, cmd.socket):
                try:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, reset)
                except OSError:
                    pass
            self._resp = None
            cmd.close()

    handle_read_event = handle_read


def class_list(text):
    return [c for c in (text or "").split(",") if c]


def safe_folder(root, name):
    """A class folder directly under root; names that would leave it are refused."""
    if name in (".", "..") or "/" in name or "\\" in name or "\0" in name:
        raise SystemExit("exam_server: bad class name %r" % name)
    return os.path.join(root, name)


def main():
    parser = argparse.ArgumentParser(description="Anonymous FTP exam server (loopback only)")
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--classes", default="")
    parser.add_argument("--read-only-classes", default="")
    parser.add_argument("--no-anonymous", action="store_true")
    parser.add_argument("--drop-data", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    try:
        loopback = ipaddress.ip_address(args.host).is_loopback
    except ValueError:
        loopback = False
    if not loopback or ipaddress.ip_address(args.host).version != 4:
        raise SystemExit("exam_server: --host must be a 127.x.x.x address")

    root = os.path.realpath(args.root)
    os.makedirs(root, exist_ok=True)
    writable = class_list(args.classes)
    read_only = class_list(args.read_only_classes)
    for name in writable + read_only:
        os.makedirs(safe_folder(root, name), exist_ok=True)

    authorizer = DummyAuthorizer()
    if not args.no_anonymous:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            authorizer.add_anonymous(root, perm=WRITE_PERM)
        for name in read_only:
            authorizer.override_perm("anonymous", safe_folder(root, name), READ_PERM, recursive=True)

    handler = type("ExamFTPHandler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.banner = "Lumora exam server ready."
    # Refuse a login at once rather than after pyftpdlib's 3-second pause.
    handler.auth_failed_timeout = 0
    if args.drop_data:
        handler.dtp_handler = DroppingDTPHandler

    logging.basicConfig(level=logging.INFO if args.verbose else logging.WARNING,
                        format="exam_server: %(message)s")
    server = FTPServer((args.host, args.port), handler)

    def stop(*_):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    sys.stdout.write("PORT %d\n" % server.address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
