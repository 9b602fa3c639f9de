#!/usr/bin/env python3
"""Draws the program's images: the toolbar strip, the two icons, the link cursor and the PNG icons
for the desktop. Standard library only. Run from anywhere:

    python3 res/make_images.py [output folder]     (default: the folder of this script)

Every picture is a grid of characters below, one character a pixel, so a glyph can be read and
changed here. Colours are indices into the standard 16-colour palette.
"""

import os
import struct
import sys
import zlib

# The standard 16-colour palette, in the order the 4-bit images use.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, OLIVE, NAVY, SILVER, GRAY, RED, YELLOW, WHITE = 0, 1, 3, 4, 7, 8, 9, 11, 15
TRANSPARENT = -1

# Characters of the grids.
INK = {
    '.': SILVER, 'k': BLACK, 'o': OLIVE, 'y': YELLOW, 'w': WHITE,
    'r': MAROON, 'n': NAVY, 'g': GRAY, 'R': RED, ' ': TRANSPARENT,
}

# Toolbar glyphs, 16 x 15 each, on light grey: open, keys lock, about, play toggle.
GLYPH_OPEN = [
    "................",
    "..........kkk...",
    ".........k...k.k",
    "..............kk",
    ".kkk.........kkk",
    "kywyk...........",
    "kwywkkkkkkk.....",
    "kywywywywyk.....",
    "kwywykkkkkkkkkkk",
    "kywykoooooooook.",
    "kwykoooooooook..",
    "kykoooooooook...",
    "kkoooooooook....",
    "kkkkkkkkkkk.....",
    "................",
]
GLYPH_LOCK = [
    "................",
    ".....oooooo.....",
    "....oo....oo....",
    "....o......o....",
    "....o......o....",
    "....o......o....",
    "...kkkkkkkkkk...",
    "...krrrrrrrrk...",
    "...krrrkkrrrk...",
    "...krrrkkrrrk...",
    "...krrrrkrrrk...",
    "...krrrrkrrrk...",
    "...krrrrrrrrk...",
    "...kkkkkkkkkk...",
    "................",
]
GLYPH_ABOUT = [
    "................",
    ".....kkkkkk.....",
    "....kyyyyyyk....",
    "...kyykkkkyyk...",
    "...kyyk..kyyk...",
    "....kk...kyyk...",
    "........kyyk....",
    ".......kyyk.....",
    "......kyyk......",
    "......kyyk......",
    ".......kk.......",
    "......kkkk......",
    "......kyyk......",
    "......kyyk......",
    "......kkkk......",
]
GLYPH_PLAY = [
    "................",
    "................",
    "..nn.nn..n......",
    "..nn.nn..nn.....",
    "..nn.nn..nnn....",
    "..nn.nn..nnnn...",
    "..nn.nn..nnnnn..",
    "..nn.nn..nnnnnn.",
    "..nn.nn..nnnnn..",
    "..nn.nn..nnnn...",
    "..nn.nn..nnn....",
    "..nn.nn..nn.....",
    "..nn.nn..n......",
    "................",
    "................",
]

# The link cursor, 32 x 32: a white pointing hand with a black outline, fingertip at columns 5 and
# 6 of the top row; hot spot at (0, 0).
HAND = [
    "     kk",
    "    kwwk",
    "    kwwk",
    "    kwwk",
    "    kwwk",
    "    kwwkk",
    "    kwwkwkk",
    "    kwwkwwkkk",
    "    kwwkwwkwwkk",
    " kk kwwkwwkwwkwk",
    "kwwkkwwwwwwwwkwwk",
    "kwwwkwwwwwwwwwwwk",
    " kwwkwwwwwwwwwwwk",
    "  kwwwwwwwwwwwwwk",
    "  kwwwwwwwwwwwwwk",
    "   kwwwwwwwwwwwwk",
    "   kwwwwwwwwwwwk",
    "    kwwwwwwwwwwk",
    "    kwwwwwwwwwk",
    "     kwwwwwwwwk",
    "     kwwwwwwwwk",
    "     kkkkkkkkkk",
]
HAND_HOTSPOT = (0, 0)

# Letters for the document icon's lettering, 3 x 5 (W is 5 wide).
LETTERS = {
    'S': ["kkk", "k..", "kkk", "..k", "kkk"],
    'W': ["k...k", "k...k", "k.k.k", "k.k.k", ".k.k."],
    'F': ["kkk", "k..", "kk.", "k..", "k.."],
}


def grid(rows, width, height, fill):
    """A height x width list of colour indices from character rows (missing cells take fill)."""
    img = [[fill] * width for _ in range(height)]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            img[y][x] = INK[ch]
    return img


def toolbar():
    glyphs = [GLYPH_OPEN, GLYPH_LOCK, GLYPH_ABOUT, GLYPH_PLAY]
    for g in glyphs:
        assert len(g) == 15 and all(len(r) == 16 for r in g), g
    img = [[SILVER] * 64 for _ in range(15)]
    for i, g in enumerate(glyphs):
        for y, row in enumerate(g):
            for x, ch in enumerate(row):
                img[y][i * 16 + x] = INK[ch]
    return img


def film_strip(size):
    """Black film strip with light-grey sprocket holes top and bottom and one picture area."""
    img = [[BLACK] * size for _ in range(size)]
    if size == 32:
        holes, hole_w, first, step, hole_rows = 6, 3, 2, 5, [(2, 4), (27, 29)]
        picture = (3, 8, 28, 23)
    else:
        holes, hole_w, first, step, hole_rows = 5, 2, 1, 3, [(1, 2), (13, 14)]
        picture = (2, 4, 13, 11)
    for top, bottom in hole_rows:
        for i in range(holes):
            for y in range(top, bottom + 1):
                for x in range(first + i * step, first + i * step + hole_w):
                    img[y][x] = SILVER
    left, top, right, bottom = picture
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            img[y][x] = SILVER
    return img


def document(size):
    """White sheet, black outline, lower-right corner curled over a light-grey shadow, red lettering,
    light-grey ruled lines."""
    img = [[TRANSPARENT] * size for _ in range(size)]
    if size == 32:
        left, top, right, bottom, curl = 4, 1, 27, 30, 8
        word, word_x, word_y = "SWF", 8, 4
        rules = [(14, 7, 23), (18, 7, 23), (22, 7, 18)]
    else:
        left, top, right, bottom, curl = 2, 0, 13, 15, 4
        word, word_x, word_y = "SF", 4, 2
        rules = [(9, 4, 10), (11, 4, 9)]
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            dx, dy = x - (right - curl), y - (bottom - curl)
            if dx >= 0 and dy >= 0:
                d = dx + dy
                if d > curl:
                    continue  # beyond the curl: transparent
                if d == curl or dx == 0 or dy == 0:
                    img[y][x] = BLACK  # the fold's edges
                elif d >= curl - 2:
                    img[y][x] = SILVER  # shadow under the curl
                else:
                    img[y][x] = WHITE
            elif x in (left, right) or y in (top, bottom):
                img[y][x] = BLACK
            else:
                img[y][x] = WHITE
    x = word_x
    for ch in word:
        rows = LETTERS[ch]
        for yy, row in enumerate(rows):
            for xx, c in enumerate(row):
                if c == 'k':
                    img[word_y + yy][x + xx] = RED
        x += len(rows[0]) + 1
    for y, x0, x1 in rules:
        for x in range(x0, x1 + 1):
            img[y][x] = SILVER
    return img


def pack_4bit_rows(img):
    """Rows bottom-up, two pixels a byte, each row padded to 4 bytes."""
    out = bytearray()
    for row in reversed(img):
        line = bytearray()
        for x in range(0, len(row), 2):
            a = max(row[x], 0)
            b = max(row[x + 1], 0) if x + 1 < len(row) else 0
            line.append((a << 4) | b)
        while len(line) % 4:
            line.append(0)
        out += line
    return bytes(out)


def pack_1bit_rows(bits):
    """Rows of 0/1 bottom-up, each row padded to 4 bytes."""
    out = bytearray()
    for row in reversed(bits):
        line = bytearray()
        for x in range(0, len(row), 8):
            byte = 0
            for i in range(8):
                if x + i < len(row) and row[x + i]:
                    byte |= 0x80 >> i
            line.append(byte)
        while len(line) % 4:
            line.append(0)
        out += line
    return bytes(out)


def palette_bytes(colours):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)


def info_header(width, height, bits, colours, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0, colours, 0)


def bmp_file(img):
    height, width = len(img), len(img[0])
    pixels = pack_4bit_rows(img)
    offset = 14 + 40 + 64
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info_header(width, height, 4, 16, len(pixels)) + palette_bytes(PALETTE) + pixels


def icon_image(img):
    """One 4-bit image of an icon: header, palette, colour bits, transparency mask."""
    size = len(img)
    colour = pack_4bit_rows(img)
    mask = pack_1bit_rows([[1 if p == TRANSPARENT else 0 for p in row] for row in img])
    return info_header(size, size * 2, 4, 16, len(colour) + len(mask)) + palette_bytes(PALETTE) + colour + mask


def cursor_image(rows):
    """One monochrome 32 x 32 cursor image: black/white palette, colour bits, transparency mask."""
    img = grid(rows, 32, 32, TRANSPARENT)
    colour = pack_1bit_rows([[1 if p == WHITE else 0 for p in row] for row in img])
    mask = pack_1bit_rows([[1 if p == TRANSPARENT else 0 for p in row] for row in img])
    return info_header(32, 64, 1, 2, len(colour) + len(mask)) + palette_bytes([(0, 0, 0), (255, 255, 255)]) + colour + mask


def directory_file(kind, entries):
    """An ICO (kind 1) or CUR (kind 2) file: entries are (size, colours, field1, field2, data), where
    the fields are planes and bit count for an icon and the hot spot for a cursor."""
    out = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for size, colours, f1, f2, data in entries:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours % 256, 0, f1, f2, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def ico_file(images):
    return directory_file(1, [(len(img), 16, 1, 4, icon_image(img)) for img in images])


def cur_file(rows, hotspot):
    return directory_file(2, [(32, 2, hotspot[0], hotspot[1], cursor_image(rows))])


def png_file(img):
    """An RGBA PNG of a colour-index grid (TRANSPARENT stays transparent)."""
    raw = bytearray()
    for row in img:
        raw.append(0)
        for p in row:
            raw += bytes(PALETTE[p]) + b"\xff" if p != TRANSPARENT else b"\0\0\0\0"

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", len(img[0]), len(img), 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    files = {
        "toolbar.bmp": bmp_file(toolbar()),
        "Spoolmar.ico": ico_file([film_strip(32), film_strip(16)]),
        "SpoolmarDoc.ico": ico_file([document(32), document(16)]),
        "linkhand.cur": cur_file(HAND, HAND_HOTSPOT),
        "spoolmar-32.png": png_file(film_strip(32)),
        "spoolmar-16.png": png_file(film_strip(16)),
        "spoolmar-doc-32.png": png_file(document(32)),
        "spoolmar-doc-16.png": png_file(document(16)),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
