#!/usr/bin/env python3
"""Writes resources/brisquel.ico from the pixel art in resources/icon/brisquel.txt.

Nine images: each drawn size (48, 32, 16) at 4 bpp (the 16-colour VGA palette), 8 bpp (a fixed
256-colour palette) and 24 bpp, stored as DIBs (BITMAPINFOHEADER with doubled height, colour
bitmap, then the 1-bpp AND mask). Output depends only on the source text, so the committed .ico
can be checked against a fresh run.
"""
import argparse
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SOURCE = os.path.join(ROOT, "resources", "icon", "brisquel.txt")
DEFAULT_OUTPUT = os.path.join(ROOT, "resources", "brisquel.ico")

# The standard 16-colour palette in Windows order; 4-bpp pixels index it directly.
VGA = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# 256 colours: the VGA sixteen, a 6x6x6 colour cube, then 24 greys.
CUBE_STEPS = (0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF)
PALETTE_256 = (VGA
               + [(r, g, b) for r in CUBE_STEPS for g in CUBE_STEPS for b in CUBE_STEPS]
               + [(8 + 10 * i,) * 3 for i in range(24)])
assert len(PALETTE_256) == 256

DEPTHS = (4, 8, 24)


def parse_source(path):
    """Returns (colours, images): colours maps a glyph to (rgb, vga_index), None for transparent;
    images is a list of (size, rows) in file order."""
    colours = {}
    images = []
    current = None
    with open(path, encoding="ascii") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = f"{path}:{number}"
            if current is not None and len(current[1]) < current[0]:
                if len(line) != current[0]:
                    sys.exit(f"{where}: row is {len(line)} wide, expected {current[0]}")
                for glyph in line:
                    if glyph not in colours:
                        sys.exit(f"{where}: glyph {glyph!r} is not in the palette")
                current[1].append(line)
                continue
            if not line.strip() or line.startswith("#"):
                continue
            words = line.split()
            if words[0] == "colour" and len(words) == 4:
                # colour <glyph> <RRGGBB> <VGA index used at 4 bpp>
                rgb = tuple(bytes.fromhex(words[2]))
                colours[words[1]] = (rgb, int(words[3]))
            elif words[0] == "transparent" and len(words) == 2:
                colours[words[1]] = None
            elif words[0] == "image" and len(words) == 2:
                current = (int(words[1]), [])
                images.append(current)
            else:
                sys.exit(f"{where}: cannot read {line!r}")
    for size, rows in images:
        if len(rows) != size:
            sys.exit(f"{path}: image {size} has {len(rows)} rows")
    return colours, images


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: (sum((a - b) ** 2 for a, b in zip(palette[i], rgb)), i))


def row_bytes(bits_per_pixel, width):
    return (bits_per_pixel * width + 31) // 32 * 4


def encode_dib(colours, size, rows, depth):
    """One icon image: header, palette, colour bitmap and AND mask, bottom row first."""
    index_256 = {g: nearest(PALETTE_256, c[0]) for g, c in colours.items() if c is not None}
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray()
        if depth == 24:
            for glyph in row:
                r, g, b = colours[glyph][0] if colours[glyph] else (0, 0, 0)
                line += bytes((b, g, r))
        elif depth == 8:
            line += bytes(index_256[g] if colours[g] else 0 for g in row)
        else:
            idx = [colours[g][1] if colours[g] else 0 for g in row]
            idx += [0] * (len(idx) % 2)
            line += bytes((idx[i] << 4) | idx[i + 1] for i in range(0, len(idx), 2))
        line += bytes(row_bytes(depth, size) - len(line))
        xor += line
        bits = bytearray(row_bytes(1, size))
        for x, glyph in enumerate(row):
            if colours[glyph] is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    palette = {4: VGA, 8: PALETTE_256, 24: []}[depth]
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    quads = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + quads + bytes(xor) + bytes(mask)


def build_ico(colours, images):
    entries = []
    for size, rows in images:
        for depth in DEPTHS:
            entries.append((size, depth, encode_dib(colours, size, rows, depth)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, depth, data in entries:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if depth == 4 else 0, 0,
                           1, depth, len(data), offset)
        offset += len(data)
    for _, _, data in entries:
        out += data
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    colours, images = parse_source(args.source)
    with open(args.output, "wb") as f:
        f.write(build_ico(colours, images))


if __name__ == "__main__":
    main()
