// The values the orvo module hands between Python and the workbench: documents as Python objects,
// channels by letter or number, frames as numpy arrays (a train's own memory, read-only) and
// back, and the stages' work without the interpreter's lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // in every file of the module: one caster for each type

#include "python/module_train.h"
#include "shell/task_results.h"
#include "trainio/json_document.h"

namespace py = pybind11;

namespace orvo {

// A document as Python objects: objects as dicts in the document's member order, integers as
// int, other numbers as the same doubles, null as None.
py::object JsonToPython(const TJson& J);

// While stages run without the interpreter's lock: true once the interpreter has an exception
// from a signal handler (Ctrl-C: KeyboardInterrupt), which the caller then raises.
bool PythonInterrupted();

// Channel 0 or 1 from "L", "R", 0 or 1.
int ChannelOf(const py::object& Channel);

// The frames of a channel as (frames, 240, 320) uint16, top picture line first as in the saved
// files, a read-only view of the train's video (its base keeps the train alive). A video whose
// frames do not lie evenly in one block (never made by generation, opening or from_arrays) is
// given as a read-only copy.
py::array FramesView(const py::object& Self, const py::object& Channel);

// One channel's frames from an array of shape (frames, 240, 320), top picture line first, into
// a video of one block.
std::unique_ptr<TVideo> VideoFromArray(const char* Name, const py::handle& Object);

// A frame record (frame row 0 at the bottom) as a (240, 320) picture, top line first, and back.
py::array PictureOf(const T320x240x16bit& Frame);
void PictureToFrame(const char* Name, const py::handle& Picture, T320x240x16bit& Frame);

// The value for channel c of a dict by letter ({"L": .., "R": ..}); None when absent.
py::object OfChannel(const py::object& PerChannel, int c, const char* What);

// Runs Work without the interpreter's lock; an interrupt raises the interpreter's exception.
template <class F>
auto WithoutGil(F Work) {
  {
    py::gil_scoped_release Release;
    try {
      return Work();
    } catch (const EModuleInterrupted&) {
      // The check that asked for the stop left the interpreter's exception set.
    }
  }
  throw py::error_already_set();
}

// Numbers as the document writes them (integral ones as int, others as the same double).
template <class T>
py::list NumberList(const std::vector<T>& Values) {
  py::list Out;
  for (const T V : Values) Out.append(JsonToPython(JsonNumber(static_cast<double>(V))));
  return Out;
}

// The channels' letters by channel number, as the documents name them.
constexpr const char* kLetters[2] = {"L", "R"};

}  // namespace orvo
