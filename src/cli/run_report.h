// What the headless runner writes: the JSON document of a run and the grids as TSV tables,
// read from the controller after the chains have ended.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cli/run_options.h"
#include "shell/pipeline_controller.h"

namespace orvo {

// Shortest text that reads back as the same double; NaN and infinities as null.
std::string JsonNumber(double Value);
std::string JsonString(const std::string& Utf8);
std::string WheelJson(const TWheelData& W);

// The whole document: {"speed":..,"wagons":..,"channels":[..]}, with "comparison" after the
// channels when Comparison is not empty (a JSON object), then Members (",\"name\":value"..).
std::string RunJson(const TRunOptions& Options, const std::array<uint32_t, 2>& Seeds,
                    const TPipelineController& Controller, const std::string& Comparison = "",
                    const std::string& Members = "");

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
