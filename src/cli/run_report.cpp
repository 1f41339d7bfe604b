/*
 * Turns what the controller holds after a run into output: one JSON document, TSV tables and grey
 * PNG pictures. The JSON is put together as plain text from the inside out, wheels into channels
 * and channels into the run, with JsonNumber and JsonString keeping the single values valid. The
 * writers go over both channels, create their folder first and take the results from the
 * controller's Task entries. Both picture writers pass their buffers through PicturePixels, which
 * puts the lines in the order the PNG needs.
 */
#include "cli/run_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "cli/png_writer.h"
#include "shell/file_access.h"
#include "shell/grid_tables.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// Floating-point elements go through JsonNumber, so a NaN in a series becomes null and the
// positions of the others stay as they were; integers need no such care.
template <class T>
std::string JsonArray(const std::vector<T>& Values) {
  std::string Out = "[";
  for (size_t i = 0; i < Values.size(); ++i) {
    if (i) Out += ',';
    if constexpr (std::is_floating_point_v<T>)
      Out += JsonNumber(Values[i]);
    else
      Out += std::to_string(Values[i]);
  }
  return Out + "]";
}

std::string WheelsJson(const std::vector<TWheelData>& Wheels) {
  std::string Out = "[";
  for (size_t i = 0; i < Wheels.size(); ++i) Out += (i ? "," : "") + WheelJson(Wheels[i]);
  return Out + "]";
}

// Channel 0 is written as "L" and channel 1 as "R". Keys are joined by hand, with the comma at the
// front of each one after the first, so a new member must bring its own comma.
std::string ChannelJson(int c, uint32_t Seed, const TPipelineController& C) {
  const TTaskResults& T = C.Task[c];
  std::string Out = "{";
  Out += "\"channel\":" + std::to_string(c);
  Out += ",\"letter\":\"" + std::string(1, c == 0 ? 'L' : 'R') + "\"";
  Out += ",\"seed\":" + std::to_string(Seed);
  Out += ",\"FramesCount\":" + std::to_string(T.FramesCount);
  Out += ",\"AverageSpeed\":" + JsonNumber(T.AverageSpeed);
  Out += ",\"MaximumSpeed\":" + JsonNumber(T.MaximumSpeed);
  Out += ",\"RailLine\":" + std::to_string(T.RailLine);
  Out += ",\"Diameter\":" + std::to_string(T.Diameter);
  Out += ",\"ideal\":" + WheelsJson(C.IdealWheels(c));
  Out += ",\"wheels\":" + WheelsJson(WheelsOf(T.Wheels.get()));
  Out += ",\"speed\":" + JsonArray(T.speed);
  Out += ",\"errors\":" + JsonArray(T.errors);
  Out += ",\"minerrors\":" + JsonArray(T.minerrors);
  Out += ",\"avgimgerrors\":" + JsonArray(T.avgimgerrors);
  Out += ",\"stages\":{";
  bool First = true;
  for (int s = 0; s < 5; ++s) {
    // A negative time marks a stage with nothing to report, and it is left out. The comma
    // therefore depends on First and not on s: if stage 0 is skipped, stage 1 must still open the
    // object without one.
    const double Seconds = C.StageSeconds(c, static_cast<TStage>(s));
    if (Seconds < 0) continue;
    Out += (First ? "" : ",") + JsonString(kStageNames[s]) + ":{\"seconds\":" +
           JsonNumber(Seconds) + "}";
    First = false;
  }
  Out += "}";
  Out += ",\"failed\":" + (C.Failure(c).empty() ? std::string("null") : JsonString(C.Failure(c)));
  return Out + "}";
}

void WriteFile(const std::filesystem::path& P, const std::string& Text) {
  WriteFileAtomically(P, Text);
}

}  // namespace

std::string JsonNumber(double Value) {
  // JSON has no notation for infinity or NaN, so both become null.
  if (!std::isfinite(Value)) return "null";
  if (Value == 0) return "0";  // also -0.0
  // to_chars writes the shortest text that reads back as the same double, whatever the locale.
  // That takes at most 24 characters, so 32 are enough.
  char Buffer[32];
  auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, End);
}

std::string JsonString(const std::string& Utf8) {
  std::string Out = "\"";
  // The unsigned type matters: as a signed char, a UTF-8 byte such as 0xC3 would be negative,
  // count as below 0x20 and be escaped. This way bytes from 0x80 up pass through unchanged.
  for (unsigned char Ch : Utf8) {
    switch (Ch) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (Ch < 0x20)
          Out += Format("\\u%04x", Ch);
        else
          Out += static_cast<char>(Ch);
    }
  }
  return Out + "\"";
}

std::string WheelJson(const TWheelData& W) {
  std::string Out = "{";
  Out += "\"X\":" + JsonNumber(W.X);
  Out += ",\"Y\":" + JsonNumber(W.Y);
  Out += ",\"R\":" + JsonNumber(W.R);
  Out += ",\"Xdelta\":" + JsonNumber(W.Xdelta);
  Out += ",\"Rect\":[" + std::to_string(W.Rect.Left) + "," + std::to_string(W.Rect.Top) + "," +
         std::to_string(W.Rect.Right) + "," + std::to_string(W.Rect.Bottom) + "]";
  Out += ",\"car\":" + std::to_string(W.car);
  Out += ",\"axel\":" + std::to_string(W.axel);
  Out += ",\"wagtype\":" + std::to_string(W.wagtype);
  Out += ",\"Frame\":" + std::to_string(W.Frame);
  Out += ",\"FrameStart\":" + std::to_string(W.FrameStart);
  Out += ",\"FrameStop\":" + std::to_string(W.FrameStop);
  Out += ",\"NonUniformRollStock\":" + JsonNumber(W.NonUniformRollStock);
  Out += ",\"BuksaTemp\":" + JsonNumber(W.BuksaTemp);
  Out += ",\"WheelTemp\":" + JsonNumber(W.WheelTemp);
  Out += ",\"TormozTemp\":" + JsonNumber(W.TormozTemp);
  return Out + "}";
}

// Comparison is a finished JSON value and gets its key here. Members is appended as it stands, so
// it must be empty or begin with a comma.
std::string RunJson(const TRunOptions& Options, const std::array<uint32_t, 2>& Seeds,
                    const TPipelineController& Controller, const std::string& Comparison,
                    const std::string& Members) {
  std::string Out = "{\"speed\":" + std::to_string(Options.Speed) +
                    ",\"wagons\":" + std::to_string(Options.Wagons) + ",\"channels\":[";
  Out += ChannelJson(0, Seeds[0], Controller) + "," + ChannelJson(1, Seeds[1], Controller) + "]";
  if (!Comparison.empty()) Out += ",\"comparison\":" + Comparison;
  return Out + Members + "}\n";
}

void WriteRunTables(const std::string& Dir, const TPipelineController& Controller) {
  std::filesystem::path Folder(Dir);
  std::error_code Ec;
  // With the error code passed in, a failure to create the folder does not throw at this point.
  std::filesystem::create_directories(Folder, Ec);
  for (int c = 0; c < 2; ++c) {
    const std::string N = std::to_string(c);
    WriteFile(Folder / ("ideal" + N + ".tsv"), TableToTsv(WheelGridTable(Controller.IdealWheels(c))));
    // A grid the window has not filled yet is written with its header row only.
    const bool SpeedShown = Controller.StageSucceeded(c, stSpeed);
    const bool WheelsRecognised = Controller.StageSucceeded(c, stRecognize);
    WriteFile(Folder / ("speed" + N + ".tsv"),
              TableToTsv(SpeedShown ? SpeedGridTable(Controller.Task[c]) : SpeedGridHeader()));
    WriteFile(Folder / ("wheels" + N + ".tsv"),
              TableToTsv(WheelGridTable(WheelsRecognised ? WheelsOf(Controller.Task[c].Wheels.get())
                                                         : std::vector<TWheelData>{})));
  }
}

}  // namespace orvo

namespace orvo {

// The loop counts by the frame constants and not by the buffer's size, so Picture must hold a full
// frame of kFrameWidth × kFrameHeight bytes.
std::vector<uint8_t> PicturePixels(const TGreyBuffer& Picture) {
  std::vector<uint8_t> Pixels(Picture.size());
  for (int y = 0; y < kFrameHeight; ++y)  // picture line y is buffer line 239 - y
    std::copy_n(Picture.data() + PictureRow(y) * kFrameWidth, kFrameWidth,
                Pixels.data() + y * kFrameWidth);
  return Pixels;
}

// Step must be at least 1, or the frame loop would not advance; --frame-step is parsed with that
// lower bound. File names carry the frame's index, so a step of 50 gives L-00000.png, L-00050.png,
// L-00100.png. A channel without a video gets no files.
void WriteRunFrames(const std::string& Dir, int Step, TPipelineController& Controller) {
  std::error_code Ec;
  std::filesystem::create_directories(Dir, Ec);
  for (int c = 0; c < 2; ++c) {
    TVideo* Video = Controller.Task[c].Video.get();
    if (!Video) continue;
    for (int i = 0; i < Video->Count(); i += Step) {
      const std::string Name = Format("%c-%05d.png", c == 0 ? 'L' : 'R', i);
      WritePng((std::filesystem::path(Dir) / Name).string(), kFrameWidth, kFrameHeight, false,
               PicturePixels(Video->DrawFrame(i)));
    }
  }
}

void WriteAverageImages(const std::string& Dir, const TPipelineController& Controller) {
  std::error_code Ec;
  std::filesystem::create_directories(Dir, Ec);
  for (int c = 0; c < 2; ++c) {
    // Without a finished averaging stage there is no picture to show, so that channel gets no
    // file, while the other is still written.
    if (!Controller.StageSucceeded(c, stAvg)) continue;
    TGreyBuffer Picture;
    FrameToGrey(Controller.Task[c].AVGImg, Picture);
    WritePng((std::filesystem::path(Dir) / (c == 0 ? "avg-L.png" : "avg-R.png")).string(),
             kFrameWidth, kFrameHeight, false, PicturePixels(Picture));
  }
}

}  // namespace orvo
