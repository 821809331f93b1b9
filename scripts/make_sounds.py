#!/usr/bin/env python3
"""Writes the game's placeholder sound effects and music loops (synthesised WAV files,
mono 16-bit 22,050 Hz) into data/base/Assets/Audio/, each with its audio
asset. The output is the same on every run. Run scripts/manifest afterwards."""
import math
import os
import random
import struct
import wave

RATE = 22050
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "base", "Assets", "Audio")


def envelope(i, n, attack=0.005):
    a = int(attack * RATE)
    if i < a:
        return i / a
    return (1 - (i - a) / max(1, n - a)) ** 2


def tone(seconds, f0, f1, noise=0.0, vibrato=0.0, seed=1):
    rng = random.Random(seed)
    n = int(seconds * RATE)
    phase = 0.0
    out = []
    for i in range(n):
        t = i / n
        f = f0 + (f1 - f0) * t
        if vibrato:
            f *= 1 + 0.08 * math.sin(2 * math.pi * vibrato * i / RATE)
        phase += 2 * math.pi * f / RATE
        s = (1 - noise) * math.sin(phase) + noise * rng.uniform(-1, 1)
        out.append(s * envelope(i, n))
    return out


def melody(notes, beat):
    """A loop of plain notes (Hz, 0 for a rest), each `beat` seconds long."""
    out = []
    n = int(beat * RATE)
    for f in notes:
        for i in range(n):
            fade = min(1.0, i / 200, (n - i) / 400)
            s = math.sin(2 * math.pi * f * i / RATE) + 0.3 * math.sin(4 * math.pi * f * i / RATE) if f else 0
            out.append(0.4 * fade * s)
    return out


SOUNDS = {
    "bullet": lambda: tone(0.04, 1400, 900),
    "hit": lambda: tone(0.06, 300, 120, noise=0.7, seed=2),
    "absorb": lambda: tone(0.15, 400, 1100),
    "absorb_double": lambda: tone(0.1, 500, 1200) + tone(0.12, 700, 1500),
    "inhale": lambda: tone(0.3, 200, 600, noise=0.5, seed=3),
    "sheep": lambda: tone(0.25, 520, 480, vibrato=18),
    "explosion": lambda: tone(0.4, 90, 40, noise=0.85, seed=4),
    # Music loops: a calm one for the level, a darker, quicker one for a boss.
    "bgm_level": lambda: melody([262, 330, 392, 330, 294, 349, 440, 349], 0.4),
    "bgm_boss": lambda: melody([147, 0, 147, 175, 139, 0, 139, 165, 147, 0, 147, 196, 131, 0, 165, 139], 0.2),
}


def write(name, samples):
    path = os.path.join(ROOT, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 0.6 * 32767)) for s in samples))
    with open(os.path.join(ROOT, name + ".asset"), "w") as f:
        f.write('{"type": "audio", "file": "%s.wav"}\n' % name)


if __name__ == "__main__":
    for name, make in SOUNDS.items():
        write(name, make())
