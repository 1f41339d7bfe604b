// train.json, the description of a saved train: its ground truth read, its integers held to
// their fields, its parse admitted against the memory available.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "trainio/json_document.h"
#include "trainio/saved_train_fixture.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using testing::SavedTrain;
using testing::SystemWith;
using testing::TrainJson;

TEST_F(SavedTrain, TrainJsonGivesTheGroundTruth) {
  fs::remove(FramePath(1, 2));  // a saved train's channels may differ in length
  WriteText(Dir / "train.json", TrainJson(3, 2));
  const TLoadedTrain T = LoadTrain(Dir);
  EXPECT_TRUE(T.GroundTruth);
  EXPECT_EQ(T.Speed, 9);
  EXPECT_EQ(T.Wagons, 3);
  EXPECT_EQ(T.Seeds, (std::array<uint32_t, 2>{40, 41}));
  EXPECT_EQ(T.Scene.Blur, 1.5);
  ASSERT_EQ(T.Channel[1].Ideal.size(), 1u);
  EXPECT_EQ(T.Channel[1].Ideal[0].X, 442.5);
  EXPECT_EQ(T.Channel[1].Ideal[0].Rect, (TRect{412, 128, 473, 190}));
  ASSERT_EQ(T.Channel[1].InjectedFaults.size(), 1u);
  EXPECT_EQ(T.Channel[1].InjectedFaults[0].Part, fpWheel);
  EXPECT_EQ(T.Channel[1].Video->Count(), 2);
}

// Every integer of train.json is read into a field of 32 bits or fewer: a value the field cannot
// keep is refused with the field named, never wrapped ([2^40, -2^40, 0, 0] once read as a Rect
// of zeros), and the limits of a 32-bit field read back exactly.
TEST_F(SavedTrain, IntegersBeyondTheirFieldAreRefusedByName) {
  TJson Doc = ParseJson(TrainJson(3, 3), "train.json");
  Doc["channels"][1]["TrueTravel"] = {0, -1, -2};
  Doc["scene"]["Faults"] = TJson::parse(R"([{"side":0,"train_axle":1,"part":0,"delta":40}])");
  const char* const Fields[] = {"/speed",
                                "/wagons",
                                "/RailLine",
                                "/Diameter",
                                "/scene/RailRows",
                                "/scene/RailLevel",
                                "/scene/SpeedEnd",
                                "/scene/FaultDeltaMin",
                                "/scene/FaultDeltaMax",
                                "/scene/Faults/0/side",
                                "/scene/Faults/0/train_axle",
                                "/scene/Faults/0/part",
                                "/scene/Faults/0/delta",
                                "/channels/0/seed",
                                "/channels/1/FramesCount",
                                "/channels/0/ideal/0/Rect/0",
                                "/channels/0/ideal/0/Rect/1",
                                "/channels/0/ideal/0/Rect/2",
                                "/channels/1/ideal/0/Rect/3",
                                "/channels/0/ideal/0/car",
                                "/channels/0/ideal/0/axel",
                                "/channels/0/ideal/0/wagtype",
                                "/channels/1/ideal/0/Frame",
                                "/channels/1/ideal/0/FrameStart",
                                "/channels/1/ideal/0/FrameStop",
                                "/channels/1/TrueTravel/2",
                                "/channels/0/faults/0/side",
                                "/channels/0/faults/0/train_axle",
                                "/channels/1/faults/0/part",
                                "/channels/1/faults/0/delta"};
  // "channels[0].ideal[0].Rect[0]" for "/channels/0/ideal/0/Rect/0", as the refusal names it.
  const auto NameOf = [](const std::string& Pointer) {
    std::string Name;
    for (size_t At = 1; At < Pointer.size();) {
      const size_t End = std::min(Pointer.find('/', At), Pointer.size());
      const std::string Part = Pointer.substr(At, End - At);
      Name += std::isdigit(static_cast<unsigned char>(Part[0])) ? "[" + Part + "]"
                                                                : (Name.empty() ? "" : ".") + Part;
      At = End + 1;
    }
    return Name;
  };
  const TJson Beyond[] = {TJson(int64_t(1) << 40), TJson(-(int64_t(1) << 40)),
                          TJson(uint64_t(1) << 63), TJson(~uint64_t(0)),
                          TJson(int64_t(4294967296))};
  for (const char* Field : Fields)
    for (const TJson& Value : Beyond) {
      TJson Spoilt = Doc;
      Spoilt[TJson::json_pointer(Field)] = Value;
      WriteText(Dir / "train.json", JsonText(Spoilt));
      ExpectRefused(Dir / "train.json", Field, SystemMemoryReaders(),
                    (NameOf(Field) + " is " + Value.dump() + ", outside ").c_str());
    }
  TJson Edges = Doc;
  Edges["channels"][0]["ideal"][0]["Rect"] = {2147483647, -2147483648LL, 0, -1};
  Edges["channels"][1]["TrueTravel"] = {-2147483648LL, 2147483647, 0};
  Edges["channels"][0]["seed"] = 4294967295u;
  WriteText(Dir / "train.json", JsonText(Edges));
  const TLoadedTrain T = LoadTrain(Dir);
  EXPECT_EQ(T.Channel[0].Ideal[0].Rect, (TRect{2147483647, -2147483647 - 1, 0, -1}));
  EXPECT_EQ(T.Channel[1].TrueTravel, (std::vector<int32_t>{-2147483647 - 1, 2147483647, 0}));
  EXPECT_EQ(T.Seeds[0], 4294967295u);
}

// Parsing train.json is admitted against the room like the frames: 40 bytes a byte of the file
// beside the system's reserve. 600 MB hold the frames and a description of 27 kB, not one of
// 3 MB (132 MB to parse).
TEST_F(SavedTrain, TheParseOfTrainJsonIsAdmittedAgainstTheRoom) {
  WriteText(Dir / "train.json", TrainJson(3, 3));
  EXPECT_TRUE(LoadTrain(Dir, SystemWith(600 << 10)).GroundTruth);
  WriteText(Dir / "train.json", TrainJson(3, 3) + std::string(3 << 20, ' '));
  ExpectRefused(Dir / "train.json", "parse", SystemWith(600 << 10),
                "needs 632 MB to be read, 600 MB available (system memory)");
}

}  // namespace
}  // namespace orvo
