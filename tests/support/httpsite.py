#!/usr/bin/python3
"""The update site of the tests: HTTPS on 127.0.0.1 with its own handling of
one byte range per request.

    httpsite.py --root DIR --cert PEM --key PEM --log FILE [--mode MODE]

Prints the port it listens on, then serves DIR until killed. Each request is
logged as one JSON line (path, range header, user agent, pragma, status).
Modes:
    normal      ranges honoured (206 with bytes a-b/total)
    none        ranges ignored: 200 with the whole file
    star        206 whose Content-Range gives "*" for the total
    cut         the first request of each range (by its last byte; not the
                size probe) is cut after 40 % of its body
    fail:N      every range request starting at byte N answers 500
    slow:R      bodies sent at about R bytes a second
    huge        the size probe (bytes=0-0) answers 206 with a total of 1 TiB;
                any other request 500
    huge-none   the size probe answers 200 with a length of 1 TiB; any other
                request 500
    endless     the size probe is honoured; every other request answers its
                range's headers and an endless chunked body
    endless-none
                the size probe answers 200 with the file's length; the
                whole-file request gets an endless chunked body
    mute        no answer at all (the connection is held open)
A path under /redirect/ answers 302 to the same path without that prefix.
"""
import argparse
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ARGS = None
LOCK = threading.Lock()
CUT_DONE = set()


def log(entry):
    with LOCK:
        with open(ARGS.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def log_request_as(self, status):
        log({"path": self.path, "range": self.headers.get("Range"),
             "ua": self.headers.get("User-Agent"), "pragma": self.headers.get("Pragma"),
             "status": status})

    def answer(self, status, headers, body=b"", cut_at=None, rate=None):
        self.log_request_as(status)
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Connection", "close")
        self.end_headers()
        data = body if cut_at is None else body[:cut_at]
        try:
            if rate:
                step = max(1, rate // 20)
                for i in range(0, len(data), step):
                    self.wfile.write(data[i:i + step])
                    self.wfile.flush()
                    time.sleep(0.05)
            else:
                self.wfile.write(data)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        if cut_at is not None:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def endless(self, status, headers):
        """Headers, then chunks of zeros until the client leaves (64 MiB at most)."""
        self.log_request_as(status)
        self.protocol_version = "HTTP/1.1"
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"\0" * 65536
        try:
            for _ in range(1024):
                self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass
        self.close_connection = True

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if ARGS.mode == "mute":
            time.sleep(60)
            return
        if path.startswith("/redirect/"):
            self.answer(302, [("Location", path[len("/redirect"):]), ("Content-Length", "0")])
            return
        local = os.path.normpath(os.path.join(ARGS.root, path.lstrip("/")))
        if not local.startswith(os.path.abspath(ARGS.root)) or not os.path.isfile(local):
            self.answer(404, [("Content-Length", "0")])
            return
        total = os.path.getsize(local)

        def read(start, length):
            with open(local, "rb") as f:
                f.seek(start)
                return f.read(length)
        mode = ARGS.mode
        rate = int(mode.split(":")[1]) if mode.startswith("slow:") else None
        wanted = self.headers.get("Range")
        probe = wanted == "bytes=0-0"
        tebibyte = 1 << 40
        if mode in ("huge", "huge-none"):
            if not probe:
                self.answer(500, [("Content-Length", "0")])
            elif mode == "huge":
                self.answer(206, [("Content-Range", "bytes 0-0/%d" % tebibyte), ("Content-Length", "1")],
                            read(0, 1))
            else:
                self.answer(200, [("Content-Length", str(tebibyte))], read(0, total))
            return
        if mode == "endless-none":
            if probe:
                self.answer(200, [("Content-Length", str(total))], read(0, total))
            else:
                self.endless(200, [])
            return
        m = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted or "")
        if mode == "none" or not m:
            self.answer(200, [("Content-Length", str(total))], read(0, total), rate=rate)
            return
        start = int(m.group(1))
        end = int(m.group(2)) if m.group(2) else total - 1
        end = min(end, total - 1)
        if start > end:
            self.answer(416, [("Content-Range", "bytes */%d" % total), ("Content-Length", "0")])
            return
        if mode.startswith("fail:") and start == int(mode.split(":")[1]):
            self.answer(500, [("Content-Length", "0")])
            return
        body = read(start, end + 1 - start)
        shown_total = "*" if mode == "star" else str(total)
        headers = [("Content-Range", "bytes %d-%d/%s" % (start, end, shown_total)),
                   ("Content-Length", str(len(body)))]
        if mode == "endless" and not probe:
            self.endless(206, [("Content-Range", "bytes %d-%d/%s" % (start, end, shown_total))])
            return
        cut_at = None
        if mode == "cut" and end > start:
            with LOCK:
                if end not in CUT_DONE:
                    CUT_DONE.add(end)
                    cut_at = len(body) * 40 // 100
        self.answer(206, headers, body, cut_at=cut_at, rate=rate)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, addr = super().get_request()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        pass


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--mode", default="normal")
    ARGS = p.parse_args()
    ARGS.root = os.path.abspath(ARGS.root)
    server = Server(("127.0.0.1", 0), Handler)
    server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.context.load_cert_chain(ARGS.cert, ARGS.key)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
