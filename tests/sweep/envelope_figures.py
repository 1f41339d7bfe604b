#!/usr/bin/python3
"""The figures scripts/envelope publishes: its Wilson intervals and t intervals against known
values, the rule for a statement at its edge, and both methods' operating curves from a small
stand-in sweep (each point pooling its trains; a train whose alarms were not raised counting
nowhere).

    envelope_figures.py SCRIPTS_ENVELOPE
"""

import importlib.machinery
import importlib.util
import sys

sys.dont_write_bytecode = True  # nothing written beside the script


def load(path):
    loader = importlib.machinery.SourceFileLoader("envelope", path)
    description = importlib.util.spec_from_loader("envelope", loader)
    module = importlib.util.module_from_spec(description)
    loader.exec_module(module)
    return module


def row(speed, fault, noise, scale, faults, detected, false_alarms):
    return {"speed": speed, "fault_delta": fault, "noise": noise, "alarm_scale": scale,
            "faults": faults, "detected": detected, "false_alarms": false_alarms}


def main():
    e = load(sys.argv[1])
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append(f"{what}: got {got!r}, wanted {wanted!r}")

    # Rates: the runner's text form; the bounds of 0/20 and 20/20 are 3.8415/23.8415 away from
    # the ends; a sample under 20 is marked; nothing measured is not 0.
    for k, n, text in ((17, 20, "17/20 [0.64, 0.95]"), (0, 20, "0/20 [0.00, 0.16]"),
                       (20, 20, "20/20 [0.84, 1.00]"), (9, 10, "9/10 [0.60, 0.98] †"),
                       (0, 0, "0/0 not measured")):
        expect(f"rate {k}/{n}", e.rate(k, n), text)
    # The rule: all of 35 runs hold (lower bound 0.9011), all of 34 do not (0.8985).
    expect("35/35 holds", e.holds(35, 35), True)
    expect("34/34 holds", e.holds(34, 34), False)
    expect("0/35 fails", e.fails(0, 35), True)
    expect("0/34 fails", e.fails(0, 34), False)
    # Student's t quantiles of the tables (1, 4, 10 and 30 degrees of freedom).
    for dof, t in ((1, 12.7062), (4, 2.7764), (10, 2.2281), (30, 2.0423)):
        expect(f"t 0.975 with {dof}", round(e.t_quantile(0.975, dof), 4), t)
    expect("mean of 1..5", e.mean_text([1, 2, 3, 4, 5, None]), "3.00 [1.04, 4.96] n 5")
    expect("mean of nothing", e.mean_text([None]), "not measured")

    # Two methods' sweeps of two trains each, judged at two scales; the second precise train's
    # alarms were not raised ("-").
    rows = {
        "faithful": [row("7", "20", "0", "1", "1", "1", "0"), row("7", "20", "0", "0.5", "1", "1", "2"),
                     row("12", "20", "0", "1", "1", "0", "0"), row("12", "20", "0", "0.5", "1", "1", "1")],
        "precise": [row("7", "20", "0", "1", "1", "1", "0"), row("7", "20", "0", "0.5", "1", "1", "0"),
                    row("12", "20", "0", "1", "-", "-", "-"), row("12", "20", "0", "0.5", "-", "-", "-")],
    }
    curves = e.curve_points(rows)
    expect("faithful curve", curves[("faithful", "20", "0")], [(0.5, 2, 2, 2, 3), (1.0, 2, 2, 1, 0)])
    expect("precise curve", curves[("precise", "20", "0")], [(0.5, 1, 1, 1, 0), (1.0, 1, 1, 1, 0)])
    lines = e.curve_tsv(curves).split("\r\n")
    expect("table's header", lines[0].split("\t")[:4], ["method", "fault_delta", "noise", "alarm_scale"])
    expect("table's first point", lines[1],
           "faithful\t20\t0\t0.5\t2\t2\t2\t1.0000\t0.3424\t1.0000\t3\t1.5000")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
