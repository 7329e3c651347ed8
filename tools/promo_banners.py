#!/usr/bin/env python3
"""Draws the sample cross-promotion banners and writes the sample feed.

The banners advertise the studio's other (imagined) titles with shapes and
colours only: a sky, a ground, a vehicle and a frame. Run from the source tree:

    python3 tools/promo_banners.py            # writes assets/promo/
"""
import json
import math
import os
import struct
import sys
import zlib

W, H = 512, 256


def png(width, height, rgba):
    """A PNG file (8-bit RGBA, no filtering) of `rgba`, rows top down."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


class Canvas:
    def __init__(self):
        self.px = bytearray(W * H * 4)

    def put(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            i = (y * W + x) * 4
            self.px[i:i + 4] = bytes((c[0], c[1], c[2], 255))

    def rect(self, x0, y0, x1, y1, c):
        row = bytes((c[0], c[1], c[2], 255)) * max(0, min(x1, W) - max(x0, 0))
        for y in range(max(y0, 0), min(y1, H)):
            i = (y * W + max(x0, 0)) * 4
            self.px[i:i + len(row)] = row

    def gradient(self, y0, y1, top, bottom):
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
            self.rect(0, y, W, y + 1, c)

    def circle(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            dx = int(math.sqrt(max(0, r * r - (y - cy) ** 2)))
            self.rect(cx - dx, y, cx + dx + 1, y + 1, c)

    def triangle(self, a, b, c, col):
        ys = [a[1], b[1], c[1]]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for p, q in ((a, b), (b, c), (c, a)):
                if p[1] != q[1] and min(p[1], q[1]) <= y <= max(p[1], q[1]):
                    xs.append(p[0] + (y - p[1]) * (q[0] - p[0]) / (q[1] - p[1]))
            if len(xs) >= 2:
                self.rect(int(min(xs)), y, int(max(xs)) + 1, y + 1, col)

    def frame(self, c, width=8):
        self.rect(0, 0, W, width, c)
        self.rect(0, H - width, W, H, c)
        self.rect(0, 0, width, H, c)
        self.rect(W - width, 0, W, H, c)


def wheels(cv, xs, y, r=22):
    for x in xs:
        cv.circle(x, y, r, (30, 30, 34))
        cv.circle(x, y, r // 2, (170, 170, 175))


def truck(cv, body, cabin, x=120, length=260, height=70, ground=200):
    cv.rect(x, ground - 20 - height, x + length, ground - 20, body)
    cv.rect(x + length, ground - 20 - height + 10, x + length + 70, ground - 20, cabin)
    cv.rect(x + length + 20, ground - 20 - height + 20, x + length + 60, ground - 55, (180, 220, 250))
    wheels(cv, [x + 50, x + length - 40, x + length + 40], ground - 18)


def scene_base(cv, sky_top, sky_bottom, ground, hills=None):
    cv.gradient(0, 190, sky_top, sky_bottom)
    cv.rect(0, 190, W, H, ground)
    if hills:
        cv.triangle((-40, 190), (90, 110), (220, 190), hills)
        cv.triangle((300, 190), (420, 95), (560, 190), hills)


def draw(kind):
    cv = Canvas()
    if kind == "firetruck":
        scene_base(cv, (250, 170, 90), (255, 220, 160), (90, 90, 96), (200, 120, 80))
        truck(cv, (200, 30, 30), (220, 40, 40))
        for i in range(7):  # the ladder
            cv.rect(140 + i * 34, 98, 150 + i * 34, 112, (230, 230, 235))
        cv.rect(130, 96, 380, 100, (230, 230, 235))
        cv.frame((255, 200, 40))
    elif kind == "crane":
        scene_base(cv, (60, 140, 200), (160, 210, 240), (30, 90, 140))
        cv.rect(0, 170, W, 190, (120, 120, 130))  # quay
        cv.rect(300, 30, 316, 170, (250, 190, 30))
        cv.rect(150, 30, 470, 44, (250, 190, 30))
        cv.rect(200, 44, 204, 110, (40, 40, 40))
        cv.rect(170, 110, 240, 150, (210, 60, 50))
        cv.rect(60, 150, 150, 170, (40, 120, 180))
        cv.frame((20, 60, 110))
    elif kind == "skyferry":
        scene_base(cv, (40, 110, 220), (170, 215, 255), (60, 150, 80), (90, 170, 100))
        cv.circle(120, 70, 26, (255, 250, 250))
        cv.circle(150, 62, 30, (255, 250, 250))
        cv.rect(150, 110, 400, 140, (245, 245, 250))
        cv.triangle((400, 110), (440, 125), (400, 140), (245, 245, 250))
        cv.triangle((240, 125), (300, 125), (210, 180), (200, 60, 60))
        cv.triangle((160, 110), (185, 110), (150, 75), (200, 60, 60))
        cv.frame((30, 60, 140))
    elif kind == "rally":
        scene_base(cv, (250, 140, 60), (255, 200, 120), (220, 170, 90), (230, 150, 70))
        cv.rect(150, 150, 350, 185, (40, 90, 200))
        cv.rect(190, 120, 310, 152, (40, 90, 200))
        cv.rect(205, 126, 295, 146, (180, 220, 250))
        cv.rect(150, 160, 350, 166, (250, 250, 250))
        wheels(cv, [195, 305], 188, 20)
        cv.frame((140, 60, 20))
    elif kind == "snowplow":
        scene_base(cv, (120, 150, 190), (220, 230, 245), (245, 248, 255), (250, 252, 255))
        truck(cv, (250, 130, 20), (250, 140, 30), x=110)
        cv.triangle((60, 130), (110, 150), (60, 190), (60, 60, 70))
        for x in range(20, 500, 37):
            cv.circle(x, (x * 7) % 150 + 10, 3, (255, 255, 255))
        cv.frame((40, 80, 140))
    elif kind == "citybus":
        scene_base(cv, (110, 170, 230), (200, 230, 250), (80, 80, 86))
        for i, h in enumerate((90, 130, 70, 110, 150, 80)):
            cv.rect(i * 90, 190 - h, i * 90 + 70, 190, (150 + i * 10, 150, 170))
        cv.rect(80, 100, 430, 180, (250, 200, 30))
        for i in range(6):
            cv.rect(100 + i * 55, 112, 140 + i * 55, 140, (180, 220, 250))
        wheels(cv, [140, 370], 182)
        cv.frame((30, 30, 40))
    elif kind == "towtruck":
        scene_base(cv, (90, 60, 150), (200, 150, 220), (70, 70, 76), (120, 90, 170))
        truck(cv, (130, 60, 190), (150, 70, 210), x=200, length=180, height=50)
        cv.triangle((200, 130), (210, 130), (100, 80), (220, 220, 230))
        cv.rect(60, 150, 180, 182, (60, 160, 90))
        wheels(cv, [85, 155], 184, 16)
        cv.frame((250, 190, 60))
    elif kind == "cargotrain":
        scene_base(cv, (120, 190, 230), (210, 240, 250), (90, 150, 70), (70, 130, 60))
        cv.rect(0, 186, W, 192, (90, 60, 40))
        cv.rect(20, 110, 130, 176, (40, 140, 70))
        cv.rect(30, 80, 70, 110, (40, 140, 70))
        for i, c in enumerate(((200, 80, 40), (60, 90, 180), (220, 170, 40))):
            cv.rect(145 + i * 120, 120, 255 + i * 120, 176, c)
        wheels(cv, [45, 105] + [170 + i * 120 for i in range(3)] + [230 + i * 120 for i in range(3)], 180, 12)
        cv.frame((30, 80, 40))
    elif kind == "ambulance":
        scene_base(cv, (230, 120, 120), (250, 210, 200), (80, 80, 86))
        truck(cv, (245, 245, 250), (245, 245, 250), x=110, length=250, height=80)
        cv.rect(215, 110, 255, 150, (220, 30, 40))
        cv.rect(195, 122, 275, 138, (220, 30, 40))
        cv.rect(330, 88, 350, 100, (40, 90, 240))
        cv.frame((200, 30, 40))
    elif kind == "taxi":
        scene_base(cv, (40, 30, 80), (120, 70, 140), (50, 50, 56))
        for i in range(9):
            cv.rect(i * 60, 60 + (i * 37) % 70, i * 60 + 45, 190, (30, 30, 50))
            cv.rect(i * 60 + 10, 90 + (i * 37) % 70, i * 60 + 20, 100 + (i * 37) % 70, (250, 220, 120))
        cv.rect(140, 140, 380, 182, (250, 200, 20))
        cv.rect(190, 110, 330, 142, (250, 200, 20))
        cv.rect(205, 116, 315, 138, (120, 150, 190))
        cv.rect(240, 100, 280, 110, (250, 250, 250))
        wheels(cv, [190, 330], 184, 20)
        cv.frame((250, 200, 20))
    elif kind == "monstertruck":
        scene_base(cv, (250, 110, 60), (255, 190, 110), (120, 90, 60), (150, 100, 60))
        cv.rect(150, 80, 370, 130, (120, 220, 40))
        cv.rect(260, 50, 350, 82, (120, 220, 40))
        cv.rect(272, 56, 340, 78, (180, 220, 250))
        wheels(cv, [185, 335], 160, 40)
        cv.frame((30, 30, 30))
    else:  # tractor
        scene_base(cv, (140, 200, 240), (230, 245, 250), (110, 170, 60))
        for i in range(8):
            cv.rect(0, 196 + i * 8, W, 199 + i * 8, (90, 140, 40))
        cv.rect(170, 120, 320, 160, (200, 40, 30))
        cv.rect(250, 80, 310, 122, (200, 40, 30))
        cv.rect(258, 88, 302, 116, (180, 220, 250))
        wheels(cv, [200], 170, 22)
        wheels(cv, [290], 160, 36)
        cv.frame((90, 60, 30))
    return png(W, H, cv.px)


# (slot id, package name, banner, version) — screens 3, 2, 1 from the top, so the
# reversed feed meets them as 1, 2, 3.
SLOTS = [
    ("3a", "com.tolvik.cargotrain", "cargotrain", 2),
    ("3b", "com.tolvik.monstertruck", "monstertruck", 1),
    ("3c", "com.tolvikstudio.tractorfarm", "tractor", 4),
    ("3d", "com.tolvik.taxirush", "taxi", 1),
    ("2a", "com.tolvik.citybus", "citybus", 1),
    ("2b", "com.tolvik.towtruck", "towtruck", 3),
    ("2c", "com.tolvikstudio.ambulance", "ambulance", 2),
    ("2d", "com.tolvik.snowplow", "snowplow", 1),
    ("1a", "com.tolvik.firetruckrescue", "firetruck", 5),
    ("1b", "com.tolvik.harbourcrane", "crane", 2),
    ("1c", "com.tolvik.skyferry", "skyferry", 1),
    ("1d", "com.tolvik.desertrally", "rally", 3),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "promo", "ad")
    os.makedirs(os.path.join(root, "banners"), exist_ok=True)
    slots = []
    for slot, package, banner, version in SLOTS:
        with open(os.path.join(root, "banners", banner + ".png"), "wb") as f:
            f.write(draw(banner))
        slots.append({
            "slotid": slot,
            "adurl": "https://store.tolvik.example/apps/details?id=" + package,
            "imgurl": "banners/%s.png?%d" % (banner, version),
        })
    with open(os.path.join(root, "1.json"), "w") as f:
        json.dump({"slots": slots}, f, indent=2)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
