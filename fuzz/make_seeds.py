#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: fuzz/corpus/reader and fuzz/corpus/magkit.

Run from the top of the tree after a build of the sample issue (build/sample-issue), so the
magkit seeds hold a real module and real issue files. The seeds are checked in; this script
says how they were made.
"""
import os
import pathlib
import struct
import sys

top = pathlib.Path(__file__).resolve().parent.parent
built = top / (sys.argv[1] if len(sys.argv) > 1 else "build/sample-issue")
out_reader = top / "fuzz/corpus/reader"
out_magkit = top / "fuzz/corpus/magkit"
out_reader.mkdir(parents=True, exist_ok=True)
out_magkit.mkdir(parents=True, exist_ok=True)

# The files in the order the reader target numbers them.
ARTICLES = [0, 1, 2, 3, 4, 7, 8, 11, 12, 15, 16, 18, 19, 20, 23]
NAMES = ["disk.pac", "magalpha.pac", "mag3.pac", "mag2.pac", "sprkg.pac"]
NAMES += ["spr%s.pac" % chr(65 + i) for i in ARTICLES] + ["GoldPlay.ovl", "magissu1.mod"]
FILE = {name: i for i, name in enumerate(NAMES)}

# Input actions (see RandomInput): a click on an item, keys, the control bar, a pause.
def left(item): return bytes([0, item])
def right(item): return bytes([8, item])
DOWN, UP = bytes([2]), bytes([3])
BAR_FORWARD_RIGHT, BAR_BACK_LEFT, BAR_EXIT_LEFT, BAR_EXIT_RIGHT = bytes([44]), bytes([4]), bytes([20]), bytes([52])
PAUSE = bytes([7 | (10 << 3)])

def read_article():
    return DOWN + DOWN + BAR_FORWARD_RIGHT + BAR_FORWARD_RIGHT + UP + BAR_BACK_LEFT + BAR_EXIT_RIGHT + BAR_EXIT_LEFT

def tour(items):
    script = b""
    for item in items:
        script += right(item) + left(item)
        if item in ARTICLES:
            script += read_article()
    return script

def change(name, kind, data=b""):
    return bytes([FILE[name], kind]) + struct.pack("<H", len(data)) + data

def seed(name, changes, script):
    (out_reader / name).write_bytes(bytes([len(changes)]) + b"".join(changes) + script)

seed("tour", [], tour(range(24)))
seed("first-articles", [], tour([0, 1, 2, 5, 17]) + PAUSE)
seed("descriptions-index-short", [change("sprkg.pac", 1, struct.pack("<I", 47)[:3])], tour([23, 0]))
seed("descriptions-entry-8000", [change("sprkg.pac", 2, b"\x00\x00\x00\x80\x00")], tour([0]))
seed("descriptions-record-255", [change("sprkg.pac", 2, b"\x00\x00\x00\x00\x30" + b"\x00" * 43 + b"\xff" + b"\x0a\x0d" * 127)], tour([0]))
seed("article-cut", [change("sprA.pac", 1, struct.pack("<I", 1000)[:3])], tour([0]))
seed("article-empty", [change("sprX.pac", 0)], tour([23]))
seed("article-control-bytes", [change("sprB.pac", 0, bytes(range(256)) * 3)], tour([1]))
seed("picture-short", [change("mag2.pac", 1, struct.pack("<I", 64999)[:3])], b"")
seed("font-sheet-scribbled", [change("magalpha.pac", 2, b"\xe8\x03\x00" + bytes(range(256)) * 8)], tour([0, 3]))
seed("module-garbage", [change("magissu1.mod", 0, b"M.K." * 40)], b"")
seed("overlay-directory", [change("GoldPlay.ovl", 4)], b"")
seed("title-upper-case", [change("disk.pac", 7), change("sprkg.pac", 7)], tour([4]))
seed("article-pipe", [change("sprC.pac", 5), change("sprD.pac", 6)], tour([2, 3]))

def source(name, reader, data):
    (out_magkit / name).write_bytes(bytes([reader]) + data)

sample = top / "sample"
source("manifest", 0, (sample / "issue.toml").read_bytes())
for png in sorted((sample / "pictures").glob("*.png")):
    source("picture-" + png.stem, 1, png.read_bytes())
source("article-a", 2, (sample / "articles/a.txt").read_bytes())
source("article-m", 2, (sample / "articles/m.txt").read_bytes())
source("description-a", 3, (sample / "descriptions/a.txt").read_bytes())
source("description-x", 3, (sample / "descriptions/x.txt").read_bytes())
source("glyphs", 4, (sample / "font/glyphs.txt").read_bytes())
source("pointer", 5, (sample / "font/pointer.txt").read_bytes())
source("score", 6, (sample / "music/theme.score").read_bytes())
if built.is_dir():
    source("module", 7, (built / "magissu1.mod").read_bytes())
    source("issue-descriptions", 8, b"\x00" + (built / "sprkg.pac").read_bytes())
    source("issue-article", 8, b"\x01" + (built / "sprA.pac").read_bytes())
    source("issue-picture", 8, b"\x02" + (built / "disk.pac").read_bytes())
