# SPDX-License-Identifier: GPL-3.0-or-later
"""A real SMTP server on 127.0.0.1 for the mail tests (aiosmtpd), started and stopped by them.

Prints "PORT <n>" once it listens, then serves until its standard input closes. Every message
it receives is parsed with Python's email package and written to DIR/<n>.json: envelope,
headers as decoded, body as decoded, transfer encoding, charset, and the user that logged in.
Every connection adds a line to DIR/connections. Every piece of data the server receives goes
to DIR/wire.log as one JSON line: {"tls": whether the connection was encrypted by then,
"data": the bytes as Latin-1 text}, so a test can tell what a client sent in clear.

Usage: smtp_peer.py DIR [--auth USER:PASSWORD] [--classic-prompts] [--tls CERT KEY]
                        [--refuse-starttls] [--implicit-tls CERT KEY]
                        [--auth-after-tls] [--silent] [--no-ehlo]

--tls offers STARTTLS; with --refuse-starttls it offers it and answers 454 to it.
--implicit-tls speaks TLS from the first byte (SMTPS), offering no STARTTLS."""

import argparse
import asyncio
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--auth")
    parser.add_argument("--classic-prompts", action="store_true")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--refuse-starttls", action="store_true")
    parser.add_argument("--implicit-tls", nargs=2)
    parser.add_argument("--auth-after-tls", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--no-ehlo", action="store_true")
    return parser.parse_args()


def note_connection(folder):
    with open(os.path.join(folder, "connections"), "a") as f:
        f.write("connection\n")


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body_part = message.get_body(("plain",)) or message
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": getattr(session, "tovalin_user", None),
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "raw_subject": envelope.original_content.split(b"\nSubject: ", 1)[1]
            .split(b"\r\n", 1)[0].decode("ascii", "replace"),
            "date": message["Date"] is not None and message["Date"].datetime is not None,
            "mime_version": str(message["MIME-Version"]),
            "x_priority": str(message["X-Priority"]) if message["X-Priority"] else None,
            "content_type": body_part.get_content_type(),
            "charset": body_part.get_content_charset(),
            "transfer_encoding": str(body_part["Content-Transfer-Encoding"]),
            "body": body_part.get_content().replace("\r\n", "\n"),
            "tls": session.ssl is not None,
            "extended_smtp": session.extended_smtp,
        }
        with open(os.path.join(self.folder, f"{self.count}.json"), "w", encoding="utf-8") as f:
            json.dump(record, f)
        return "250 Message accepted for delivery"


class ClassicPromptSMTP(SMTP):
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"


class HeloOnlySMTP(SMTP):
    """An old server: EHLO is refused, HELO works."""

    async def smtp_EHLO(self, hostname):
        await self.push("502 Command not implemented")


class StartTlsRefusingSMTP(SMTP):
    """Offers STARTTLS and then refuses it, as a server (or someone on the path) may."""

    async def smtp_STARTTLS(self, arg):
        await self.push("454 4.7.0 TLS not available due to temporary reason")


def with_wire_log(base, folder):
    """The server class `base` that also logs every piece of data it receives."""

    class WireLogged(base):
        def data_received(self, data):
            encrypted = (self._tls_protocol is not None or
                         self._original_transport is not None or
                         (self.transport is not None and
                          self.transport.get_extra_info("sslcontext") is not None))
            with open(os.path.join(folder, "wire.log"), "a", encoding="utf-8") as f:
                f.write(json.dumps({"tls": encrypted, "data": data.decode("latin-1")}) + "\n")
            super().data_received(data)

    return WireLogged


def main():
    args = parse_args()
    os.makedirs(args.dir, exist_ok=True)

    if args.silent:  # accepts connections and never says a word
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        held = []
        def accept():
            while True:
                connection, _ = listener.accept()
                note_connection(args.dir)
                held.append(connection)
        threading.Thread(target=accept, daemon=True).start()
        print(f"PORT {listener.getsockname()[1]}", flush=True)
        sys.stdin.read()
        return

    users = {}
    if args.auth:
        user, password = args.auth.split(":", 1)
        users[user] = password

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        ok = users.get(login) == auth_data.password.decode("utf-8", "replace")
        if ok:
            session.tovalin_user = login
        return AuthResult(success=ok, handled=False)

    def server_context(certificate, key):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(certificate, key)
        return context

    tls_context = server_context(*args.tls) if args.tls else None
    implicit_context = server_context(*args.implicit_tls) if args.implicit_tls else None

    smtp_class = ClassicPromptSMTP if args.classic_prompts else SMTP
    if args.no_ehlo:
        smtp_class = HeloOnlySMTP
    if args.refuse_starttls:
        smtp_class = StartTlsRefusingSMTP
    smtp_class = with_wire_log(smtp_class, args.dir)
    handler = Handler(args.dir)

    class PeerController(Controller):
        def factory(self):
            note_connection(args.dir)
            options = dict(hostname="tovalin-test-peer", tls_context=tls_context,
                           require_starttls=False)
            if users:
                options.update(authenticator=authenticator, auth_required=True,
                               auth_require_tls=args.auth_after_tls)
            return smtp_class(self.handler, **options)

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = PeerController(handler, hostname="127.0.0.1", port=port,
                                ssl_context=implicit_context)
    controller.start()
    print(f"PORT {port}", flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
