"""The ORVO workbench's pipeline on numpy arrays.

orvo.generate(...) makes a virtual train as orvo-run does, Train.frames("L") gives its frames as
a read-only uint16 array (frames, 240, 320), orvo.run(train) the runner's --json document of
the station's chain on it; Train.from_arrays, orvo.load_train and Train.save bring trains in
and out; orvo.compare and orvo.alarms score any wheel list against the train's ideal wheels as
the chain's are. Every function's docstring tells the rest.
"""

from ._orvo import (Train, alarms, average_image, compare, generate, load_train, measure_wheels,
                    recognize, run, speed)

__all__ = ["Train", "alarms", "average_image", "compare", "generate", "load_train",
           "measure_wheels", "recognize", "run", "speed"]
