#!/usr/bin/env python3
"""Gives a picture font a blank right margin: after every glyph with a width,
COLUMNS empty columns in the glyph strip and as many pixels more in its
advance. A right-aligned text then ends with its ink that far inside the
field's right edge, and its shadow one pixel to the right still stays inside.

Reads the two media of one picture font as `ostrevan-tool archive extract`
writes them (a 22-byte entry, then the data): the "RAX " glyph strip (width,
height, row length as 16-bit values, a 16-bit 0, then the rows) and the
"FONT" record (ascent, descent, 256 16-bit widths, the name, the style). The
glyphs lie side by side in character order, each as wide as its advance.
Writes both again in the same form, for the builder's code 0 (copy).

Usage: margin.py GLYPHS.mf METRICS.mf COLUMNS OUT_GLYPHS.mf OUT_METRICS.mf
"""

import struct
import sys

ENTRY = 22


def read_entry(path, want):
    data = open(path, "rb").read()
    if len(data) < ENTRY:
        sys.exit("margin.py: %s is shorter than an entry" % path)
    mid, mtype, name, offset, size = struct.unpack_from("<H4s8sII", data)
    if mtype != want:
        sys.exit("margin.py: %s holds %r, not %r" % (path, mtype, want))
    if offset + size > len(data):
        sys.exit("margin.py: %s: the medium runs past the file" % path)
    return (mid, mtype, name), data[offset:offset + size]


def write_entry(path, head, payload):
    mid, mtype, name = head
    with open(path, "wb") as f:
        f.write(struct.pack("<H4s8sII", mid, mtype, name, ENTRY, len(payload)) + payload)


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    columns = int(argv[3])
    glyph_head, glyphs = read_entry(argv[1], b"RAX ")
    font_head, record = read_entry(argv[2], b"FONT")
    if len(glyphs) < 8 or len(record) < 4 + 512:
        sys.exit("margin.py: glyph strip or metrics too short")
    width, height, row_bytes, _ = struct.unpack_from("<4h", glyphs)
    if width < 1 or height < 1 or row_bytes < width or len(glyphs) < 8 + row_bytes * height:
        sys.exit("margin.py: the glyph strip's header does not match its data")
    widths = list(struct.unpack_from("<256H", record, 4))
    if sum(w & 0xFF for w in widths) > width:
        sys.exit("margin.py: the widths run past the glyph strip")
    # Only the low byte of a width counts; a margin must keep it below 256.
    if any((w & 0xFF) + columns > 255 for w in widths if w & 0xFF):
        sys.exit("margin.py: a glyph would be wider than 255 with the margin")
    rows = [glyphs[8 + y * row_bytes:8 + y * row_bytes + width] for y in range(height)]
    new_rows = [bytearray() for _ in range(height)]
    x = 0
    new_widths = []
    for w in widths:
        w &= 0xFF
        for y in range(height):
            new_rows[y] += rows[y][x:x + w] + (bytes(columns) if w else b"")
        x += w
        new_widths.append(w + columns if w else 0)
    new_width = len(new_rows[0])
    if new_width > 32767:
        sys.exit("margin.py: the glyph strip would be wider than 32767")
    new_row_bytes = (new_width + 3) & ~3
    strip = struct.pack("<4h", new_width, height, new_row_bytes, 0)
    strip += b"".join(bytes(r) + bytes(new_row_bytes - new_width) for r in new_rows)
    new_record = record[:4] + struct.pack("<256H", *new_widths) + record[4 + 512:]
    write_entry(argv[4], glyph_head, strip)
    write_entry(argv[5], font_head, new_record)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
