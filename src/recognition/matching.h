// The matching of a recognition run: the search for the detection settings (width factor of the
// wheel-line span, lines count, summation mode, kind of first pass) under which the wheel
// candidates form an axle sequence that the wagon counting accepts, the choice of the best
// combination and, when even that one leaves red wheels, the re-detection of the frames around
// them with every method of the list. The caller owns the caches, the candidate table, the axle
// sequence and the log; the matcher owns its working tables for the length of one run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "recognition/analysis_table.h"
#include "recognition/counting_memo.h"
#include "recognition/frame_caches.h"
#include "recognition/general_parameters.h"
#include "recognition/red_intervals.h"
#include "recognition/wheel_candidates.h"
#include "shell/kadr_info.h"
#include "wagons/axle_sequence.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {

// The kind of first pass: both first-pass methods merged, or the first one alone.
enum TFirstMethodType : uint8_t { fmtBoth = 0, fmtOnly0Method = 1 };

// Width factors of the wheel-line span, indexed by WidthId.
inline constexpr std::array<double, 5> WheelLineWidthFactors = {1.2, 1.08219, 1.3, 1.4, 1.0};

// One evaluated combination of detection settings; every field starts at zero.
struct TEnterAndResultParameters {
  int32_t CurrSCount = 0;                      // lines count
  TSelectWLineMethods CurrSumMethod = swlSum;  // summation mode
  int32_t WidthId = 0;                         // index into WheelLineWidthFactors
  bool Result = false;                         // the wagon counting accepted the sequence
  int32_t WheelsCount = 0;                     // axle entries (failed combinations)
  int32_t RedFramesCount = 0;                  // red frames (failed combinations)
  double Correlation = 0;                      // with the ideal train; 0 when failed
  int32_t IntervalCount = 0;                   // red intervals (failed combinations)
  TFirstMethodType FirstMethod = fmtBoth;
};
using TCandidateList = std::vector<TEnterAndResultParameters>;

// The choice among the evaluated combinations, in list order; -1 when none can be chosen.
// With Any (some combination succeeded): the first successful one of the highest correlation
// above 0. Otherwise the one with fewest red frames that still sees enough wheels, which updates
// bestRed, bestWheels and SelScount on the way.
int SelectCandidate(const TCandidateList& List, bool Any, int& bestRed, int& bestWheels,
                    int& SelScount);

// Whether no wagon counting of this run can raise a failure, whatever axle sequence it counts:
// the wheel diameter gives the counting by lengths its scale (more than 5 pixels), no wagon type
// of the catalogue has a zero distance between axles, and the motion table covers every frame
// an axle can stand at. Then the fast matching leaves out the countings whose results nothing
// reads.
bool CountingCannotFail(const TGeneralParameters& P, const TKadrInfoArray& KI, int FramesCount,
                        const TIdWagArray& Ideal);

// Kadrs := n records, all fields zero.
void ResetKadrs(int n, TAllKadrs& Kadrs);
// Frame by frame, First := Second except where only First holds a candidate.
void MergeKadrs(TAllKadrs& First, const TAllKadrs& Second, int n);
// For every red interval i of Intervals[0..d-1] whose frames a..b hold Before[a..b] red frames
// before and After[a..b] after the new detection: when After + 10 < Before, Accepted[a..b] :=
// New[a..b] and the interval is logged. Returns whether any interval was taken.
bool TakeBetterIntervals(const TIntervals& Intervals, int d, const TDynByteArray& Before,
                         const TDynByteArray& After, const TAllKadrs& New, TAllKadrs& Accepted,
                         std::vector<std::string>& LogList);

// The working state and steps of one matching run. The steps are public so that each can be run
// alone; MatchTrain runs them all.
class TTrainMatcher {
 public:
  // Sizes the working tables, empties AllKadrs to n zeroed frames. The frames' wheel bands are
  // read from Bands when given (the cache may then be empty: the plain path, which sums the
  // cache's rows, is not available), else from the cache.
  TTrainMatcher(TGeneralParameters& P, const TCache& Cache, int FramesCount, double Speed,
                const TKadrInfoArray& KI, TAllKadrs& AllKadrs, std::unique_ptr<TSearch>& Search,
                std::vector<std::string>& LogList, const TIdWagArray& Ideal,
                const TFrameBands* Bands = nullptr);
  virtual ~TTrainMatcher() = default;
  TTrainMatcher(const TTrainMatcher&) = delete;
  TTrainMatcher& operator=(const TTrainMatcher&) = delete;

  // The whole matching; true when the final axle sequence was accepted.
  bool Match();

  // Evaluates every combination of one kind (WidthId, then lines count, then mode) and appends
  // it to Candidates; returns whether any succeeded.
  bool SearchCandidates(TFirstMethodType Kind);
  // The same search over both kinds, with the combinations shared out over Threads threads:
  // each thread evaluates on private copies of the parameters, column sums, candidate tables
  // and axle sequence, the outcomes and log lines are taken in the list's order, and the last
  // pair of combinations is evaluated here, so that the matcher leaves the search exactly as
  // the sequential one does. Returns whether any combination succeeded.
  bool SearchCandidatesShared(int Threads);
  // The analyses of every combination of the candidate search.
  std::vector<TAnalysisKey> SearchAnalysisKeys() const;
  // The analyses the current settings ask for.
  TAnalysisKey CurrentAnalysisKey() const;
  // Evaluates one combination by its kind.
  void TryCandidate(TEnterAndResultParameters& c);
  void TryCandidateBoth(TEnterAndResultParameters& c);
  void TryCandidateOnly0(TEnterAndResultParameters& c);
  // The fmtBoth first pass into AllKadrs and Search.
  void MatchBothFirstMethods();
  bool DetectAndCount(TAllKadrs& Kadrs, std::unique_ptr<TSearch>& S);
  // DetectAndCount whose result nothing reads (S is replaced before anything reads it): on the
  // fast path, where the counting cannot fail, the detection alone.
  void DetectAndCountUnread(TAllKadrs& Kadrs, std::unique_ptr<TSearch>& S);
  bool FilterAndCount(TAllKadrs& Kadrs, std::unique_ptr<TSearch>& S);
  // The axle sequence of a candidate table into S (MakeSearchFromKadrs); on the fast path an
  // existing sequence is emptied and refilled instead of allocated and zeroed anew.
  void MakeSequence(std::unique_ptr<TSearch>& S, const TAllKadrs& Kadrs);
  // The wagon counting of a sequence just made (S->WagCounter); on the fast path a sequence
  // with the gaps of one counted before in this run takes that counting's outcome.
  bool CountFresh(TSearch& S);
  // Logs the red part of a failed sequence; returns its red frames.
  int LogMatchFailure(const TSearch& S, TIntervals& Intervals, int Scount, int& IntervalCount,
                      int& WheelsCount);
  // The refinement over methods 1 .. last of the list, with its progress messages; returns the
  // success of the last attempt.
  bool RefineMethods();
  // One refinement attempt over the sequence of spans for a lines count; failures inside it are
  // swallowed and its result is then the last result of RefineRedIntervals (false if none).
  virtual bool TryLinesCount(int LinesCount, TSelectWLineMethods Mode);
  // One re-detection of the red intervals with the current settings.
  virtual bool RefineRedIntervals();

  // The run's arguments.
  TGeneralParameters& P;
  const TCache& Cache;
  const TFrameBands Bands;  // of the cache, or the ones given
  const int n;
  const double Speed;
  const TKadrInfoArray& KI;
  TAllKadrs& AllKadrs;
  std::unique_ptr<TSearch>& Search;
  std::vector<std::string>& LogList;
  const TIdWagArray& Ideal;

  // The run's working state.
  TIntervals Intervals1, Intervals2;
  TDynByteArray Marks1, Marks2;
  TWideCache Wide;  // the column sums (of the plain path; sized at its first use)
  TAllKadrs TempAllKadrs;
  std::unique_ptr<TSearch> TempSearch;
  TCandidateList Candidates;
  int bestRed, bestWheels, HalfCount = 0, SelScount;
  // Index into Candidates of the chosen combination; -1 while none was chosen.
  int ChosenIndex = -1;

  // True: every combination is evaluated, every column sum built from scratch and every frame
  // analysed by each detection. False (the default): a combination that differs from the one
  // evaluated just before only in the summing mode (swlSum and swlABSSum give the same sums)
  // takes that one's outcome, and the detections judge frames from the run's analysis table,
  // which analyses each frame once for every lines count, span and kind of analysis (those of
  // the candidate search before it starts, any other at its first use). Both give the same
  // results, logs and files.
  bool PlainPath = false;
  // Threads the candidate search may use; 0: the cores the two channels' workers leave free
  // (CoresPerChannel). With 1, with the plain path or with full debugging (its candidate
  // tables are files written as the combinations go) the search runs in order on this thread.
  // Every choice gives the same results, logs and files.
  int Threads = 0;
  // A stop request (closing the program) ends the matching before its next combination or lines
  // count; the match then fails.
  std::stop_token Stop;

 private:
  void Log(std::string Text) { LogList.push_back(std::move(Text)); }
  // Slot 0 of the method list takes method, const1 and const2 of first-pass method k.
  void LoadFirstMethod(int k);
  // Lines count, span and column sums of a combination.
  void ApplyCandidate(const TEnterAndResultParameters& c);
  // Result, correlation or red measures of a combination after its first pass.
  void CountCandidate(TEnterAndResultParameters& c, const char* Prefix);
  void LogSuccess(const char* Prefix, const TEnterAndResultParameters& c);
  void WriteDebugTable() const;
  // Column sums of a lines count for frames From..To (the plain path builds them; the fast path
  // checks the request as the build would and notes what the sums hold).
  void UpdateWide(int LinesCount, int From, int To, TSelectWLineMethods Mode);
  // AnalyzeFrames and FilterWheelRuns with the current settings (DetectWheels), the analyses
  // taken from the table on the fast path.
  void Detect(TAllKadrs& Kadrs);
  // Whether c evaluates to what the combination evaluated just before gave, and its outcome then.
  bool RepeatsLastEvaluation(const TEnterAndResultParameters& c) const;
  void RepeatLastEvaluation(TEnterAndResultParameters& c);
  bool Stopped() const { return Stop.stop_requested(); }
  // The combinations of the candidate search in list order, paired by lines count: swlSum,
  // then swlABSSum of the same kind, WidthId and lines count.
  std::vector<std::array<TEnterAndResultParameters, 2>> CandidatePairs() const;
  // Evaluates a pair from a fresh start (the second takes the first one's outcome).
  void TryCandidatePair(std::array<TEnterAndResultParameters, 2>& Pair);
  struct TCandidateWorker;

  // The countings of this run's fresh sequences.
  TCountingMemo FCountings;
  // Shared with the candidate workers of a shared search.
  std::shared_ptr<TAnalysisTable> FAnalyses;
  // CountingCannotFail of the run's arguments.
  bool FCountingCannotFail = false;
  // What the column sums hold: lines count and mode of the last request.
  int FWideLines = 0;
  TSelectWLineMethods FWideMode = swlSum;
  // The combination whose evaluation AllKadrs, Search and P hold; empty once anything else ran.
  std::optional<TEnterAndResultParameters> FLastEvaluated;
};

// The matching stage (see TTrainMatcher): Speed is the task's average speed negated, Search
// receives the accepted axle sequence (made anew on every attempt), LogList the run log.
// Chosen, when given, receives the chosen combination (left alone when none was chosen). Bands,
// when given, are the frames' wheel bands in place of the cache's (see TTrainMatcher).
bool MatchTrain(TGeneralParameters& P, const TCache& Cache, int FramesCount, double Speed,
                const TKadrInfoArray& KI, TAllKadrs& AllKadrs, std::unique_ptr<TSearch>& Search,
                std::vector<std::string>& LogList, const TIdWagArray& Ideal,
                std::stop_token Stop = {}, TEnterAndResultParameters* Chosen = nullptr,
                const TFrameBands* Bands = nullptr);

}  // namespace orvo
