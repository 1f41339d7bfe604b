/*
 * Searches for the detection settings that let a train's wheels be counted into wagons, then
 * repairs what is left unexplained. Match evaluates combinations of span width, lines count, sum
 * mode and first-pass method, picks one and replays it so that the parameters, frame table and
 * sequence belong to it. If its count still fails, RefineMethods retries the red intervals with
 * the other methods and takes over only the intervals that improve. The evaluations share and
 * overwrite P, AllKadrs and Search, so their order matters; the threaded search gives each worker
 * its own copies and merges the outcomes in list order.
 */
#include "recognition/matching.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "recognition/kadrs_table.h"
#include "recognition/search_builder.h"
#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "shell/text_format.h"
#include "shell/work_sharing.h"
#include "shell/working_folders.h"

namespace orvo {

namespace {

constexpr int kIntervalSlots = 1024;
// With 20 as the upper limit a lines count stays within the 21 rows of a band; a request beyond
// the band is an error.
constexpr int kMaxLinesCount = 20;
constexpr int kMinLinesCount = 5;
// A new detection replaces a red interval when it leaves more than this many fewer red frames.
constexpr int kRedFramesGain = 10;

constexpr const char* kSuccessText =
    "Совмещение - распознавание удачно, колёс: %d, Вагонов: %d; Lines count = %d, Method = %d, "
    "Width = %.2f, Correlation = %.2f";

constexpr const char* kOnly0Prefix = "Метод 0: ";

// A scount of 10 gives lines counts 5 to 20. A scount of 2 gives 5 to 4, an empty range, and then
// no combination is evaluated.
int LowestLinesCount(const TGeneralParameters& P) {
  return std::max(P.General.scount / 2, kMinLinesCount);
}

int HighestLinesCount(const TGeneralParameters& P) {
  return std::min(2 * P.General.scount, kMaxLinesCount);
}

double WidthFactor(int WidthId) {
  if (WidthId < 0 || WidthId >= static_cast<int>(WheelLineWidthFactors.size()))
    throw std::out_of_range("Width index " + std::to_string(WidthId) + " outside 0.." +
                            std::to_string(WheelLineWidthFactors.size() - 1));
  return WheelLineWidthFactors[WidthId];
}

// Kadrs[a..b] (cut to both tables) := Src[a..b].
void CopyFrames(const TAllKadrs& Src, TAllKadrs& Kadrs, int a, int b) {
  const int Last =
      std::min({b, static_cast<int>(Src.size()) - 1, static_cast<int>(Kadrs.size()) - 1});
  for (int f = std::max(a, 0); f <= Last; ++f) Kadrs[f] = Src[f];
}

}  // namespace

// With Any, the highest correlation among the successes wins; the strict comparison keeps the
// earliest of equals and never takes 0. Otherwise each candidate is compared with the best so far:
// fewer red frames with no fewer wheels, or under half the red frames with at least 97% of the
// wheels. From 100 red frames and 200 wheels, 49 red and 195 wheels wins, but 50 red does not. The
// three reference arguments change only in this second case.
int SelectCandidate(const TCandidateList& List, bool Any, int& bestRed, int& bestWheels,
                    int& SelScount) {
  int Index = -1;
  double best = 0.0;
  for (int k = 0; k < static_cast<int>(List.size()); ++k) {
    const TEnterAndResultParameters& c = List[k];
    if (Any) {
      if (c.Result && c.Correlation > best) Index = k, best = c.Correlation;
    } else if ((bestRed > c.RedFramesCount && bestWheels <= c.WheelsCount) ||
               (c.WheelsCount >= bestWheels * 0.97 && bestRed / 2 > c.RedFramesCount)) {
      Index = k;
      bestRed = c.RedFramesCount;
      bestWheels = c.WheelsCount;
      SelScount = c.CurrSCount;
    }
  }
  return Index;
}

// Tells whether a count whose result is discarded may be left out. False is the cautious answer:
// DetectAndCountUnread then runs the count, so an error it raises still surfaces.
bool CountingCannotFail(const TGeneralParameters& P, const TKadrInfoArray& KI, int FramesCount,
                        const TIdWagArray& Ideal) {
  if (P.Center.MinDiameter <= 5) return false;
  if (KI.realcount != 0 && KI.ki.size() < static_cast<size_t>(std::max(FramesCount, 0)))
    return false;
  // Delta[0] is not examined, and the bound stops at kMaxWagonAxles even if a catalogue entry has
  // a larger Count.
  for (int j = 0; j < CatalogueCount(Ideal); ++j) {
    const TIdWag& W = Ideal.Items[j];
    for (int k = 1; k < std::min(W.Count, kMaxWagonAxles + 1); ++k)
      if (W.Delta[k] == 0) return false;
  }
  return true;
}

void ResetKadrs(int n, TAllKadrs& Kadrs) {
  Kadrs.assign(static_cast<size_t>(std::max(n, 0)), TKadrs{});
}

// The first table keeps its frame only where it has a detection and the second has none. Where
// both or neither have one, the second table's record is taken.
void MergeKadrs(TAllKadrs& First, const TAllKadrs& Second, int n) {
  const int Last = std::min({n, static_cast<int>(First.size()), static_cast<int>(Second.size())});
  for (int i = 0; i < Last; ++i)
    if (Second[i].It || !First[i].It) First[i] = Second[i];
}

// Both mark arrays are counted over the same interval, so the comparison is local to it. With 30
// red frames before, 19 after replaces the frames and 20 does not. Accepted is changed in place,
// and true tells the caller that its sequence must be rebuilt.
bool TakeBetterIntervals(const TIntervals& Intervals, int d, const TDynByteArray& Before,
                         const TDynByteArray& After, const TAllKadrs& New, TAllKadrs& Accepted,
                         std::vector<std::string>& LogList) {
  bool Changed = false;
  for (int i = 0; i < d; ++i) {
    const int a = Intervals.at(i).begininterval, b = Intervals.at(i).endinterval;
    const int f = CountMarked(Before, a, b);
    const int g = CountMarked(After, a, b);
    if (g + kRedFramesGain < f) {
      CopyFrames(New, Accepted, a, b);
      LogList.push_back(Format("  interval:%d  Red frames:%d  Red frames before:%d", i, g, f));
      Changed = true;
    }
  }
  return Changed;
}

TTrainMatcher::TTrainMatcher(TGeneralParameters& P, const TCache& Cache, int FramesCount,
                             double Speed, const TKadrInfoArray& KI, TAllKadrs& AllKadrs,
                             std::unique_ptr<TSearch>& Search, std::vector<std::string>& LogList,
                             const TIdWagArray& Ideal, const TFrameBands* Bands)
    : P(P),
      Cache(Cache),
      Bands(Bands ? *Bands : CacheBands(Cache)),
      n(FramesCount),
      Speed(Speed),
      KI(KI),
      AllKadrs(AllKadrs),
      Search(Search),
      LogList(LogList),
      Ideal(Ideal),
      Intervals1(kIntervalSlots),
      Intervals2(kIntervalSlots),
      Marks1(static_cast<size_t>(std::max(n, 0))),
      Marks2(static_cast<size_t>(std::max(n, 0))),
      TempSearch(std::make_unique<TSearch>()),
      bestRed(n + 1),
      bestWheels(-1),
      SelScount(P.General.scount),
      FAnalyses(std::make_shared<TAnalysisTable>(this->Bands)),
      FCountingCannotFail(CountingCannotFail(P, KI, n, Ideal)) {
  // The initialisers above have already run; their max(n, 0) lets a negative count reach this
  // error instead of becoming a huge vector size.
  if (n < 0) throw std::invalid_argument("Negative frame count " + std::to_string(n));
  ResetKadrs(n, AllKadrs);
  ResetKadrs(n, TempAllKadrs);
}

// Runs search, selection, replay and, if needed, refinement. A false result can mean a stop
// request, no selectable combination or a failed count.
bool TTrainMatcher::Match() {
  P.WagRecognizeParameters.WagRecognizeMethod = wrmAbsolute;
  const int Shared = Threads > 0 ? Threads : CoresPerChannel();
  // The analyses of the whole search are prepared up front, so the evaluations can fetch them by
  // key from the shared table.
  if (!PlainPath && !Stopped()) FAnalyses->Prepare(SearchAnalysisKeys(), Shared, Stop);
  bool Any;
  // Full debugging stays sequential because the evaluations write debug tables whose names depend
  // on lines count and method but not on width, so threads could write the same file.
  if (Shared > 1 && !PlainPath && !P.General.fulldebug) {
    Any = SearchCandidatesShared(Shared);
  } else {
    Any = SearchCandidates(fmtBoth);
    // The call stands left of the || so that the second search runs even when the first has
    // already succeeded.
    Any = SearchCandidates(fmtOnly0Method) || Any;
  }
  if (Stopped()) return false;
  const int Index = SelectCandidate(Candidates, Any, bestRed, bestWheels, SelScount);
  // Without a selectable combination (none evaluated, or no correlation above 0) the match
  // fails here; Search keeps the last evaluated sequence.
  if (Index < 0) return false;
  ChosenIndex = Index;
  TEnterAndResultParameters& Chosen = Candidates[Index];
  // Later evaluations have overwritten the parameters, frames and sequence, so the chosen
  // combination is evaluated again to restore them. This adds nothing to Candidates, so the
  // reference stays valid.
  TryCandidate(Chosen);
  bool ok = Search->WagCounter(CountingParameters(P), Ideal);
  if (ok) {
    LogSuccess("", Chosen);
  } else {
    // Refinement rejects a trial with no more wheels than this: from 201 wheels the limit is 100,
    // and a trial needs at least 101.
    HalfCount = Search->Count() / 2;
    int IntervalCount = 0, WheelsCount = 0;
    LogMatchFailure(*Search, Intervals1, SelScount, IntervalCount, WheelsCount);
    if (Search->Count() > 0) ok = RefineMethods();
  }
  if (ok && P.General.fulldebug) WriteDebugTable();
  return ok;
}

bool TTrainMatcher::SearchCandidates(TFirstMethodType Kind) {
  bool Any = false;
  for (int WidthId = 0; WidthId < static_cast<int>(WheelLineWidthFactors.size()); ++WidthId) {
    // Read anew for each width because evaluating a combination also sets scount. The range of a
    // width therefore follows from the scount the previous one left, which CandidatePairs has to
    // reproduce.
    const int Low = LowestLinesCount(P), High = HighestLinesCount(P);
    for (int lc = Low; lc <= High; ++lc)
      for (TSelectWLineMethods Mode : {swlSum, swlABSSum}) {
        if (Stopped()) return Any;
        TEnterAndResultParameters c;
        c.CurrSCount = lc;
        c.CurrSumMethod = Mode;
        c.WidthId = WidthId;
        c.FirstMethod = Kind;
        TryCandidate(c);
        Any = Any || c.Result;
        Candidates.push_back(c);
      }
  }
  return Any;
}

// A thread's own matcher for the shared candidate search, over its own copies of what the
// evaluation of a combination writes; the caches, motion table and catalogue are read only.
struct TTrainMatcher::TCandidateWorker {
  explicit TCandidateWorker(const TTrainMatcher& Main)
      : P(Main.P),
        Matcher(P, Main.Cache, Main.n, Main.Speed, Main.KI, AllKadrs, Search, Log, Main.Ideal,
                &Main.Bands) {
    // The worker stops with the main matcher and uses its prepared analysis table in place of the
    // one its own constructor made.
    Matcher.Stop = Main.Stop;
    Matcher.FAnalyses = Main.FAnalyses;
  }
  // Matcher is declared last because members are constructed in declaration order and it is built
  // from the four before it.
  TGeneralParameters P;
  TAllKadrs AllKadrs;
  std::unique_ptr<TSearch> Search;
  std::vector<std::string> Log;
  TTrainMatcher Matcher;
};

// Lists the combinations in the order SearchCandidates evaluates them, without evaluating any. The
// two sum modes of a lines count form a pair because they give the same sums for unsigned samples.
std::vector<std::array<TEnterAndResultParameters, 2>> TTrainMatcher::CandidatePairs() const {
  std::vector<std::array<TEnterAndResultParameters, 2>> Pairs;
  // The lines counts of a WidthId are read from the parameters as the evaluations before have
  // left them: each evaluation sets the span of its width factor, and with it scount.
  TGeneralParameters Q = P;
  for (TFirstMethodType Kind : {fmtBoth, fmtOnly0Method})
    for (int WidthId = 0; WidthId < static_cast<int>(WheelLineWidthFactors.size()); ++WidthId) {
      const int Low = LowestLinesCount(Q), High = HighestLinesCount(Q);
      // An empty range evaluates nothing in the sequential search, so scount must stay as it was
      // for the next width here too.
      if (Low <= High) SetWheelLineWidth(Q, WidthFactor(WidthId));
      for (int lc = Low; lc <= High; ++lc) {
        std::array<TEnterAndResultParameters, 2> Pair;
        for (int i = 0; i < 2; ++i) {
          Pair[i].CurrSCount = lc;
          Pair[i].CurrSumMethod = i == 0 ? swlSum : swlABSSum;
          Pair[i].WidthId = WidthId;
          Pair[i].FirstMethod = Kind;
        }
        Pairs.push_back(Pair);
      }
    }
  return Pairs;
}

// Forgetting the last evaluation makes the pair independent of what this matcher did before: the
// first member is evaluated and the second repeats its outcome.
void TTrainMatcher::TryCandidatePair(std::array<TEnterAndResultParameters, 2>& Pair) {
  FLastEvaluated.reset();
  for (TEnterAndResultParameters& c : Pair) TryCandidate(c);
}

// Spreads the pairs over threads and merges them as if they had run one after another. The last
// pair is evaluated by this matcher itself, which leaves P, AllKadrs and Search as the sequential
// search would.
bool TTrainMatcher::SearchCandidatesShared(int Threads) {
  struct TPairOutcome {
    std::array<TEnterAndResultParameters, 2> Pair;
    std::vector<std::string> Log;
    std::exception_ptr Error;
    bool Done = false;
  };
  std::vector<TPairOutcome> Outcomes;
  for (const auto& Pair : CandidatePairs()) Outcomes.push_back({Pair, {}, nullptr, false});
  if (Outcomes.empty()) return false;
  // Every pair but the last on the threads; the workers start from this matcher's parameters,
  // which nothing changes until the threads have ended.
  const int Shared = static_cast<int>(Outcomes.size()) - 1;
  std::vector<std::unique_ptr<TCandidateWorker>> Workers(static_cast<size_t>(Threads));
  ShareWork(Shared, Threads, [&](int Item, int Worker) {
    if (Stopped()) return;
    auto& W = Workers[static_cast<size_t>(Worker)];
    if (!W) W = std::make_unique<TCandidateWorker>(*this);
    TPairOutcome& Out = Outcomes[static_cast<size_t>(Item)];
    // The log was moved out after the previous item, and a moved-from vector has unspecified
    // contents until it is cleared.
    W->Log.clear();
    try {
      W->Matcher.TryCandidatePair(Out.Pair);
    } catch (...) {
      // The exception is kept with its pair and raised during the merge, so the pair that comes
      // first in the list decides which error is seen, not the fastest thread.
      Out.Error = std::current_exception();
    }
    Out.Log = std::move(W->Log);
    Out.Done = true;
  });
  // In list order, as the sequential search would have logged and listed them; it would have
  // ended at the first failure, after that pair's lines.
  bool Any = false;
  for (int i = 0; i < Shared; ++i) {
    TPairOutcome& Out = Outcomes[static_cast<size_t>(i)];
    // Finished pairs after an unfinished one are dropped, so Candidates stays a gapless beginning
    // of the list.
    if (!Out.Done) return Any;  // a stop request came first
    for (std::string& Line : Out.Log) Log(std::move(Line));
    if (Out.Error) std::rethrow_exception(Out.Error);
    for (const TEnterAndResultParameters& c : Out.Pair) {
      Any = Any || c.Result;
      Candidates.push_back(c);
    }
  }
  if (Stopped()) return Any;
  auto& Last = Outcomes.back().Pair;
  TryCandidatePair(Last);
  for (const TEnterAndResultParameters& c : Last) {
    Any = Any || c.Result;
    Candidates.push_back(c);
  }
  return Any;
}

void TTrainMatcher::TryCandidate(TEnterAndResultParameters& c) {
  if (!PlainPath && RepeatsLastEvaluation(c)) {
    RepeatLastEvaluation(c);
    return;
  }
  // Cleared before the evaluation and set after it, so one that throws leaves no record that a
  // later call could repeat.
  FLastEvaluated.reset();
  if (c.FirstMethod == fmtBoth)
    TryCandidateBoth(c);
  else
    TryCandidateOnly0(c);
  FLastEvaluated = c;
}

// A repeat is valid only while P, AllKadrs and Search are still those of the last evaluation,
// which is why RefineMethods clears the record. Sums of squares never match.
bool TTrainMatcher::RepeatsLastEvaluation(const TEnterAndResultParameters& c) const {
  auto SameSums = [](TSelectWLineMethods Mode) { return Mode == swlSum || Mode == swlABSSum; };
  return FLastEvaluated && FLastEvaluated->WidthId == c.WidthId &&
         FLastEvaluated->CurrSCount == c.CurrSCount &&
         FLastEvaluated->FirstMethod == c.FirstMethod && SameSums(FLastEvaluated->CurrSumMethod) &&
         SameSums(c.CurrSumMethod);
}

void TTrainMatcher::RepeatLastEvaluation(TEnterAndResultParameters& c) {
  const TEnterAndResultParameters& Last = *FLastEvaluated;
  c.Result = Last.Result;
  c.Correlation = Last.Correlation;
  c.RedFramesCount = Last.RedFramesCount;
  c.IntervalCount = Last.IntervalCount;
  c.WheelsCount = Last.WheelsCount;
  // Search still holds the repeated evaluation's sequence, so the log line can be written from it;
  // c keeps its own sum mode, which a success line shows.
  if (c.Result)
    LogSuccess(c.FirstMethod == fmtBoth ? "" : kOnly0Prefix, c);
  else
    LogMatchFailure(*Search, Intervals1, c.CurrSCount, c.IntervalCount, c.WheelsCount);
}

// The plain path builds the column sums. The other path reads analyses by key and needs none, but
// it makes the same request checks so that both raise the same errors. The recorded lines count
// and mode go into CurrentAnalysisKey.
void TTrainMatcher::UpdateWide(int LinesCount, int From, int To, TSelectWLineMethods Mode) {
  if (PlainPath) {
    Wide.resize(static_cast<size_t>(n));
    BuildWideCache(Cache, LinesCount, Wide, From, To, Mode);
  } else {
    CheckWideCacheRequest(LinesCount, static_cast<int>(std::min(Bands.size(), size_t(n))), From,
                          To);
  }
  FWideLines = LinesCount;
  FWideMode = Mode;
}

// Must be called after UpdateWide and after the span, method and frame range are set. Both plain
// sum modes give the same key; only squares differ.
TAnalysisKey TTrainMatcher::CurrentAnalysisKey() const {
  return TAnalysisKey{FWideLines,
                      FWideMode == swlSQRSum,
                      P.General.left,
                      P.General.right,
                      CurrentMethodParameters(P).method == 8,
                      P.General.start,
                      P.General.stop};
}

// Predicts the keys Detect will ask for during the search, so the fields must agree with
// CurrentAnalysisKey. One member stands for its pair, and fmtBoth needs a key for each of the two
// first methods.
std::vector<TAnalysisKey> TTrainMatcher::SearchAnalysisKeys() const {
  std::vector<TAnalysisKey> Keys;
  TGeneralParameters Q = P;
  for (const auto& Pair : CandidatePairs()) {
    const TEnterAndResultParameters& c = Pair[0];
    SetWheelLineWidth(Q, WidthFactor(c.WidthId));
    for (int k = 0; k < (c.FirstMethod == fmtBoth ? 2 : 1); ++k)
      Keys.push_back(TAnalysisKey{c.CurrSCount, false, Q.General.left, Q.General.right,
                                  Q.FirstMethod[k].method == 8, 1, n - 2});
  }
  return Keys;
}

// Judges every frame in the analysis range, then filters the runs. The filter also runs when the
// range check declines the judging.
void TTrainMatcher::Detect(TAllKadrs& Kadrs) {
  if (PlainPath) {
    DetectWheels(P, Wide, n, Speed, KI, Kadrs);
    return;
  }
  if (CheckAnalysisRange(P, std::min(n, static_cast<int>(Kadrs.size()))))
    JudgeFrames(P, FAnalyses->Get(CurrentAnalysisKey()), Kadrs);
  FilterWheelRuns(Kadrs, Speed, P);
}

void TTrainMatcher::ApplyCandidate(const TEnterAndResultParameters& c) {
  P.LinesCount = static_cast<uint8_t>(c.CurrSCount);
  SetWheelLineWidth(P, WidthFactor(c.WidthId));
  UpdateWide(P.LinesCount, 0, n - 1, c.CurrSumMethod);
}

void TTrainMatcher::TryCandidateBoth(TEnterAndResultParameters& c) {
  ApplyCandidate(c);
  MatchBothFirstMethods();
  CountCandidate(c, "");
}

// Like TryCandidateBoth but with the first of the two first-pass methods alone, so there is no
// second table to merge.
void TTrainMatcher::TryCandidateOnly0(TEnterAndResultParameters& c) {
  ApplyCandidate(c);
  P.CurrentMethod = 0;
  LoadFirstMethod(0);
  P.General.start = 1;
  P.General.stop = n - 2;
  DetectAndCountUnread(AllKadrs, Search);
  FilterWheelRuns(AllKadrs, Speed, P);
  MakeSequence(Search, AllKadrs);
  CountCandidate(c, kOnly0Prefix);
}

// An existing sequence is refilled only if its dynamic type is exactly TSearch; a null pointer or
// a derived type goes through MakeSearchFromKadrs.
void TTrainMatcher::MakeSequence(std::unique_ptr<TSearch>& S, const TAllKadrs& Kadrs) {
  if (!PlainPath && S && typeid(*S) == typeid(TSearch))
    FillSearchFromKadrs(*S, Kadrs, n, P, KI);
  else
    MakeSearchFromKadrs(S, Kadrs, n, P, KI);
}

bool TTrainMatcher::CountFresh(TSearch& S) {
  if (PlainPath) return S.WagCounter(CountingParameters(P), Ideal);
  return FCountings.Count(S, CountingParameters(P), Ideal);
}

// Expects the sequence just made from the candidate's frames. A failure fills the red frame,
// interval and wheel counts that SelectCandidate compares when nothing succeeded; a success fills
// the correlation instead.
void TTrainMatcher::CountCandidate(TEnterAndResultParameters& c, const char* Prefix) {
  c.Result = CountFresh(*Search);
  if (c.Result) {
    c.Correlation = Search->CalculateRecognitionCorrelation(Ideal);
    LogSuccess(Prefix, c);
  } else {
    c.Correlation = 0;
    c.RedFramesCount =
        LogMatchFailure(*Search, Intervals1, c.CurrSCount, c.IntervalCount, c.WheelsCount);
  }
}

void TTrainMatcher::LogSuccess(const char* Prefix, const TEnterAndResultParameters& c) {
  Log(Prefix + Format(kSuccessText, Search->Count(), Search->WagCount(), c.CurrSCount,
                      static_cast<int>(c.CurrSumMethod), WidthFactor(c.WidthId), c.Correlation));
}

// Slot 0 takes effect only while CurrentMethod is 0. Its const3 and signalwidth keep their values.
void TTrainMatcher::LoadFirstMethod(int k) {
  if (P.Methods.empty()) throw std::out_of_range("The detection method list is empty");
  TParameters& Slot = P.Methods[0];
  const TParameters& First = P.FirstMethod[k];
  Slot.method = First.method;
  Slot.const1 = First.const1;
  Slot.const2 = First.const2;
}

void TTrainMatcher::MatchBothFirstMethods() {
  P.CurrentMethod = 0;
  LoadFirstMethod(0);
  // The first and last frames are left out, so each analysed frame has a neighbour on both sides:
  // 500 frames give the range 1 to 498.
  P.General.start = 1;
  P.General.stop = n - 2;
  DetectAndCountUnread(AllKadrs, Search);
  if (P.General.fulldebug) WriteDebugTable();
  LoadFirstMethod(1);
  DetectAndCountUnread(TempAllKadrs, Search);
  // Merging mixes the runs of two methods, so the result is filtered again before the sequence is
  // made from it.
  MergeKadrs(AllKadrs, TempAllKadrs, n);
  FilterWheelRuns(AllKadrs, Speed, P);
  MakeSequence(Search, AllKadrs);
}

bool TTrainMatcher::DetectAndCount(TAllKadrs& Kadrs, std::unique_ptr<TSearch>& S) {
  Detect(Kadrs);
  MakeSequence(S, Kadrs);
  return CountFresh(*S);
}

// For callers that rebuild the sequence afterwards and ignore this count. It is skipped only when
// it cannot fail; otherwise it runs for the error it may raise.
void TTrainMatcher::DetectAndCountUnread(TAllKadrs& Kadrs, std::unique_ptr<TSearch>& S) {
  if (PlainPath || !FCountingCannotFail)
    DetectAndCount(Kadrs, S);
  else
    Detect(Kadrs);
}

bool TTrainMatcher::FilterAndCount(TAllKadrs& Kadrs, std::unique_ptr<TSearch>& S) {
  FilterWheelRuns(Kadrs, Speed, P);
  MakeSequence(S, Kadrs);
  return CountFresh(*S);
}

// Besides logging, it leaves the red intervals in Intervals and returns their total length in
// frames.
int TTrainMatcher::LogMatchFailure(const TSearch& S, TIntervals& Intervals, int Scount,
                                   int& IntervalCount, int& WheelsCount) {
  IntervalCount = FindRedIntervals(S, n, Intervals);
  const int Red = IntervalsLength(IntervalCount, Intervals);
  Log(
      Format("Совмещение: Wheels:%d, Red Wheels:%d, Red frames count=%d, Interval count=%d, "
             "scount=%d",
             S.Count(), S.RedWheelsCount(), Red, IntervalCount, Scount));
  WheelsCount = S.Count();
  return Red;
}

// Tries each method from slot 1 on, with lines counts rising from scount and, if the last of them
// failed, falling from it. Success does not end the loops: ok holds the latest result, and once
// Search has no red intervals each further attempt returns true at once.
bool TTrainMatcher::RefineMethods() {
  FLastEvaluated.reset();
  bool ok = false;
  // One lines count of a method: swlABSSum, then swlSum when that fails.
  auto TryBoth = [&](int lc) {
    ok = TryLinesCount(lc, swlABSSum);
    if (!ok) ok = TryLinesCount(lc, swlSum);
  };
  const int L = static_cast<int>(P.Methods.size());
  for (int m = 1; m <= L - 1; ++m) {
    ReportRecognizeProgress("", P.Channel, static_cast<uint8_t>(RoundToInt(m * 100.0 / L)),
                            P.TrainNumber);
    P.CurrentMethod = static_cast<uint8_t>(m);
    // Base and High are fixed before the loop because each attempt changes the span and with it
    // scount; Low is read only after the rising pass.
    const int Base = P.General.scount;
    const int High = HighestLinesCount(P);
    for (int lc = Base; lc <= High; ++lc) {
      if (Stopped()) return false;
      TryBoth(lc);
    }
    if (ok) continue;
    const int Low = LowestLinesCount(P);
    for (int lc = Base; lc >= Low; --lc) {
      if (Stopped()) return false;
      TryBoth(lc);
    }
  }
  return ok;
}

// Tries the spans in a fixed order, widening and narrowing around the wheel. The first three
// attempts end it on success; after them the last completed attempt decides, also when an
// exception cuts the series short.
bool TTrainMatcher::TryLinesCount(int LinesCount, TSelectWLineMethods Mode) {
  bool Result = false;
  auto Attempt = [&](TWagRecognizeMethod Method) {
    P.WagRecognizeParameters.WagRecognizeMethod = Method;
    Result = RefineRedIntervals();
    return Result;
  };
  try {
    P.LinesCount = static_cast<uint8_t>(LinesCount);
    UpdateWide(LinesCount, 1, n - 1, Mode);
    SetWheelLineWidth(P, 1.2);
    if (Attempt(wrmOnlyAbsolute) || Attempt(wrmAbsolute)) return true;
    SetWheelLineWidth(P, 1.08219);
    if (Attempt(wrmOnlyAbsolute)) return true;
    // From here on every span is tried whatever the attempt before gave.
    Attempt(wrmAbsolute);
    SetWheelLineWidth(P, 1.3);
    Attempt(wrmAbsolute);
    SetWheelLineWidth(P, 1.4);
    Attempt(wrmAbsolute);
    SetWheelLineWidth(P, 1.0);
    Attempt(wrmAbsolute);
  } catch (const std::exception&) {
    // A failed attempt ends this lines count only; the refinement goes on with the next one.
  }
  return Result;
}

// Makes one trial at the current method and span. Frames outside the red intervals are put back
// from the accepted table, so only the doubtful stretches are judged anew. True means no red
// intervals were left or the updated table was counted successfully.
bool TTrainMatcher::RefineRedIntervals() {
  const int d = FindRedIntervals(*Search, n, Intervals1);
  if (d == 0) return true;
  MarkFrames(Intervals1, d, n, Marks1);
  P.General.start = 1;
  P.General.stop = n - 2;
  Detect(TempAllKadrs);
  for (int i = 0; i < n; ++i)
    if (Marks1[i] == 0) TempAllKadrs[i] = AllKadrs[i];
  FilterAndCount(TempAllKadrs, TempSearch);
  if (TempSearch->Count() <= HalfCount) return false;
  // Composed now because FilterAndCount below rebuilds Search and the line must show its counts
  // from before; it is logged after the interval lines.
  const std::string Text =
      Format("%d - %s, Wheels=%d, WagCount=%d", static_cast<int>(P.CurrentMethod),
             IntervalsText(Intervals1, d).c_str(), Search->Count(), Search->WagCount()) +
      Format("(Wag:%d,Whl:%d)", TempSearch->WagCount(), TempSearch->Count());
  const int e = FindRedIntervals(*TempSearch, n, Intervals2);
  MarkFrames(Intervals2, e, n, Marks2);
  bool ok = false;
  // Without an improved interval AllKadrs and Search stay as they were and the trial fails.
  if (TakeBetterIntervals(Intervals1, d, Marks1, Marks2, TempAllKadrs, AllKadrs, LogList))
    ok = FilterAndCount(AllKadrs, Search);
  Log(Text);
  return ok;
}

void TTrainMatcher::WriteDebugTable() const {
  // The name depends on lines count and slot 0's method, so a later table with the same two values
  // replaces the earlier one.
  WriteKadrsTable(AllKadrs, P,
                  KadrsLogFileName(P.AVIFileName, P.LinesCount, P.Methods.at(0).method));
}

bool MatchTrain(TGeneralParameters& P, const TCache& Cache, int FramesCount, double Speed,
                const TKadrInfoArray& KI, TAllKadrs& AllKadrs, std::unique_ptr<TSearch>& Search,
                std::vector<std::string>& LogList, const TIdWagArray& Ideal, std::stop_token Stop,
                TEnterAndResultParameters* Chosen, const TFrameBands* Bands) {
  TTrainMatcher Matcher(P, Cache, FramesCount, Speed, KI, AllKadrs, Search, LogList, Ideal, Bands);
  Matcher.Stop = std::move(Stop);
  const bool ok = Matcher.Match();
  // Filled whenever a combination was selected, even if the match then failed; otherwise the
  // caller's record is untouched.
  if (Chosen && Matcher.ChosenIndex >= 0) *Chosen = Matcher.Candidates[Matcher.ChosenIndex];
  return ok;
}

}  // namespace orvo
