#!/usr/bin/env python3
"""Writes the same nested data as TOVAN text and as JSON (about SIZE bytes)."""
import json
import random
import sys

size = int(sys.argv[1])
tov_path, json_path = sys.argv[2], sys.argv[3]
rng = random.Random(7)
months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def leaf():
    k = rng.randrange(6)
    if k == 0:
        n = rng.randrange(-10**9, 10**9)
        return str(n), n
    if k == 1:
        d = round(rng.uniform(-1e6, 1e6), 3)
        t = repr(d)
        return t, d
    if k == 2:
        s = "".join(rng.choice("abcdefghij klmnop") for _ in range(rng.randrange(1, 20)))
        return '"' + s + '"', s
    if k == 3:
        w = "".join(rng.choice("abcdefghijklmnop") for _ in range(rng.randrange(1, 10)))
        return w, w
    if k == 4:
        t = "%d-%s-%d" % (rng.randrange(1, 29), rng.choice(months), rng.randrange(1900, 2100))
        return t, t
    t = "%d.%d.%d" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))
    return t, t


def block(depth):
    tov, js = [], []
    for _ in range(rng.randrange(2, 12)):
        if depth < 4 and rng.random() < 0.2:
            t, j = block(depth + 1)
        else:
            t, j = leaf()
        tov.append(t)
        js.append(j)
    return "[" + " ".join(tov) + "]", js


parts, data, total = [], [], 0
while total < size:
    t, j = block(0)
    parts.append(t)
    data.append(j)
    total += len(t) + 1
with open(tov_path, "w") as f:
    f.write("[" + "\n".join(parts) + "]\n")
with open(json_path, "w") as f:
    json.dump(data, f)
