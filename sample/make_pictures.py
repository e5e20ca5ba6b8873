#!/usr/bin/env python3
"""Draws the sample issue's three pictures (title, article background, menu) as indexed PNGs.

Only the standard library: the PNG chunks are written with zlib and struct. Text on the
pictures uses the issue's own 4x7 font from font/glyphs.txt, so the pictures and the reader's
text look alike. Run it from anywhere; it writes pictures/*.png next to this script.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 320, 200

# Colours that must equal the fixed palette of issue.toml, so they map to the same registers.
NAVY = (0x00, 0x00, 0x28)
INK = (0xFC, 0xFC, 0xE0)
BLACK = (0x00, 0x00, 0x00)
# Lettering of hints and the face of the buttons that end something.
HINT = (0xC0, 0xC0, 0xD8)
QUIT = (0x90, 0x20, 0x20)

# The label of each article cell of the menu, by letter; the texts are in articles/.
LABELS = {
    'A': "Vorwort", 'B': "Neuigkeiten", 'C': "Amiga gegen PC", 'D': "Mailboxen",
    'E': "Soundkarten", 'H': "Demoszene", 'I': "Spieletest", 'L': "Tracker-Kurs",
    'M': "Pascal-Kurs", 'P': "CD-ROM", 'Q': "Leserbriefe", 'S': "Pixelkunst",
    'T': "Tips + Tricks", 'U': "Internet", 'X': "Impressum",
}


def read_font():
    glyphs, name, rows = {}, None, []
    for line in open(os.path.join(HERE, "font", "glyphs.txt"), encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("glyph "):
            name = line[6:]
            name = chr(int(name[2:], 16)) if name.startswith("U+") and len(name) > 2 else name
            rows = []
        elif name is not None and line and not line.startswith("#"):
            rows.append(line)
            if len(rows) == 7:
                glyphs[name] = rows
                name = None
    return glyphs


FONT = read_font()


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, rows):
    """Writes rows of (r, g, b) tuples as a true-colour PNG (for proof sheets, not the issue)."""
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    png = (b"\x89PNG\r\n\x1a\n"
           + png_chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
           + png_chunk(b"IDAT", zlib.compress(raw, 6))
           + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


class Picture:
    def __init__(self, background):
        self.palette = []
        self.pixels = bytearray(W * H)
        self.fill(0, 0, W - 1, H - 1, background)

    def index(self, rgb):
        if rgb not in self.palette:
            self.palette.append(rgb)
        return self.palette.index(rgb)

    def fill(self, x1, y1, x2, y2, rgb):
        c = self.index(rgb)
        for y in range(max(0, y1), min(H - 1, y2) + 1):
            self.pixels[y * W + max(0, x1):y * W + min(W - 1, x2) + 1] = bytes([c]) * (min(W - 1, x2) - max(0, x1) + 1)

    def frame(self, x1, y1, x2, y2, light, dark):
        self.fill(x1, y1, x2, y1, light)
        self.fill(x1, y1, x1, y2, light)
        self.fill(x1, y2, x2, y2, dark)
        self.fill(x2, y1, x2, y2, dark)

    def text(self, x, y, s, rgb, scale=1, shadow=None):
        if shadow is not None:
            self.text(x + scale, y + scale, s, shadow, scale)
        c = self.index(rgb)
        for ch in s:
            for r, row in enumerate(FONT[ch]):
                for col, p in enumerate(row):
                    if p != '.':
                        for dy in range(scale):
                            for dx in range(scale):
                                px, py = x + col * scale + dx, y + r * scale + dy
                                if 0 <= px < W and 0 <= py < H:
                                    self.pixels[py * W + px] = c
            x += 5 * scale

    def centred(self, cx, y, s, rgb, scale=1, shadow=None):
        self.text(cx - (len(s) * 5 - 1) * scale // 2, y, s, rgb, scale, shadow)

    def save(self, name):
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        raw = b"".join(b"\0" + bytes(self.pixels[y * W:(y + 1) * W]) for y in range(H))
        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 3, 0, 0, 0))
               + chunk(b"PLTE", b"".join(bytes(c) for c in self.palette))
               + chunk(b"IDAT", zlib.compress(raw, 9))
               + chunk(b"IEND", b""))
        os.makedirs(os.path.join(HERE, "pictures"), exist_ok=True)
        with open(os.path.join(HERE, "pictures", name), "wb") as f:
            f.write(png)


def gradient(pic, y1, y2, top, bottom):
    for y in range(y1, y2 + 1):
        t = (y - y1) / max(1, y2 - y1)
        pic.fill(0, y, W - 1, y, tuple(int(a + (b - a) * t) & 0xFC for a, b in zip(top, bottom)))


def button(pic, x1, y1, x2, y2, label, face=(0x54, 0x54, 0x7C)):
    pic.fill(x1, y1, x2, y2, face)
    pic.frame(x1, y1, x2, y2, (0xA8, 0xA8, 0xD0), (0x1C, 0x1C, 0x38))
    pic.centred((x1 + x2 + 1) // 2, (y1 + y2) // 2 - 3, label, INK)


def title():
    pic = Picture(NAVY)
    gradient(pic, 0, 199, (0x00, 0x00, 0x28), (0x70, 0x20, 0x60))
    # A 3.5" disk: body, metal shutter with its window, paper label.
    pic.fill(110, 40, 210, 150, (0x20, 0x20, 0x24))
    pic.frame(110, 40, 210, 150, (0x50, 0x50, 0x58), (0x08, 0x08, 0x08))
    pic.fill(135, 40, 185, 78, (0xA8, 0xA8, 0xB0))
    pic.fill(165, 46, 176, 72, (0x20, 0x20, 0x24))
    pic.fill(122, 92, 198, 146, (0xF0, 0xF0, 0xE8))
    for y in (105, 132, 139):  # ruled lines, none through the lettering
        pic.fill(126, y, 194, y, (0x88, 0x88, 0xC8))
    pic.centred(160, 96, "BITWELLE", (0x20, 0x20, 0x80))
    pic.centred(160, 114, "1/96", (0xB0, 0x20, 0x20), scale=2)
    pic.fill(112, 142, 116, 146, BLACK)
    pic.centred(160, 8, "BITWELLE", INK, scale=3, shadow=BLACK)
    pic.centred(160, 160, "DAS DISKMAGAZIN", INK, scale=2, shadow=BLACK)
    pic.centred(160, 184, "Bitte warten, die Ausgabe wird geladen ...", HINT)
    pic.save("disk.png")


def article_background():
    pic = Picture(NAVY)
    gradient(pic, 0, 39, (0x70, 0x20, 0x60), (0x00, 0x00, 0x28))
    pic.centred(160, 8, "BITWELLE", INK, scale=2, shadow=BLACK)
    pic.centred(160, 27, "Ausgabe 1/96", HINT)
    pic.fill(0, 40, W - 1, 40, (0x54, 0x54, 0x7C))
    pic.fill(0, 172, W - 1, 199, (0x30, 0x30, 0x50))
    pic.fill(0, 172, W - 1, 172, (0x54, 0x54, 0x7C))
    # The control bar: fields the reader answers at x 38..59, 79..99, 120..146, y 175..189.
    button(pic, 38, 175, 59, 189, "<<")
    button(pic, 79, 175, 99, 189, ">>")
    button(pic, 120, 175, 146, 189, "ENDE", face=QUIT)
    # One line per meaning, clear of the fields: what the two buttons do, and the keys.
    pic.text(158, 175, "Linke Taste: ganze Seite", HINT)
    pic.text(158, 183, "Rechte Taste: eine Zeile", HINT)
    pic.text(158, 191, "Pfeiltasten: blättern", HINT)
    pic.save("mag3.png")


def disk(pic, x, y):
    """A 3.5-inch disk of 16x16 pixels with its top-left corner at (x, y)."""
    pic.fill(x, y, x + 15, y + 15, (0x20, 0x20, 0x24))
    pic.frame(x, y, x + 15, y + 15, (0x50, 0x50, 0x58), (0x08, 0x08, 0x08))
    pic.fill(x + 4, y, x + 11, y + 5, (0xA8, 0xA8, 0xB0))
    pic.fill(x + 8, y + 1, x + 9, y + 4, (0x20, 0x20, 0x24))
    pic.fill(x + 3, y + 8, x + 12, y + 15, (0xF0, 0xF0, 0xE8))
    pic.fill(x + 4, y + 10, x + 11, y + 10, (0x88, 0x88, 0xC8))
    pic.fill(x + 4, y + 12, x + 11, y + 12, (0x88, 0x88, 0xC8))


def bit_wave(pic, x1, x2, y_mid, amplitude):
    """The magazine's name drawn: a sine wave of 2x2 bits, brighter at the crests."""
    for x in range(x1, x2 + 1, 3):
        t = (x - x1) / 26.0
        y = int(round(y_mid - amplitude * math.sin(t * 2 * math.pi)))
        level = abs(math.sin(t * 2 * math.pi))
        colour = (0x40 + int(0x90 * level) & 0xFC, 0xC0 + int(0x3C * level) & 0xFC, 0xFC)
        pic.fill(x, y, x + 1, y + 1, colour)


def menu():
    pic = Picture(NAVY)
    gradient(pic, 0, 199, (0x00, 0x00, 0x28), (0x28, 0x08, 0x40))
    for item in range(24):
        row, col = divmod(item, 4)
        x1, y1 = col * 80, row * 21
        letter = chr(65 + item)
        if letter in LABELS:
            button(pic, x1 + 1, y1 + 1, x1 + 78, y1 + 19, LABELS[letter])
    # Cells 21 and 22 both end the run: one wide button across the two.
    button(pic, 81, 106, 238, 124, "ENDE", face=QUIT)
    # The dead block (x 80..239, y 21..83) carries the masthead: name, wave, issue.
    pic.fill(81, 22, 238, 82, (0x10, 0x10, 0x38))
    for y in range(23, 82):
        t = (y - 23) / 58
        pic.fill(82, y, 237, y, tuple(int(a + (b - a) * t) & 0xFC for a, b in zip((0x10, 0x10, 0x40), (0x38, 0x10, 0x48))))
    pic.frame(81, 22, 238, 82, (0x70, 0x20, 0x60), (0x70, 0x20, 0x60))
    pic.centred(160, 26, "BITWELLE", INK, scale=3, shadow=BLACK)
    bit_wave(pic, 88, 231, 57, 5)
    pic.centred(160, 70, "Das Diskmagazin", HINT)
    # Cell 17 (x 80..159, y 84..104): the number beside a disk.
    pic.fill(81, 85, 158, 103, (0x18, 0x10, 0x40))
    pic.frame(81, 85, 158, 103, (0x70, 0x20, 0x60), (0x70, 0x20, 0x60))
    disk(pic, 86, 87)
    pic.text(108, 88, "1/96", INK, scale=2, shadow=BLACK)
    pic.centred(160, 134, "Links: Artikel lesen    Rechts: Beschreibung", HINT)
    # The description panel (x 10..310, y 152..191) is cleared by the reader; frame it outside.
    pic.fill(10, 152, 310, 191, NAVY)
    pic.frame(8, 150, 312, 193, (0x70, 0x20, 0x60), (0x70, 0x20, 0x60))
    pic.save("mag2.png")


if __name__ == "__main__":
    title()
    article_background()
    menu()
