#!/usr/bin/env python3
"""Writes the demo accounts' pictures next to this script: demo1.png,
demo2.png and demo3.png, 128 x 128, each a person's outline in white on the
account's own colour. Run once when the pictures change; the server compiles
the files in. Only the standard library: the pictures are drawn by sampling
four by four points a pixel, which smooths the edges."""

import os
import struct
import zlib

SIZE = 128
SAMPLES = 4
ACCOUNTS = {
    "demo1": (0x4A, 0x8B, 0xFF),
    "demo2": (0xFF, 0x9F, 0x43),
    "demo3": (0x2E, 0xC4, 0x73),
}


def covered(x, y):
    """Whether a point (in units of the picture, 0..1) is white."""
    head = (x - 0.5) ** 2 + (y - 0.38) ** 2 <= 0.17 ** 2
    # The shoulders: the top half of an ellipse whose base is the bottom edge.
    body = y >= 0.62 and ((x - 0.5) / 0.33) ** 2 + ((y - 0.95) / 0.33) ** 2 <= 1.0
    return head or body


def picture(colour):
    rows = []
    for py in range(SIZE):
        row = bytearray(b"\x00")  # no filter
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if covered((px + (sx + 0.5) / SAMPLES) / SIZE, (py + (sy + 0.5) / SAMPLES) / SIZE):
                        hits += 1
            share = hits / (SAMPLES * SAMPLES)
            row += bytes(round(c + (255 - c) * share) for c in colour)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(colour):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(picture(colour), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, colour in ACCOUNTS.items():
        with open(os.path.join(here, name + ".png"), "wb") as out:
            out.write(png(colour))
