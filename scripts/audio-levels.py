#!/usr/bin/env python3
"""Peak and RMS of a WAV file, overall and per second, read from the samples themselves
(tools that convert to integers clamp floating-point samples at full scale and hide how far
beyond it a file goes).

    scripts/audio-levels.py FILE.wav [--ceiling DBFS]

Prints one line per second ("second N: peak P (D dBFS), rms R (D dBFS)") and a total line.
With --ceiling, exits 1 when any sample lies above that level (in dBFS).
"""

import argparse
import array
import math
import struct
import sys


def read_wav(path):
    """Returns (sample rate, channels, list of samples as floats, interleaved)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")

    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = struct.unpack_from("<4sI", data, pos)
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE and len(body) >= 26:   # extensible: the real tag leads the GUID
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            if fmt is None:
                raise ValueError(f"{path}: data before fmt")
            samples = decode(body, fmt[0], fmt[3])
        pos += 8 + size + (size & 1)

    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    return fmt[2], fmt[1], samples


def decode(body, tag, bits):
    if tag == 3 and bits == 32:
        values = array.array("f")
        values.frombytes(body[:len(body) - len(body) % 4])
        return values
    if tag == 1 and bits == 16:
        values = array.array("h")
        values.frombytes(body[:len(body) - len(body) % 2])
        return [v / 32768.0 for v in values]
    if tag == 1 and bits == 24:
        return [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0
                for i in range(0, len(body) - 2, 3)]
    if tag == 1 and bits == 32:
        values = array.array("i")
        values.frombytes(body[:len(body) - len(body) % 4])
        return [v / 2147483648.0 for v in values]
    raise ValueError(f"unsupported WAV format (tag {tag}, {bits} bits)")


def dbfs(value):
    return "-inf" if value <= 0.0 else f"{20.0 * math.log10(value):+.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("wav")
    parser.add_argument("--ceiling", type=float, help="fail when a sample is above this level (dBFS)")
    args = parser.parse_args()

    rate, channels, samples = read_wav(args.wav)
    per_second = rate * channels
    total_peak, total_squares, beyond_full_scale = 0.0, 0.0, 0
    for start in range(0, len(samples), per_second):
        second = samples[start:start + per_second]
        peak = max((abs(s) for s in second), default=0.0)
        squares = sum(s * s for s in second)
        beyond_full_scale += sum(1 for s in second if abs(s) > 1.0)
        rms = math.sqrt(squares / len(second)) if second else 0.0
        print(f"second {start // per_second}: peak {peak:.3f} ({dbfs(peak)} dBFS), rms {rms:.4f} ({dbfs(rms)} dBFS)")
        total_peak = max(total_peak, peak)
        total_squares += squares

    total_rms = math.sqrt(total_squares / len(samples)) if samples else 0.0
    print(f"total: {len(samples) // max(1, channels)} frames at {rate} Hz, peak {total_peak:.3f} ({dbfs(total_peak)} dBFS), "
          f"rms {total_rms:.4f} ({dbfs(total_rms)} dBFS), {beyond_full_scale} samples beyond full scale")

    if args.ceiling is not None and total_peak > 10.0 ** (args.ceiling / 20.0):
        print(f"peak {dbfs(total_peak)} dBFS is above the ceiling of {args.ceiling:+.1f} dBFS", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
