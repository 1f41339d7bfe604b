"""The orvo module against the headless runner of the same build (ORVO_RUN): its documents bit
for bit, its refusals word for word, the frame views' memory and order, trains in and out."""

import gc
import json
import math
import os
import pathlib
import re
import struct
import subprocess
import tempfile
import unittest
import zlib

import numpy

import orvo

ORVO_RUN = os.environ.get("ORVO_RUN", "orvo-run")


def runner_document(*args):
    """orvo-run's --json document for the arguments, read by Python's json."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "run.json"
        subprocess.run([ORVO_RUN, *args, "--json", str(path)], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return json.loads(path.read_text())


def runner_refusal(*args):
    """The first line orvo-run writes on stderr for arguments it refuses (exit status 2)."""
    done = subprocess.run([ORVO_RUN, *args], capture_output=True, text=True, check=False)
    assert done.returncode == 2, done
    return done.stderr.splitlines()[0].removeprefix("orvo-run: ")


def without_timings(document):
    for channel in document["channels"]:
        for stage in channel["stages"].values():
            stage.pop("seconds", None)
    return document


def differences(a, b, path="$"):
    """Where two documents differ in structure, member order, type or value (floats by their
    bits: 0.0 and -0.0 differ, 1 and 1.0 differ)."""
    if type(a) is not type(b):
        return [f"{path}: {type(a).__name__} {a!r} against {type(b).__name__} {b!r}"]
    if isinstance(a, dict):
        if list(a) != list(b):
            return [f"{path}: members {list(a)} against {list(b)}"]
        return [d for k in a for d in differences(a[k], b[k], f"{path}.{k}")]
    if isinstance(a, list):
        if len(a) != len(b):
            return [f"{path}: {len(a)} items against {len(b)}"]
        return [d for i, (x, y) in enumerate(zip(a, b)) for d in differences(x, y, f"{path}[{i}]")]
    if isinstance(a, float):
        same = struct.pack("<d", a) == struct.pack("<d", b) or (math.isnan(a) and math.isnan(b))
        return [] if same else [f"{path}: {a!r} against {b!r}"]
    return [] if a == b else [f"{path}: {a!r} against {b!r}"]


def png_samples(path):
    """The 16-bit grey samples of a PNG frame as the workbench writes them (rows unfiltered or
    filtered 'none'), top picture line first."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert (width, height, depth, colour) == (320, 240, 16, 0), header
    raw = zlib.decompress(idat)
    rows = numpy.frombuffer(raw, numpy.uint8).reshape(height, 1 + 2 * width)
    assert not rows[:, 0].any(), "a filtered row"
    return rows[:, 1:].copy().view(">u2").astype(numpy.uint16)


class RunDocuments(unittest.TestCase):
    """orvo.run gives orvo-run --json's document for the same train and options."""

    CASES = [
        # generate() keywords, run() keywords, the runner's arguments
        ({"seed": 1}, {}, ["--seed", "1"]),
        ({"seed": 1}, {"compare": True}, ["--seed", "1", "--compare"]),
        ({"seed": 2, "noise": 4, "blur": 1, "hot_box": ["R:5:40"]}, {"compare": True},
         ["--seed", "2", "--noise", "4", "--blur", "1", "--hot-box", "R:5:40", "--compare"]),
        ({"speed": 12, "wagons": 3, "seed": 9, "seed_right": 10, "speed_end": 9,
          "hot_wheel": [("L", 2, 30), "R:3:50"], "rail": (3, 400)},
         {"until": "recognize", "circle_method": "both", "compare": True},
         ["--speed", "12", "--wagons", "3", "--seed", "9", "--seed-right", "10",
          "--speed-end", "9", "--hot-wheel", "L:2:30", "--hot-wheel", "R:3:50",
          "--rail", "3:400", "--until", "recognize", "--circle-method", "both", "--compare"]),
        ({"speed": 20, "wagons": 2, "seed": 4, "fault_rate": 0.25, "fault_delta": "30:40"},
         {"circle_method": "precise", "compare": True},
         ["--speed", "20", "--wagons", "2", "--seed", "4", "--fault-rate", "0.25",
          "--fault-delta", "30:40", "--circle-method", "precise", "--compare"]),
    ]

    def test_documents_equal_the_runners_bit_for_bit(self):
        for generation, options, args in self.CASES:
            with self.subTest(generation=generation, options=options):
                train = orvo.generate(**generation)
                ours = without_timings(orvo.run(train, **options))
                theirs = without_timings(runner_document(*args))
                self.assertEqual(differences(ours, theirs), [])

    def test_a_train_runs_again_to_any_stage_with_the_runners_document(self):
        train = orvo.generate(speed=15, wagons=2, seed=6)
        orvo.run(train, compare=True)
        for until in ["emul", "speed", "diameter"]:
            with self.subTest(until=until):
                ours = without_timings(orvo.run(train, until=until))
                theirs = without_timings(runner_document("--speed", "15", "--wagons", "2",
                                                         "--seed", "6", "--until", until))
                self.assertEqual(differences(ours, theirs), [])


class Scoring(unittest.TestCase):
    """orvo.compare and orvo.alarms score any wheels as the chain's own are scored."""

    @classmethod
    def setUpClass(cls):
        cls.train = orvo.generate(seed=2, noise=4, hot_box=["R:5:40"], hot_wheel="L:9:60")
        cls.document = orvo.run(cls.train, compare=True)

    def wheels(self):
        return {c["letter"]: c["wheels"] for c in self.document["channels"]}

    def test_the_runs_own_wheels_score_as_the_run(self):
        speeds = {c["letter"]: c["AverageSpeed"] for c in self.document["channels"]}
        for wheels, average_speed in [(self.document, None), (self.wheels(), speeds)]:
            with self.subTest(form=sorted(wheels)):
                self.assertEqual(differences(orvo.compare(self.train, wheels, average_speed),
                                             self.document["comparison"]), [])
                self.assertEqual(differences(orvo.alarms(self.train, wheels),
                                             self.document["alarms"]), [])
        self.assertTrue(self.document["alarms"])  # the hot box and wheel raise alarms

    def test_changed_wheels_are_scored_as_given(self):
        wheels = self.wheels()
        summary = orvo.compare(self.train, wheels)["channels"][0]["summary"]
        self.assertIsNone(summary["AverageSpeed"])  # none given: not measured
        wheels["L"] = wheels["L"][1:]
        summary = orvo.compare(self.train, wheels)["channels"][0]["summary"]
        self.assertEqual(summary["missed_axles"], 1)
        unmeasured = [dict(w, R=None) for w in self.wheels()["R"]]
        self.assertEqual(orvo.alarms(self.train, {"L": [], "R": unmeasured}), None)
        recording = orvo.Train.from_arrays(L=self.train.frames("L"), R=self.train.frames("R"))
        self.assertEqual(orvo.compare(recording, self.document), {"verdict": "no ground truth"})

    def test_wheels_not_of_the_shape_raise_value_error_naming_the_member(self):
        for wheels, says in [({"L": [{"X": 1}]}, "channels[0].wheels[0].Frame: missing"),
                             ({"L": [dict(self.wheels()["L"][0], X="x")]},
                              "channels[0].wheels[0].X: not a number"),
                             ({"channels": [{"letter": "Q", "wheels": []}]}, "channels[0].letter")]:
            with self.subTest(says=says):
                with self.assertRaisesRegex(ValueError, re.escape(says)):
                    orvo.compare(self.train, wheels)


class StagesAlone(unittest.TestCase):
    """The average-image and speed stages alone on arrays give what the chain gives."""

    def test_each_stage_alone_gives_the_chains_members(self):
        train = orvo.generate(seed=3, noise=2)
        document = orvo.run(train, until="speed")
        for channel in document["channels"]:
            with self.subTest(channel=channel["letter"]):
                frames = train.frames(channel["letter"])
                average = orvo.average_image(frames)
                self.assertEqual(differences(average["avgimgerrors"], channel["avgimgerrors"]), [])
                speed = orvo.speed(frames, average)
                members = ["speed", "errors", "minerrors", "AverageSpeed"]
                self.assertEqual(differences(speed, {k: channel[k] for k in members}), [])

    def test_the_average_image_is_top_line_first_and_a_still_video_has_no_speed(self):
        train = orvo.generate(speed=30, wagons=1, seed=3, rail=(10, 3000))
        average = orvo.average_image(train.frames("L"))
        picture = average["AVGImg"]
        self.assertEqual((picture.dtype, picture.shape), (numpy.uint16, (240, 320)))
        # The rail band over frame rows 51..60 (frame row 0 at the bottom) is picture rows 179..188.
        self.assertTrue((picture[179:189] == 3000).all())
        self.assertFalse(picture[178].any() or picture[189].any() or (picture[51:61] == 3000).any())
        still = numpy.repeat(train.frames("L")[:1], 80, axis=0)
        self.assertIsNone(orvo.speed(still, orvo.average_image(still))["AverageSpeed"])
        with self.assertRaisesRegex(TypeError, "avgimgerrors"):
            orvo.speed(still, {"AVGImg": picture})
        with self.assertRaisesRegex(ValueError, "one value a frame: 3 for 80 frames"):
            orvo.speed(still, {"AVGImg": picture, "avgimgerrors": [0, 0, 0]})


class RecognitionAndDiametersAlone(unittest.TestCase):
    """orvo.recognize and orvo.measure_wheels give what the chain gives, on the station's results
    before them or on results given to them."""

    @classmethod
    def setUpClass(cls):
        cls.train = orvo.generate(speed=15, wagons=2, seed=6, noise=2)
        cls.recognised = orvo.recognize(cls.train)

    def test_recognition_alone_gives_the_chains_members(self):
        document = orvo.run(self.train, until="recognize")
        members = ["wheels", "recognition", "MaximumSpeed"]
        expected = {c["letter"]: {k: c[k] for k in members} for c in document["channels"]}
        self.assertEqual(differences(self.recognised, expected), [])
        speeds = {letter: orvo.speed(self.train.frames(letter),
                                     orvo.average_image(self.train.frames(letter)))
                  for letter in "LR"}
        self.assertEqual(differences(orvo.recognize(self.train, speed=speeds), expected), [])

    def test_the_diameter_stage_alone_gives_the_chains_wheels(self):
        for method in ["faithful", "precise", "both"]:
            with self.subTest(method=method):
                document = orvo.run(self.train, circle_method=method)
                members = ["wheels"] + (["precise_wheels"] if method == "both" else [])
                expected = {c["letter"]: {k: c[k] for k in members} for c in document["channels"]}
                measured = orvo.measure_wheels(self.train, self.recognised, method=method)
                self.assertEqual(differences(measured, expected), [])

    def test_wheels_of_ones_own_detection_need_only_frame_column_and_numbers(self):
        own = {letter: [{k: w[k] for k in ("Frame", "X", "car", "axel")}
                        for w in self.recognised[letter]["wheels"]] for letter in "LR"}
        measured = orvo.measure_wheels(self.train, own)
        station = orvo.measure_wheels(self.train, self.recognised)
        for letter in "LR":
            for ours, theirs in zip(measured[letter]["wheels"], station[letter]["wheels"]):
                for key in ["Y", "R", "WheelTemp", "BuksaTemp"]:
                    self.assertEqual(differences(ours[key], theirs[key]), [], (letter, key))
        with self.assertRaisesRegex(ValueError, re.escape('wheels["L"][0].X: missing')):
            orvo.measure_wheels(self.train, {"L": [{"Frame": 3, "car": 1, "axel": 1}]})
        with self.assertRaisesRegex(ValueError, re.escape('speed["errors"] must hold one value a frame')):
            orvo.recognize(self.train, speed={"L": {"speed": [0] * len(self.train.frames("L")),
                                                    "errors": [0], "minerrors": []}})


class Refusals(unittest.TestCase):
    def test_refused_options_raise_value_error_with_the_runners_message(self):
        cases = [
            ({"speed": 61}, ["--speed", "61"]),
            ({"wagons": 0}, ["--wagons", "0"]),
            ({"seed": -1}, ["--seed", "-1"]),
            ({"speed": 7.5}, ["--speed", "7.5"]),
            ({"noise": -1}, ["--noise", "-1"]),
            ({"blur": "much"}, ["--blur", "much"]),
            ({"rail": "10"}, ["--rail", "10"]),
            ({"hot_box": ["X:5:40"]}, ["--hot-box", "X:5:40"]),
            ({"hot_wheel": ("L", 0, 30)}, ["--hot-wheel", "L:0:30"]),
            ({"fault_delta": (60, 20), "fault_rate": 0.1}, ["--fault-delta", "60:20",
                                                             "--fault-rate", "0.1"]),
            ({"speed_end": 70}, ["--speed-end", "70"]),
        ]
        for keywords, args in cases:
            with self.subTest(keywords=keywords):
                with self.assertRaises(ValueError) as raised:
                    orvo.generate(**keywords)
                self.assertEqual(str(raised.exception), runner_refusal(*args))

    def test_run_arguments_are_refused_as_the_runner_refuses_them(self):
        train = orvo.generate(speed=30, wagons=1, seed=1)
        for keywords, args in [({"until": "wheels"}, ["--until", "wheels"]),
                               ({"circle_method": "exact"}, ["--circle-method", "exact"])]:
            with self.subTest(keywords=keywords):
                with self.assertRaises(ValueError) as raised:
                    orvo.run(train, **keywords)
                self.assertEqual(str(raised.exception), runner_refusal(*args))

    def test_unknown_keywords_and_wrong_arrays_raise_type_error(self):
        with self.assertRaisesRegex(TypeError, "unexpected keyword argument 'nosie'"):
            orvo.generate(nosie=4)
        with self.assertRaisesRegex(TypeError, "unexpected keyword argument 'json'"):
            orvo.generate(json="run.json")  # not a camera, scene or fault option
        frames = numpy.zeros((2, 240, 320), numpy.uint16)
        with self.assertRaisesRegex(TypeError, "uint16"):
            orvo.Train.from_arrays(L=frames.astype(numpy.float32), R=frames)
        with self.assertRaisesRegex(ValueError, r"\(frames, 240, 320\)"):
            orvo.Train.from_arrays(L=frames[:, :, :319], R=frames)
        with self.assertRaisesRegex(ValueError, "same number of frames"):
            orvo.Train.from_arrays(L=frames, R=frames[:1])


class FrameViews(unittest.TestCase):
    def test_the_view_keeps_the_train_alive_and_is_read_only(self):
        train = orvo.generate(speed=30, wagons=1, seed=5)
        frames = train.frames("R")
        kept = frames.copy()
        self.assertIs(frames.base, train)  # a view of the train's memory, no copy
        del train
        gc.collect()
        self.assertTrue(numpy.array_equal(frames, kept))
        self.assertEqual((frames.dtype, frames.shape[1:]), (numpy.uint16, (240, 320)))
        self.assertFalse(frames.flags.writeable)
        with self.assertRaises(ValueError):
            frames[0, 0, 0] = 1
        with self.assertRaises(ValueError):
            frames.setflags(write=True)

    def test_frames_are_in_the_saved_files_order_top_line_first(self):
        train = orvo.generate(speed=30, wagons=1, seed=5)
        with tempfile.TemporaryDirectory() as folder:
            train.save(folder)
            for letter in "LR":
                frames = train.frames(letter)
                for index in [0, len(frames) // 2, len(frames) - 1]:
                    saved = png_samples(pathlib.Path(folder) / letter / f"{index:06d}.png")
                    self.assertTrue(numpy.array_equal(frames[index], saved), (letter, index))


class TrainsInAndOut(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.train = orvo.generate(speed=20, wagons=2, seed=4, hot_box="L:3:40")

    def test_from_arrays_round_trip(self):
        left, right = self.train.frames("L"), self.train.frames("R")
        # Any layout in: a C-ordered copy, a Fortran-ordered copy, the view itself.
        for given in [numpy.ascontiguousarray(left), numpy.asfortranarray(left), left]:
            made = orvo.Train.from_arrays(L=given, R=right)
            self.assertTrue(numpy.array_equal(made.frames("L"), left))
            self.assertTrue(numpy.array_equal(made.frames("R"), right))
            self.assertIs(made.frames("L").base, made)
        recording = orvo.Train.from_arrays(L=left, R=right)
        self.assertEqual((recording.ground_truth, recording.seeds, recording.ideal("L"),
                          recording.truetravel("R")), (False, None, None, None))

    def test_a_train_from_arrays_with_ground_truth_runs_as_the_train(self):
        made = orvo.Train.from_arrays(L=self.train.frames("L"), R=self.train.frames("R"),
                                      ideal=self.train)
        self.assertEqual(made.seeds, self.train.seeds)
        self.assertEqual(made.ideal("R"), self.train.ideal("R"))
        self.assertTrue(numpy.array_equal(made.truetravel("L"), self.train.truetravel("L")))
        ours = without_timings(orvo.run(made, compare=True))
        theirs = without_timings(orvo.run(self.train, compare=True))
        self.assertEqual(differences(ours, theirs), [])

    def test_a_recording_runs_as_the_runner_runs_its_folder(self):
        recording = orvo.Train.from_arrays(L=self.train.frames("L"), R=self.train.frames("R"))
        with tempfile.TemporaryDirectory() as folder:
            self.train.save(folder, format="tiff")
            os.remove(pathlib.Path(folder) / "train.json")
            theirs = without_timings(runner_document("--load-train", folder, "--compare"))
            opened = orvo.load_train(folder)
        self.assertFalse(opened.ground_truth)
        self.assertTrue(numpy.array_equal(opened.frames("R"), self.train.frames("R")))
        ours = without_timings(orvo.run(recording, compare=True))
        self.assertEqual(differences(ours, theirs), [])
        with self.assertRaisesRegex(RuntimeError, "a recording has no ground truth"):
            recording.save(tempfile.gettempdir() + "/orvo-never-written")

    def test_saved_and_loaded_trains_keep_frames_and_ground_truth(self):
        for format in ["png", "tiff"]:
            with self.subTest(format=format):
                with tempfile.TemporaryDirectory() as folder:
                    self.train.save(folder, format=format)
                    opened = orvo.load_train(folder)
                    theirs = without_timings(runner_document("--load-train", folder, "--compare"))
                for letter in "LR":
                    self.assertTrue(numpy.array_equal(opened.frames(letter),
                                                      self.train.frames(letter)))
                    self.assertEqual(opened.ideal(letter), self.train.ideal(letter))
                self.assertEqual(opened.seeds, self.train.seeds)
                ours = without_timings(orvo.run(opened, compare=True))
                self.assertEqual(differences(ours, theirs), [])
        with self.assertRaisesRegex(ValueError, 'format must be "png" or "tiff"'):
            self.train.save(tempfile.gettempdir(), format="jpeg")
        with self.assertRaisesRegex(RuntimeError, "no-such-folder"):
            orvo.load_train("/no-such-folder")


if __name__ == "__main__":
    unittest.main()
