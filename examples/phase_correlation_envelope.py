#!/usr/bin/python3
"""The speed errors of the station and of phase_correlation_speed.py over a grid of trains:

    phase_correlation_envelope.py ORVO_RUN [--speeds 1-15,20,30,40,50,60] [--wagons 1,7]
        [--seeds 3] [--jobs 3] [ORVO_RUN OPTIONS ...]

runs ORVO_RUN --json with the example as --external on every train (the options after the
grid's, such as --noise 8, go to every run), and prints a Markdown table a line for each speed
and wagon count: over the seeds and both channels, the mean and largest |AverageSpeed - true
speed| (pixels a frame) of each, and how many channels measured no motion. A run of 7 wagons at
speed 1 holds about 3 GB: --jobs is how many run at once.
"""

import argparse
import json
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "phase_correlation_speed.py"


def numbers(text):
    """1-15,20 as [1, ..., 15, 20]."""
    out = []
    for item in text.split(","):
        first, _, last = item.partition("-")
        out += range(int(first), int(last or first) + 1)
    return out


def errors(comparison):
    """|measured - true| of each channel, None where no motion was measured."""
    return [None if c["summary"]["AverageSpeed"] is None
            else abs(c["summary"]["AverageSpeed"] - c["summary"]["true_speed"])
            for c in comparison["channels"]]


def run(orvo_run, folder, speed, wagons, seed, options):
    document = Path(folder) / f"v{speed}-w{wagons}-s{seed}.json"
    external = f"{shlex.quote(sys.executable)} {shlex.quote(str(SCRIPT))} {{train}} {{out}}"
    done = subprocess.run([orvo_run, "--speed", str(speed), "--wagons", str(wagons),
                           "--seed", str(seed), "--compare", "--json", str(document),
                           "--external", external, *options],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if not document.exists():  # the run ended without its document: both methods unmeasured
        print(f"v{speed} w{wagons} s{seed}: exit status {done.returncode}: {done.stderr[-500:]}",
              file=sys.stderr)
        return [None, None], [None, None]
    d = json.loads(document.read_text())
    ext = errors(d["external"]["comparison"]) if d["external"]["status"] == "ok" else [None, None]
    return errors(d["comparison"]), ext


def cell(values):
    measured = [v for v in values if v is not None]
    if not measured:
        return f"not measured ({len(values)})"
    text = f"{sum(measured) / len(measured):.3f} / {max(measured):.3f}"
    return text + (f", {len(values) - len(measured)} not measured" if len(measured) < len(values)
                   else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("orvo_run")
    parser.add_argument("--speeds", default="1-15,20,30,40,50,60")
    parser.add_argument("--wagons", default="1,7")
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=3)
    args, options = parser.parse_known_args()
    grid = [(v, w) for w in numbers(args.wagons) for v in numbers(args.speeds)]
    seeds = range(1, args.seeds + 1)
    with tempfile.TemporaryDirectory() as folder, ThreadPoolExecutor(args.jobs) as pool:
        runs = {(v, w, s): pool.submit(run, args.orvo_run, folder, v, w, s, options)
                for v, w in grid for s in seeds}
        print("| speed | wagons | station: mean / max abs error "
              "| phase correlation: mean / max abs error |")
        print("|---:|---:|---|---|")
        for v, w in grid:
            results = [runs[v, w, s].result() for s in seeds]
            station = [e for r in results for e in r[0]]
            phase = [e for r in results for e in r[1]]
            print(f"| {v} | {w} | {cell(station)} | {cell(phase)} |", flush=True)


if __name__ == "__main__":
    main()
