#!/usr/bin/env python3
"""Synthesises Pultara's own sound effects and music loops.

Everything here is generated from scratch (oscillators, noise and envelopes, melodies
written for this program), so the program ships no recording or tune of anyone else.
Writes WAV files to a temporary folder and encodes them with lame into assets/audio/.

    python3 tools/assets/make_sounds.py      (needs: lame; sox only for the checks)
"""
import array
import math
import os
import random
import subprocess
import sys
import tempfile
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "audio")


def buffer(seconds):
    return array.array("f", bytes(4 * int(seconds * RATE)))


def midi(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def envelope(i, n, attack, release):
    a = int(attack * RATE)
    r = int(release * RATE)
    if i < a:
        return i / max(1, a)
    if i > n - r:
        return max(0.0, (n - i) / max(1, r))
    return 1.0


def add_tone(buf, start, length, freq, amp, shape="sine", attack=0.01, release=0.08, decay=0.0, vibrato=0.0):
    s0 = int(start * RATE)
    n = int(length * RATE)
    phase = 0.0
    for i in range(n):
        j = s0 + i
        if j >= len(buf):
            break
        t = i / RATE
        f = freq * (1 + vibrato * math.sin(2 * math.pi * 5.5 * t))
        phase += 2 * math.pi * f / RATE
        if shape == "sine":
            v = math.sin(phase)
        elif shape == "soft":  # sine with a little second and third harmonic: organ-like
            v = math.sin(phase) + 0.3 * math.sin(2 * phase) + 0.12 * math.sin(3 * phase)
        elif shape == "square":
            v = 1.0 if math.sin(phase) >= 0 else -1.0
        elif shape == "saw":
            v = 2 * ((phase / (2 * math.pi)) % 1.0) - 1
        else:  # pluck: bright start, fading harmonics
            k = math.exp(-t * 6)
            v = math.sin(phase) + 0.5 * k * math.sin(2 * phase) + 0.25 * k * math.sin(3 * phase)
        d = math.exp(-decay * t) if decay else 1.0
        buf[j] += amp * v * d * envelope(i, n, attack, release)


def add_noise(buf, start, length, amp, decay, seed, lowpass=0.0):
    rnd = random.Random(seed)
    s0 = int(start * RATE)
    n = int(length * RATE)
    prev = 0.0
    for i in range(n):
        j = s0 + i
        if j >= len(buf):
            break
        v = rnd.uniform(-1, 1)
        if lowpass:
            prev = prev + lowpass * (v - prev)
            v = prev
        buf[j] += amp * v * math.exp(-decay * i / RATE) * envelope(i, n, 0.001, 0.01)


def add_kick(buf, start, amp=0.6):
    s0 = int(start * RATE)
    phase = 0.0
    for i in range(int(0.25 * RATE)):
        j = s0 + i
        if j >= len(buf):
            break
        t = i / RATE
        f = 45 + 110 * math.exp(-t * 30)
        phase += 2 * math.pi * f / RATE
        buf[j] += amp * math.sin(phase) * math.exp(-t * 14)


def add_tick(buf, start, amp=0.35, pitch=2600):
    add_tone(buf, start, 0.03, pitch, amp, "sine", attack=0.0005, release=0.02, decay=90)
    add_noise(buf, start, 0.015, amp * 0.4, 200, int(start * 1000))


def normalise(buf, peak=0.85):
    top = max(1e-9, max(abs(v) for v in buf))
    k = peak / top
    for i in range(len(buf)):
        buf[i] *= k
    return buf


def write_wav(path, buf):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for v in buf)).tobytes())


# ---- effects --------------------------------------------------------------------------------

def ding():
    b = buffer(1.2)
    for f, a in ((1318.5, 0.6), (2637.0, 0.25), (3955.5, 0.1)):
        add_tone(b, 0, 1.2, f, a, "sine", attack=0.002, release=0.3, decay=4)
    return normalise(b)


def buzzer():
    b = buffer(0.8)
    add_tone(b, 0, 0.8, 140, 0.4, "square", attack=0.005, release=0.05)
    add_tone(b, 0, 0.8, 147, 0.4, "saw", attack=0.005, release=0.05)
    return normalise(b, 0.8)


def airhorn():
    b = buffer(1.4)
    for f in (466.2, 587.3, 698.5):
        add_tone(b, 0, 1.4, f, 0.3, "saw", attack=0.03, release=0.2, vibrato=0.004)
    return normalise(b, 0.8)


def notify():
    b = buffer(0.45)
    add_tone(b, 0.0, 0.16, 987.8, 0.5, "sine", attack=0.003, release=0.08, decay=8)
    add_tone(b, 0.12, 0.33, 1318.5, 0.5, "sine", attack=0.003, release=0.2, decay=8)
    return normalise(b)


def applause():
    b = buffer(3.2)
    rnd = random.Random(7)
    t = 0.0
    while t < 2.9:
        add_noise(b, t, 0.05, rnd.uniform(0.2, 0.5), 60, rnd.randrange(1 << 30), lowpass=0.6)
        t += rnd.uniform(0.005, 0.03)
    for i in range(len(b)):  # swell in, fade out
        x = i / len(b)
        b[i] *= min(1.0, x * 8) * min(1.0, (1 - x) * 3)
    return normalise(b, 0.7)


def disappointment():
    b = buffer(1.6)
    s0 = 0
    phase = 0.0
    n = len(b)
    for i in range(n):
        t = i / RATE
        f = 330 - 120 * (t / 1.6) ** 0.7
        phase += 2 * math.pi * f / RATE
        v = math.sin(phase) + 0.4 * math.sin(2 * phase) + 0.2 * math.sin(3 * phase)
        b[s0 + i] = 0.4 * v * envelope(i, n, 0.08, 0.5) * (1 + 0.15 * math.sin(2 * math.pi * 4 * t))
    return normalise(b, 0.75)


# ---- music loops ----------------------------------------------------------------------------

def song(bpm, bars, chords, melody, style):
    """chords: one root note (MIDI) per bar with 'maj'/'min'; melody: (beat, length, note)."""
    beat = 60.0 / bpm
    length = bars * 4 * beat
    b = buffer(length)
    for bar in range(bars):
        root, quality = chords[bar % len(chords)]
        third = 3 if quality == "min" else 4
        t0 = bar * 4 * beat
        for n in (root, root + third, root + 7):  # pad
            add_tone(b, t0, 4 * beat, midi(n), 0.06, "soft", attack=0.15, release=0.25)
        for k in range(4):  # bass
            note = root - 12 if k % 2 == 0 else root - 5
            add_tone(b, t0 + k * beat, beat * 0.9, midi(note), 0.18, "pluck", attack=0.005, release=0.08)
        if style in ("pop", "game"):
            for k in range(4):
                if k % 2 == 0:
                    add_kick(b, t0 + k * beat, 0.45)
                add_noise(b, t0 + k * beat + beat / 2, 0.05, 0.08, 60, bar * 10 + k)
        if style == "tick":
            for k in range(8):
                add_tick(b, t0 + k * beat / 2, 0.28 if k % 2 == 0 else 0.18, 2600 if k % 2 == 0 else 2000)
    for (at, dur, note) in melody:
        add_tone(b, at * beat, dur * beat, midi(note), 0.16, "pluck" if style != "lounge" else "soft",
                 attack=0.008, release=0.1)
    # The loop boundary: a few milliseconds of fade on both ends, so the repeat never clicks.
    edge = int(0.012 * RATE)
    for i in range(edge):
        b[i] *= i / edge
        b[len(b) - 1 - i] *= i / edge
    return normalise(b, 0.8)


def phrase(start_beat, notes):
    """notes: list of (length_in_beats, midi or None for a rest)."""
    out, t = [], start_beat
    for dur, n in notes:
        if n is not None:
            out.append((t, dur * 0.95, n))
        t += dur
    return out


def thinking_tune():  # "jeopardy": a playful waiting tune, 16 bars at 118 bpm (~32.5 s)
    chords = [(60, "maj"), (65, "maj"), (60, "maj"), (67, "maj"), (60, "maj"), (65, "maj"), (67, "maj"), (60, "maj")]
    a = [(1, 72), (1, 76), (1, 74), (1, 72), (2, 77), (1, 76), (1, 74), (1, 72), (1, 74), (1, 76), (1, 79),
         (3, 76), (1, None)]
    b = [(1, 79), (1, 77), (1, 76), (1, 74), (2, 72), (2, 74), (1, 71), (1, 72), (1, 74), (1, 71), (4, 72)]
    mel = phrase(0, a + b) + phrase(32, a + b)
    return song(118, 16, chords, mel, "game")


def pop_tune():  # "quizmusik1": bright and driving, 16 bars at 126 bpm (~30.5 s)
    chords = [(57, "min"), (65, "maj"), (60, "maj"), (67, "maj")]
    riff = [(0.5, 69), (0.5, 72), (1, 76), (0.5, 74), (0.5, 72), (1, 69), (0.5, 72), (0.5, 74), (1, 76), (1, 79),
            (2, 77), (1, 76), (1, 72)]
    mel = []
    for start in (0, 16, 32, 48):
        mel += phrase(start, riff)
    return song(126, 16, chords, mel, "pop")


def lounge_tune():  # "quizmusik2": relaxed, 12 bars at 96 bpm (30 s)
    chords = [(62, "min"), (67, "maj"), (60, "maj"), (57, "min")]
    line = [(1.5, 74), (0.5, 72), (2, 69), (1, 72), (1, 74), (2, 76), (1.5, 77), (0.5, 76), (1, 74), (1, 72),
            (4, 74)]
    mel = phrase(0, line) + phrase(16, line) + phrase(32, line)
    return song(96, 12, chords, mel, "lounge")


def tick_tune(bpm, bars, chords):  # "ticktack": a clock over a tense pad
    mel = []
    for bar in range(0, bars, 4):
        mel += phrase(bar * 4 + 2, [(2, chords[bar % len(chords)][0] + 12)])
    return song(bpm, bars, chords, mel, "tick")


SOUNDS = {
    "ding": ding,
    "buzzer": buzzer,
    "airhorn": airhorn,
    "discord": notify,
    "klatschen": applause,
    "awww": disappointment,
    "jeopardy": thinking_tune,
    "quizmusik1": pop_tune,
    "quizmusik2": lounge_tune,
    "ticktack1": lambda: tick_tune(110, 12, [(57, "min"), (57, "min"), (53, "maj"), (52, "maj")]),
    "ticktack2": lambda: tick_tune(138, 24, [(50, "min"), (50, "min"), (46, "maj"), (45, "maj")]),
}


def main(names):
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name in names or SOUNDS:
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, SOUNDS[name]())
            mp3 = os.path.join(OUT, name + ".mp3")
            subprocess.run(["lame", "--quiet", "-m", "m", "-b", "96", "--resample", "22.05", wav, mp3], check=True)
            print(name, os.path.getsize(mp3), "bytes")


if __name__ == "__main__":
    main(sys.argv[1:])
