#!/usr/bin/env python3
"""Compares the region x y w h of two PNG files (8-bit RGB or RGBA), colour
by colour: exits 0 when every pixel's red, green and blue differ by at most
the tolerance, else prints the first differences and exits 1. The region of
the first must hold at least 16 colours, so that two blank regions fail."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit(f"{path}: unsupported PNG form")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


def main():
    if len(sys.argv) not in (7, 8):
        raise SystemExit("usage: compare-region.py a.png b.png x y w h [tolerance]")
    a, b = read_png(sys.argv[1]), read_png(sys.argv[2])
    x, y, w, h = (int(v) for v in sys.argv[3:7])
    tolerance = int(sys.argv[7]) if len(sys.argv) == 8 else 0
    for img, path in ((a, sys.argv[1]), (b, sys.argv[2])):
        if x + w > img[0] or y + h > img[1]:
            raise SystemExit(f"{path}: {img[0]}x{img[1]} does not hold the region")
    colours = {bytes(a[3][j][i * a[2]:i * a[2] + 3]) for j in range(y, y + h) for i in range(x, x + w)}
    if len(colours) < 16:
        print(f"{sys.argv[1]}: the region holds {len(colours)} colours; nothing was painted there")
        return 1
    bad = 0
    for j in range(y, y + h):
        for i in range(x, x + w):
            pa = a[3][j][i * a[2]:i * a[2] + 3]
            pb = b[3][j][i * b[2]:i * b[2] + 3]
            if max(abs(p - q) for p, q in zip(pa, pb)) > tolerance:
                if bad < 5:
                    print(f"pixel {i}x{j}: {tuple(pa)} against {tuple(pb)}")
                bad += 1
    if bad:
        print(f"{bad} of {w * h} pixels differ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
