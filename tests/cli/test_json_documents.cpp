// The JSON documents of the runner, held against the documents the runner wrote before they were
// built with nlohmann/json (data/*.json, stage times set to 0): every member, in its place, with
// its value written the same way. Members added later may follow; none may change or go.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "cli/runner.h"
#include "pipeline/compare_report.h"
#include "pipeline/run_report.h"
#include "support/read_text.h"
#include "support/stand_in_stages.h"
#include "trainio/json_document.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

TJson Fixture(const char* Name) {
  const fs::path P = fs::path(ORVO_TEST_DATA) / Name;
  return ParseJson(ReadText(P), P.string());
}

// Every member of Expected is in Actual, in the same order, with the same text; arrays have the
// same length.
void ExpectHolds(const TJson& Expected, const TJson& Actual, const std::string& Path) {
  // A failed ASSERT leaves only the current call, so the siblings of a faulty member are still
  // compared.
  if (Expected.is_object()) {
    ASSERT_TRUE(Actual.is_object()) << Path;
    std::vector<std::string> Order;
    for (auto It = Actual.begin(); It != Actual.end(); ++It) Order.push_back(It.key());
    size_t Last = 0;
    for (auto It = Expected.begin(); It != Expected.end(); ++It) {
      const auto At = std::find(Order.begin(), Order.end(), It.key());
      ASSERT_NE(At, Order.end()) << Path << "." << It.key() << " is missing";
      const size_t Index = static_cast<size_t>(At - Order.begin());
      EXPECT_GE(Index, Last) << Path << "." << It.key() << " moved";
      // Moves on even after a failure, so the next members are judged from where this one was
      // found.
      Last = Index;
      ExpectHolds(It.value(), Actual.at(It.key()), Path + "." + It.key());
    }
  } else if (Expected.is_array()) {
    ASSERT_TRUE(Actual.is_array()) << Path;
    // Must stop on unequal lengths, as the loop below indexes both arrays with the same i.
    ASSERT_EQ(Expected.size(), Actual.size()) << Path;
    for (size_t i = 0; i < Expected.size(); ++i)
      ExpectHolds(Expected[i], Actual[i], Path + "[" + std::to_string(i) + "]");
  } else {
    EXPECT_EQ(JsonText(Expected), JsonText(Actual)) << Path;
  }
}

// The process id in the folder name keeps parallel test processes apart, and SetUp removes what an
// earlier run may have left under the same name.
class JsonDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-json-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // The document of a stand-in run, with its stage times set to 0.
  TJson Run(TRunOptions O, TStandInFactory& Factory) {
    // O is a copy, so the caller's options keep their own JsonFile.
    O.JsonFile = (Dir / "run.json").string();
    std::stringstream Out, Err;
    // The exit code is not looked at, which lets the helper serve the run with a failing stage as
    // well.
    RunPipeline(O, Factory, Out, Err);
    const std::string Text = ReadText(O.JsonFile);
    EXPECT_EQ(Text.back(), '\n');
    TJson Doc = ParseJson(Text, O.JsonFile);
    for (TJson& Channel : Doc["channels"])
      for (auto& Stage : Channel["stages"].items()) Stage.value()["seconds"] = 0;
    return Doc;
  }
  fs::path Dir;
};

TEST_F(JsonDocuments, TheRunDocumentKeepsEveryMemberAndValue) {
  TStandInFactory Factory;
  TRunOptions O;
  O.Seed = 12;
  O.SeedRight = 13;
  O.Compare = true;
  ExpectHolds(Fixture("run.json"), Run(O, Factory), "run");

  // A factory of its own keeps the failure out of the first run; the document must also be
  // complete when a stage fails.
  TStandInFactory Failing;
  Failing.FailAt = std::make_pair(1, stSpeed);
  TRunOptions F;
  F.Seed = 1;
  F.Speed = 9;
  F.Wagons = 3;
  ExpectHolds(Fixture("run-failed.json"), Run(F, Failing), "run-failed");
}

TEST(JsonDocument, TheComparisonKeepsEveryMemberAndValue) {
  TRunComparison R;
  TChannelComparison& C = R.Channel[0];
  TWheelPair P;
  P.Recognised = 2;
  P.Ideal = 1;
  P.IdealColumn = 160.25;
  P.dX = -1.0 / 3;
  P.dD = -2;
  P.dDmm = -31;
  P.dWheelTemp = std::nan("");
  P.dBuksaTemp = std::numeric_limits<double>::infinity();
  P.dRail = 1;
  P.WagonAgrees = true;
  C.Pairs = {P, TWheelPair{}};
  C.Phantoms = {0, 5};
  C.Misses = {3};
  C.RecognitionRan = true;
  C.IdealAxles = 8;
  C.FoundAxles = 7;
  C.MissedAxles = 1;
  C.PhantomAxles = 2;
  C.WagonsGenerated = 2;
  C.WagonsCounted = 1;
  C.CountedWagonTypes = {"4-axle \"gondola\"", "", "\xd0\xbf\xd0\xbe\x01"};
  C.MeanAbsdD = 1.25;
  C.MaxAbsdD = 3;
  C.MeanAbsdWheelTemp = 0.1;
  C.MaxAbsdWheelTemp = 123456.75;
  C.MeanAbsdBuksaTemp = -0.0;
  C.MaxAbsdBuksaTemp = 1e21;
  C.AverageSpeed = -6.98;
  C.TrueSpeed = -7;
  // The right channel measured nothing: its errors, its speed and, without a recognition
  // result, the recognition's counts are written null.
  R.ChannelsAgree = true;
  ExpectHolds(Fixture("comparison.json"), ComparisonJson(R), "comparison");
}

// Pins single forms: negative zero loses its sign, 7.0 its fraction, and 1e21 is written with an
// exponent.
TEST(JsonDocument, NumbersAndTextsAreWrittenAsBefore) {
  const std::pair<double, const char*> Numbers[] = {
      {0.1, "0.1"},
      {-0.0, "0"},
      {7.0, "7"},
      {-442.5, "-442.5"},
      {1.0 / 3, "0.3333333333333333"},
      {1e21, "1e+21"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [Value, Text] : Numbers) EXPECT_EQ(JsonText(JsonNumber(Value)), Text) << Text;
  EXPECT_EQ(JsonText("a\"b\\\n\x01"), "\"a\\\"b\\\\\\n\\u0001\"");
  EXPECT_EQ(JsonText("\xff"), "\"\xef\xbf\xbd\"");  // not UTF-8: replaced, not refused
  TWheelData W;
  W.Rect = {1, 2, 3, 4};
  W.X = 442.5;
  // Compared as one string, so the order of the members and the zeros of the unset ones are fixed
  // too.
  EXPECT_EQ(JsonText(WheelJson(W)),
            "{\"X\":442.5,\"Y\":0,\"R\":0,\"Xdelta\":0,\"Rect\":[1,2,3,4],\"car\":0,\"axel\":0,"
            "\"wagtype\":0,\"Frame\":0,\"FrameStart\":0,\"FrameStop\":0,\"NonUniformRollStock\":0,"
            "\"BuksaTemp\":0,\"WheelTemp\":0,\"TormozTemp\":0}");
}

TEST(JsonDocument, ADocumentThatDoesNotParseNamesItsFile) {
  try {
    // The text breaks off after the comma. The path serves only for the message, as the text is
    // passed in directly.
    ParseJson("{\"speed\": 7,", "/data/train.json");
    FAIL();
  } catch (const std::runtime_error& E) {
    // Only a runtime_error is caught; an exception of another kind leaves the test body and fails
    // the test.
    EXPECT_NE(std::string(E.what()).find("/data/train.json"), std::string::npos) << E.what();
  }
}

}  // namespace
}  // namespace orvo
