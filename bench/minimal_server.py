#!/usr/bin/env python3
"""The yardstick for the benchmark service's own speed: the least an HTTPS server can do to send an
answer. One prepared file is the body of every GET, sent as a complete HTTP/1.1 answer (head and
body made once, at start) with a single sendall, over mutual TLS with the service's certificates.

Usage: bench/minimal_server.py --state-dir DIR FILE
DIR holds the benchmark service's ca.crt, server.crt and server.key. Prints the port on the first
line of standard output once it takes connections; stops on SIGTERM or SIGINT.
"""

import argparse
import signal
import socket
import ssl
import sys
import threading

# A request head larger than this is refused rather than read on.
MAX_HEAD = 64 * 1024
# How long a client may take to finish the handshake and send its request head.
REQUEST_TIMEOUT = 10


def answer(status, reason, body, content_type):
    head = (
        f"HTTP/1.1 {status} {reason}\r\n"
        f"Content-Type: {content_type}\r\n"
        f"Content-Length: {len(body)}\r\n"
        "Connection: close\r\n"
        "\r\n"
    ).encode("ascii")
    return head + body


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk or len(data) + len(chunk) > MAX_HEAD:
            return None
        data += chunk
    return data


def serve(raw, context, prepared, refused):
    try:
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        raw.settimeout(REQUEST_TIMEOUT)
        # A client without a certificate from the authority fails here.
        with context.wrap_socket(raw, server_side=True) as conn:
            head = read_head(conn)
            if head is None:
                return
            method = head.split(b" ", 1)[0]
            # Blocking from here on: the body goes out in one call, without a poll between records.
            conn.settimeout(None)
            conn.sendall(prepared if method == b"GET" else refused)
    except (OSError, ssl.SSLError):
        pass
    finally:
        raw.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state-dir", required=True, help="holds ca.crt, server.crt, server.key")
    parser.add_argument("file", help="the body of every GET")
    args = parser.parse_args()

    try:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(f"{args.state_dir}/server.crt", f"{args.state_dir}/server.key")
        context.load_verify_locations(f"{args.state_dir}/ca.crt")
        context.verify_mode = ssl.CERT_REQUIRED
        with open(args.file, "rb") as f:
            prepared = answer(200, "OK", f.read(), "application/json")
    except (OSError, ssl.SSLError) as error:
        sys.exit(f"minimal_server.py: {error}")
    refused = answer(405, "Method Not Allowed", b"only GET\n", "text/plain")

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(listener.getsockname()[1], flush=True)
    try:
        while True:
            raw, _ = listener.accept()
            threading.Thread(
                target=serve, args=(raw, context, prepared, refused), daemon=True
            ).start()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
