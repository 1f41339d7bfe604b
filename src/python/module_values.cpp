/*
 * Converts between Python objects and the pipeline's own values: JSON documents, channel names,
 * frames and pictures. Frames are stored bottom row first while numpy pictures have the top line
 * first, so each frame conversion here turns the rows over, either by a negative stride or line by
 * line. Outgoing frames share the train's memory where its layout allows; incoming ones are always
 * copied. All of it needs the interpreter's lock, except the sample copy of VideoFromArray, which
 * gives it up, and PythonInterrupted, which takes it.
 */
#include "python/module_values.h"

#include <cstring>
#include <stdexcept>

namespace orvo {

py::object JsonToPython(const TJson& J) {
  switch (J.type()) {
    case TJson::value_t::null:
      return py::none();
    case TJson::value_t::boolean:
      return py::bool_(J.get<bool>());
    case TJson::value_t::number_integer:
      return py::int_(J.get<std::int64_t>());
    // Kept apart from the signed case so that values above the int64 maximum stay positive.
    case TJson::value_t::number_unsigned:
      return py::int_(J.get<std::uint64_t>());
    case TJson::value_t::number_float:
      return py::float_(J.get<double>());
    case TJson::value_t::string:
      return py::str(J.get_ref<const std::string&>());
    case TJson::value_t::array: {
      py::list Out;
      for (const TJson& Item : J) Out.append(JsonToPython(Item));
      return Out;
    }
    case TJson::value_t::object: {
      py::dict Out;
      for (const auto& [Key, Value] : J.items()) Out[py::str(Key)] = JsonToPython(Value);
      return Out;
    }
    // Binary and discarded values end here and reach the throw below.
    default:
      break;
  }
  throw std::logic_error("JSON value of no Python type");
}

bool PythonInterrupted() {
  py::gil_scoped_acquire Acquire;
  // Runs the pending Python signal handlers, which CPython does on its main thread only; elsewhere
  // this gives 0. The exception stays set for WithoutGil to raise.
  return PyErr_CheckSignals() != 0;
}

int ChannelOf(const py::object& Channel) {
  if (py::isinstance<py::str>(Channel)) {
    const std::string Letter = Channel.cast<std::string>();
    if (Letter == "L") return 0;
    if (Letter == "R") return 1;
  } else if (py::isinstance<py::int_>(Channel) && !py::isinstance<py::bool_>(Channel)) {
    const long Index = Channel.cast<long>();
    if (Index == 0 || Index == 1) return static_cast<int>(Index);
  }
  throw py::value_error("channel must be \"L\" (0) or \"R\" (1), got " +
                        py::repr(Channel).cast<std::string>());
}

py::array FramesView(const py::object& Self, const py::object& Channel) {
  const TModuleTrain& Train = Self.cast<const TModuleTrain&>();
  const TVideo& Video = *Train.Controller().Task[ChannelOf(Channel)].Video;
  const int Count = Video.Count();
  bool Even = Count > 0;
  // Frame i must lie exactly i records after frame 0, or one stride could not reach them all. An
  // empty video counts as uneven and takes the copying branch.
  for (int i = 1; i < Count && Even; ++i) Even = Video.GetPFrame(i) == Video.GetPFrame(0) + i;
  const std::vector<py::ssize_t> Shape = {Count, kFrameHeight, kFrameWidth};
  py::array Array;
  if (Even) {
    // Picture line 0 is frame row 239: the rows are walked backwards.
    const uint16_t* Top = Video.GetPFrame(0)->data() + (kFrameHeight - 1) * kFrameWidth;
    // In bytes: 153600 to the next frame, -640 to the next picture line (320 samples of 2 bytes,
    // backwards) and 2 to the next sample.
    const std::vector<py::ssize_t> Strides = {
        static_cast<py::ssize_t>(kFrameBytes),
        -static_cast<py::ssize_t>(kFrameWidth * sizeof(uint16_t)),
        static_cast<py::ssize_t>(sizeof(uint16_t))};
    // Self as the base stops pybind11 from copying and holds a reference to the train.
    Array = py::array(py::dtype::of<uint16_t>(), Shape, Strides, Top, Self);
  } else {
    Array = py::array(py::dtype::of<uint16_t>(), Shape);
    auto* Out = static_cast<uint16_t*>(Array.mutable_data());
    for (int i = 0; i < Count; ++i) {
      const std::vector<uint16_t> Samples = FrameSamples(*Video.GetPFrame(i));
      std::memcpy(Out + static_cast<size_t>(i) * kFramePixels, Samples.data(), kFrameBytes);
    }
  }
  // Without this, a write from numpy would change the train's own frames.
  Array.attr("flags").attr("writeable") = false;
  return Array;
}

std::unique_ptr<TVideo> VideoFromArray(const char* Name, const py::handle& Object) {
  if (!py::isinstance<py::array>(Object))
    throw py::type_error(std::string(Name) + " must be a numpy array of uint16, got " +
                         py::repr(py::type::of(Object)).cast<std::string>());
  const py::array Array = py::reinterpret_borrow<py::array>(Object);
  // Samples are copied as raw bytes, so a dtype of another size or byte order cannot be taken. The
  // test is on the dtype object itself and converts nothing.
  if (!Array.dtype().is(py::dtype::of<uint16_t>()))
    throw py::type_error(std::string(Name) + " must hold uint16 samples, got dtype " +
                         py::str(Array.dtype()).cast<std::string>());
  if (Array.ndim() != 3 || Array.shape(1) != kFrameHeight || Array.shape(2) != kFrameWidth ||
      Array.shape(0) < 1)
    throw py::value_error(std::string(Name) + " must have the shape (frames, 240, 320) with " +
                          "at least one frame, got " +
                          py::str(Array.attr("shape")).cast<std::string>());
  const int Count = static_cast<int>(Array.shape(0));
  const auto* Base = static_cast<const char*>(Array.data());
  const py::ssize_t Strides[3] = {Array.strides(0), Array.strides(1), Array.strides(2)};
  auto Video = std::make_unique<TVideo>();
  Video->Reserve(Count);
  // The caller holds the array while its samples are copied without the interpreter's lock.
  const py::gil_scoped_release Release;
  for (int i = 0; i < Count; ++i) {
    T320x240x16bit& Frame = *Video->AddFrame();
    for (int y = 0; y < kFrameHeight; ++y) {
      uint16_t* Row = Frame.data() + PictureRow(y) * kFrameWidth;
      const char* From = Base + i * Strides[0] + y * Strides[1];
      // Adjacent samples go a whole line at a time. Otherwise, as for an array mirrored with [:,
      // :, ::-1] and its stride of -2, each sample is fetched by itself.
      if (Strides[2] == static_cast<py::ssize_t>(sizeof(uint16_t))) {
        std::memcpy(Row, From, kFrameWidth * sizeof(uint16_t));
        continue;
      }
      for (int x = 0; x < kFrameWidth; ++x)
        std::memcpy(Row + x, From + x * Strides[2], sizeof(uint16_t));
    }
  }
  return Video;
}

py::array PictureOf(const T320x240x16bit& Frame) {
  py::array_t<uint16_t> Out({kFrameHeight, kFrameWidth});
  const std::vector<uint16_t> Samples = FrameSamples(Frame);
  std::memcpy(Out.mutable_data(), Samples.data(), kFrameBytes);
  return Out;
}
void PictureToFrame(const char* Name, const py::handle& Picture, T320x240x16bit& Frame) {
  if (!py::isinstance<py::array>(Picture) || py::reinterpret_borrow<py::array>(Picture).ndim() != 2)
    throw py::value_error(std::string(Name) + " must be a uint16 array of the shape (240, 320)");
  // A leading axis makes (240, 320) into (1, 240, 320), a video of one frame, so VideoFromArray
  // does the remaining checks and the row order. The temporary video is freed once its frame is
  // copied into Frame.
  const py::object Stack = py::module_::import("numpy").attr("expand_dims")(Picture, 0);
  Frame = *VideoFromArray(Name, Stack)->GetPFrame(0);
}

py::object OfChannel(const py::object& PerChannel, int c, const char* What) {
  if (PerChannel.is_none()) return py::none();
  if (!py::isinstance<py::dict>(PerChannel))
    throw py::type_error(std::string(What) + " must be a dict by channel, {\"L\": .., \"R\": ..}");
  // A missing letter and an explicit None give the same result, so callers need only one test.
  return PerChannel.attr("get")(kLetters[c], py::none());
}

}  // namespace orvo
