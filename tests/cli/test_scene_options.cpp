// The table of the scene and fault options against everything that reads it: the runner's
// command line and both documents that keep a scene (a saved train's train.json, the run
// document), each row at its limits and one step past them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "pipeline/run_options.h"
#include "shell/text_format.h"
#include "sweep/sweep.h"
#include "trainio/scene_json.h"

namespace orvo {
namespace {

constexpr TSceneDocument kDocuments[] = {TSceneDocument::sdTrain, TSceneDocument::sdRun};

const char* Name(TSceneDocument D) {
  return D == TSceneDocument::sdTrain ? "train.json" : "run";
}

// The scene after its document's text is read back.
TSceneOptions ReadBack(const TSceneOptions& Scene, TSceneDocument Document) {
  const TJson Parsed = ParseJson(JsonText(SceneJson(Scene, Document)), "scene");
  return SceneFromJson(TJsonReader(Name(Document)), Parsed, Document, "scene.");
}

std::string Refusal(const TSceneOptions& Scene, TSceneDocument Document) {
  try {
    ReadBack(Scene, Document);
    return "accepted";
  } catch (const std::runtime_error& E) {
    return E.what();
  }
}

std::string ValueText(const TSceneOptionRow& Row, double Value) {
  return Row.IsInteger() ? Format("%d", static_cast<int>(Value)) : Format("%.17g", Value);
}

// The command line that sets Row to Value; the other half of a pair flag gets a value that keeps
// the pair valid (a size range that does not fall).
std::vector<std::string> Arguments(const TSceneOptionRow& Row, double Value) {
  if (Row.FlagPart < 0) return {Row.Flag, ValueText(Row, Value)};
  for (const TSceneOptionRow& Other : kSceneOptionTable)
    if (&Other != &Row && std::string(Other.Flag) == Row.Flag) {
      const std::string Partner = ValueText(Other, Row.FlagPart == 0 ? Other.Max : Other.Min);
      const std::string Own = ValueText(Row, Value);
      return {Row.Flag, Row.FlagPart == 0 ? Own + ":" + Partner : Partner + ":" + Own};
    }
  throw std::logic_error(std::string(Row.Flag) + " has one part only");
}

// The value one step outside a limit: the next integer, or the next double.
double StepPast(const TSceneOptionRow& Row, double Limit, double Toward) {
  return Row.IsInteger() ? Limit + (Toward > Limit ? 1 : -1) : std::nextafter(Limit, Toward);
}

TEST(SceneOptionTable, EveryRowReadsBackAtItsLimitsAndRefusesOneStepPast) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const TSceneOptionRow& Row : kSceneOptionTable) {
    // The command line: Min..Max.
    for (const double Value : {Row.Min, Row.Max}) {
      const std::vector<std::string> Args = Arguments(Row, Value);
      EXPECT_EQ(Row.Get(ParseRunOptions(Args).Scene), Value) << Args[0] << " " << Args[1];
    }
    for (const double Past : {StepPast(Row, Row.Min, -kInf), StepPast(Row, Row.Max, kInf)}) {
      const std::vector<std::string> Args = Arguments(Row, Past);
      EXPECT_THROW(ParseRunOptions(Args), std::invalid_argument) << Args[0] << " " << Args[1];
    }
    // Both documents: from the default ("off") to Max, bit for bit.
    for (const TSceneDocument Document : kDocuments) {
      for (const double Value : {Row.Default, Row.Min, Row.Max}) {
        TSceneOptions Scene;
        Row.Set(Scene, Value);
        EXPECT_EQ(ReadBack(Scene, Document), Scene)
            << Name(Document) << " " << Row.Field << " " << Value;
      }
      for (const double Past : {StepPast(Row, Row.Lowest(), -kInf), StepPast(Row, Row.Max, kInf)}) {
        TSceneOptions Scene;
        Row.Set(Scene, Past);
        const std::string Why = Refusal(Scene, Document);
        EXPECT_NE(Why.find(", outside "), std::string::npos)
            << Name(Document) << " " << Row.Field << " " << Past << ": " << Why;
      }
    }
  }
}

// The asked faults: the command line and train.json hold the same axles and deltas.
TEST(SceneOptionTable, AskedFaultsReadBackAtTheirLimitsAndRefuseOneStepPast) {
  const TInjectedFault Edges[] = {{0, 1, fpBox, 1}, {1, kMaxFaultAxle, fpWheel, kMaxFaultDelta}};
  TSceneOptions Scene;
  for (const TInjectedFault& F : Edges) {
    Scene.Faults.push_back(F);
    const std::string Text = Format("%c:%d:%d", F.Side ? 'R' : 'L', F.TrainAxle, F.Delta);
    const char* Flag = F.Part == fpBox ? kHotBoxFlag : kHotWheelFlag;
    EXPECT_EQ(ParseRunOptions({Flag, Text}).Scene.Faults, std::vector<TInjectedFault>{F}) << Text;
  }
  EXPECT_EQ(ReadBack(Scene, TSceneDocument::sdTrain), Scene);
  const TInjectedFault Past[] = {{0, 0, fpBox, 40},
                                 {0, kMaxFaultAxle + 1, fpBox, 40},
                                 {0, 1, fpBox, 0},
                                 {0, 1, fpBox, kMaxFaultDelta + 1}};
  for (const TInjectedFault& F : Past) {
    EXPECT_THROW(ParseRunOptions({kHotBoxFlag, Format("L:%d:%d", F.TrainAxle, F.Delta)}),
                 std::invalid_argument)
        << F.TrainAxle << ":" << F.Delta;
    TSceneOptions Bad;
    Bad.Faults = {F};
    EXPECT_NE(Refusal(Bad, TSceneDocument::sdTrain).find(", outside "), std::string::npos);
  }
}

// A sweep hands each run its scene as the runner's options: every row at its limits comes back.
TEST(SceneOptionTable, ASweepsRunsGetTheSweepsSceneBack) {
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    for (const double Value : {Row.Min, Row.Max}) {
      std::vector<std::string> Args = Arguments(Row, Value);
      Args.insert(Args.begin(), "--sweep");
      if (std::string(Row.Flag) == "--fault-delta")  // a size range matters with a rate only
        Args.insert(Args.end(), {"--fault-rate", "0.5"});
      const TRunOptions Sweep = ParseRunOptions(Args);
      EXPECT_EQ(ParseRunOptions(SweepRunArguments(Sweep)).Scene, Sweep.Scene)
          << Args[1] << " " << Args[2];
    }
}

// --help names every option of the table with its value as the table does ("--rail ROWS:LEVEL").
TEST(SceneOptionTable, TheHelpNamesEveryOptionWithItsValue) {
  const std::string Usage = RunUsage();
  for (const TSceneOptionRow& Row : kSceneOptionTable) {
    if (Row.FlagPart > 0) continue;
    std::string Form = std::string(Row.Flag) + " " + Row.Meta;
    if (Row.FlagPart == 0) Form += std::string(":") + (&Row + 1)->Meta;
    EXPECT_NE(Usage.find("  " + Form + " "), std::string::npos) << Form;
  }
}

// The keys and their order are the ones the documents have always had: FixedPattern and a list
// of faults in train.json, fixed_pattern and the size range as one pair in the run document.
TEST(SceneOptionTable, BothDocumentsKeepTheirKeysAndOrder) {
  TSceneOptions Scene;
  Scene.Noise = 4.5, Scene.FixedPattern = 2, Scene.Blur = 1.25, Scene.Smear = 3;
  Scene.UnevenHeat = 12, Scene.RailRows = 3, Scene.RailLevel = 70, Scene.SpeedEnd = 2;
  Scene.Faults = {{1, 5, fpBox, 40}};
  Scene.FaultRate = 0.25, Scene.FaultDeltaMin = 20, Scene.FaultDeltaMax = 60;
  EXPECT_EQ(
      JsonText(SceneJson(Scene, TSceneDocument::sdTrain)),
      R"({"Noise":4.5,"FixedPattern":2,"Blur":1.25,"Smear":3,"UnevenHeat":12,"RailRows":3,)"
      R"("RailLevel":70,"SpeedEnd":2,"Faults":[{"side":1,"train_axle":5,"part":0,"delta":40}],)"
      R"("FaultRate":0.25,"FaultDeltaMin":20,"FaultDeltaMax":60})");
  EXPECT_EQ(
      JsonText(SceneJson(Scene, TSceneDocument::sdRun)),
      R"({"noise":4.5,"fixed_pattern":2,"blur":1.25,"smear":3,"uneven_heat":12,)"
      R"("rail_rows":3,"rail_level":70,"speed_end":2,"fault_rate":0.25,"fault_delta":[20,60]})");
  // A member missing or of the wrong type is named.
  TJson Doc = SceneJson(Scene, TSceneDocument::sdTrain);
  Doc.erase("FixedPattern");
  EXPECT_THROW(
      try {
        SceneFromJson(TJsonReader("train.json"), Doc, TSceneDocument::sdTrain, "scene.");
      } catch (const std::runtime_error& E) {
        EXPECT_STREQ(E.what(), "train.json: scene.FixedPattern is missing");
        throw;
      },
      std::runtime_error);
}

}  // namespace
}  // namespace orvo
