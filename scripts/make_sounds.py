#!/usr/bin/env python3
"""Writes the program's sound set, app/sounds/*.wav: a key click and an error
sound, synthesised here (nothing recorded or taken from elsewhere).

Each sound starts at full strength on its first sample, so nothing of the
time between a key and its sound is spent on silence. 16-bit mono PCM at
48 kHz, the rate sound servers usually run at (no resampling on the way).

Run from the tree root: python3 scripts/make_sounds.py
"""
import math
import random
import struct
import wave

RATE = 48000


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(
            struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def click():
    """12 ms: a falling 3 kHz tone over a short noise burst, like a key."""
    rng = random.Random(25)  # the same bytes at every run
    n = RATE * 12 // 1000
    out = []
    for i in range(n):
        t = i / RATE
        decay = math.exp(-t / 0.0025)
        tone = math.sin(2 * math.pi * 3000 * t)
        noise = rng.uniform(-1.0, 1.0) * math.exp(-t / 0.0008)
        out.append(0.55 * decay * tone + 0.35 * noise)
    return out


def error():
    """150 ms: two soft falling tones (440 Hz, then 330 Hz), the second
    fading out, clearly unlike the click."""
    n = RATE * 150 // 1000
    half = n // 2
    out = []
    for i in range(n):
        t = i / RATE
        f = 440.0 if i < half else 330.0
        # a little of the third harmonic makes it buzz rather than ring
        s = math.sin(2 * math.pi * f * t) + 0.3 * math.sin(2 * math.pi * 3 * f * t)
        fade = 1.0 if i < n - RATE * 40 // 1000 else (n - i) / (RATE * 40 / 1000)
        out.append(0.45 * s * fade)
    return out


if __name__ == "__main__":
    write("app/sounds/click.wav", click())
    write("app/sounds/error.wav", error())
