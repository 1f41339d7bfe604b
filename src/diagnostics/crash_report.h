// Reports of crashes by signal: SIGSEGV, SIGFPE, SIGBUS, SIGILL and SIGABRT are reported into the
// log of GlobalErrorManager as OS exceptions (class = the signal's name), then the default action
// is restored and the signal raised again, so the program still ends by it. When several threads
// fault at once, the first writes its whole report and the others wait until it ends the
// program; a fault inside the report ends it at once by the default action. The handler is safe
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

// The time stamp of a crash report's lines, "dd-mm-yy hh:mm:ss " (18 characters, no end), of a
// local time given as seconds since 1970-01-01 00:00:00 local time. Worked out by hand, because
// the handler may not call localtime; the report's lines read like the event log's.
constexpr int kCrashTimeStampLength = 18;
void CrashTimeStamp(long long LocalSeconds, char (&Text)[kCrashTimeStampLength]);

}  // namespace orvo
