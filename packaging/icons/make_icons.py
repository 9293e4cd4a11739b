#!/usr/bin/env python3
"""Makes the application icons from a frame of the default flight.

    build/release/korvent-tool render --format raw --out frame.raw 34000
    python3 packaging/icons/make_icons.py frame.raw packaging/icons

The square 240 x 240 middle of the frame, box-filtered to each size, with
rounded corners in the alpha channel; written as RGBA PNG with zlib alone.
"""
import math
import struct
import sys
import zlib

SIZES = (32, 48, 128)
CROP_X, CROP_SIDE = 40, 240


def read_rgb565(path):
    data = open(path, "rb").read()
    pixels = []
    for i in range(0, len(data), 2):
        v = data[i] | data[i + 1] << 8
        r, g, b = v >> 11 & 31, v >> 5 & 63, v & 31
        pixels.append((r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2))
    return pixels


def write_png(path, size, rows):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(pixels, size):
    radius = size * 0.14
    rows = []
    for y in range(size):
        row = []
        y0, y1 = y * CROP_SIDE // size, (y + 1) * CROP_SIDE // size
        for x in range(size):
            x0 = CROP_X + x * CROP_SIDE // size
            x1 = CROP_X + (x + 1) * CROP_SIDE // size
            block = [pixels[yy * 320 + xx] for yy in range(y0, y1) for xx in range(x0, x1)]
            colour = tuple(sum(p[c] for p in block) // len(block) for c in range(3))
            cx = min(max(x + 0.5, radius), size - radius)
            cy = min(max(y + 0.5, radius), size - radius)
            cover = max(0.0, min(1.0, radius - math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5))
            row.append(colour + (round(cover * 255),))
        rows.append(row)
    return rows


def main():
    pixels = read_rgb565(sys.argv[1])
    for size in SIZES:
        write_png("%s/korvent-%d.png" % (sys.argv[2], size), size, icon(pixels, size))


if __name__ == "__main__":
    main()
