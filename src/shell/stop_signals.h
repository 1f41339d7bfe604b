// The orderly stop of orvo-run on SIGINT and SIGTERM. The handler only records the signal; the
// runner's message loop sees it, asks every worker to stop, waits for them, writes no further
// output file (each written one is whole, as every output is renamed into place), logs one line
// and ends with 128 + the signal (130 for SIGINT, 143 for SIGTERM). The handler runs once: a
// second signal of the same kind ends the program at once, as without a handler.
#pragma once

namespace orvo {

constexpr int kExitInterrupted = 130;  // SIGINT
constexpr int kExitTerminated = 143;   // SIGTERM

void InstallStopSignals();
// Puts the previous actions back and forgets a recorded signal.
void RemoveStopSignals();
// The signal that asked the run to stop; 0 while none arrived.
int StopSignal();
// The exit status for a stop by Signal.
int StopExitCode(int Signal);
// "Run stopped by SIGTERM: workers asked to stop, no further output written"; for a signal that
// came while the outputs were being written, which are finished whole before the stop:
// "Run stopped by SIGTERM: the outputs being written were finished, workers asked to stop".
const char* StopLogText(int Signal, bool OutputsFinished = false);

}  // namespace orvo
