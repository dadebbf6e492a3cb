#!/usr/bin/env python3
"""Runs every sample of a Markdown document and checks its printed output.

A sample is a fenced block tagged `tovan`; the block that follows it must be
tagged `output` and holds exactly what the sample prints on standard output
(the banner line excluded). Each sample runs as its own script in a fresh
temporary directory, so samples that write files leave nothing behind, and
it must end with status 0 and print nothing on standard error.

usage: guide-test.py <tovan-view> <document.md>
"""
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\w*)\s*$")


def blocks(path):
    """Yields (tag, first line number, text) for each fenced block."""
    tag = None
    start = 0
    lines = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = FENCE.match(line.rstrip("\n"))
            if tag is None:
                if m:
                    tag, start, lines = m.group(1), number, []
            elif line.rstrip("\n") == "```":
                yield tag, start, "".join(lines)
                tag = None
            else:
                lines.append(line)
    if tag is not None:
        raise SystemExit(f"{path}:{start}: unclosed code block")


def samples(path):
    """Pairs each `tovan` block with the `output` block right after it."""
    pending = None
    for tag, line, text in blocks(path):
        if tag == "tovan":
            if pending:
                raise SystemExit(f"{path}:{pending[0]}: sample without an output block")
            pending = (line, text)
        elif tag == "output":
            if not pending:
                raise SystemExit(f"{path}:{line}: output block without a sample")
            yield pending[0], pending[1], text
            pending = None
    if pending:
        raise SystemExit(f"{path}:{pending[0]}: sample without an output block")


def run(binary, source):
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "sample.tov")
        with open(script, "w", encoding="utf-8") as f:
            f.write(source)
        done = subprocess.run([binary, "sample.tov"], cwd=work, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
    out = done.stdout.decode("utf-8", "replace")
    banner, _, rest = out.partition("\n")
    if not banner.startswith("TOVAN "):
        rest = out
    return rest, done.stderr.decode("utf-8", "replace"), done.returncode


def main():
    binary, document = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = 0
    count = 0
    for line, source, expected in samples(document):
        count += 1
        out, err, status = run(binary, source)
        problems = []
        if out != expected:
            problems.append("printed:\n" + out + "expected:\n" + expected)
        if err:
            problems.append("standard error:\n" + err)
        if status != 0:
            problems.append(f"exit status {status}")
        if problems:
            failures += 1
            print(f"{document}:{line}: sample differs")
            print(source, end="")
            for p in problems:
                print(p, end="" if p.endswith("\n") else "\n")
            print()
    if count == 0:
        print(f"{document}: no samples found")
        return 1
    print(f"{count} samples, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
