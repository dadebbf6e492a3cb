#!/usr/bin/env python3
"""Writes the large inputs of the file, digest, compression and parse cases."""
import os
import random
import sys

out = sys.argv[1]
rng = random.Random(5)
with open(os.path.join(out, "big.bin"), "wb") as f:
    block = bytes(rng.getrandbits(8) for _ in range(1 << 20))
    for _ in range(100):
        f.write(block)
with open(os.path.join(out, "lines.txt"), "w") as f:
    for i in range(1000000):
        f.write("line number %d of the file\n" % i)
words = ["alpha", "beta", "gamma", "delta", "data", "value", "text", "block", "series", "word"]
with open(os.path.join(out, "text50.txt"), "w") as f:
    size = 0
    while size < 50 * 1024 * 1024:
        line = " ".join(rng.choice(words) for _ in range(12)) + "\n"
        f.write(line)
        size += len(line)
with open(os.path.join(out, "parse-kv.txt"), "w") as f:
    size = 0
    while size < 5 * 1024 * 1024:
        rec = "%s%d=%s%d;" % (rng.choice(words), rng.randrange(1000), rng.choice(words), rng.randrange(1000))
        f.write(rec)
        size += len(rec)
