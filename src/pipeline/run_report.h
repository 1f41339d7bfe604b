// What the runner writes and the window exports: the JSON document of a run and the grids as
// TSV tables, read from the controller after the chains have ended, and the pictures as PNG.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"

namespace orvo {

struct TScoredResults;

// A recognised wheel; before the diameter stage measured it (Measured false), the row, radius
// and temperatures recognition leaves (nominal values and 0) are null.
TJson RecognisedWheelJson(const TWheelData& W, bool Measured);
// The wheels of a task record after recognition, as the document's "wheels". Precise (with
// Measured): the precise measurement, each wheel with its sub-pixel position and radius as Xf,
// Yf, Rf, the frames pooled and, where the edges could not be read, "measured".
TJson RecognisedWheelsJson(const TTaskResults& Task, bool Measured, bool Precise);
// The document's "recognition": null before recognition came to a result.
TJson RecognitionJson(const std::optional<TRecognitionOutcome>& Recognition);

// The whole document of the controller's current train: {"speed":..,"wagons":..,"channels":[..]}
// with the seeds the controller used, and "comparison" after the channels when Comparison is not
// null.
TJson RunDocument(const TPipelineController& Controller, const TJson& Comparison = nullptr);
// Its text, one line and a line end.
std::string RunJson(const TPipelineController& Controller, const TJson& Comparison = nullptr);

// The document of a train whose results come from elsewhere (--score): RunDocument with each
// channel's "wheels", "AverageSpeed" and "speed" those of the results (a wheel's Y, R and
// temperatures null where the channel's were not measured) and "MaximumSpeed" null.
TJson ScoredRunDocument(const TPipelineController& Controller, const TScoredResults& Results,
                        const TJson& Comparison = nullptr);

// ideal0.tsv, ideal1.tsv, speed0.tsv, speed1.tsv, wheels0.tsv, wheels1.tsv in Dir (created).
// Throws std::runtime_error naming the file that cannot be written.
// With Scored: the results' wheels, and the speed tables' header alone (the speed stage has not
// run).
void WriteRunTables(const std::string& Dir, const TPipelineController& Controller,
                    const TScoredResults* Scored = nullptr);
// The names of those tables.
std::vector<std::string> RunTableFileNames();

// Frames 0, Step, 2 Step, ... of both videos as the window shows them: Dir/L-00042.png. Refuses
// a folder holding another run's frames first (CheckFramesFolder).
void WriteRunFrames(const std::string& Dir, int Step, TPipelineController& Controller);
// The frame file of a channel's frame: L-00042.png.
std::string RunFrameFileName(int Channel, int Index);
// Refuses, before a frame is written, a folder Dir that holds frame files of another run: any
// L-<digits>.png or R-<digits>.png that writing every Step-th of Frames[c] frames would not
// replace (it would stand among this run's frames as if it were one of them). Throws
// std::runtime_error "Frames refused: ..." naming the first such file and how many there are,
// or EOutputFileError for a frame name this run writes that cannot be written (a folder there).
void CheckFramesFolder(const std::string& Dir, const std::array<int, 2>& Frames, int Step);

// Each channel's average image, once its stage has run: Dir/avg-L.png, Dir/avg-R.png.
void WriteAverageImages(const std::string& Dir, const TPipelineController& Controller);
constexpr const char* kAverageImageFiles[2] = {"avg-L.png", "avg-R.png"};

// A grey picture (bottom line first) as top-down PNG pixels.
std::vector<uint8_t> PicturePixels(const TGreyBuffer& Picture);

}  // namespace orvo
