// Trains saved to a folder and opened again, and recordings from elsewhere. A folder holds each
// channel's frames, top picture line first, either as one 16-bit grey PNG or TIFF file a frame
// (L/000000.png, L/000001.png, ..., R/000000.png, ...; or L/000000.tif, ...) or as one
// multi-page 16-bit grey TIFF a channel (L.tif, R.tif, one page a frame), and, for a train saved
// from the workbench, train.json: the generation's speed, wagon count, seeds, camera and scene,
// rail line, nominal diameter and per channel the frame count, the ideal wheels, the true travel
// and the injected faults. A folder without train.json is a recording with no ground truth.
// Reading checks everything before anything is handed to the controller, so a bad folder leaves
// the current train untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"
#include "trainio/train_description.h"

namespace orvo {

// How a saved train keeps its frames: PNG files in a folder a channel (L/000000.png, ...), or one
// multi-page TIFF a channel (L.tif, R.tif).
enum class TTrainFormat { tfPng, tfTiff };

// What a save has done, for a progress bar: Done of Total steps (the carrying of the folder's
// other entries, every file written, the flush to the disk, the swap into place, the removal of
// the old train). Called once a step, Done counting up by one, one call at a time, from the
// thread that finished the step: the caller's or a helper of the pool the frames are written on.
using TSaveProgress = std::function<void(int Done, int Total)>;

// Why the controller's train cannot be saved now, known before a folder is chosen: a stage
// worker running, no train there, a recording (no ground truth to describe). Nothing when it
// can; SaveTrain refuses the same with the same text.
std::optional<std::string> SaveTrainRefusal(const TPipelineController& Controller);

// Writes the controller's current train into Dir (created): train.json and both channels'
// frames, as generated or opened (the stages never write into them, so a recognition before
// the save changes nothing), written into a new folder beside Dir and put in Dir's place whole
// once every file is on the disk (see TFolderSave); the other entries of Dir are carried over,
// the old train is removed after. Refused (std::runtime_error) while no train is there or
// workers run, when Dir is not a writable folder, when it holds frames that the train would not
// replace (another train's, or the other format's: the folder would not open again), a folder
// or device where the save writes a file, or an entry that cannot be carried; every refusal
// comes before a frame is written. A failure while writing names the file and leaves Dir as it
// was.
void SaveTrain(const std::filesystem::path& Dir, const TPipelineController& Controller,
               TTrainFormat Format = TTrainFormat::tfPng, const TSaveProgress& Progress = {});

// Reads a saved train or a recording in either format. Throws std::runtime_error naming the file
// at fault: a missing channel, a channel kept both ways, a frame (file or page) of another size,
// 8-bit or colour frames, a tiled or otherwise unreadable TIFF page, a gap in the numbering, a
// corrupt or truncated file, more frames than memory admits (counted before any frame is
// allocated), a train.json larger than kMaxTrainFileBytes, nested deeper than
// kMaxTrainFileDepth, whose parse the memory does not admit, that does not parse, holds an
// integer its field cannot keep or does not match the frames, and a recording whose channels
// hold different numbers of frames. Memory that runs out while the folder is read is a refusal
// too (std::runtime_error, never std::bad_alloc). Progress, when given, hears of every frame
// read (Done of Total, both channels' frames) and may end the reading by throwing.
using TLoadProgress = std::function<void(int Done, int Total)>;
TLoadedTrain LoadTrain(const std::filesystem::path& Dir,
                       const TMemoryReaders& Readers = SystemMemoryReaders(),
                       const TLoadProgress& Progress = {});

// A frame's samples, top picture line first (frame row 239 first), and back.
std::vector<uint16_t> FrameSamples(const T320x240x16bit& Frame);
void SamplesToFrame(const std::vector<uint16_t>& Samples, T320x240x16bit& Frame);

}  // namespace orvo
