#!/usr/bin/env python3
"""Compares a render's MIDI file with the onsets in the render's WAV (24-bit PCM).

    /usr/bin/python3 midi_vs_wav.py OUT.mid OUT.wav TOLERANCE_MS

The MIDI file is read with mido; the WAV with the standard library. An onset in the WAV is
where the sound rises out of near silence: the first sample above a threshold after at least
200 ms below it. Every onset must have a note-on within the tolerance and every note-on an
onset. Prints one line per note and exits 1 on a mismatch.
"""
import sys
import wave

import mido

QUIET_SECONDS = 0.2


def note_ons(path):
    ons, now = [], 0.0
    for message in mido.MidiFile(path):   # merged tracks, times in seconds
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            ons.append((now, message.channel + 1, message.note, message.velocity))
    return ons


def onsets(path, threshold):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    assert width == 3, "expected 24-bit PCM"
    step = width * channels
    found, quiet_run = [], 0
    quiet_needed = int(QUIET_SECONDS * rate)
    for i in range(0, len(raw) // step):
        loudest = 0
        for c in range(channels):
            at = i * step + c * width
            value = int.from_bytes(raw[at:at + 3], "little", signed=True)
            loudest = max(loudest, abs(value))
        if loudest / 8388608.0 > threshold:
            if quiet_run >= quiet_needed:
                found.append(i / rate)
            quiet_run = 0
        else:
            quiet_run += 1
    return found


def main(midi_path, wav_path, tolerance_ms):
    tolerance = float(tolerance_ms) / 1000.0
    notes = note_ons(midi_path)
    heard = onsets(wav_path, 1e-4)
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
        gap = (group[0][0] - onset) * 1000.0
        within = abs(gap) <= float(tolerance_ms)
        ok = ok and within
        for seconds, channel, note, velocity in group:
            print(f"  note {note} ch {channel} vel {velocity} at {seconds:.4f} s, WAV onset {onset:.4f} s,"
                  f" {gap:+.2f} ms{'' if within else '  <-- too far'}")
    if len(groups) != len(heard):
        print(f"MISMATCH: {len(groups)} note groups but {len(heard)} onsets: {heard}")
    sys.exit(0 if ok and notes else 1)


if __name__ == "__main__":
    main(*sys.argv[1:4])
