#!/usr/bin/env python3
"""Writes korvent.ico, the flight in miniature (sky, the white horizon band,
hills fading toward white) at 32 x 32 and 16 x 16, and korvent.cur, a plain
arrow, both 32-bit colour with alpha. Without a cursor of its own the window
would show whatever cursor the pointer brought in with it. Run it again after
changing a picture; the build uses the committed files."""
import math
import struct
import sys


def pixel(x, y, size):
    """(blue, green, red, alpha) of one icon pixel, y counted from the top."""
    u = x / (size - 1)
    v = y / (size - 1)
    horizon = 0.45
    ridge = horizon + 0.12 + 0.10 * math.sin(u * 6.28 * 1.5 + 0.8) + 0.05 * math.sin(u * 6.28 * 4)
    if v < horizon - 0.08:
        t = v / (horizon - 0.08)
        red, green, blue = 40 + 60 * t, 90 + 80 * t, 200 + 40 * t
    elif v < ridge:
        red, green, blue = 250, 250, 250
    else:
        depth = min(1.0, (v - ridge) / (1.0 - ridge + 1e-9))
        fog = 1.0 - depth
        red = 60 + (255 - 60) * fog * 0.6
        green = 140 + (255 - 140) * fog * 0.6
        blue = 50 + (255 - 50) * fog * 0.6
    # A one-pixel dark rim keeps the icon readable on light backgrounds.
    alpha = 255
    if x in (0, size - 1) or y in (0, size - 1):
        red, green, blue = red * 0.35, green * 0.35, blue * 0.35
    return int(blue), int(green), int(red), alpha


def in_arrow(x, y):
    """The arrow's body: a wedge from the tip at (1, 1) down to row 16, and a
    short stem leaning right below it."""
    wedge = 1 <= x and 1 <= y <= 16 and x - 1 <= (y - 1) * 0.6
    stem = 17 <= y <= 21 and 5 + (y - 17) * 0.5 <= x <= 7 + (y - 17) * 0.5
    return wedge or stem


def arrow_pixel(x, y, size):
    """The cursor: a white arrow with a black outline, the rest transparent."""
    del size
    if in_arrow(x, y):
        return 255, 255, 255, 255
    if any(in_arrow(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
        return 0, 0, 0, 255
    return 0, 0, 0, 0


def image(size, colour):
    """One ICO or CUR image: BITMAPINFOHEADER (height doubled for the AND
    mask), bottom-up BGRA rows, then the all-zero AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b""
    for y in reversed(range(size)):
        rows += b"".join(struct.pack("<BBBB", *colour(x, y, size)) for x in range(size))
    mask_row = ((size + 31) // 32) * 4
    return header + rows + bytes(mask_row * size)


def write_group(path, kind, entries):
    """entries: (size, image bytes, the two words after the colour count:
    planes and bit count for an icon, the hot spot for a cursor)."""
    out = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data, (first, second) in entries:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, first, second, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data, _ in entries)
    with open(path, "wb") as f:
        f.write(out)


def main(directory):
    write_group(f"{directory}/korvent.ico", 1,
                [(s, image(s, pixel), (1, 32)) for s in (32, 16)])
    write_group(f"{directory}/korvent.cur", 2, [(32, image(32, arrow_pixel), (1, 1))])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
