#!/usr/bin/env python3
"""Runs one program of examples/ and checks what it prints.

usage: example-test.py <tovan-view> <examples-dir> <name>

tests/docs/examples/<name>.args holds the arguments after the script path, one
a line; <name>.out the expected standard output without the banner line. In
both, {data} stands for the examples' data directory, {tmp} for a fresh
temporary directory and {url} for the address of a local HTTP server that
serves the data directory (started only when {url} is used). The optional
<name>.images lists files the program must have written, one a line as
"<path> <width>x<height>" (path under {tmp}), each checked to be a PNG image
of that size. A window program is driven by the event script <name>.ev
(filled the same way; the program runs off-screen). The program must exit
with status 0 and print nothing on standard error.
"""
import functools
import http.server
import os
import struct
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def png_size(path):
    """(width, height) from the IHDR chunk, or None when not a PNG file."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    binary = os.path.abspath(sys.argv[1])
    examples = os.path.abspath(sys.argv[2])
    name = sys.argv[3]
    case = os.path.join(HERE, "examples", name)
    script = os.path.join(examples, name + ".tov")
    data = os.path.join(examples, "data")
    args_text = "\n".join(read_lines(case + ".args")) if os.path.exists(case + ".args") else ""
    with open(case + ".out", encoding="utf-8") as f:
        expected_text = f.read()

    server = None
    with tempfile.TemporaryDirectory() as tmp:
        values = {"data": data, "tmp": tmp}
        if "{url}" in args_text or "{url}" in expected_text:
            handler = functools.partial(QuietHandler, directory=data)
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            values["url"] = "http://127.0.0.1:%d" % server.server_address[1]

        def fill(text):
            for key, value in values.items():
                text = text.replace("{" + key + "}", value)
            return text

        args = [fill(a) for a in args_text.splitlines()]
        expected = fill(expected_text)
        env = dict(os.environ)
        if os.path.exists(case + ".ev"):
            events = os.path.join(tmp, "events.ev")
            with open(events, "w", encoding="utf-8") as f:
                f.write(fill("\n".join(read_lines(case + ".ev")) + "\n"))
            env["TV2_VIEW_EVENTS"] = events
            env["TV2_HEADLESS"] = "1"
        try:
            done = subprocess.run([binary, script] + args, cwd=tmp, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60, env=env)
        finally:
            if server:
                server.shutdown()
                server.server_close()

        out = done.stdout.decode("utf-8", "replace")
        banner, _, rest = out.partition("\n")
        if banner.startswith("TOVAN "):
            out = rest
        failed = False
        if out != expected:
            print("printed:\n" + out + "expected:\n" + expected)
            failed = True
        if done.stderr:
            print("standard error:\n" + done.stderr.decode("utf-8", "replace"))
            failed = True
        if done.returncode != 0:
            print("exit status %d" % done.returncode)
            failed = True
        if os.path.exists(case + ".images"):
            for line in read_lines(case + ".images"):
                path, size = line.split()
                want = tuple(int(n) for n in size.split("x"))
                full = os.path.join(tmp, path)
                got = png_size(full) if os.path.exists(full) else None
                if got != want:
                    print("%s: expected a %dx%d PNG image, found %s" % (path, want[0], want[1], got))
                    failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
