// What the runner writes and the window exports: the JSON document of a run and the grids as
// TSV tables, read from the controller after the chains have ended, and the pictures as PNG.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pipeline/json_document.h"
#include "shell/pipeline_controller.h"

namespace orvo {

TJson WheelJson(const TWheelData& W);

// The whole document of the controller's current train: {"speed":..,"wagons":..,"channels":[..]}
// with the seeds the controller used, and "comparison" after the channels when Comparison is not
// null.
TJson RunDocument(const TPipelineController& Controller, const TJson& Comparison = nullptr);
// Its text, one line and a line end.
std::string RunJson(const TPipelineController& Controller, const TJson& Comparison = nullptr);

// ideal0.tsv, ideal1.tsv, speed0.tsv, speed1.tsv, wheels0.tsv, wheels1.tsv in Dir (created).
// Throws std::runtime_error naming the file that cannot be written.
void WriteRunTables(const std::string& Dir, const TPipelineController& Controller);

// Frames 0, Step, 2 Step, ... of both videos as the window shows them: Dir/L-00042.png.
void WriteRunFrames(const std::string& Dir, int Step, TPipelineController& Controller);
// Each channel's average image, once its stage has run: Dir/avg-L.png, Dir/avg-R.png.
void WriteAverageImages(const std::string& Dir, const TPipelineController& Controller);

// A grey picture (bottom line first) as top-down PNG pixels.
std::vector<uint8_t> PicturePixels(const TGreyBuffer& Picture);

}  // namespace orvo
