// Sends a signal to the whole process from a helper thread of a test, as a user's kill would.
// The sending thread blocks the signal first, so the kernel hands it to another thread: a
// signal taken by the sender itself could be lost under ThreadSanitizer, which runs a handler
// only when its thread next enters the runtime, and the sender ends at once.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace orvo {

inline void KillProcessFromThisThread(int Signal) {
  sigset_t Blocked;
  sigemptyset(&Blocked);
  sigaddset(&Blocked, Signal);
  pthread_sigmask(SIG_BLOCK, &Blocked, nullptr);
  ::kill(::getpid(), Signal);
}

}  // namespace orvo
