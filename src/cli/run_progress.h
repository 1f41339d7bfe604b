// What a single run shows on a terminal while its stages work: a line a channel and stage that
// has started ("L  CALC SPEED         62 %    1.4 s": the stage, its percentage or how it ended,
// the time it has run), redrawn in place at most ten times a second and taken away before the
// summary prints. The workers' progress reports are only recorded as they come, on the workers'
// own threads, so a report never waits for a redraw; the lines are drawn on the runner's thread,
// which also tells each stage's start and end.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "shell/pipeline_controller.h"
#include "shell/stage_messages.h"
#include "shell/terminal_lines.h"

namespace orvo {

class TRunProgress final : public TMessageWindow {
 public:
  using TClock = std::chrono::steady_clock;
  // The shortest time between two redraws.
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  // Terminal and Columns as TTerminalLines takes them; Now is the clock (a test's own).
  explicit TRunProgress(std::ostream& Terminal, int Columns = 0,
                        std::function<TClock::time_point()> Now = TClock::now);

  // A stage's progress report (any thread): its percentage is kept, nothing else is done.
  void SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop = {}) override;
  void PostMessage(unsigned Msg, PTrainMassageInfo Info) override;

  // The runner's thread: a stage starts, a stage ended with its outcome.
  void StageStarted(int Channel, TStage Stage);
  void StageEnded(int Channel, TStage Stage, TStageOutcome Outcome);
  // The runner's thread: redraws the lines unless they were drawn less than kRedrawInterval ago.
  void Update();
  // The runner's thread: takes the lines away (before anything else is printed).
  void Clear();

  // The lines as they would be drawn now.
  std::vector<std::string> Lines() const;

 private:
  void Record(const TTrainMassageInfo& Info);
  struct TLine {
    bool Started = false;
    bool Ended = false;
    TStageOutcome Outcome = soDone;
    TClock::time_point Start, End;
  };
  TTerminalLines FLines;
  std::function<TClock::time_point()> FNow;
  std::array<std::array<TLine, 5>, 2> FStage{};               // the runner's thread only
  std::array<std::array<std::atomic<int>, 5>, 2> FPercent{};  // written by the workers
  bool FDrawn = false;
  TClock::time_point FLastDraw;
};

}  // namespace orvo
