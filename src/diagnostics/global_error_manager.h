// GlobalErrorManager: the program-wide event log, present from StartExceptionReporting to
// StopExceptionReporting and empty before and after. It is held by shared ownership, so a thread
// that is writing a line while shutdown clears the reference finishes with a live manager; the
// manager is freed when the last such writer lets go.
#pragma once

#include <memory>
#include <string>

#include "diagnostics/error_manager.h"

namespace orvo {

// The current program-wide manager; empty when none is installed.
std::shared_ptr<tErrorManager> GlobalErrorManager();
// Installs Manager (empty clears the reference) and returns the one it replaces.
std::shared_ptr<tErrorManager> SetGlobalErrorManager(std::shared_ptr<tErrorManager> Manager);
// Logs through the program-wide manager; does nothing while it is empty.
void GlobalLog(const std::string& Event, tEventType EventType = etLog) noexcept;

}  // namespace orvo
