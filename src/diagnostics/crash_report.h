// Reports of crashes by signal: SIGSEGV, SIGFPE, SIGBUS, SIGILL and SIGABRT are reported into the
// log of GlobalErrorManager as OS exceptions (class = the signal's name), then the default action
// is restored and the signal raised again, so the program still ends by it. The handler is safe
// in a signal handler: it writes preformatted text with write(2) into a descriptor of the log
// opened at installation, allocates nothing and takes no lock that can block; procedures are
// named as the debug information names them (without namespaces), and an alarm ends the process
// if the report itself stalls. The handlers run on an alternate signal stack of the thread that
// installed them. Builds with AddressSanitizer or ThreadSanitizer leave these signals to the
// sanitizer's runtime and install nothing.
#pragma once

namespace orvo {

// False in sanitizer builds.
bool CrashReportingSupported();
// Installs the handlers for the log of the current GlobalErrorManager (once; later calls do
// nothing until RemoveCrashReporting).
void InstallCrashReporting();
// Puts back the handlers that were in place before.
void RemoveCrashReporting();

}  // namespace orvo
