"""Runs a worked example of examples/ on a small train and checks what it gives.

    check_example.py phase_correlation_speed ORVO_RUN
    check_example.py notebook_walkthrough

Exits 77 (CTest's skip) with the reason when numpy, or for the walkthrough the orvo module,
cannot be imported. Everything is written into a temporary folder.
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def skip_unless_importable(name):
    try:
        __import__(name)
    except ImportError as error:
        print(f"skipped: {name} cannot be imported ({error})")
        sys.exit(77)


def check(condition, message):
    if not condition:
        sys.exit(f"FAILED: {message}")


def phase_correlation_speed(orvo_run):
    script = EXAMPLES / "phase_correlation_speed.py"
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        command = f"{shlex.quote(sys.executable)} {shlex.quote(str(script))} {{train}} {{out}}"
        subprocess.run([orvo_run, "--speed", "20", "--wagons", "1", "--seed", "1",
                        "--save-train", str(folder / "train"), "--json", str(folder / "run.json"),
                        "--external", command], check=True)
        external = json.loads((folder / "run.json").read_text())["external"]
        check(external["status"] == "ok", f"external status {external['status']!r}")
        for channel in external["comparison"]["channels"]:
            summary = channel["summary"]
            check(abs(summary["AverageSpeed"] - summary["true_speed"]) < 0.05,
                  f"speed {summary['AverageSpeed']} against the true {summary['true_speed']}")
        # The PNG reader of the script reads the saved train as the orvo module does.
        outputs = []
        for pythonpath in (os.environ.get("PYTHONPATH", ""), ""):
            out = folder / f"results{len(outputs)}.json"
            subprocess.run([sys.executable, str(script), str(folder / "train"), str(out)],
                           check=True, env=dict(os.environ, PYTHONPATH=pythonpath))
            outputs.append(out.read_bytes())
        check(outputs[0] == outputs[1], "the two PNG readers give different results")


def notebook_walkthrough():
    skip_unless_importable("orvo")
    with tempfile.TemporaryDirectory() as folder:
        script = EXAMPLES / "notebook_walkthrough.py"
        done = subprocess.run([sys.executable, str(script), "20", "1"], check=True,
                              capture_output=True, text=True, cwd=folder)
    print(done.stdout, end="")
    check("station" in done.stdout and "edge fit" in done.stdout, "no comparison printed")


if __name__ == "__main__":
    skip_unless_importable("numpy")
    if sys.argv[1] == "phase_correlation_speed":
        phase_correlation_speed(sys.argv[2])
    elif sys.argv[1] == "notebook_walkthrough":
        notebook_walkthrough()
    else:
        sys.exit(f"no example {sys.argv[1]!r}")
