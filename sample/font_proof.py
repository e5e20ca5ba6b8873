#!/usr/bin/env python3
"""Draws a proof sheet of the sample's 4x7 font as a PNG, to look at before a change is kept.

    python3 sample/font_proof.py OUT.png [ZOOM]

The sheet shows every glyph at 1x and 2x, the pairs a small font tends to blur (W H M, m n w u,
0 O, 1 l I, 5 S, 8 B, the umlauts and ß) and a few lines of the issue's own words, in the
issue's ink on its navy. ZOOM (default 3) enlarges the whole sheet with square pixels so it
can be inspected on a modern screen. Only the standard library.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pictures import FONT, NAVY, INK, write_png  # noqa: E402

ORDER = ("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "0123456789 äöüÄÖÜß",
         ".,!?\"#-+/\\()[]{}=~:`<>|_'@$%*^;")
PAIRS = ["W H M  WHM MHW HWM", "m n w u  mnwu wumn", "0 O o  0O0 O0O", "1 l I i  1lI Il1",
         "5 S s  5S5 S5S", "8 B  8B8 B8B", "a ä A Ä  o ö O Ö  u ü U Ü  ß B", "2 Z z  6 b G  9 g q",
         "c e o  h b k  rn m  vv w  ij"]
WORDS = ["BITWELLE 1/96 - Das Diskmagazin", "Welt, Impressum, Mailboxen, Amiga gegen PC",
         "Weil unsere Leser das Beste verdienen, muß es", "ein Engpaß sein. Tips: 386DX/40, 8 MB RAM!",
         "Grüße an Jürgen, Björn, Möller und Sößmann? 100%"]


def draw(rows, scale):
    width = max(len(t) for t in rows) * 5 * scale + 8
    height = len(rows) * 9 * scale + 8
    pixels = [[NAVY] * width for _ in range(height)]
    for i, line in enumerate(rows):
        for j, ch in enumerate(line):
            glyph = FONT.get(ch)
            if glyph is None:
                continue
            for r, row in enumerate(glyph):
                for c, p in enumerate(row):
                    if p == '.':
                        continue
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[4 + (i * 9 + r) * scale + dy][4 + (j * 5 + c) * scale + dx] = INK
    return pixels


def stack(parts):
    width = max(len(p[0]) for p in parts)
    out = []
    for p in parts:
        out += [row + [NAVY] * (width - len(row)) for row in p]
        out += [[(0x30, 0x30, 0x50)] * width]
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: font_proof.py OUT.png [ZOOM]")
    zoom = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sheet = stack([draw(ORDER, 1), draw(ORDER, 2), draw(PAIRS, 1), draw(PAIRS, 2), draw(WORDS, 1),
                   draw(WORDS, 2)])
    big = [[p for p in row for _ in range(zoom)] for row in sheet for _ in range(zoom)]
    write_png(sys.argv[1], big)


if __name__ == "__main__":
    main()
