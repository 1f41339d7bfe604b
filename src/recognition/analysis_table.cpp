#include "recognition/analysis_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "recognition/wheel_candidates.h"
#include "shell/simd_dispatch.h"
#include "shell/work_sharing.h"

namespace orvo {

namespace {

// Keys whose column sums come from the same rows and frames: one lines count after another,
// each sum built from the one before by adding rows.
struct TKeyBatch {
  bool Squares = false;
  int Start = 0, Stop = -1;
  int FirstColumn = kFrameWidth, LastColumn = -1;  // the columns any span of the batch reads
  std::vector<std::pair<TAnalysisKey, TFrameAnalyses*>> Keys;  // by lines count
};

void CheckKey(const TAnalysisKey& Key, int Frames) {
  CheckWideCacheRequest(Key.LinesCount, Frames, Key.Start, Key.Stop);
  if (Key.Start <= Key.Stop) CheckWheelLineSpan(Key.L, Key.R);
}

std::vector<TKeyBatch> Batches(std::vector<std::pair<TAnalysisKey, TFrameAnalyses*>> Keys) {
  std::sort(Keys.begin(), Keys.end(), [](const auto& a, const auto& b) {
    const TAnalysisKey &x = a.first, &y = b.first;
    return std::tie(x.Squares, x.Start, x.Stop, x.LinesCount) <
           std::tie(y.Squares, y.Start, y.Stop, y.LinesCount);
  });
  std::vector<TKeyBatch> Result;
  for (const auto& Entry : Keys) {
    const TAnalysisKey& Key = Entry.first;
    if (Key.Start > Key.Stop) continue;  // nothing to analyse
    if (Result.empty() || Result.back().Squares != Key.Squares ||
        Result.back().Start != Key.Start || Result.back().Stop != Key.Stop) {
      Result.emplace_back();
      Result.back().Squares = Key.Squares;
      Result.back().Start = Key.Start;
      Result.back().Stop = Key.Stop;
    }
    TKeyBatch& B = Result.back();
    B.FirstColumn = std::min(B.FirstColumn, Key.L);
    B.LastColumn = std::max(B.LastColumn, Key.R);
    B.Keys.push_back(Entry);
  }
  return Result;
}

// The analyses of the batch's keys for frames First..Last (inside the batch's range), eight
// frames at a time: the column sums of a group grow row by row with the lines count, and each
// lines count's signal rows serve every span and kind of that count.
ORVO_AVX2_CLONES void AnalyzeFrameGroups(const TFrameBands& Cache, const TKeyBatch& B, int First,
                                         int Last) {
  uint32_t Sums[kGroupFrames][kFrameWidth];
  TFrameGroupColumns Columns;
  TSignalPrefix Prefix[2];  // of the profile and of the motion signal
  for (int F = First; F <= Last; F += kAnalysisLanes) {
    const uint16_t* Bands[kGroupFrames];
    for (int j = 0; j < kGroupFrames; ++j)
      Bands[j] = Cache[static_cast<size_t>(std::clamp(F - 1 + j, B.Start, B.Stop))];
    std::memset(Sums, 0, sizeof Sums);
    int Held = 0;  // lines count the sums hold
    bool Built = false;
    for (const auto& [Key, Out] : B.Keys) {
      if (!Built || Key.LinesCount != Held) {
        for (int j = 0; j < kGroupFrames; ++j)
          for (int r = Held; r < Key.LinesCount; ++r) {
            const uint16_t* Row = Bands[j] + r * kFrameWidth;
            for (int c = 0; c < kFrameWidth; ++c) {
              const uint32_t v = Row[c];
              Sums[j][c] += B.Squares ? v * v : v;
            }
          }
        Held = std::max(Held, Key.LinesCount);
        Built = true;
        for (int j = 0; j < kGroupFrames; ++j)
          for (int c = B.FirstColumn; c <= B.LastColumn; ++c)
            Columns[c][j] = static_cast<double>(Sums[j][c]);
        // Sums of samples (not of squares) keep every sum of the signal exact: the sums over a
        // span come from running sums made once for all spans.
        if (!B.Squares)
          for (int m = 0; m < 2; ++m)
            SignalPrefixSums(Columns, m == 1, B.FirstColumn, B.LastColumn, Prefix[m]);
      }
      TLineAnalysis A[kAnalysisLanes];
      double SignalSums[kAnalysisLanes];
      const TSignalPrefix& Pre = Prefix[Key.Motion ? 1 : 0];
      for (int k = 0; k < kAnalysisLanes; ++k)
        SignalSums[k] = Pre[static_cast<size_t>(Key.R + 1)][k] - Pre[static_cast<size_t>(Key.L)][k];
      AnalyzeFrameGroup(Columns, Key.Motion, Key.L, Key.R, 1.0 / (Key.R - Key.L + 1), F, A,
                        B.Squares ? nullptr : SignalSums);
      for (int k = 0; k < kAnalysisLanes && F + k <= Last; ++k)
        (*Out)[static_cast<size_t>(F + k)] = Compact(A[k]);
    }
  }
}

}  // namespace

void TAnalysisTable::Prepare(const std::vector<TAnalysisKey>& Keys, int Threads,
                             std::stop_token Stop) {
  const std::lock_guard<std::mutex> Guard(FLock);
  const int Frames = static_cast<int>(FBands.size());
  std::vector<std::pair<TAnalysisKey, TFrameAnalyses*>> New;
  std::map<TAnalysisKey, std::unique_ptr<TFrameAnalyses>> Made;
  for (const TAnalysisKey& Key : Keys) {
    if (FEntries.count(Key) || Made.count(Key)) continue;
    CheckKey(Key, Frames);
    auto& Entry = Made[Key];
    Entry = std::make_unique<TFrameAnalyses>(static_cast<size_t>(Frames));
    New.emplace_back(Key, Entry.get());
  }
  for (const TKeyBatch& B : Batches(New)) {
    // Pieces of whole groups, a few per thread so that the threads end together.
    const int Groups = (B.Stop - B.Start) / kAnalysisLanes + 1;
    const int Pieces = std::min(Groups, std::max(1, Threads) * 4);
    ShareWork(Pieces, Threads, [&](int Item, int) {
      if (Stop.stop_requested()) return;
      const int g0 = Groups * Item / Pieces, g1 = Groups * (Item + 1) / Pieces;
      AnalyzeFrameGroups(FBands, B, B.Start + g0 * kAnalysisLanes,
                         std::min(B.Stop, B.Start + g1 * kAnalysisLanes - 1));
    });
  }
  if (Stop.stop_requested()) return;
  CountDetectionPasses(static_cast<int>(New.size()));
  FEntries.merge(Made);
}

const TFrameAnalyses& TAnalysisTable::Get(const TAnalysisKey& Key) {
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    const auto Held = FEntries.find(Key);
    if (Held != FEntries.end()) return *Held->second;
  }
  Prepare({Key}, 1);
  const std::lock_guard<std::mutex> Guard(FLock);
  return *FEntries.at(Key);
}

int TAnalysisTable::Count() {
  const std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<int>(FEntries.size());
}

}  // namespace orvo
