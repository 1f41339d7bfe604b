// The command line of the headless runner orvo-run. Its options, JSON keys, table files and exit
// codes are a public interface: later versions only add to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/pipeline_controller.h"

namespace orvo {

struct TRunOptions {
  int Speed = 7;
  int Wagons = 7;
  std::optional<uint32_t> Seed;
  std::optional<uint32_t> SeedRight;  // defaults to Seed
  TStage Until = stDiameter;
  std::string JsonFile;
  std::string TablesDir;
  std::string FramesDir;  // frames as grey PNG files, every FrameStep-th
  int FrameStep = 50;
  std::string ImagesDir;  // each channel's average image as a grey PNG file
  bool Help = false;
};

// Exit codes of orvo-run.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;

std::string RunUsage();

// Parses argv[1..]; throws std::invalid_argument with a clear text on a bad argument.
TRunOptions ParseRunOptions(const std::vector<std::string>& Args);

}  // namespace orvo
