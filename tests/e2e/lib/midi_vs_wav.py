#!/usr/bin/env python3
"""Compares a render's MIDI file with the onsets in the render's WAV (24-bit PCM).

    /usr/bin/python3 midi_vs_wav.py OUT.mid OUT.wav TOLERANCE_MS SOUND_DELAY_MS

The MIDI file is read with mido; the WAV with the standard library, and its onsets are found
from the sound alone. A note is first heard SOUND_DELAY_MS after it starts (the engine's fixed
delay from a note to its first sound at the output): every onset must lie within the tolerance
of a note-on plus that delay, and every note-on must have its onset. Prints one line per note
and exits 1 on a mismatch.
"""
import sys
import wave

import mido

def note_ons(path):
    ons, now = [], 0.0
    for message in mido.MidiFile(path):   # merged tracks, times in seconds
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            ons.append((now, message.channel + 1, message.note, message.velocity))
    return ons


def onsets(path):
    """Times where the sound starts to grow out of what was sounding before (silence or the
    decaying tail of earlier notes): the loudness over 5 ms windows, every 0.5 ms; a window
    four times louder than the quietest of the 50 ms before it marks a rise, and the onset is
    the end of the last window before it that was still within 2 % of that floor."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    assert width == 3, "expected 24-bit PCM"
    mono = [0.0] * (len(raw) // (width * channels))
    for c in range(channels):
        for i in range(len(mono)):
            at = (i * channels + c) * width
            mono[i] += int.from_bytes(raw[at:at + 3], "little", signed=True) / 8388608.0
    squares = [0.0]
    for x in mono:
        squares.append(squares[-1] + x * x)
    span, step = int(0.005 * rate), int(0.0005 * rate)
    ends = list(range(span, len(mono) + 1, step))
    loud = [((squares[e] - squares[e - span]) / span) ** 0.5 for e in ends]
    look_back, refractory = int(0.05 * rate / step), int(0.3 * rate / step)
    found, last = [], -refractory
    for k in range(len(loud)):
        if k - last < refractory:
            continue
        floor = min(loud[max(0, k - look_back):k], default=0.0)
        if loud[k] > 4.0 * floor + 1e-5:
            j = k
            while j > 0 and loud[j - 1] > 1.02 * floor + 1e-6:
                j -= 1
            # The window ending at ends[j - 1] was still at the floor.
            found.append((ends[j - 1] if j > 0 else 0) / rate)
            last = k
    return found


def main(midi_path, wav_path, tolerance_ms, sound_delay_ms):
    tolerance = float(tolerance_ms) / 1000.0
    delay = float(sound_delay_ms) / 1000.0
    notes = note_ons(midi_path)
    heard = onsets(wav_path)
    print(f"{len(notes)} note-ons in the MIDI file, {len(heard)} onsets in the WAV")
    # Notes that start together (one block) make one onset.
    groups = []
    for note in notes:
        if groups and note[0] - groups[-1][0][0] < tolerance:
            groups[-1].append(note)
        else:
            groups.append([note])
    ok = len(groups) == len(heard)
    for group, onset in zip(groups, heard):
        gap = (onset - (group[0][0] + delay)) * 1000.0
        within = abs(gap) <= float(tolerance_ms)
        ok = ok and within
        for seconds, channel, note, velocity in group:
            print(f"  note {note} ch {channel} vel {velocity} at {seconds:.4f} s, heard from {seconds + delay:.4f} s,"
                  f" WAV onset {onset:.4f} s, {gap:+.2f} ms{'' if within else '  <-- too far'}")
    if len(groups) != len(heard):
        print(f"MISMATCH: {len(groups)} note groups but {len(heard)} onsets: {heard}")
    sys.exit(0 if ok and notes else 1)


if __name__ == "__main__":
    main(*sys.argv[1:5])
