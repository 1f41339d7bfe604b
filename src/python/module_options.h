// The keywords of the orvo module's generate() and run() as the runner's command line, read by
// the runner's own parser: the same options, limits and refusals (std::invalid_argument with the
// runner's message, which pybind11 raises as ValueError).
#pragma once

#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // in every file of the module: one caster for each type

#include "pipeline/run_options.h"

namespace py = pybind11;

namespace orvo {

// generate(speed, wagons, seed, seed_right, **options): the options are the runner's camera,
// scene and fault options of its table by their names without "--" and with '_' for '-'
// (fixed_pattern); an unknown keyword raises TypeError. A pair or triple value is joined by ':'
// ((rows, level) for rail), hot_box and hot_wheel also take a list of faults.
TRunOptions GenerationArguments(const py::object& Speed, const py::object& Wagons,
                                const py::object& Seed, const py::object& SeedRight,
                                const py::kwargs& Options);

// The runner's --until and --circle-method, parsed by its parser (its messages on a bad value).
TRunOptions RunArguments(const std::string& Until, const std::string& Method);

}  // namespace orvo
