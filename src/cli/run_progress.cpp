/*
 * Keeps the state of each channel's stages and draws it as terminal lines. Workers touch only the
 * atomic percentages; starts, ends, times and drawing belong to the runner's thread and need no
 * lock. Lines() joins both by the same channel and stage index.
 */
#include "cli/run_progress.h"

#include "shell/text_format.h"

namespace orvo {

TRunProgress::TRunProgress(std::ostream& Terminal, int Columns,
                           std::function<TClock::time_point()> Now)
    : FLines(Terminal, Columns), FNow(std::move(Now)) {}

void TRunProgress::Record(const TTrainMassageInfo& Info) {
  const int s = StageIndex(Info.ModuleName);
  if (s < 0 || Info.Channel > 1) return;  // the files' progress has no line here
  // Relaxed order is enough because each percentage stands alone and no other data is read on the
  // strength of it.
  FPercent[Info.Channel][s].store(std::min<int>(Info.PercentComplete, 100),
                                  std::memory_order_relaxed);
}

void TRunProgress::SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token) {
  if (Msg == WM_STAGE_PROGRESS && Info) Record(*Info);
}

void TRunProgress::PostMessage(unsigned Msg, PTrainMassageInfo Info) {
  if (Msg == WM_STAGE_PROGRESS && Info) Record(*Info);
}

void TRunProgress::StageStarted(int Channel, TStage Stage) {
  TLine& L = FStage[Channel][Stage];
  // A stage that runs again must not keep its earlier end and outcome.
  L = TLine{};
  L.Started = true;
  L.Start = FNow();
  FPercent[Channel][Stage].store(0, std::memory_order_relaxed);
}

void TRunProgress::StageEnded(int Channel, TStage Stage, TStageOutcome Outcome) {
  TLine& L = FStage[Channel][Stage];
  // A stage can end without a reported start; it then gets a line with a time of about zero.
  if (!L.Started) L.Started = true, L.Start = FNow();
  L.Ended = true;
  L.Outcome = Outcome;
  L.End = FNow();
}

std::vector<std::string> TRunProgress::Lines() const {
  std::vector<std::string> Lines;
  const TClock::time_point Now = FNow();
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 5; ++s) {
      const TLine& L = FStage[c][s];
      if (!L.Started) continue;
      // As the progress window marks its bars: a stage that ran to its end is full, whatever
      // its last report said.
      std::string State;
      if (!L.Ended || L.Outcome == soDone)
        State = Format("%d %%", L.Ended ? 100 : FPercent[c][s].load(std::memory_order_relaxed));
      else
        State = L.Outcome == soNegative ? "no result" : StageOutcomeName(L.Outcome);
      // The time of an ended stage stands still, while a running one counts up to Now.
      const double Seconds =
          std::chrono::duration<double>((L.Ended ? L.End : Now) - L.Start).count();
      Lines.push_back(Format("%c  %-15s  %9s  %6.1f s", c == 0 ? 'L' : 'R', kStageNames[s],
                             State.c_str(), Seconds));
    }
  return Lines;
}

void TRunProgress::Update() {
  const TClock::time_point Now = FNow();
  // FDrawn lets the first draw through whatever the clock reads, as FLastDraw holds no real time
  // yet.
  if (FDrawn && Now - FLastDraw < kRedrawInterval) return;
  std::vector<std::string> Lines = this->Lines();
  if (Lines.empty()) return;
  FLines.Draw(Lines);
  FDrawn = true;
  FLastDraw = Now;
}

void TRunProgress::Clear() {
  // The stage states stay, so a later Update would draw the lines again.
  FLines.Clear();
}

}  // namespace orvo
