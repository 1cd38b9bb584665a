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
    """Times where a sound starts out of what was sounding before (silence or the dying tail of
    earlier notes), from the loudest sample of every millisecond: a millisecond four times
    louder than anything 50 to 100 ms before it, and louder than -60 dBFS, marks a rise (a
    dying, beating tail never grows like that); with the floor the quietest millisecond of the
    50 before the rise, the sound started at
    the first sample, after the last millisecond still at the floor, that stands out from it
    (1.5 times the floor, and at least -100 dBFS). A note's own sound is not a new start for
    300 ms."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    assert width == 3, "expected 24-bit PCM"
    frames = len(raw) // (width * channels)
    mono = [0.0] * frames
    for c in range(channels):
        for i in range(frames):
            at = (i * channels + c) * width
            mono[i] += int.from_bytes(raw[at:at + 3], "little", signed=True) / 8388608.0
    step = rate // 1000
    peaks = [max(abs(x) for x in mono[k:k + step]) for k in range(0, frames, step)]
    look_back, refractory, quietest, rise = 50, 300, 1e-5, 1e-3
    found, last = [], -refractory
    for k, peak in enumerate(peaks):
        if k - last < refractory:
            continue
        earlier = max(peaks[max(0, k - 2 * look_back):max(0, k - look_back)], default=0.0)
        if peak <= max(4.0 * earlier, rise):
            continue
        floor = min(peaks[max(0, k - look_back):k], default=0.0)
        threshold = max(1.5 * floor, quietest)
        j = k
        while j > 0 and peaks[j - 1] > threshold:
            j -= 1
        start = next(i for i in range(j * step, (k + 1) * step) if abs(mono[i]) > threshold)
        found.append(start / rate)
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
