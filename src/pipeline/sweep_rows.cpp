/*
 * Builds, completes and reads back the tab-separated rows a sweep collects, and sums them up in
 * one-line reports. SweepRunStatus derives a status from a controller; SweepResultRow takes the
 * rows a run's process wrote together with a TRunEnd, keeps a row that fits the run or makes one
 * of "-" cells, and settles the status from how the process ended. SweepHeader is the shared
 * layout that field counts and first lines are checked against. SummaryFileText handles the
 * --summary table and returns its text without writing it.
 */
#include "pipeline/sweep_rows.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "pipeline/compare_report.h"
#include "shell/file_access.h"
#include "shell/measured.h"
#include "shell/stage_messages.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// A --summary table that grows to this size is refused rather than read back whole.
constexpr size_t kMaxSummaryFileBytes = size_t(256) << 20;

size_t HeaderColumns() {
  const std::string H = SweepHeader();
  return static_cast<size_t>(std::count(H.begin(), H.end(), '\t')) + 1;
}

// The fields of a row, a row written before the external algorithm's columns were added (by an
// earlier version, or a stand-in) completed with "-" for them.
std::vector<std::string> CompletedFields(const std::string& Row) {
  std::vector<std::string> F = RowFields(Row);
  const size_t Columns = HeaderColumns();
  // Only a row that reaches alarm_scale is filled up; a shorter one stays short, which RowStatus
  // and SweepResultRow take as incomplete.
  if (F.size() > SweepColumn("alarm_scale") && F.size() < Columns) F.resize(Columns, "-");
  return F;
}

// The index of a column of the sweep table by its header name.
size_t ColumnOf(const std::string& Name) {
  // An unknown name gives the number of header columns, one past the last index, which
  // MeanOverRuns skips by its size check.
  const std::vector<std::string> Header = RowFields(SweepHeader());
  return static_cast<size_t>(std::find(Header.begin(), Header.end(), Name) - Header.begin());
}

// "mean |dD| 0.84 px over 12 of 15 runs": the mean of a run's measured channels, over the runs.
std::string MeanOverRuns(const std::vector<std::vector<std::string>>& Rows, const char* Title,
                         const char* Unit, const std::string& Column) {
  // A run weighs the same whether one or two of its channels were measured: cells 1.0 and 3.0 in
  // one run and 4.0 alone in another give (2.0 + 4.0) / 2 = 3.00, over 2 runs.
  const size_t Columns[2] = {ColumnOf(Column + "_L"), ColumnOf(Column + "_R")};
  double Sum = 0;
  size_t Measured = 0;
  for (const std::vector<std::string>& F : Rows) {
    double RunSum = 0;
    int Channels = 0;
    for (size_t Index : Columns) {
      double Value = 0;
      if (Index >= F.size() || F[Index] == kNotMeasuredCell) continue;
      const std::string& Cell = F[Index];
      if (std::from_chars(Cell.data(), Cell.data() + Cell.size(), Value).ec != std::errc())
        continue;
      RunSum += Value;
      ++Channels;
    }
    if (Channels == 0) continue;
    Sum += RunSum / Channels;
    ++Measured;
  }
  if (Measured == 0) return Format("%s not measured in any of %zu runs", Title, Rows.size());
  return Format("%s %.2f%s over %zu of %zu runs", Title, Sum / static_cast<double>(Measured), Unit,
                Measured, Rows.size());
}

// Why a run that wrote no row ended, from its log: its runner's own last error line
// ("orvo-run: ..."), else the exit status with the last line it wrote.
std::string LogReason(const std::string& Log, int ExitStatus) {
  std::istringstream In(Log);
  std::string Line, Last, LastOwn;
  while (std::getline(In, Line)) {
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ')) Line.pop_back();
    // Trailing CRs are gone by now, so a CR found here lies inside the line: "10%", CR, "20%"
    // leaves "20%".
    const size_t Cr = Line.rfind('\r');  // progress lines overwrite themselves with CR
    if (Cr != std::string::npos) Line = Line.substr(Cr + 1);
    if (Line.empty()) continue;
    Last = Line;
    if (Line.rfind("orvo-run: ", 0) == 0) LastOwn = Line.substr(10);
  }
  if (!LastOwn.empty()) return LastOwn;
  if (Last.empty()) return Format("exit status %d without a result row", ExitStatus);
  return Format("exit status %d: ", ExitStatus) + Last;
}

// Looks for the refusal anywhere in the text, since LogReason may put "exit status N: " before it;
// what precedes it is dropped.
std::string StatusFromText(const std::string& Text) {
  const size_t Refused = Text.find(kTrainRefusedText);
  if (Refused != std::string::npos)
    return kRefusedPrefix +
           StatusReason(Text.substr(Refused + std::char_traits<char>::length(kTrainRefusedText)));
  return kFailedPrefix + StatusReason(Text);
}

}  // namespace

std::string SweepRunName(int Speed, int Wagons, uint32_t Seed) {
  return Format("v%d-w%d-s%u", Speed, Wagons, Seed);
}

// Tabs and line ends become spaces because a reason sits in one cell of a tab-separated line. A
// long text keeps 297 characters plus "...", 300 in all, and one with nothing left becomes "no
// reason given".
std::string StatusReason(const std::string& Text) {
  std::string R;
  for (char Ch : Text) R += (Ch == '\t' || Ch == '\r' || Ch == '\n') ? ' ' : Ch;
  while (!R.empty() && R.back() == ' ') R.pop_back();
  if (R.size() > 300) R = R.substr(0, 297) + "...";
  return R.empty() ? "no reason given" : R;
}

// Gathers both channels before choosing: a refusal outranks a failure, a failure outranks "not
// recognised", and "ok" is left when none of these was found. A failed channel adds one entry and
// skips the checks below it.
std::string SweepRunStatus(const TPipelineController& C) {
  std::vector<std::string> Failed, Refused;
  bool NotRecognised = false;
  for (int c = 0; c < 2; ++c) {
    const char Letter = c == 0 ? 'L' : 'R';
    if (const std::optional<TStage> Stage = C.FailedStage(c)) {
      const std::string& Text = C.StageEnd(c, *Stage).Text;
      if (Text.rfind(kTrainRefusedText, 0) == 0)
        Refused.push_back(Text.substr(std::char_traits<char>::length(kTrainRefusedText)));
      else
        Failed.push_back(Format("channel %c, %s: %s", Letter, kStageNames[*Stage], Text.c_str()));
      continue;
    }
    // No failure: each stage up to the last one ended done or negative (no motion measured, a
    // train not accepted), or one did not run.
    for (int s = 0; s <= C.LastStage(); ++s) {
      const TStageEnd& E = C.StageEnd(c, static_cast<TStage>(s));
      // The break stops at the channel's first stage without an end, so a channel adds at most one
      // entry and Failed[1] below is the other channel's.
      if (!E.Ended) {
        Failed.push_back(Format("channel %c, %s did not run", Letter, kStageNames[s]));
        break;
      }
      if (E.Outcome == soNegative) NotRecognised = true;
    }
    // Recognition can succeed as a stage and still accept no train; a missing result counts the
    // same.
    if (C.LastStage() >= stRecognize && C.StageSucceeded(c, stRecognize) &&
        !(C.Task[c].Recognition && C.Task[c].Recognition->Accepted()))
      NotRecognised = true;
  }
  if (!Refused.empty()) return kRefusedPrefix + StatusReason(Refused.front());
  if (!Failed.empty()) {
    std::string Text = Failed.front();
    if (Failed.size() > 1) Text += "; " + Failed[1];
    return kFailedPrefix + StatusReason(Text);
  }
  return NotRecognised ? kStatusNotRecognised : kStatusOk;
}

// Rows without a readable status are dropped first, so they are missing from the "of N runs" count
// too.
std::string SweepMeansLine(const std::vector<std::string>& Rows) {
  std::vector<std::vector<std::string>> Complete;
  for (const std::string& Row : Rows)
    if (!RowStatus(Row).empty()) Complete.push_back(RowFields(Row));
  return "sweep: " + MeanOverRuns(Complete, "mean |dD|", " px", "mean_abs_dD") + ", " +
         MeanOverRuns(Complete, "mean |dT wheel|", "", "mean_abs_dT_wheel") + ", " +
         MeanOverRuns(Complete, "mean |dT box|", "", "mean_abs_dT_box");
}

std::string SummaryFileText(const std::string& File, const std::string& Rows) {
  std::string Text;
  std::error_code Ec;
  // With the error code, a path that does not exist gives false instead of throwing and is treated
  // as a new table; a FIFO or a device is not read.
  if (File != kStandardOutputName && std::filesystem::is_regular_file(File, Ec)) {
    std::string Reason;
    if (!ReadBoundedFile(File, kMaxSummaryFileBytes, Text, Reason))
      throw std::runtime_error("--summary " + PrintableName(File) + ": " + Reason);
    if (!Text.empty() && Text.substr(0, Text.find_first_of("\r\n")) != SweepHeader())
      throw std::runtime_error("--summary " + PrintableName(File) +
                               ": not a table of sweep rows (its first line is not the header); "
                               "give a new file");
    // A last line without its line end would otherwise run together with the first row added.
    if (!Text.empty() && Text.back() != '\n') Text += "\r\n";
  }
  if (Text.empty()) Text = SweepHeader() + "\r\n";
  for (const std::string& Row : SummaryRows(Rows)) Text += Row + "\r\n";
  return Text;
}

std::vector<std::string> SummaryRows(const std::string& Text) {
  std::vector<std::string> Rows;
  std::istringstream In(Text);
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty() && Line != SweepHeader()) Rows.push_back(Line);
  }
  return Rows;
}

// n tabs give n + 1 fields, empty ones kept, so an empty row is one empty field and not none.
std::vector<std::string> RowFields(const std::string& Row) {
  std::vector<std::string> Fields;
  std::string Clean = Row;
  while (!Clean.empty() && (Clean.back() == '\n' || Clean.back() == '\r')) Clean.pop_back();
  size_t Pos = 0;
  while (true) {
    const size_t Tab = Clean.find('\t', Pos);
    Fields.push_back(Clean.substr(Pos, Tab == std::string::npos ? std::string::npos : Tab - Pos));
    if (Tab == std::string::npos) break;
    Pos = Tab + 1;
  }
  return Fields;
}

std::string RowStatus(const std::string& Row) {
  const std::vector<std::string> F = CompletedFields(Row);
  return F.size() == HeaderColumns() ? F[SweepColumn("status")] : std::string();
}

std::string SweepResultRow(int Speed, int Wagons, uint32_t Seed, const std::string& ChildRow,
                           const TRunEnd& End) {
  const size_t Columns = HeaderColumns();
  // The child's file holds the header line and its row; the newest row counts.
  const std::vector<std::string> ChildRows = SummaryRows(ChildRow);
  std::vector<std::string> F = CompletedFields(ChildRows.empty() ? "" : ChildRows.back());
  // The first three cells must match the run asked for, so that a row of another run is not taken
  // as its result.
  const bool Readable = F.size() == Columns && F[0] == std::to_string(Speed) &&
                        F[1] == std::to_string(Wagons) && F[2] == std::to_string(Seed);
  if (!Readable) {
    // Every column present: what was not measured is "-", the time is the sweep's own.
    F.assign(Columns, "-");
    F[0] = std::to_string(Speed);
    F[1] = std::to_string(Wagons);
    F[2] = std::to_string(Seed);
    F[SweepColumn("seconds")] = Format("%.2f", End.Seconds);
    F[SweepColumn("alarm_scale")] = AlarmScaleCell(1);  // a setting, not a measurement
  }
  // Taken after F.assign, which may move the cells and leave an earlier reference dangling.
  std::string& Status = F[SweepColumn("status")];
  // The order of the cases decides: a run that hit its time limit stays "timeout" even if a signal
  // ended it.
  if (!End.ForcedStatus.empty()) {
    Status = End.ForcedStatus;
  } else if (End.TimedOut) {
    Status = kStatusTimeout;
  } else if (End.Child.Signal != 0) {
    Status = Format("killed by signal %d", End.Child.Signal);
  } else if (Readable) {
    // A failure or refusal in the row says more than an exit status, so only an "ok" is overruled:
    // with exit status 3 it becomes "failed: exit status 3".
    if (End.Child.ExitStatus != 0 && Status == kStatusOk)
      Status = Format("failed: exit status %d", End.Child.ExitStatus);
  } else {
    Status = StatusFromText(LogReason(End.Log, End.Child.ExitStatus));
  }
  std::string Row;
  for (size_t i = 0; i < F.size(); ++i) Row += (i ? "\t" : "") + F[i];
  return Row;
}

std::vector<std::string> SweepResultRows(int Speed, int Wagons, uint32_t Seed,
                                         const std::string& ChildRows, const TRunEnd& End,
                                         const std::vector<double>& Scales) {
  const size_t Column = SweepColumn("alarm_scale");
  const std::vector<std::string> Lines = SummaryRows(ChildRows);
  std::vector<std::string> Rows;
  for (const double Scale : Scales) {
    const std::string Cell = AlarmScaleCell(Scale);
    std::string Child;
    // Scales are compared as the text AlarmScaleCell gives, not as numbers; of several matching
    // lines the last is kept.
    for (const std::string& Line : Lines)
      if (const std::vector<std::string> F = RowFields(Line);
          F.size() > Column && F[Column] == Cell)
        Child = Line;
    std::vector<std::string> F = RowFields(SweepResultRow(Speed, Wagons, Seed, Child, End));
    // Needed for a scale without a row of its own, where SweepResultRow has filled in the cell of
    // scale 1.
    F[Column] = Cell;
    std::string Row;
    for (size_t i = 0; i < F.size(); ++i) Row += (i ? "\t" : "") + F[i];
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

// A status matched by no case here, those starting with "failed: " included, counts as failed.
std::string StatusKind(const std::string& Status) {
  if (Status == kStatusOk || Status == kStatusNotRecognised || Status == kStatusTimeout)
    return Status;
  if (Status.rfind(kRefusedPrefix, 0) == 0) return "refused";
  if (Status.rfind("killed by signal", 0) == 0) return "killed";
  return "failed";
}

std::string StatusCountsLine(const std::vector<std::string>& Statuses) {
  std::map<std::string, int> Count;
  for (const std::string& S : Statuses) ++Count[StatusKind(S)];
  // "ok" is printed even at 0, the other kinds only when they occur; Count[...] gives 0 for a kind
  // not seen.
  std::string Line = Format("sweep: %zu runs: %d ok", Statuses.size(), Count["ok"]);
  for (const char* Kind : {"not recognised", "failed", "refused", "timeout", "killed"})
    if (Count[Kind] > 0) Line += Format(", %d %s", Count[Kind], Kind);
  return Line;
}

}  // namespace orvo
