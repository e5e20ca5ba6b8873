#!/usr/bin/env python3
"""Draws the sample issue's three pictures (title, article background, menu) as indexed PNGs.

Only the standard library: the PNG chunks are written with zlib and struct. Text on the
pictures uses the issue's own 4x7 font from font/glyphs.txt, so the pictures and the reader's
text look alike. Run it from anywhere; it writes pictures/*.png next to this script.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 320, 200

# Colours that must equal the fixed palette of issue.toml, so they map to the same registers.
NAVY = (0x00, 0x00, 0x28)
INK = (0xFC, 0xFC, 0xE0)
BLACK = (0x00, 0x00, 0x00)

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
    for y in range(104, 142, 8):
        pic.fill(126, y, 194, y, (0x88, 0x88, 0xC8))
    pic.centred(160, 96, "BITWELLE", (0x20, 0x20, 0x80))
    pic.centred(160, 114, "1/96", (0xB0, 0x20, 0x20), scale=2)
    pic.fill(112, 142, 116, 146, BLACK)
    pic.centred(160, 8, "BITWELLE", INK, scale=3, shadow=BLACK)
    pic.centred(160, 160, "DAS DISKMAGAZIN", INK, scale=2, shadow=BLACK)
    pic.centred(160, 184, "Bitte warten, die Ausgabe wird geladen ...", (0xC0, 0xC0, 0xD8))
    pic.save("disk.png")


def article_background():
    pic = Picture(NAVY)
    gradient(pic, 0, 39, (0x70, 0x20, 0x60), (0x00, 0x00, 0x28))
    pic.centred(160, 8, "BITWELLE", INK, scale=2, shadow=BLACK)
    pic.centred(160, 27, "Ausgabe 1/96", (0xC0, 0xC0, 0xD8))
    pic.fill(0, 40, W - 1, 40, (0x54, 0x54, 0x7C))
    pic.fill(0, 172, W - 1, 199, (0x30, 0x30, 0x50))
    pic.fill(0, 172, W - 1, 172, (0x54, 0x54, 0x7C))
    # The control bar: fields the reader answers at x 38..59, 79..99, 120..146, y 175..189.
    button(pic, 38, 175, 59, 189, "<<")
    button(pic, 79, 175, 99, 189, ">>")
    button(pic, 120, 175, 146, 189, "ENDE", face=(0x90, 0x20, 0x20))
    pic.text(160, 176, "Links: Seite", (0xC0, 0xC0, 0xD8))
    pic.text(160, 184, "Rechts: Zeile", (0xC0, 0xC0, 0xD8))
    pic.text(240, 176, "Pfeile", (0xC0, 0xC0, 0xD8))
    pic.text(240, 184, "blättern", (0xC0, 0xC0, 0xD8))
    pic.save("mag3.png")


def menu():
    pic = Picture(NAVY)
    gradient(pic, 0, 199, (0x00, 0x00, 0x28), (0x28, 0x08, 0x40))
    for item in range(24):
        row, col = divmod(item, 4)
        x1, y1 = col * 80, row * 21
        letter = chr(65 + item)
        if letter in LABELS:
            button(pic, x1 + 1, y1 + 1, x1 + 78, y1 + 19, LABELS[letter])
        elif item in (21, 22):
            button(pic, x1 + 1, y1 + 1, x1 + 78, y1 + 19, "ENDE", face=(0x90, 0x20, 0x20))
    # The dead block in the middle carries the magazine's name, cell 17 a small disk.
    pic.fill(81, 22, 238, 82, (0x10, 0x10, 0x38))
    pic.frame(81, 22, 238, 82, (0x70, 0x20, 0x60), (0x70, 0x20, 0x60))
    pic.centred(160, 30, "BITWELLE", INK, scale=3, shadow=BLACK)
    pic.centred(160, 62, "Ausgabe 1/96", (0xC0, 0xC0, 0xD8))
    pic.centred(160, 72, "Das Diskmagazin", (0xC0, 0xC0, 0xD8))
    pic.fill(110, 87, 129, 102, (0x20, 0x20, 0x24))
    pic.fill(114, 87, 125, 92, (0xA8, 0xA8, 0xB0))
    pic.fill(113, 96, 126, 102, (0xF0, 0xF0, 0xE8))
    pic.centred(160, 134, "Links: Artikel lesen    Rechts: Beschreibung", (0xC0, 0xC0, 0xD8))
    # The description panel (x 10..310, y 152..191) is cleared by the reader; frame it outside.
    pic.fill(10, 152, 310, 191, NAVY)
    pic.frame(8, 150, 312, 193, (0x70, 0x20, 0x60), (0x70, 0x20, 0x60))
    pic.save("mag2.png")


if __name__ == "__main__":
    title()
    article_background()
    menu()
