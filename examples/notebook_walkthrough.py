"""Generate a train, run the station, measure each wheel's radius by an edge fit of our own (the
station's temperatures kept) and score both: python3 notebook_walkthrough.py [SPEED WAGONS]."""
import sys
import numpy as np
import orvo

speed, wagons = (int(a) for a in (sys.argv[1:3] if len(sys.argv) > 2 else (7, 7)))
train = orvo.generate(speed=speed, wagons=wagons, seed=1)
station = orvo.run(train, compare=True)


def edge_fit(frames, wheel):
    """The radius from the disc's edges on the centre row, where it is halfway to the darkest."""
    row = frames[wheel["Frame"], round(wheel["Y"])].astype(np.float64)
    x, reach = round(wheel["X"]), round(1.6 * wheel["R"])
    half, edges = (row[x] + row[max(x - reach, 0):x + reach].min()) / 2, []
    for step in (-1, 1):
        i = x
        while 0 < i < len(row) - 1 and row[i + step] > half:
            i += step
        edges.append(i + step * (row[i] - half) / (row[i] - row[i + step]))
    return dict(wheel, R=(edges[1] - edges[0]) / 2)


mine = {c["letter"]: [edge_fit(train.frames(c["letter"]), w) for w in c["wheels"]]
        for c in station["channels"]}
for name, result in (("station", station["comparison"]), ("edge fit", orvo.compare(train, mine))):
    dD = [f"{c['summary']['mean_abs_dD']:.2f}" for c in result["channels"]]
    print(f"{name:8} mean |dD| {dD[0]} px L, {dD[1]} px R")
