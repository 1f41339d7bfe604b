#include "diagnostics/global_error_manager.h"

#include <mutex>

namespace orvo {

namespace {

// Never destroyed: exceptions thrown by threads still running while the program exits are
// reported through them.
std::mutex& ReferenceLock() {
  static std::mutex* Lock = new std::mutex;
  return *Lock;
}

std::shared_ptr<tErrorManager>& Reference() {
  static auto* Manager = new std::shared_ptr<tErrorManager>;
  return *Manager;
}

}  // namespace

std::shared_ptr<tErrorManager> GlobalErrorManager() {
  std::lock_guard<std::mutex> Guard(ReferenceLock());
  return Reference();
}

std::shared_ptr<tErrorManager> SetGlobalErrorManager(std::shared_ptr<tErrorManager> Manager) {
  std::lock_guard<std::mutex> Guard(ReferenceLock());
  Reference().swap(Manager);
  return Manager;
}

void GlobalLog(const std::string& Event, tEventType EventType) noexcept {
  try {
    if (std::shared_ptr<tErrorManager> Manager = GlobalErrorManager())
      Manager->Log(Event, EventType);
  } catch (...) {
  }
}

}  // namespace orvo
