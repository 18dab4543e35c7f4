#!/usr/bin/env python3
"""Makes the sample game's pictures, animations, movie, music, effects and voices.

    make_assets.py OUT --zuvanim PATH --zuvmovie PATH

Everything is drawn or synthesised here, so the same sources always give the same bytes:
pictures are written by a small PNG writer (no timestamps), music and effects come from sox
(or from the tone synthesiser below when sox is missing), voices from espeak-ng (or a hummed
tone when it is missing), and Ogg files from oggenc with a fixed stream serial.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def warn(text):
    print("make_assets: " + text, file=sys.stderr)


# ---------------------------------------------------------------- pictures

def write_png(path, width, height, rows, alpha):
    """rows: one bytes object per row, RGB or RGBA."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def lerp(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def landscape(path, top, bottom, ground, ridge, moon=None, lights=False):
    """An 800x600 evening scene: a sky gradient, a moon, a ridge line and the ground below it."""
    w, h = 800, 600
    heights = [int(ridge(x)) for x in range(w)]
    rows = []
    for y in range(h):
        sky = bytes(lerp(top, bottom, y / h)) * w
        row = bytearray(sky)
        if moon:
            mx, my, mr = moon
            dy = y - my
            if abs(dy) < mr:
                half = int(math.sqrt(mr * mr - dy * dy))
                row[(mx - half) * 3:(mx + half) * 3] = bytes((250, 244, 214)) * (2 * half)
        for x in range(w):
            if y >= heights[x]:
                shade = lerp(ground, (ground[0] // 3, ground[1] // 3, ground[2] // 3), (y - heights[x]) / 300)
                row[x * 3:x * 3 + 3] = bytes(shade)
        if lights and y > 380 and y % 23 == 0:
            for x in range((y * 37) % 53, w, 61):
                if y > heights[x] + 10:
                    row[x * 3:x * 3 + 6] = bytes((255, 220, 120)) * 2
        rows.append(row)
    write_png(path, w, h, rows, False)


def sprite(path, w, h, alpha_at, colour_at):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            a = alpha_at(x, y)
            c = colour_at(x, y) if a else (0, 0, 0)
            row += bytes((c[0], c[1], c[2], a))
        rows.append(row)
    write_png(path, w, h, rows, True)


def soft(d, edge):
    """Alpha for a signed distance d (negative inside) with a soft edge of edge pixels."""
    return 0 if d >= edge else 255 if d <= 0 else int(255 * (1 - d / edge))


def character(path):
    """A girl in a yukata, drawn from an ellipse head, hair and a flared robe, with soft edges."""
    w, h = 200, 420

    def alpha(x, y):
        head = math.hypot((x - 100) / 42, (y - 70) / 50) - 1
        body_half = 36 + (y - 120) * 0.22
        body = max(abs(x - 100) - body_half, 120 - y, y - 415) / 40 if y >= 110 else 1
        return max(soft(head * 40, 2), soft(body * 40, 2))

    def colour(x, y):
        if y < 125:
            hair = y < 55 or abs(x - 100) > 30
            return (40, 28, 36) if hair else (246, 214, 190)
        stripe = ((x + y) // 14) % 2
        return (70, 90, 170) if stripe else (96, 120, 200)

    sprite(path, w, h, alpha, colour)


def mouth(path, opening):
    """An 18x10 mouth: a dark ellipse whose height follows the opening (0 closed to 1 open)."""
    ry = max(4.5 * opening, 0.9)
    sprite(path, 18, 10, lambda x, y: soft((math.hypot((x - 8.5) / 7, (y - 4.5) / ry) - 1) * 6, 1.5),
           lambda x, y: (150, 60, 70))


def frame_box(path, w, h, fill, border, text_alpha=255):
    def alpha(x, y):
        r = 10
        dx = max(r - x, x - (w - 1 - r), 0)
        dy = max(r - y, y - (h - 1 - r), 0)
        return soft((math.hypot(dx, dy) - r) * 4, 2) * text_alpha // 255

    def colour(x, y):
        edge = min(x, y, w - 1 - x, h - 1 - y) < 3
        return border if edge else lerp(fill, (fill[0] // 2, fill[1] // 2, fill[2] // 2), y / h)

    sprite(path, w, h, alpha, colour)


def glow(path):
    sprite(path, 24, 24, lambda x, y: soft((math.hypot(x - 11.5, y - 11.5) - 4) * 32, 255),
           lambda x, y: (230, 255, 140))


def rule(path):
    """A diagonal wipe: each pixel's grey level is the moment it is revealed."""
    w, h = 800, 600
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(0, w):
            v = int((x + y * 0.75) * 255 / (w + h * 0.75))
            row += bytes((v, v, v))
        rows.append(row)
    write_png(path, w, h, rows, False)


def movie_frames(folder):
    """A summer memory: a ball of light rising and falling over a field, 16 frames."""
    os.makedirs(folder, exist_ok=True)
    w, h = 320, 240
    for i in range(16):
        cx = 40 + i * 16
        cy = 170 - int(90 * math.sin(i / 15 * math.pi))
        rows = []
        for y in range(h):
            base = lerp((250, 200, 120), (200, 150, 90), y / h) if y < 180 else (90, 130, 60)
            row = bytearray(bytes(base) * w)
            dy = y - cy
            if abs(dy) < 14:
                half = int(math.sqrt(196 - dy * dy))
                lo, hi = max(cx - half, 0), min(cx + half, w)
                row[lo * 3:hi * 3] = bytes((255, 255, 230)) * (hi - lo)
            rows.append(row)
        write_png(os.path.join(folder, "f%02d.png" % i), w, h, rows, False)


def pictures(out, work):
    landscape(os.path.join(out, "bg/title.png"), (18, 20, 60), (120, 70, 110), (20, 30, 30),
              lambda x: 470 + 30 * math.sin(x / 90), moon=(620, 140, 46))
    landscape(os.path.join(out, "bg/garden.png"), (40, 40, 90), (230, 140, 90), (40, 70, 40),
              lambda x: 420 + 20 * math.sin(x / 60) + 12 * math.sin(x / 17))
    landscape(os.path.join(out, "bg/pond.png"), (10, 14, 50), (60, 60, 120), (30, 60, 110),
              lambda x: 380 + 8 * math.sin(x / 40), moon=(240, 120, 36))
    landscape(os.path.join(out, "bg/hill.png"), (8, 10, 40), (70, 50, 100), (25, 35, 30),
              lambda x: 300 + 120 * math.exp(-((x - 400) / 260) ** 2) * -1 + 120, lights=True)
    # The figure for the talking animation chr/hana.b, with its two mouths (the lips follow the voice).
    character(os.path.join(work, "hana.png"))
    mouth(os.path.join(work, "mouth_closed.png"), 0.18)
    mouth(os.path.join(work, "mouth_open.png"), 1.0)
    frame_box(os.path.join(out, "sys/window.png"), 760, 160, (20, 24, 60), (200, 190, 255), 220)
    rule(os.path.join(out, "rule/wipe.png"))
    looks = {"off": ((40, 50, 110), (160, 160, 220)), "on": ((70, 90, 180), (255, 240, 160)),
             "down": ((30, 30, 70), (255, 200, 90)), "lock": ((60, 60, 60), (110, 110, 110))}
    for name, size in (("button", (200, 48)), ("choice", (300, 50))):
        for look, (fill, border) in looks.items():
            frame_box(os.path.join(work, "%s_%s.png" % (name, look)), size[0], size[1], fill, border)
    glow(os.path.join(work, "glow.png"))
    write_png(os.path.join(work, "capture.png"), 8, 8, [bytes(32)] * 8, True)
    movie_frames(os.path.join(work, "movie"))


# ---------------------------------------------------------------- sound

def write_wav(path, samples, rate=RATE):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def tones(notes, gain=0.3):
    """notes: (frequency, seconds) with a soft attack and decay; frequency 0 is a rest."""
    out = []
    for freq, secs in notes:
        n = int(RATE * secs)
        for i in range(n):
            env = min(1.0, i / 400) * (1 - i / n) ** 1.5
            out.append(gain * env * math.sin(2 * math.pi * freq * i / RATE) if freq else 0.0)
    return out


NOTE = {"C4": 261.63, "D4": 293.66, "E4": 329.63, "G4": 392.0, "A4": 440.0, "C5": 523.25, "D5": 587.33,
        "E5": 659.25, "G5": 783.99, "A3": 220.0, "G3": 196.0, "-": 0}

TUNES = {
    # Pentatonic loops of exactly eight seconds, so that they repeat without a seam.
    "title": "E4 G4 A4 C5 A4 G4 E4 D4 E4 G4 A4 G4 E4 D4 C4 -",
    "garden": "A3 C4 D4 E4 G4 E4 D4 C4 D4 E4 G4 A4 G4 E4 D4 -",
}

EFFECTS = {
    "select": [("C5", 0.08), ("G5", 0.18)],
    "chime": [("E5", 0.25), ("G5", 0.25), ("C5", 0.6)],
}


def sox_tune(sox, path, notes, seconds):
    parts = []
    for name, secs in notes:
        f = NOTE[name]
        parts.append((f, secs))
    # One synth per note, concatenated, then shaped and resampled by sox itself.
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for i, (f, secs) in enumerate(parts):
            p = os.path.join(tmp, "n%02d.wav" % i)
            kind = ["sine", str(f)] if f else ["sine", "1", "vol", "0"]
            subprocess.run([sox, "-D", "-n", "-r", str(RATE), "-c", "1", "-b", "16", p, "synth", str(secs)] + kind[:2] +
                           (["vol", "0"] if not f else ["fade", "q", "0.01", str(secs), str(secs * 0.8), "vol", "0.3"]),
                           check=True, capture_output=True)
            files.append(p)
        subprocess.run([sox, "-D"] + files + [path, "trim", "0", str(seconds)], check=True, capture_output=True)


def music_and_effects(out, work):
    sox = shutil.which("sox")
    if not sox:
        warn("sox not found: music and effects come from the built-in tone synthesiser")
    for name, tune in TUNES.items():
        notes = [(n, 0.5) for n in tune.split()]
        wav = os.path.join(work, "bgm_%s.wav" % name)
        if sox:
            sox_tune(sox, wav, notes, 8)
        else:
            write_wav(wav, tones([(NOTE[n], s) for n, s in notes]))
        ogg(wav, os.path.join(out, "bgm/%s.ogg" % name))
    # Effects play from buffer channels, which hold Ogg Vorbis only.
    for name, notes in EFFECTS.items():
        wav = os.path.join(work, "se_%s.wav" % name)
        if sox:
            sox_tune(sox, wav, notes, sum(s for _, s in notes))
        else:
            write_wav(wav, tones([(NOTE[n], s) for n, s in notes], 0.5))
        ogg(wav, os.path.join(out, "se/%s.ogg" % name))


VOICES = {
    "hana01": "こんばんは。今日はゆっくり話そうね。",
    "hana02": "ほら、とうろうの中に何か見える。",
    "hana03": "池と丘、どちらへ行く?",
    "hana04": "水のおもてに、月がふたつ。",
    "hana05": "町の灯が、星みたい。",
}


def voices(out, work):
    espeak = shutil.which("espeak-ng")
    sox = shutil.which("sox")
    if not espeak:
        warn("espeak-ng not found: the voices are hummed tones")
    for i, (name, text) in enumerate(sorted(VOICES.items())):
        wav = os.path.join(work, "voice_%s.wav" % name)
        if espeak:
            raw = os.path.join(work, "voice_%s_raw.wav" % name)
            subprocess.run([espeak, "-v", "ja", "-p", "70", "-s", "140", "-w", raw, text], check=True, capture_output=True)
            if sox:
                subprocess.run([sox, "-D", raw, "-r", str(RATE), "-c", "1", "-b", "16", wav], check=True, capture_output=True)
            else:
                wav = raw
        else:
            write_wav(wav, tones([(330 + 40 * ((i + k) % 3), 0.18) for k in range(len(text) // 2)], 0.4))
        ogg(wav, os.path.join(out, "voice/%s.ogg" % name))


def ogg(wav, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["oggenc", "--quiet", "--serial", "1", "-q", "2", "-o", path, wav], check=True)


# ---------------------------------------------------------------- animations and the movie

def animations(out, work, zuvanim, zuvmovie):
    for name, dest in (("firefly", "anime/firefly.b"), ("curtain", "anime/curtain.b"),
                       ("button", "sys/button.b"), ("choice", "sys/choice.b"), ("hana", "chr/hana.b")):
        # The descriptions name their pictures beside them, so they are built from the work folder.
        desc = os.path.join(work, name + ".json")
        shutil.copyfile(os.path.join(HERE, "anime", name + ".json"), desc)
        target = os.path.join(out, dest)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        subprocess.run([zuvanim, "build", desc, target], check=True)
    os.makedirs(os.path.join(out, "movie"), exist_ok=True)
    subprocess.run([zuvmovie, "--quiet", "--fps", "8", "--quality", "80", os.path.join(work, "movie"),
                    os.path.join(out, "movie/memory.m")], check=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--zuvanim", required=True)
    ap.add_argument("--zuvmovie", required=True)
    a = ap.parse_args()
    if not shutil.which("oggenc"):
        sys.exit("make_assets: oggenc (vorbis-tools) is needed for the music and the voices; run scripts/setup")
    with tempfile.TemporaryDirectory() as work:
        pictures(a.out, work)
        animations(a.out, work, a.zuvanim, a.zuvmovie)
        music_and_effects(a.out, work)
        voices(a.out, work)


if __name__ == "__main__":
    main()
