// The station's stages alone from Python: the average image and the speed of one channel's
// frames, the recognition and the wheel measurement of a train's two channels, each on copies
// (a train is never changed), its inputs given as the run document holds them or left to the
// station's stages before it. The stages run without the interpreter's lock; a failed stage
// raises RuntimeError with its text, inputs of the wrong shape TypeError or ValueError.
#pragma once

#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // in every file of the module: one caster for each type

#include "python/module_train.h"

namespace py = pybind11;

namespace orvo {

py::dict AverageImage(const py::object& Frames);
py::dict Speed(const py::object& Frames, const py::object& Average);
py::dict Recognize(const TModuleTrain& Train, const py::object& Speed);
py::dict MeasureWheels(const TModuleTrain& Train, const py::object& Wheels,
                       const std::string& Method, const py::object& Average,
                       const py::object& Speed);

}  // namespace orvo
