#!/usr/bin/env python3
"""Drives the console through a pseudo-terminal, as a person at a terminal
would: editing keys, history across sessions, continuation lines, Ctrl-C and
Tab completion. Usage: terminal.py TOVAN_BINARY"""
import os, pty, select, signal, sys, tempfile, termios, time

BINARY = sys.argv[1]
HOME = tempfile.mkdtemp()
failures = []


class Session:
    def __init__(self, home=HOME):
        env = dict(os.environ, TERM="xterm", TV2_SKIP_VIEW="1")
        env.pop("HOME", None)
        if home is not None:
            env["HOME"] = home
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(BINARY, [BINARY], env)
        self.seen = b""
        self.log = b""  # everything the session printed

    def read_until(self, marker, timeout=10.0):
        """Reads output until `marker` (bytes) appears after what was already consumed."""
        end = time.time() + timeout
        while marker not in self.seen:
            left = end - time.time()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    return False
                if not chunk:
                    return False
                self.seen += chunk
                self.log += chunk
        return True

    def consume(self, marker, timeout=10.0):
        ok = self.read_until(marker, timeout)
        if ok:
            self.seen = self.seen[self.seen.index(marker) + len(marker):]
            if marker in (b">> ", b".. "):
                self.wait_for_editor()
        return ok

    def wait_for_editor(self, timeout=10.0):
        """The prompt is shown before the line editor takes the terminal out
        of line mode; keys sent earlier would be read by the terminal's own
        line discipline. Waits until the terminal is in character mode."""
        end = time.time() + timeout
        while time.time() < end:
            if not termios.tcgetattr(self.fd)[3] & termios.ICANON:
                return True
            time.sleep(0.01)
        return False

    def send(self, text):
        os.write(self.fd, text.encode() if isinstance(text, str) else text)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def check(label, ok, session=None):
    print(("ok " if ok else "FAIL ") + label)
    if not ok:
        failures.append(label)
        if session:
            print("   output: %r" % session.seen[-300:])


# Editing: the left arrow moves back, typing inserts there.
s = Session()
check("first prompt", s.consume(b">> "), s)
s.send("print 12\x1b[D3\r")
check("arrow key edits the line", s.consume(b"132\r\n"), s)
# Home and Ctrl-K: the line is rewritten before it is run.
s.send("xxxx\x01\x0bprint 7 * 6\r")
check("Ctrl-A and Ctrl-K", s.consume(b"42\r\n"), s)
# A block left open continues on the next line.
s.send("twice: func [x] [\r")
check("continuation prompt", s.consume(b".. "), s)
s.send("x * 2]\r")
s.send("print twice 21\r")
check("continued function", s.consume(b"42\r\n"), s)
# Tab completes a word of the current context.
s.send("zebra-quokka: 5\r")
s.send("print zebra-q\t\r")
check("Tab completion", s.consume(b"5\r\n"), s)
# Ctrl-C stops an endless loop and the words set before it stay set.
s.send("kept: 99\r")
s.send("forever [kept: kept]\r")
time.sleep(0.5)
s.send("\x03")
check("Ctrl-C stops the evaluation", s.consume(b"** Interrupted"), s)
s.send("print kept\r")
check("state kept after Ctrl-C", s.consume(b"99\r\n"), s)
# A wait is interrupted too, long before its time is up.
s.consume(b">> ")
s.send("wait 30 print \"waited\"\r")
time.sleep(0.5)
started = time.time()
s.send("\x03")
check("Ctrl-C ends a wait", s.consume(b"** Interrupted", timeout=5) and time.time() - started < 5
      and b"waited" not in s.seen, s)
# Ctrl-C at the prompt clears the line; nothing of it runs.
s.consume(b">> ")
s.send("print \"never\"")
time.sleep(0.2)
s.send("\x03")
s.consume(b">> ")  # typed-ahead keys would be dropped when the editor starts reading
s.send("print \"after\"\r")
check("Ctrl-C clears the line", s.consume(b"after\r\n") and b"never\r\n" not in s.log, s)
# Ctrl-C abandons an unfinished block.
s.send("print [\r")
s.consume(b".. ")
s.send("\x03")
s.consume(b">> ")
s.send("print \"fresh\"\r")
check("Ctrl-C abandons a continuation", s.consume(b"fresh\r\n"), s)
# Ctrl-R searches back through the history.
s.send("print \"alpha-one\"\r")
s.consume(b"alpha-one\r\n")
s.send("print \"beta-two\"\r")
s.consume(b"beta-two\r\n")
s.consume(b">> ")  # keys typed before the editor reads them are echoed by the terminal
s.send("\x12alpha")
time.sleep(0.3)
s.send("\r")
check("Ctrl-R search", s.consume(b"alpha-one\r\n"), s)
s.send("print \"hist-one\"\r")
s.consume(b"hist-one\r\n")
# End of input leaves with a line end after the prompt.
s.consume(b">> ")
# A key typed while the editor is still setting the terminal up can be
# dropped; a second Ctrl-D on an empty line means the same, so it is sent
# again until the console answers.
ended = False
for _ in range(10):
    s.send("\x04")
    if s.read_until(b"\n", timeout=2):
        ended = s.seen.endswith(b"\n")
        break
check("end of input ends the line", ended, s)
s.close()

# History is kept across sessions in ~/.tovan_history.
check("history file written", os.path.exists(os.path.join(HOME, ".tovan_history")))
s = Session()
s.consume(b">> ")
s.send("\x1b[A\r")
check("history recalled in a new session", s.consume(b"hist-one\r\n"), s)
s.close()

# Without a home, or with one that cannot be written, the console works and
# keeps no history file.
for label, home in (("no HOME", None), ("missing HOME", os.path.join(HOME, "missing"))):
    s = Session(home=home)
    s.consume(b">> ")
    s.send("print 1 + 1\r")
    check(label, s.consume(b"2\r\n") and not os.path.exists(os.path.join(HOME, "missing")), s)
    s.close()

sys.exit(1 if failures else 0)
