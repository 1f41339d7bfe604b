/*
 * Saves the controller's train into a temporary folder, runs the user's command on it and turns
 * whatever happens into one record. RunExternal takes these steps strictly in order: the command
 * line can be built only once the folder has a path, and the results are scored only after the
 * command ended without a fault and its file was read. A failure at one step ends the run with a
 * status text, while output and time gathered so far stay in the record. The other functions work
 * out the time limit, split the output into log lines and write the record as JSON.
 */
#include "pipeline/external_run.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "diagnostics/printable_name.h"
#include "pipeline/alarm_report.h"
#include "shell/child_process.h"
#include "shell/shell_words.h"
#include "shell/text_format.h"
#include "trainio/saved_train.h"

namespace orvo {

namespace {

namespace fs = std::filesystem;

// A new folder of its own in the temporary folder, removed with everything in it when it goes.
class TTemporaryFolder {
 public:
  TTemporaryFolder() {
    // mkdtemp writes the final name over the six X in place, so it needs this writable string; the
    // folder exists from then on.
    std::string Pattern = (fs::temp_directory_path() / "orvo-external-XXXXXX").string();
    if (!mkdtemp(Pattern.data()))
      throw std::runtime_error("cannot make a temporary folder in " +
                               PrintableName(fs::temp_directory_path()) + ": " +
                               std::strerror(errno));
    FPath = Pattern;
  }
  // The error_code form keeps a failed removal from throwing out of the destructor.
  ~TTemporaryFolder() {
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TTemporaryFolder(const TTemporaryFolder&) = delete;
  TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

// How the command ended, when that is a failure.
std::string EndFault(const TShellRun& R) {
  // The order decides the wording: End says something only of a command that started, and a stop
  // asked for is named as such whatever signal ended the command. An empty string means no
  // failure.
  if (!R.Started) return R.Error;
  if (R.Stopped) return "stopped";
  if (R.End.Signal != 0) return Format("killed by signal %d", R.End.Signal);
  if (R.End.ExitStatus != 0) return Format("exit status %d", R.End.ExitStatus);
  return "";
}

}  // namespace

double DefaultExternalTimeoutSeconds(int FramesCount) {
  // Dividing by 10.0 keeps the fraction: 1,315 frames give 60 + 131.5 = 191.5 s. A negative count
  // is taken as 0 and gives 60 s.
  return 60 + std::max(FramesCount, 0) / 10.0;
}

double ExternalTimeoutSeconds(const TPipelineController& C, double Given) {
  return Given > 0 ? Given
                   : DefaultExternalTimeoutSeconds(
                         std::max(C.Task[0].FramesCount, C.Task[1].FramesCount));
}

std::vector<std::string> ExternalOutputLines(const std::string& Output) {
  std::vector<std::string> Lines;
  for (size_t Pos = 0; Pos < Output.size();) {
    // Without a further line end, find gives npos and min cuts it to the size, which ends the
    // loop. "a\n" gives one line, "a\n\nb" three with an empty one between, and empty output none.
    const size_t End = std::min(Output.find('\n', Pos), Output.size());
    Lines.push_back("external| " + Output.substr(Pos, End - Pos));
    Pos = End + 1;
  }
  return Lines;
}

std::string ExternalCommandLine(const std::string& Command, const std::string& Train,
                                const std::string& Out) {
  // One pass over the placeholders, so that a path holding "{out}" is not replaced again.
  std::string Line;
  for (size_t Pos = 0; Pos < Command.size();) {
    if (Command.compare(Pos, 7, "{train}") == 0) {
      Line += ShellQuoted(Train), Pos += 7;
    } else if (Command.compare(Pos, 5, "{out}") == 0) {
      Line += ShellQuoted(Out), Pos += 5;
    } else {
      Line += Command[Pos++];
    }
  }
  return Line;
}

TExternalRun RunExternal(const TPipelineController& C, const std::string& Command,
                         double TimeoutSeconds, const TAlarmSettings& Alarms,
                         const std::function<bool()>& Stop) {
  TExternalRun Run;
  Run.Command = Command;
  // Returns a copy of Run as filled so far, so a failed run still carries its output and seconds.
  const auto Fail = [&](const std::string& Why) {
    Run.Status = "failed: " + Why;
    return Run;
  };
  try {
    const TTemporaryFolder Folder;
    const fs::path Train = Folder.Path() / "train", Out = Folder.Path() / "results.json";
    try {
      SaveTrain(Train, C, TTrainFormat::tfPng);
    } catch (const std::exception& E) {
      return Fail(std::string("the train could not be saved for it: ") + E.what());
    }
    const TShellRun R = RunShellCommand(ExternalCommandLine(Command, Train.string(), Out.string()),
                                        TimeoutSeconds, kExternalOutputBytes, Stop);
    // Kept before the outcome is judged, so the log shows the output of a failed or timed-out
    // command too.
    Run.Output = R.Output;
    if (R.Started) Run.Seconds = R.Seconds;
    // Tested before EndFault, which knows nothing of the time limit and could report only how the
    // command ended.
    if (R.TimedOut) {
      Run.Status = "timeout";
      return Run;
    }
    if (const std::string Fault = EndFault(R); !Fault.empty()) return Fail(Fault);
    std::error_code Ec;
    // symlink_status does not follow links, so a dangling link counts as written and fails in the
    // reading below.
    if (!fs::exists(fs::symlink_status(Out, Ec))) return Fail("no results file written");
    try {
      Run.Results = ReadScoredResults(Out);
    } catch (const std::exception& E) {
      // The refusal without the temporary file's name, which means nothing once it is gone.
      const std::string Prefix = "Results refused: " + PrintableName(Out) + ": ";
      // rfind from position 0 matches only at the start; a message of another form is kept whole.
      const std::string Why = E.what();
      return Fail("results " + (Why.rfind(Prefix, 0) == 0 ? Why.substr(Prefix.size()) : Why));
    }
    Run.Score = ScoreWheels(IdealTrainOf(C), *Run.Results, Alarms);
    Run.Status = "ok";
    return Run;
  } catch (const std::exception& E) {
    // Ok() looks at Results, so they must go when the scoring throws after they were read.
    Run.Results.reset();
    Run.Score.reset();
    return Fail(E.what());
  }
}

TJson ExternalJson(const TExternalRun& Run) {
  TJson Out = TJson::object();
  Out["command"] = Run.Command;
  Out["status"] = Run.Status;
  Out["seconds"] = MeasuredJson(Run.Seconds);
  Out["comparison"] = Run.Score ? ScoreComparisonJson(*Run.Score) : TJson(nullptr);
  Out["alarms"] = Run.Score ? AlarmsJson(Run.Score->Alarms) : TJson(nullptr);
  return Out;
}

}  // namespace orvo
