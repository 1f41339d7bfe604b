#include "sweep/sweep.h"

#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>

#include "diagnostics/executable_path.h"
#include "diagnostics/global_error_manager.h"
#include "emulator/virtual_train.h"
#include "pipeline/compare_report.h"
#include "pipeline/external_run.h"
#include "pipeline/sweep_rows.h"
#include "shell/child_process.h"
#include "shell/file_access.h"
#include "shell/measured.h"
#include "shell/pipeline_controller.h"
#include "shell/stop_signals.h"
#include "shell/text_format.h"
#include "sweep/alarm_curve.h"

namespace orvo {

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

std::string ReadWhole(const fs::path& P) {
  return ReadSmallFile(P.string());
}

// A run in progress: its process, its share of the processors, where its files go, its memory
// estimate and time limit.
struct TActiveRun {
  size_t Index = 0;
  int Share = 0;
  fs::path RowFile, LogPart, LogFile;
  uint64_t Peak = 0;
  TClock::time_point Started, Deadline;
  bool TimedOut = false;
  TClock::time_point Killed{};  // when SIGTERM went out at the time limit
};

// The temporary folder of the sweep's rows and debug files; removed whatever happens.
class TWorkFolder {
 public:
  TWorkFolder() {
    const char* Tmp = getenv("TMPDIR");
    std::string Pattern = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/orvo-sweep-XXXXXX";
    if (mkdtemp(Pattern.data())) FPath = Pattern;
  }
  ~TWorkFolder() {
    std::error_code Ec;
    if (!FPath.empty()) fs::remove_all(FPath, Ec);
  }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

// --strict: the runs of the grid that did not end "ok" with both channels fully recognised, or
// whose external algorithm (where one ran) did not end ok.
size_t StrictShortfall(const std::vector<TSweepRun>& Runs) {
  const size_t L = SweepColumn("recognised_L"), R = SweepColumn("recognised_R");
  const size_t External = SweepColumn("ext_status");
  size_t Short = 0;
  for (const TSweepRun& Run : Runs) {
    const std::vector<std::string> F = RowFields(Run.Row);
    const bool Full =
        RowStatus(Run.Row) == kStatusOk && F[L] == "yes" && F[R] == "yes" &&
        (F.size() <= External || F[External] == kNotMeasuredCell || F[External] == kStatusOk);
    Short += !Full;
  }
  return Short;
}

// The time a run's default limit allows beyond the chain for its external algorithm: the
// command's own limit and as long again for saving the train and scoring.
int ExternalAllowance(const TRunOptions& O, int Speed, int Wagons, int SpeedEnd) {
  if (O.External.empty()) return 0;
  int Frames = 0;
  try {
    Frames = VirtualTrainFrameCount(dRight2Left, Wagons, Speed, SpeedEnd);
  } catch (const std::exception&) {
    Frames = 0;
  }
  const double Command =
      O.ExternalTimeout > 0 ? O.ExternalTimeout : DefaultExternalTimeoutSeconds(Frames);
  return static_cast<int>(std::ceil(2 * Command));
}

}  // namespace

void SetRunRows(TSweepRun& R, const std::string& ChildRows, const TRunEnd& End,
                const std::vector<double>& Scales) {
  if (Scales.empty()) {
    R.Row = SweepResultRow(R.Speed, R.Wagons, R.Seed, ChildRows, End);
    return;
  }
  R.ScaleRows = SweepResultRows(R.Speed, R.Wagons, R.Seed, ChildRows, End, Scales);
  R.Row = R.ScaleRows.front();
}

std::vector<TSweepRun> SweepRuns(const TRunOptions& Options) {
  auto OrUnswept = [](const std::vector<double>& List) {
    return List.empty() ? std::vector<double>{-1} : List;
  };
  const std::vector<int> Deltas =
      Options.FaultDeltaList.empty() ? std::vector<int>{-1} : Options.FaultDeltaList;
  std::vector<TSweepRun> Runs;
  for (int Speed : Options.Speeds)
    for (int Wagons : Options.WagonsList)
      for (double Noise : OrUnswept(Options.NoiseList))
        for (double Blur : OrUnswept(Options.BlurList))
          for (double Smear : OrUnswept(Options.SmearList))
            for (int Delta : Deltas)
              for (uint32_t Seed : Options.Seeds)
                Runs.push_back(TSweepRun{Speed, Wagons, Seed, "", Noise, Blur, Smear, Delta});
  return Runs;
}

std::string SweepRunName(const TSweepRun& R) {
  std::string Name = SweepRunName(R.Speed, R.Wagons, R.Seed);
  if (R.Noise >= 0) Name += Format("-n%g", R.Noise);
  if (R.Blur >= 0) Name += Format("-b%g", R.Blur);
  if (R.Smear >= 0) Name += Format("-m%g", R.Smear);
  if (R.FaultDelta >= 0) Name += Format("-f%d", R.FaultDelta);
  return Name;
}

std::vector<std::string> SweepRunArguments(const TRunOptions& Options) {
  return SweepRunArguments(Options, TSweepRun{});
}

std::vector<std::string> SweepRunArguments(const TRunOptions& Options, const TSweepRun& Run) {
  TSceneOptions S = Options.Scene;
  if (Run.Noise >= 0) S.Noise = Run.Noise;
  if (Run.Blur >= 0) S.Blur = Run.Blur;
  if (Run.Smear >= 0) S.Smear = Run.Smear;
  if (Run.FaultDelta >= 0) {
    for (TInjectedFault& F : S.Faults) F.Delta = Run.FaultDelta;
    S.FaultDeltaMin = S.FaultDeltaMax = Run.FaultDelta;
  }
  std::vector<std::string> Args;
  auto Number = [&](const char* Option, double Value) {
    if (Value != 0) Args.insert(Args.end(), {Option, Format("%.17g", Value)});
  };
  Number("--noise", S.Noise);
  Number("--fixed-pattern", S.FixedPattern);
  Number("--blur", S.Blur);
  Number("--smear", S.Smear);
  Number("--uneven-heat", S.UnevenHeat);
  if (S.RailRows != 0 || S.RailLevel != 0)
    Args.insert(Args.end(), {"--rail", Format("%d:%d", S.RailRows, S.RailLevel)});
  if (S.SpeedEnd != 0) Args.insert(Args.end(), {"--speed-end", std::to_string(S.SpeedEnd)});
  for (const TInjectedFault& F : S.Faults)
    Args.insert(Args.end(), {F.Part == fpBox ? "--hot-box" : "--hot-wheel",
                             Format("%c:%d:%d", F.Side == 0 ? 'L' : 'R', F.TrainAxle, F.Delta)});
  const TAlarmSettings Defaults;  // the runs raise their alarms with the sweep's limits
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    if (Options.Alarms.*P.Warm != Defaults.*P.Warm || Options.Alarms.*P.Hot != Defaults.*P.Hot)
      Args.insert(Args.end(), {std::string("--alarm-") + P.Name,
                               Format("%.0f:%.0f", Options.Alarms.*P.Warm, Options.Alarms.*P.Hot)});
  if (!Options.AlarmScales.empty()) {  // each run judges its train at every scale
    std::string List;
    for (const double Scale : Options.AlarmScales)
      List += (List.empty() ? "" : ",") + Format("%.17g", Scale);
    Args.insert(Args.end(), {"--alarm-scale-list", List});
  }
  if (Options.CircleMethod != cmFaithful)  // the runs measure their wheels as the sweep asks
    Args.insert(Args.end(), {"--circle-method", CircleMethodName(Options.CircleMethod)});
  if (!Options.External.empty()) {  // every run runs the external algorithm on its train
    Args.insert(Args.end(), {"--external", Options.External});
    if (Options.ExternalTimeout > 0)
      Args.insert(Args.end(), {"--external-timeout", Format("%.17g", Options.ExternalTimeout)});
  }
  if (S.FaultRate > 0) {
    Number("--fault-rate", S.FaultRate);
    Args.insert(Args.end(), {"--fault-delta", Format("%d:%d", S.FaultDeltaMin, S.FaultDeltaMax)});
  }
  return Args;
}

THeatMap SweepHeatMap(const std::vector<TSweepRun>& Runs, bool External) {
  THeatMap Map;
  if (External) Map.Method = "external algorithm";
  // The external algorithm's figures stand in its columns of the same names with "ext_".
  const std::string Prefix = External ? "ext_" : "";
  // The dimensions beside the speed. The rows: the first further dimension swept over more
  // than one value, else the wagons; each cell pools the others, seeds last.
  struct TDimension {
    const char *Name, *Plural, *Unit;
    std::function<double(const TSweepRun&)> Value;
  };
  const TDimension Wagons = {"wagons", "wagon counts", "",
                             [](const TSweepRun& R) { return double(R.Wagons); }};
  const TDimension Further[] = {
      {"noise sigma", "noise sigmas", "levels", [](const TSweepRun& R) { return R.Noise; }},
      {"blur sigma", "blur sigmas", "px", [](const TSweepRun& R) { return R.Blur; }},
      {"sensor lag", "sensor lags", "frames", [](const TSweepRun& R) { return R.Smear; }},
      {"fault size", "fault sizes", "levels",
       [](const TSweepRun& R) { return double(R.FaultDelta); }},
  };
  const TDimension Seeds = {"seed", "seeds", "", [](const TSweepRun& R) { return double(R.Seed); }};
  auto ValuesOf = [&](const TDimension& D) {
    std::vector<double> Values;
    for (const TSweepRun& R : Runs)
      if (std::find(Values.begin(), Values.end(), D.Value(R)) == Values.end())
        Values.push_back(D.Value(R));
    return Values;
  };
  const TDimension* RowDimension = &Wagons;
  for (const TDimension& D : Further)
    if (ValuesOf(D).size() > 1) {
      RowDimension = &D;
      Map.RowTitle = D.Name;
      Map.RowUnit = D.Unit;
      break;
    }
  std::vector<const TDimension*> Others = {&Wagons};
  for (const TDimension& D : Further) Others.push_back(&D);
  Others.push_back(&Seeds);
  for (const TDimension* D : Others) {
    const std::vector<double> Values = ValuesOf(*D);
    if (D == RowDimension || Values.empty() || Values.front() < 0) continue;  // rows, or not swept
    Map.Pooled.push_back({D->Name, D->Plural, D->Unit, Values});
  }
  const std::function<double(const TSweepRun&)>& RowOf = RowDimension->Value;
  const std::vector<double> RowValues = ValuesOf(*RowDimension);
  for (const TSweepRun& R : Runs)
    if (std::find(Map.Columns.begin(), Map.Columns.end(), R.Speed) == Map.Columns.end())
      Map.Columns.push_back(R.Speed);
  for (size_t i = 0; i < RowValues.size(); ++i) {
    Map.Rows.push_back(RowDimension == &Wagons ? int(RowValues[i]) : int(i));
    if (RowDimension != &Wagons) Map.RowLabels.push_back(Format("%g", RowValues[i]));
  }
  Map.Seeds = static_cast<int>(ValuesOf(Seeds).size());
  Map.Cells.assign(Map.Rows.size(), std::vector<THeatCell>(Map.Columns.size()));
  const size_t FaultColumns[4] = {SweepColumn("faults"), SweepColumn(Prefix + "detected"),
                                  SweepColumn(Prefix + "not_judged"),
                                  SweepColumn(Prefix + "false_alarms")};
  const size_t Recognised[2] = {SweepColumn(Prefix + "recognised_L"),
                                SweepColumn(Prefix + "recognised_R")};
  for (const TSweepRun& R : Runs) {
    if (R.Row.empty()) continue;
    const size_t r = std::find(RowValues.begin(), RowValues.end(), RowOf(R)) - RowValues.begin();
    const size_t c =
        std::find(Map.Columns.begin(), Map.Columns.end(), R.Speed) - Map.Columns.begin();
    THeatCell& Cell = Map.Cells[r][c];
    ++Cell.Runs;
    const std::vector<std::string> F = RowFields(R.Row);
    // A run without the external algorithm's status ended before it: its own status stands.
    std::string Status = RowStatus(R.Row);
    if (External && F.size() > SweepColumn("ext_status") && F[SweepColumn("ext_status")] != "-")
      Status = F[SweepColumn("ext_status")];
    if (Status == kStatusOk) {
      ++Cell.Ok;
      if (F.size() > Recognised[1] && F[Recognised[0]] == "yes" && F[Recognised[1]] == "yes")
        ++Cell.Full;
    } else {
      ++Cell.NotOk[StatusKind(Status)];
    }
    // The alarms against the faults, where the run raised them (its counts are numbers; a row
    // written before the not_judged column counts none not judged).
    int Counts[4] = {0, 0, 0, 0};
    bool Scored[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i) {
      const std::string Text = FaultColumns[i] < F.size() ? F[FaultColumns[i]] : kNotMeasuredCell;
      const char* End = Text.data() + Text.size();
      Scored[i] = !Text.empty() && std::from_chars(Text.data(), End, Counts[i]).ptr == End;
    }
    if (!Scored[0] || !Scored[1] || !Scored[3]) continue;
    if (!Scored[2]) Counts[2] = 0;
    ++Cell.AlarmRuns;
    Cell.Faults += Counts[0];
    Cell.Detected += Counts[1];
    Cell.NotJudged += Counts[2];
    Cell.FalseAlarms += Counts[3];
  }
  return Map;
}

int WriteSweepResults(const std::vector<TSweepRun>& Runs, const fs::path& Dir, std::ostream& Out,
                      std::ostream& Err, bool Strict, bool ExternalHeatMap) {
  std::string Tsv = SweepHeader() + "\r\n";
  std::vector<std::string> Statuses, Rows, ScaleRows;
  for (const TSweepRun& R : Runs)
    if (!R.Row.empty()) {
      for (const std::string& Row :
           R.ScaleRows.empty() ? std::vector<std::string>{R.Row} : R.ScaleRows)
        Tsv += Row + "\r\n";
      ScaleRows.insert(ScaleRows.end(), R.ScaleRows.begin(), R.ScaleRows.end());
      Statuses.push_back(RowStatus(R.Row));
      Rows.push_back(R.Row);
    }
  const THeatMap Map = SweepHeatMap(Runs, ExternalHeatMap);
  try {
    WriteFileAtomically(Dir / "sweep.tsv", Tsv);
    WriteFileAtomically(Dir / "sweep.png", RenderHeatMapPng(Map));
    WriteFileAtomically(Dir / "sweep.svg", RenderHeatMapSvg(Map));
    if (!ScaleRows.empty()) {  // judged at several scales of the alarm limits
      const std::vector<TAlarmCurve> Curves = AlarmCurves(ScaleRows);
      WriteFileAtomically(Dir / kAlarmCurveFiles[0], AlarmCurveTsv(Curves));
      WriteFileAtomically(Dir / kAlarmCurveFiles[1], RenderAlarmCurvePng(Curves));
      WriteFileAtomically(Dir / kAlarmCurveFiles[2], RenderAlarmCurveSvg(Curves));
    } else {  // no curve: an earlier sweep's would stand beside this one's table as its own
      for (const char* Name : kAlarmCurveFiles) RemoveEarlierOutput(Dir / Name);
    }
  } catch (const std::exception& E) {
    Err << "orvo-run: " << E.what() << "\n";
    return kExitFailed;
  }
  std::string Line = StatusCountsLine(Statuses);
  if (Statuses.size() < Runs.size()) Line += Format(", %zu not run", Runs.size() - Statuses.size());
  Out << Line << "\n" << SweepMeansLine(Rows) << "\n";
  Out << "sweep: results in " << PrintableName(Dir / "sweep.tsv") << ", "
      << PrintableName(Dir / "sweep.png") << " and " << PrintableName(Dir / "sweep.svg")
      << ", logs in " << PrintableName(Dir / "sweep-logs") << "\n";
  if (!ScaleRows.empty())
    Out << "sweep: the alarms' operating curve in " << PrintableName(Dir / kAlarmCurveFiles[1])
        << " and " << PrintableName(Dir / kAlarmCurveFiles[2]) << ", its points in "
        << PrintableName(Dir / kAlarmCurveFiles[0]) << "\n";
  const bool AllOk = Statuses.size() == Runs.size() &&
                     std::all_of(Statuses.begin(), Statuses.end(),
                                 [](const std::string& S) { return S == kStatusOk; });
  if (Strict) {
    const size_t Short = StrictShortfall(Runs);
    if (Short > 0) {
      Out << Format(
          "sweep: --strict: %zu of %zu runs not ok and fully recognised on both "
          "channels\n",
          Short, Runs.size());
      return kExitFailed;
    }
  }
  return AllOk ? kExitOk : kExitFailed;
}

int RunSweep(const TRunOptions& Options, std::ostream& Out, std::ostream& Err) {
  return RunSweep(Options, TSweepSetup{}, Out, Err);
}

int RunSweep(const TRunOptions& Options, const TSweepSetup& Setup, std::ostream& Out,
             std::ostream& Err) {
  std::vector<TSweepRun> Runs = SweepRuns(Options);
  const fs::path Dir = Options.TablesDir.empty() ? fs::path(".") : fs::path(Options.TablesDir);
  const fs::path Logs = Dir / "sweep-logs";
  std::error_code Ec, KindEc;
  fs::create_directories(Logs, Ec);
  if (!fs::is_directory(Logs, KindEc)) {
    Err << "orvo-run: cannot create the folder " << PrintableName(Logs) << ": "
        << (Ec ? Ec.message() : "it is not a folder") << "\n";
    return kExitFailed;
  }
  TWorkFolder Work;
  if (Work.Path().empty()) {
    Err << "orvo-run: cannot create a temporary folder for the sweep's runs\n";
    return kExitFailed;
  }
  const std::string Program =
      Setup.Program.empty() ? RunningExecutablePath().string() : Setup.Program;
  const int MaxRunning = Setup.Parallelism > 0 ? Setup.Parallelism : SweepParallelism();
  // Each run going at once keeps to its own share of the processors, so that the threads the
  // runs start (half their processors a channel) do not outnumber the cores; the results do
  // not depend on how many threads a run has.
  const int Slots =
      static_cast<int>(std::min<size_t>(MaxRunning, std::max<size_t>(Runs.size(), 1)));
  const std::vector<std::vector<int>> Shares =
      SweepCpuShares(AffinityCpus(), CgroupCpuLimit(), Slots);
  std::vector<bool> ShareTaken(Slots, false);
  auto Available =
      Setup.AvailableMemory ? Setup.AvailableMemory : [] { return SweepAvailableMemory(); };
  auto Resident = Setup.Resident ? Setup.Resident : [](pid_t P) { return ProcessResidentBytes(P); };
  const int SpeedEnd = Options.Scene.SpeedEnd;  // every run of the grid ends at it
  auto PeakOf = Setup.PeakBytes ? Setup.PeakBytes : [SpeedEnd](int S, int W) {
    return SweepRunPeakBytes(S, W, SpeedEnd);
  };

  InstallStopSignals();  // a stop request only, seen by the loop below
  std::map<pid_t, TActiveRun> Running;
  size_t Next = 0, Done = 0;
  std::optional<uint64_t> IdleMemory;  // what was available when no run of the sweep was in flight
  TSweepProgress Progress(Err, Options.Quiet ? TProgressStyle::psNone : Setup.Progress,
                          Setup.ProgressColumns);
  auto Counts = [&] {
    return Format("sweep: %zu of %zu runs done, %zu running", Done, Runs.size(), Running.size());
  };
  // The progress of a run that has ended (Seconds negative: it could not be started).
  auto Ended = [&](size_t Index, double Seconds) {
    std::string Run = SweepRunName(Runs[Index]) + ": " + RowStatus(Runs[Index].Row);
    if (Seconds >= 0) Run += Format(" in %.1f s", Seconds);
    Progress.Finished(Counts(), Run);
  };
  // A run that has ended: its row completed from what its process wrote and how it ended, its
  // log moved into place. Returns how long it ran.
  auto Finish = [&](const TActiveRun& A, const TChildEnd& End) {
    TSweepRun& R = Runs[A.Index];
    TRunEnd E;
    E.Child = End;
    E.TimedOut = A.TimedOut;
    E.Seconds = std::chrono::duration<double>(TClock::now() - A.Started).count();
    E.Log = ReadWhole(A.LogPart);
    SetRunRows(R, ReadWhole(A.RowFile), E, Options.AlarmScales);
    std::error_code Ignored;
    fs::rename(A.LogPart, A.LogFile, Ignored);
    ++Done;
    return E.Seconds;
  };

  Progress.Show(Counts());
  while (Done < Runs.size() && StopSignal() == 0) {
    // Start what the cores and the memory allow: a run's peak must fit beside the peaks of the
    // runs in flight within the memory the sweep had while none of them ran, and beside what
    // they hold within what is free now. A run that does not fit waits for one to end, unless
    // nothing runs (it then refuses itself with its own message).
    while (Next < Runs.size() && static_cast<int>(Running.size()) < MaxRunning) {
      const TSweepRun& R = Runs[Next];
      const uint64_t Need = PeakOf(R.Speed, R.Wagons);
      if (Running.empty()) {
        IdleMemory = Available();
      } else {
        std::vector<TRunInFlight> InFlight;
        for (const auto& [Pid, A] : Running) InFlight.push_back({A.Peak, Resident(Pid)});
        const std::optional<uint64_t> Budget = SweepMemoryBudget(IdleMemory, Available(), InFlight);
        if (!AdmitSweepRun(Need, InFlight, Budget, Setup.Reserve)) break;
      }
      TActiveRun A;
      A.Index = Next;
      const std::string Name = SweepRunName(R);
      A.RowFile = Work.Path() / (Name + ".tsv");
      A.LogFile = Logs / (Name + ".txt");
      A.LogPart = Logs / ("." + Name + ".txt.part");
      A.Peak = Need;
      A.Share = static_cast<int>(std::find(ShareTaken.begin(), ShareTaken.end(), false) -
                                 ShareTaken.begin());
      const fs::path Debug = Work.Path() / Name;
      const int Limit = Options.RunTimeout > 0
                            ? Options.RunTimeout
                            : DefaultRunTimeoutSeconds(R.Speed, R.Wagons, SpeedEnd) +
                                  ExternalAllowance(Options, R.Speed, R.Wagons, SpeedEnd);
      A.Started = TClock::now();
      A.Deadline = A.Started + std::chrono::seconds(Limit);
      fs::remove(A.LogPart, Ec);
      ++Next;
      try {
        std::vector<std::string> Argv = {Program,
                                         "--speed",
                                         std::to_string(R.Speed),
                                         "--wagons",
                                         std::to_string(R.Wagons),
                                         "--seed",
                                         std::to_string(R.Seed)};
        for (const std::string& Arg : SweepRunArguments(Options, R)) Argv.push_back(Arg);
        Argv.insert(Argv.end(),
                    {"--summary", A.RowFile.string(), "--debug-folder", Debug.string()});
        const pid_t Pid = StartLoggedChild(Argv, A.LogPart,
                                           Shares.empty() ? std::vector<int>{} : Shares[A.Share]);
        Running[Pid] = A;
        ShareTaken[A.Share] = true;
      } catch (const std::exception& E) {
        TRunEnd End;
        End.ForcedStatus = kFailedPrefix + StatusReason(E.what());
        SetRunRows(Runs[A.Index], "", End, Options.AlarmScales);
        ++Done;
        Ended(A.Index, -1);
      }
    }
    Progress.Show(Counts());
    if (Running.empty()) continue;
    Pause(0.05);
    const auto Now = TClock::now();
    for (auto It = Running.begin(); It != Running.end();) {
      TActiveRun& A = It->second;
      if (std::optional<TChildEnd> End = TryReap(It->first)) {
        const double Seconds = Finish(A, *End);
        const size_t Index = A.Index;
        ShareTaken[A.Share] = false;
        It = Running.erase(It);
        Ended(Index, Seconds);
        continue;
      }
      // Past its limit a run is asked to stop, and killed when it does not within 5 s.
      if (!A.TimedOut && Now >= A.Deadline) {
        A.TimedOut = true;
        A.Killed = Now;
        SignalChild(It->first, SIGTERM);
      } else if (A.TimedOut && Now - A.Killed > std::chrono::seconds(5)) {
        SignalChild(It->first, SIGKILL);
      }
      ++It;
    }
  }

  const int Stop = StopSignal();
  RemoveStopSignals();
  if (Stop != 0) {
    // Stopped: every running run is asked to stop, then killed after 10 s; their rows are not
    // kept (they did not finish), the rows done so far are.
    for (const auto& [Pid, A] : Running) SignalChild(Pid, SIGTERM);
    const auto Asked = TClock::now();
    while (!Running.empty()) {
      for (auto It = Running.begin(); It != Running.end();) {
        if (TryReap(It->first)) {
          std::error_code Ignored;
          fs::rename(It->second.LogPart, It->second.LogFile, Ignored);
          It = Running.erase(It);
        } else {
          if (TClock::now() - Asked > std::chrono::seconds(10)) SignalChild(It->first, SIGKILL);
          ++It;
        }
      }
      if (!Running.empty()) Pause(0.05);
    }
    Err << Format("sweep: stopped by %s after %zu of %zu runs; the finished runs are kept\n",
                  Stop == SIGINT ? "SIGINT" : "SIGTERM", Done, Runs.size());
    GlobalLog(Format("Sweep stopped by %s after %zu of %zu runs",
                     Stop == SIGINT ? "SIGINT" : "SIGTERM", Done, Runs.size()),
              etWarning);
  }
  const int Code = WriteSweepResults(Runs, Dir, Out, Err, Options.Strict, Options.HeatMapExternal);
  return Stop != 0 ? StopExitCode(Stop) : Code;
}

}  // namespace orvo
