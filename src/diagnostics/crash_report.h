// Reports of crashes by signal: SIGSEGV, SIGFPE, SIGBUS, SIGILL and SIGABRT are reported into
// GlobalErrorManager as OS exceptions (class = the signal's name), then the default action is
// restored and the signal raised again, so the program still ends by it. The handlers run on an
// alternate signal stack of the thread that installed them. Builds with AddressSanitizer or
// ThreadSanitizer leave these signals to the sanitizer's runtime and install nothing.
#pragma once

namespace orvo {

// False in sanitizer builds.
bool CrashReportingSupported();
// Installs the handlers (once; later calls do nothing until RemoveCrashReporting).
void InstallCrashReporting();
// Puts back the handlers that were in place before.
void RemoveCrashReporting();

}  // namespace orvo
