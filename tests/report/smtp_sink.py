#!/usr/bin/python3
"""A mail server for the tests, on loopback only.

Prints "PORT n" once it listens on a free port of 127.0.0.1. Each message it
receives is written to OUT/msg-K.eml (as received) and OUT/msg-K.json (the
envelope and the parsed parts). Every login tried is appended to OUT/auth.txt
as the user name only. It stops when its standard input closes, or after
--lifetime seconds at most.

    smtp_sink.py OUT [--auth USER:PASSWORD] [--tls CERT KEY] [--delay SECONDS]
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Sink:
    def __init__(self, out, delay=0):
        self.out = out
        self.delay = delay
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.delay:
            await asyncio.sleep(self.delay)  # a slow server, for a send that is stopped
        self.count += 1
        stem = os.path.join(self.out, "msg-%d" % self.count)
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "headers": {k.lower(): str(v) for k, v in msg.items()},
            "parts": [],
        }
        for part in msg.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            summary["parts"].append({
                "type": part.get_content_type(),
                "charset": part.get_content_charset() or "",
                "filename": part.get_filename() or "",
                "text": payload.decode(part.get_content_charset() or "latin-1", "replace")
                        if part.get_content_maintype() == "text" else "",
                "data": base64.b64encode(payload).decode("ascii"),
            })
        with open(stem + ".eml", "wb") as f:
            f.write(raw)
        with open(stem + ".json.part", "w", encoding="utf-8") as f:
            json.dump(summary, f, ensure_ascii=False)
        os.replace(stem + ".json.part", stem + ".json")
        return "250 OK"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--auth")
    ap.add_argument("--tls", nargs=2)
    ap.add_argument("--lifetime", type=float, default=120)
    ap.add_argument("--delay", type=float, default=0)
    args = ap.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        with open(os.path.join(args.out, "auth.txt"), "a", encoding="utf-8") as f:
            f.write(login + "\n")
        user, _, password = args.auth.partition(":")
        ok = login == user and auth_data.password.decode("utf-8", "replace") == password
        return AuthResult(success=ok, handled=False)

    tls = None
    if args.tls:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.tls[0], args.tls[1])

    sink = Sink(args.out, args.delay)

    def factory():
        return SMTP(sink, hostname="localhost", tls_context=tls,
                    authenticator=authenticator if args.auth else None,
                    auth_required=bool(args.auth), auth_require_tls=False)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    stop = asyncio.Event()
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not os.read(sys.stdin.fileno(), 4096) else None)
    loop.call_later(args.lifetime, stop.set)
    loop.run_until_complete(stop.wait())
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
