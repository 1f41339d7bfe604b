#!/usr/bin/python3
"""A train speed estimator by FFT phase correlation, for orvo-run --external.

    orvo-run --speed 7 --wagons 7 --seed 1 --compare \\
        --external '/usr/bin/python3 examples/phase_correlation_speed.py {train} {out}'

Reads a saved train folder (L/000000.png ..., 16-bit grey): through the orvo module when it can
be imported, else one frame at a time by the small PNG reader below, holding two frames' spectra
and no more. Writes a results file with each channel's AverageSpeed and speed (the travel of
every frame, as the run document holds it) and no wheels: it measures the speed only, so what
its comparison scores is its speed; its axles are all "missed".

Between consecutive frames the horizontal shift is the peak of the phase correlation of the
rows: the cross-power spectrum of every row (its mean removed, a Hann window along it), summed
over the rows and normalised to unit magnitude, transformed back; the peak is refined to a
fraction of a pixel by a parabola through it and its two neighbours. A pair whose peak is weak
(a frame without the train, or with only its featureless body in view) is not used; its shift
is interpolated from the used pairs around it.

What does not move is not taken off: on a camera with a fixed pattern (orvo-run --fixed-pattern)
the pattern's own peak at no shift is the strongest, and the estimate is about 0 (the README's
table). Taking off the median of the frames does not mend it, as the pattern is clipped where
the scene is at the sensor's floor and not where the train is.
"""

import json
import struct
import sys
import zlib
from pathlib import Path

import numpy as np

# A pair is used when its correlation peak stands this far above the surface's spread.
PEAK_SIGMAS = 8.0


def read_png16(path):
    """A 16-bit grey PNG as a uint16 array (rows from the top); filters None, Sub and Up only,
    which is all the workbench writes (None)."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, width, height = 8, [], 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 16 or colour != 0 or interlace != 0:
                raise ValueError(f"{path}: not a 16-bit grey PNG without interlace")
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    rows = np.frombuffer(zlib.decompress(b"".join(idat)), np.uint8).reshape(height, 1 + 2 * width)
    pixels = rows[:, 1:].copy()
    for y, kind in enumerate(rows[:, 0]):
        if kind == 1:  # Sub: each byte adds the byte of the pixel before (2 bytes a pixel)
            for b in (0, 1):
                pixels[y, b::2] = np.cumsum(pixels[y, b::2], dtype=np.uint8)
        elif kind == 2:  # Up: each byte adds the byte above
            pixels[y] += pixels[y - 1] if y > 0 else 0
        elif kind != 0:
            raise ValueError(f"{path}: PNG filter {kind} is not read here (import orvo instead)")
    return pixels.view(">u2").astype(np.uint16)


class PngFrames:
    """A channel's frame files as a sequence of frames, each read when it is asked for."""

    def __init__(self, folder):
        self.files = sorted(Path(folder).glob("*.png"))

    def __len__(self):
        return len(self.files)

    def __getitem__(self, i):
        return read_png16(self.files[i])


def channels(train):
    """Each channel's letter and frames (a sequence of uint16 (240, 320) frames, top picture
    line first): the orvo module's view of the whole train when it can be imported, else the
    files read one at a time."""
    try:
        import orvo
    except ImportError:
        return [(letter, PngFrames(Path(train) / letter)) for letter in ("L", "R")]
    opened = orvo.load_train(str(train))
    return [(letter, opened.frames(letter)) for letter in ("L", "R")]


def shift_between(spectrum0, spectrum1):
    """The horizontal shift from the frame of spectrum0 to that of spectrum1 (pixels, negative
    toward lower columns) and the strength of its correlation peak in sigmas of the surface."""
    cross = (spectrum1 * np.conj(spectrum0)).sum(axis=0)
    cross /= np.maximum(np.abs(cross), 1e-12)
    surface = np.fft.irfft(cross)
    width = surface.size
    peak = int(np.argmax(surface))
    strength = (surface[peak] - surface.mean()) / max(surface.std(), 1e-12)
    left, centre, right = surface[(peak - 1) % width], surface[peak], surface[(peak + 1) % width]
    bend = left - 2 * centre + right
    fraction = 0.5 * (left - right) / bend if bend < 0 else 0.0
    shift = peak + fraction
    return (shift - width if shift > width / 2 else shift), strength


def channel_speed(frames):
    """AverageSpeed (None where no pair was used) and the travel of every frame."""
    if len(frames) < 2:
        return None, None
    window = np.hanning(frames[0].shape[1])

    def spectrum(frame):
        rows = frame.astype(np.float64)
        return np.fft.rfft((rows - rows.mean(axis=1, keepdims=True)) * window, axis=1)

    shifts, previous = [0.0], spectrum(frames[0])
    for i in range(1, len(frames)):
        current = spectrum(frames[i])
        shift, strength = shift_between(previous, current)
        shifts.append(shift if strength >= PEAK_SIGMAS else np.nan)
        previous = current
    shifts = np.array(shifts)
    used = np.flatnonzero(~np.isnan(shifts[1:])) + 1
    if used.size == 0:
        return None, None
    filled = np.interp(np.arange(shifts.size), used, shifts[used])
    filled[0] = 0.0
    travel = np.rint(np.cumsum(filled)).astype(int)
    return float(shifts[used].mean()), [int(t) for t in travel]


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: phase_correlation_speed.py TRAIN_FOLDER RESULTS_FILE")
    train, out = argv[1], argv[2]
    results = []
    for letter, frames in channels(train):
        average, travel = channel_speed(frames)
        results.append({"letter": letter, "AverageSpeed": average, "speed": travel, "wheels": []})
        print(f"{letter}: AverageSpeed {average}")
    Path(out).write_text(json.dumps({"channels": results}))


if __name__ == "__main__":
    main(sys.argv)
