#!/usr/bin/env python3
"""A web server on loopback whose answers misbehave on request, for the HTTP client's tests.

Prints its port on the first line of standard output, then serves until it is killed. Every
address is a GET:

  /bytes?size=N[&break_at=K][&no_ranges=1]
                              N bytes of a fixed pattern (byte i is i mod 256); a request with a
                              Range header gets the part asked for (206), unless no_ranges. With
                              break_at, an answer from the start ends the connection after K bytes.
  /files/NAME                 the file NAME from the folder given as the first argument (Range too)
  /endless                    bytes for as long as the client reads them, without a length
  /stall?after=K              announces a large body, sends K bytes, then nothing more
  /silent                     reads the request and never answers
  /redirect?to=ADDRESS        302 to ADDRESS
  /loop                       302 to itself
  /stats                      JSON: {"requests": {path: count}, "sent": {path: bytes written}}
"""
import http.server
import json
import os
import re
import sys
import threading
import time
import urllib.parse

PATTERN = bytes(range(256)) * 256  # 64 KiB
STATS_LOCK = threading.Lock()
REQUESTS = {}
SENT = {}


def pattern_slice(start, end):
    out = bytearray()
    at = start
    while at < end:
        offset = at % len(PATTERN)
        piece = PATTERN[offset:offset + min(len(PATTERN) - offset, end - at)]
        out += piece
        at += len(piece)
    return bytes(out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = "."

    def log_message(self, *args):
        pass

    def count(self, path, sent=0):
        with STATS_LOCK:
            if sent == 0:
                REQUESTS[path] = REQUESTS.get(path, 0) + 1
            SENT[path] = SENT.get(path, 0) + sent

    def write(self, path, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.count(path, len(data))

    def range_start(self, size):
        match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        if match and int(match.group(1)) < size:
            return int(match.group(1))
        return None

    def send_sized(self, path, size, read, break_at=None, ranges=True):
        start = self.range_start(size) if ranges else None
        if start is None:
            self.send_response(200)
            start = 0
        else:
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
            break_at = None
        self.send_header("Content-Length", str(size - start))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        end = size if break_at is None else min(size, break_at)
        at = start
        while at < end:
            piece = read(at, min(end, at + (1 << 20)))
            self.write(path, piece)
            at += len(piece)
        if break_at is not None and end < size:
            self.close_connection = True

    def do_GET(self):  # noqa: N802 (the name the library calls)
        address = urllib.parse.urlsplit(self.path)
        path = address.path
        query = dict(urllib.parse.parse_qsl(address.query))
        self.count(path)
        try:
            self.answer(path, query)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def answer(self, path, query):
        if path == "/bytes":
            size = int(query["size"])
            break_at = int(query["break_at"]) if "break_at" in query else None
            self.send_sized(path, size, pattern_slice, break_at, "no_ranges" not in query)
        elif path.startswith("/files/"):
            name = os.path.join(self.files, os.path.basename(path))
            if not os.path.isfile(name):
                self.send_error(404)
                return
            with open(name, "rb") as file:
                def read(start, end):
                    file.seek(start)
                    return file.read(end - start)
                self.send_sized(path, os.path.getsize(name), read)
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            while True:
                self.write(path, PATTERN)
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            self.write(path, pattern_slice(0, int(query.get("after", "0"))))
            hold()
        elif path == "/silent":
            hold()
        elif path == "/redirect":
            self.redirect(query["to"])
        elif path == "/loop":
            self.redirect("/loop")
        elif path == "/stats":
            with STATS_LOCK:
                body = json.dumps({"requests": REQUESTS, "sent": SENT}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        else:
            self.send_error(404)

    def redirect(self, to):
        self.send_response(302)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()


def hold():
    while True:
        time.sleep(3600)


def main():
    Handler.files = sys.argv[1] if len(sys.argv) > 1 else "."
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
