/*
 * Keeps the first stop signal in one atomic that the run polls, and swaps the process's signal
 * actions in and back out. The handler does nothing but record, and the exit code and log text are
 * derived later from the recorded number.
 */
#include "shell/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace orvo {

namespace {

std::atomic<int> Received{0};
struct sigaction PreviousInt, PreviousTerm;
bool Installed = false;

void RecordStop(int Signal) {
  // The exchange succeeds only from 0, so a SIGTERM after a SIGINT leaves SIGINT recorded.
  int None = 0;
  Received.compare_exchange_strong(None, Signal);
}

}  // namespace

void InstallStopSignals() {
  // A second install would save RecordStop itself as the previous action, and removal could then
  // no longer restore the original one.
  if (Installed) return;
  struct sigaction Action {};
  Action.sa_handler = RecordStop;
  Action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a blocking wait returns and looks again
  sigemptyset(&Action.sa_mask);
  ::sigaction(SIGINT, &Action, &PreviousInt);
  ::sigaction(SIGTERM, &Action, &PreviousTerm);
  Installed = true;
}

void RemoveStopSignals() {
  if (!Installed) return;
  ::sigaction(SIGINT, &PreviousInt, nullptr);
  ::sigaction(SIGTERM, &PreviousTerm, nullptr);
  Installed = false;
  // Cleared after both actions are back, so RecordStop cannot set it again behind the reset.
  Received.store(0);
}

int StopSignal() {
  return Received.load();
}

int StopExitCode(int Signal) {
  return Signal == SIGINT ? kExitInterrupted : kExitTerminated;
}

const char* StopLogText(int Signal, bool OutputsFinished) {
  if (OutputsFinished)
    return Signal == SIGINT ? "Run stopped by SIGINT: the outputs being written were finished, "
                              "workers asked to stop"
                            : "Run stopped by SIGTERM: the outputs being written were finished, "
                              "workers asked to stop";
  return Signal == SIGINT
             ? "Run stopped by SIGINT: workers asked to stop, no further output written"
             : "Run stopped by SIGTERM: workers asked to stop, no further output written";
}

}  // namespace orvo
