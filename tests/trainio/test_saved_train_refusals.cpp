// Bad folders of frames, PNG or TIFF, and trains beyond memory are refused with the file at
// fault named.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "trainio/saved_train_fixture.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using testing::Samples;
using testing::SavedTrain;
using testing::SystemWith;
using testing::TrainJson;
using testing::WriteTestTiff;

// Spoils a good saved train in one way at a time and checks that loading it is refused with the
// expected path and reason. The tables pair a lambda, which damages the folder and returns the
// path to be named, with part of the message. The loops rebuild the fixture's folder, convert it
// to TIFF where needed, run the lambda and hand its path to ExpectRefused. The memory checks leave
// the folder good and swap only the memory readers.
TEST_F(SavedTrain, EveryBadFolderIsRefusedNamingTheFile) {
  // A valid frame for the truncated and corrupt cases to damage, so that the damage is their only
  // fault.
  const std::string Good = EncodePng16(320, 240, Samples(0, 1));
  struct TCase {
    const char* Name;
    // Called only in the loop below, after SetUp; the lambdas capture by reference and so see the
    // folder as just rebuilt.
    std::function<fs::path()> Spoil;  // spoils the folder, returns the file to be named
    const char* Says = "";            // part of the reason
  };
  const TCase Cases[] = {
      {"another size",
       [&] {
         // The buffer is one row short as well, 320 * 239 samples, so the PNG is sound in itself
         // and only its height disagrees with the other frames.
         WriteFrame(0, 1, EncodePng16(320, 239, std::vector<uint16_t>(320 * 239)));
         return FramePath(0, 1);
       }},
      {"8-bit frame",
       [&] {
         WriteFrame(0, 1, EncodePng(320, 240, false, std::vector<uint8_t>(kFramePixels)));
         return FramePath(0, 1);
       }},
      {"colour frame",
       [&] {
         WriteFrame(1, 0, EncodePng(320, 240, true, std::vector<uint8_t>(3 * kFramePixels)));
         return FramePath(1, 0);
       }},
      {"truncated frame",
       [&] {
         WriteFrame(0, 2, Good.substr(0, Good.size() / 3));
         return FramePath(0, 2);
       }},
      {"corrupt frame",
       [&] {
         std::string B = Good;
         // XOR with a nonzero value is sure to change the byte, and the length stays the same,
         // which sets this case apart from truncation.
         B[B.size() / 2] ^= 0x41;
         WriteFrame(1, 1, B);
         return FramePath(1, 1);
       }},
      {"gap",
       [&] {
         // Frames 0 and 2 stay, so the hole lies inside the numbering; the path expected is that
         // of the file that is not there.
         fs::remove(FramePath(0, 1));
         return FramePath(0, 1);
       }},
      {"no right channel",
       [&] {
         fs::remove_all(Dir / "R");
         return Dir / "R";
       }},
      {"a recording's channels of different lengths",
       [&] {
         // Removing the last frame leaves R as 0 and 1 with no gap, so only the counts differ, 3
         // against 2. Either channel could be the wrong one, hence the folder is named.
         fs::remove(FramePath(1, 2));
         return Dir;
       },
       "is a recording (no train.json) whose channels hold different numbers of frames: L 3, R 2"},
      {"train.json does not parse",
       [&] {
         WriteText(Dir / "train.json", TrainJson(3, 3).substr(0, 80));
         return Dir / "train.json";
       }},
      {"train.json counts more frames",
       [&] {
         // The folder still holds 3 + 3 frames; only the count given for R is wrong.
         WriteText(Dir / "train.json", TrainJson(3, 5));
         return Dir / "train.json";
       },
       "describes 5 frames of channel R, the folder holds 3"},
      {"train.json counts fewer frames",
       [&] {
         WriteText(Dir / "train.json", TrainJson(3, 2));
         return Dir / "train.json";
       },
       "describes 2 frames of channel R, the folder holds 3"},
      {"train.json names a member twice",
       [&] {
         std::string J = TrainJson(3, 3);
         // Inserted before the last closing brace, the second member leaves the text well-formed
         // JSON, so a parser that quietly kept one of the two would miss it.
         J.insert(J.rfind('}'), ",\"speed\":30");
         WriteText(Dir / "train.json", J);
         return Dir / "train.json";
       },
       "\"speed\" is given twice in one object"},
      {"train.json goes on after a NUL",
       [&] {
         // The NUL is built with a count because a "\0" literal would be taken as an empty C
         // string and add nothing.
         WriteText(Dir / "train.json", TrainJson(3, 3) + std::string(1, '\0') + "{");
         return Dir / "train.json";
       },
       "a NUL byte at byte"},
      {"train.json lacks a member",
       [&] {
         std::string J = TrainJson(3, 3);
         // 8 is the length of "wagons" with its two quotes. The text still parses, so the refusal
         // has to come from the missing member.
         J.replace(J.find("\"wagons\""), 8, "\"wagon\"");
         WriteText(Dir / "train.json", J);
         return Dir / "train.json";
       }},
      {"train.json too large",
       [&] {
         // Trailing spaces are legal JSON, so size is the only fault: the text passes the limit by
         // the length of the train's own JSON.
         WriteText(Dir / "train.json", TrainJson(3, 3) + std::string(kMaxTrainFileBytes, ' '));
         return Dir / "train.json";
       },
       "larger than 8 MiB"},
      {"train.json nested too deep",
       [&] {
         std::string J = TrainJson(3, 3);
         // Position 1 is just inside the outer brace. The 17 lists alone pass the limit of 16, and
         // they are closed properly, so depth is the only fault.
         J.insert(1, "\"note\":" + std::string(17, '[') + std::string(17, ']') + ",");
         WriteText(Dir / "train.json", J);
         return Dir / "train.json";
       },
       "nests lists and objects more than 16 deep"},
  };
  for (const TCase& C : Cases) {
    // GoogleTest calls SetUp and TearDown once a test, not once a case; without this pair the
    // damage of one case would carry over into the next.
    TearDown();
    SetUp();
    ExpectRefused(C.Spoil(), C.Name, SystemMemoryReaders(), C.Says);
  }
  // More frames than memory admits: a system with 1 MB available.
  TearDown();
  SetUp();
  ExpectRefused(Dir, "memory", SystemWith(1024));
}

// Runs two tables, one over a folder with a TIFF of pages for a channel and one over a folder with
// a TIFF for a frame, because their faults differ: page counts and doubled sources in the first,
// gaps and mixed formats in the second.
TEST_F(SavedTrain, EveryBadTiffIsRefusedNamingTheFile) {
  const auto Value = [](int, size_t p) { return static_cast<uint32_t>(p * 3); };
  const struct {
    const char* Name;
    std::function<fs::path()> Spoil;  // spoils the folder kept as TIFF pages, returns the file
    const char* Says;                 // part of the reason
  } Cases[] = {
      {"a page of another size",
       [&] {
         // Fields left out keep the layout's defaults, so a case shows just what it changes; here
         // the width stays 320.
         WriteTestTiff(PagesPath(0), {.Height = 239, .Pages = 3}, Value);
         return PagesPath(0);
       },
       "page 0 is 320 x 239; frames are 320 x 240"},
      {"an 8-bit page",
       [&] {
         WriteTestTiff(PagesPath(1), {.Pages = 2, .Bits = 8}, Value);
         return PagesPath(1);
       },
       "page 0 has 8-bit samples"},
      {"a colour page",
       [&] {
         WriteTestTiff(PagesPath(1), {.Pages = 2, .Samples = 3, .Photometric = PHOTOMETRIC_RGB},
                       Value);
         return PagesPath(1);
       },
       "is a colour picture"},
      {"a palette page",
       [&] {
         // This page has 8-bit samples too, yet the reason expected is the colour, so the colour
         // check has to win over the one for sample depth.
         WriteTestTiff(PagesPath(1), {.Bits = 8, .Photometric = PHOTOMETRIC_PALETTE}, Value);
         return PagesPath(1);
       },
       "is a colour picture"},
      {"two samples a pixel",
       [&] {
         WriteTestTiff(PagesPath(0), {.Samples = 2}, Value);
         return PagesPath(0);
       },
       "has 2 samples a pixel"},
      {"min-is-white",
       [&] {
         // In this layout 0 is white, so samples taken as they stand would give a negative
         // picture.
         WriteTestTiff(PagesPath(0), {.Photometric = PHOTOMETRIC_MINISWHITE}, Value);
         return PagesPath(0);
       },
       "min-is-white"},
      {"signed samples",
       [&] {
         // The same 16 bits mean other values when signed: 0xFFFF is -1, not 65535.
         WriteTestTiff(PagesPath(0), {.SampleFormat = SAMPLEFORMAT_INT}, Value);
         return PagesPath(0);
       },
       "signed samples"},
      {"tiled",
       [&] {
         WriteTestTiff(PagesPath(0), {.Pages = 3, .Tiled = true}, Value);
         return PagesPath(0);
       },
       "is tiled"},
      {"bottom line first",
       [&] {
         // ORIENTATION_BOTLEFT has the value 4 in libtiff, which is the number the reason quotes.
         WriteTestTiff(PagesPath(0), {.Orientation = ORIENTATION_BOTLEFT}, Value);
         return PagesPath(0);
       },
       "orientation 4"},
      {"not a TIFF",
       [&] {
         WriteText(PagesPath(0), "II*\0 not quite");
         return PagesPath(0);
       },
       ""},
      {"truncated",
       [&] {
         std::string B;
         ReadBoundedFile(PagesPath(0), 1 << 20, B, B);
         WriteText(PagesPath(0), B.substr(0, B.size() / 2));
         return PagesPath(0);
       },
       ""},
      {"corrupt strip",
       [&] {
         std::string B, Why;
         ReadBoundedFile(PagesPath(1), 1 << 20, B, Why);
         // Starts at 8 to spare the classic TIFF header, which holds the byte order, the version
         // and the first directory's offset. The file still opens as a TIFF, and the fault is
         // reported against page 0.
         for (size_t i = 8; i < 800; ++i) B[i] ^= 0x5A;
         WriteText(PagesPath(1), B);
         return PagesPath(1);
       },
       "page 0: "},
      {"fewer pages than train.json says",
       [&] {
         WriteText(Dir / "train.json", TrainJson(4, 3));
         return Dir / "train.json";
       },
       "describes 4 frames of channel L, the folder holds 3"},
      {"more pages than train.json says",
       [&] {
         WriteText(Dir / "train.json", TrainJson(3, 2));
         return Dir / "train.json";
       },
       "describes 2 frames of channel R, the folder holds 3"},
      {"pages and a folder",
       [&] {
         // An empty folder is enough for the clash; no frame has to be in it.
         fs::create_directories(Dir / "R");
         return PagesPath(1);
       },
       "both hold channel R's frames"},
      {"pages twice",
       [&] {
         // The copy is identical, and having two sources for one channel is refused all the same.
         fs::copy_file(PagesPath(0), Dir / "L.tiff");
         return PagesPath(0);
       },
       "both hold channel L's frames"},
  };
  for (const auto& C : Cases) {
    TearDown();
    SetUp();
    // Has to stand between SetUp and Spoil: it converts the fresh folder, and some cases read or
    // copy the page files it makes.
    KeepAsTiffPages();
    ExpectRefused(C.Spoil(), C.Name, SystemMemoryReaders(), C.Says);
  }
  const struct {
    const char* Name;
    std::function<fs::path()> Spoil;  // spoils the folder kept as one TIFF a frame
    const char* Says;
  } FileCases[] = {
      {"a gap",
       [&] {
         // The gap is at the first frame here, where no earlier file hints at it, unlike the PNG
         // case with its gap in the middle.
         fs::remove(TiffPath(1, 0));
         return TiffPath(1, 0);
       },
       "is missing"},
      {"PNG and TIFF frames",
       [&] {
         // Index 3 carries on from frames 0 to 2, so the numbering has no gap and the mix of
         // formats is the only fault. The folder is named because neither format is wrong by
         // itself.
         WriteFrame(0, 3, EncodePng16(320, 240, Samples(0, 3)));
         return Dir / "L";
       },
       "both PNG and TIFF"},
      {"a frame file of two pages",
       [&] {
         WriteTestTiff(TiffPath(0, 1), {.Pages = 2}, Value);
         return TiffPath(0, 1);
       },
       "more than one page"},
      {"a frame of another size",
       [&] {
         WriteTestTiff(TiffPath(0, 2), {.Width = 640}, Value);
         return TiffPath(0, 2);
       },
       "is 640 x 240"},
  };
  for (const auto& C : FileCases) {
    TearDown();
    SetUp();
    // Makes the folder that TiffPath points into; the cases above remove or overwrite single frame
    // files in it.
    KeepAsTiffFiles();
    ExpectRefused(C.Spoil(), C.Name, SystemMemoryReaders(), C.Says);
  }
}

TEST_F(SavedTrain, PagesBeyondMemoryAreRefusedBeforeTheyAreRead) {
  // The limits are in kB. A frame has 320 * 240 = 76,800 samples of 2 bytes, 153,600 bytes, so 300
  // kB, 307,200 bytes, hold exactly two and the third page goes over; in whole megabytes that
  // limit reads as 0 MB. Six frames of raw samples are 921,600 bytes, less than 1 MB, so the first
  // refusal depends on more than the raw samples. A change to the memory estimate can therefore
  // break either check.
  KeepAsTiffPages();
  // 1 MB: the pages are counted (6 frames), the train as a whole does not fit.
  ExpectRefused(Dir, "whole train", SystemWith(1024), "needs");
  // 300 kB hold two frames at most: the walk through L.tif's three pages stops there.
  ExpectRefused(PagesPath(0), "pages", SystemWith(300),
                "holds more than 2 frames, more than the 0 MB available");
}

}  // namespace
}  // namespace orvo
