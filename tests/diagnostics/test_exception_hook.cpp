// The exception reports: every throw, also one caught at once inside a worker thread, is written
// into the log with its description, place and call stack; the filters, the recursion guard and
// the shutdown behave as the log's lists say.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/exception_hook.h"
#include "diagnostics/executable_path.h"
#include "diagnostics/global_error_manager.h"
#include "log_reading.h"

namespace orvo {
namespace {

using testing::ReadLogLines;
using testing::ReadLogTexts;
using testing::TScratchFolder;

// The number of the line with the throw, counted from this one. Nothing may be inserted between
// here and the throw, not even a comment, without changing the offset. The function is kept out of
// line so that the report can name it as a procedure of its own.
constexpr int kThrowLine = __LINE__ + 2;
[[gnu::noinline]] void ThrowWheelLost(int Wheel) {
  throw std::runtime_error("wheel " + std::to_string(Wheel) + " lost");
}

// The exception is caught at once and dropped, so a report can only come from the throw itself,
// not from an uncaught exception. The stack check below looks for this function's name among the
// callers.
template <typename TThrower>
void ThrowAndCatch(TThrower Thrower) {
  try {
    Thrower();
  } catch (...) {
  }
}

// Reporting runs from SetUp until Texts() or TearDown stops it. Tests that read the log stop it
// first, and TearDown then stops it again, so stopping must be harmless when repeated.
class ExceptionHook : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartExceptionReporting(LogName)); }
  void TearDown() override { StopExceptionReporting(); }
  // The log's texts, read with the reporting stopped.
  std::vector<std::string> Texts() {
    StopExceptionReporting();
    return ReadLogTexts(LogName);
  }

  // Folder must be declared before LogName, whose initialiser calls it; members are initialised in
  // order of declaration.
  TScratchFolder Folder;
  const std::string LogName = Folder.File("hook.err");
};

TEST_F(ExceptionHook, ThrowCaughtInsideWorkerThreadIsReported) {
  std::thread Worker([] { ThrowAndCatch([] { ThrowWheelLost(7); }); });
  Worker.join();
  StopExceptionReporting();

  const auto Lines = ReadLogLines(LogName);
  // The shortest report has six lines: description, place, heading, one stack frame of two lines
  // and the closing empty line.
  ASSERT_GE(Lines.size(), 6u);
  for (const auto& L : Lines) EXPECT_EQ(L.Tag, "hnt ");
  EXPECT_EQ(Lines[0].Text, "Exception std::runtime_error: wheel 7 lost");

  // The two groups capture the address of the throw and its source line, which are checked against
  // the first stack frame and kThrowLine.
  static const std::regex Location(
      R"re(^  Exception occured at \$([0-9A-F]{16}) \(Module "test_exception_hook", )re"
      R"re(Procedure "[^"]*ThrowWheelLost\(int\)", Unit "test_exception_hook.cpp", Line (\d+)\)$)re");
  std::smatch M;
  ASSERT_TRUE(std::regex_match(Lines[1].Text, M, Location)) << Lines[1].Text;
  EXPECT_EQ(std::stoi(M[2]), kThrowLine);
  const std::string ThrowAddress = M[1];

  EXPECT_EQ(Lines[2].Text, "  Stack frame-dump:");
  static const std::regex CodeAt(R"(^      Code at \$[0-9A-F]{16}$)");
  static const std::regex Frame(
      R"re(^      Module "[^"]*", Procedure "[^"]*", Unit "[^"]*", Line \d+$)re");
  const std::size_t Last = Lines.size() - 1;
  // Stack lines fill the indexes from 3 up to the closing empty line. With two frames the report
  // has 8 lines, Last is 7 and 7 - 3 = 4 is even.
  ASSERT_EQ((Last - 3) % 2, 0u) << "stack lines come in pairs";
  EXPECT_EQ(Lines[3].Text, "      Code at $" + ThrowAddress);
  bool SawWorkerLambda = false;
  for (std::size_t I = 3; I < Last; I += 2) {
    EXPECT_TRUE(std::regex_match(Lines[I].Text, CodeAt)) << Lines[I].Text;
    EXPECT_TRUE(std::regex_match(Lines[I + 1].Text, Frame)) << Lines[I + 1].Text;
    // Finding the caller shows that the stack reaches beyond the function that threw.
    SawWorkerLambda =
        SawWorkerLambda || Lines[I + 1].Text.find("ThrowAndCatch") != std::string::npos;
  }
  EXPECT_TRUE(SawWorkerLambda);
  EXPECT_EQ(Lines[Last].Text, "");
}

TEST_F(ExceptionHook, ThreadsThrowingAtOnceAreAllReported) {
  constexpr int kThreads = 4;
  constexpr int kThrows = 20;
  std::vector<std::thread> Workers;
  for (int K = 0; K < kThreads; ++K)
    Workers.emplace_back([K] {
      // Wheel numbers differ between threads: thread 2 throws 200 to 219.
      for (int I = 0; I < kThrows; ++I) ThrowAndCatch([&] { ThrowWheelLost(K * 100 + I); });
    });
  for (std::thread& W : Workers) W.join();
  int Descriptions = 0, Ends = 0;
  for (const std::string& T : Texts()) {
    // rfind from position 0 can only match at the start, so this counts descriptions; the empty
    // texts count the ends of reports. Both must reach 4 * 20 = 80.
    Descriptions += T.rfind("Exception std::runtime_error: wheel ", 0) == 0;
    Ends += T.empty();
  }
  EXPECT_EQ(Descriptions, kThreads * kThrows);
  EXPECT_EQ(Ends, kThreads * kThrows);
}

TEST_F(ExceptionHook, DescriptionNamesClassAndMessage) {
  ThrowAndCatch([] { std::vector<int>().at(3); });  // thrown inside the runtime library
  ThrowAndCatch([] { throw 42; });
  ThrowAndCatch([] { throw std::string("not an exception object"); });
  std::vector<std::string> Descriptions;
  for (const std::string& T : Texts())
    if (T.rfind("Exception ", 0) == 0) Descriptions.push_back(T);
  ASSERT_EQ(Descriptions.size(), 3u);
  EXPECT_EQ(Descriptions[0].rfind("Exception std::out_of_range: vector::_M_range_check", 0), 0u)
      << Descriptions[0];
  // A thrown object that isn't a std::exception has no message, so its description is the type
  // name alone. The string's type name is compared by its beginning, as its template arguments
  // follow.
  EXPECT_EQ(Descriptions[1], "Exception int");
  EXPECT_EQ(Descriptions[2].rfind("Exception std::__cxx11::basic_string<", 0), 0u)
      << Descriptions[2];
}

TEST_F(ExceptionHook, StartUpSetsTheReportFilters) {
  const auto Manager = GlobalErrorManager();
  ASSERT_TRUE(Manager);
  EXPECT_EQ(Manager->LogName(), LogName);
  EXPECT_EQ(Manager->ReportedModules(),
            (std::vector<std::string>{"IDTCPCONNECTION", "IDSTACK", "IDIOHANDLERSOCKET",
                                      "IDSTACKBSDBASE"}));
  EXPECT_EQ(Manager->ExcludedModules(), std::vector<std::string>{"IDCUSTOMTCPSERVER"});
  EXPECT_EQ(Manager->TextList(), std::vector<std::string>{"406D1388"});
  EXPECT_EQ(ExceptionLogName(), RunningExecutablePath().string() + ".err");
}

TEST_F(ExceptionHook, FiltersSuppressOrShortenReports) {
  // The first case needs no filter of its own because start-up already excludes that text. A unit
  // on the reported list is cut to its description line, and one on the excluded list leaves
  // nothing. Unit names are given without extension and match in any case.
  struct TCase {
    const char* Name;
    void (*Filter)(tErrorManager&);
    const char* Message;
    std::vector<std::string> Expected;
  } Cases[] = {
      {"text", [](tErrorManager&) {}, "thread naming 406D1388", {}},
      {"reported only",
       [](tErrorManager& M) { M.ReportOnlyException("Test_Exception_Hook"); },
       "short",
       {"Exception std::runtime_error: short"}},
      {"excluded",
       [](tErrorManager& M) { M.ExcludeModuleFromReports("tEsT_eXcEpTiOn_HoOk"); },
       "none",
       {}},
  };
  for (const TCase& C : Cases) {
    // Texts() stopped the reporting in the round before, so each round starts it again. In the
    // first round it is still running from SetUp, and starting must succeed then too.
    ASSERT_TRUE(StartExceptionReporting(LogName));
    // The log is appended to, so without the reset the line of one case would show up in the next.
    GlobalErrorManager()->ResetLogFile();
    C.Filter(*GlobalErrorManager());
    ThrowAndCatch([&] { throw std::runtime_error(C.Message); });
    EXPECT_EQ(Texts(), C.Expected) << C.Name;
  }
}

TEST_F(ExceptionHook, ThrowsWhileReportingAreNotReported) {
  // The handler throws for each line of the report. Were those throws reported too, every report
  // would set off another, so only the first line may begin with "Exception ".
  GlobalErrorManager()->SetOnLogEvent(
      [](std::string&, tEventType&) { throw std::logic_error("notification broken"); });
  ThrowAndCatch([] { ThrowWheelLost(1); });
  const auto T = Texts();
  ASSERT_FALSE(T.empty());
  EXPECT_EQ(T.front(), "Exception std::runtime_error: wheel 1 lost");
  for (std::size_t I = 1; I < T.size(); ++I)
    EXPECT_EQ(T[I].rfind("Exception ", 0), std::string::npos) << T[I];
  EXPECT_EQ(T.back(), "");
}

TEST_F(ExceptionHook, NothingIsReportedAfterShutdown) {
  StopExceptionReporting();
  EXPECT_FALSE(GlobalErrorManager());
  EXPECT_FALSE(ExceptionReportingActive());
  ThrowAndCatch([] { ThrowWheelLost(2); });
  // Logging without a manager must do nothing. The missing file below also shows that starting the
  // reporting doesn't create the log; the first line does.
  GlobalLog("through the empty reference", etError);
  EXPECT_FALSE(std::filesystem::exists(LogName));

  {
    // The guard reports only within its scope: wheel 3 is thrown inside and logged, wheel 4 after
    // its destructor and not.
    TExceptionReportingGuard Guard(LogName);
    ThrowAndCatch([] { ThrowWheelLost(3); });
  }
  ThrowAndCatch([] { ThrowWheelLost(4); });
  const auto T = ReadLogTexts(LogName);
  ASSERT_FALSE(T.empty());
  EXPECT_EQ(T.front(), "Exception std::runtime_error: wheel 3 lost");
  for (const std::string& Line : T) EXPECT_EQ(Line.find("wheel 4"), std::string::npos);
}

}  // namespace
}  // namespace orvo
