// train.json, the description of a train saved from the workbench: the generation's speed,
// wagon count, seeds, camera and scene, rail line, nominal diameter and per channel the frame
// count, the ideal wheels, the true travel and the injected faults. Written from the controller
// and read back with every member checked by name, type and range.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "shell/memory_admission.h"
#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"

namespace orvo {

inline constexpr const char* kTrainFileName = "train.json";

// train.json of the longest train the generator makes (60 wagons at speed 1: 73,780 frames a
// channel, each with its true travel, 240 ideal wheels and up to 480 faults a channel) takes
// 1.2 MB as the workbench writes it and 4.2 MB indented by four spaces a level: a larger file is
// no train's description and is refused before it is parsed.
inline constexpr std::size_t kMaxTrainFileBytes = std::size_t(8) << 20;
// Parsing costs memory: the document's nodes took up to 31 times the file's bytes (empty objects
// or lists nested 14 deep); admitted at 40 times, plus the system's reserve.
inline constexpr uint64_t kTrainFileParseBytesPerByte = 40;
// A description nests 6 deep (channels, a channel, ideal, a wheel, Rect); deeper files are
// refused before they are parsed.
inline constexpr int kTrainFileDepth = 6;
inline constexpr int kMaxTrainFileDepth = 16;

inline constexpr const char* kTrainFormatName = "orvo-train";
inline constexpr int kTrainFormatVersion = 1;
// The channels' folders (L/, R/), multi-page files (L.tif, R.tif) and letters in train.json.
inline constexpr const char* kChannelFolders[2] = {"L", "R"};

// The description of the controller's train as train.json holds it.
TJson TrainDocument(const TPipelineController& Controller);

// The ground truth of the train.json File into Train; returns each channel's frame count. The
// file is bounded and its parse admitted against Room before the document is built: a document
// that ran out of memory halfway could not even be freed safely (nlohmann frees a list through
// a copy of its items). Throws std::runtime_error naming File and the member at fault.
std::array<int, 2> ReadTrainDescription(const std::filesystem::path& File, const TMemoryRoom& Room,
                                        TLoadedTrain& Train);

}  // namespace orvo
