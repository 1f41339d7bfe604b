#include "diagnostics/error_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "diagnostics/executable_path.h"

namespace orvo {

namespace {

int DrawAppId() {
  std::mt19937 Generator(
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(0, 999'999'999)(Generator);
}

std::tm LocalTimeNow() {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  return Local;
}

bool WriteAll(int Handle, const std::string& Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    ssize_t N = ::write(Handle, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

}  // namespace

std::string AsciiUpperCase(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

const char* EventTypeTag(tEventType EventType) {
  switch (EventType) {
    case etHint:
      return "hnt ";
    case etWarning:
      return "wrn ";
    case etError:
      return "err ";
    case etDebug:
      return "dbg ";
    default:
      return "    ";
  }
}

std::string LogLineText(const std::tm& LocalTime, tEventType EventType, const std::string& Event) {
  char Stamp[32];
  std::snprintf(Stamp, sizeof Stamp, "%02d-%02d-%02d %02d:%02d:%02d ", LocalTime.tm_mday,
                LocalTime.tm_mon + 1, (LocalTime.tm_year + 1900) % 100, LocalTime.tm_hour,
                LocalTime.tm_min, LocalTime.tm_sec);
  return std::string(Stamp) + EventTypeTag(EventType) + Event;
}

std::string LogNameInExeFolder(const std::string& LogFileName) {
  const std::filesystem::path Name(LogFileName);
  if (Name.has_parent_path()) return LogFileName;
  const std::filesystem::path Exe = RunningExecutablePath();
  return Exe.empty() ? LogFileName : (Exe.parent_path() / Name).string();
}

std::string LogLockName(const std::string& LogFileName) {
  std::string Name = "ErrorManager_";
  for (char C : LogFileName)
    if (C != '\\' && C != '/') Name += C;
  return Name;
}

tErrorManager::tErrorManager(const std::string& LogFileName)
    : FAppId(DrawAppId()),
      FAppName(RunningExecutablePath().filename().string()),
      FLogName(LogNameInExeFolder(LogFileName)),
      Lock(LogLockName(LogFileName), kLockSpinCount) {}

void tErrorManager::Log(std::string Event, tEventType EventType) noexcept {
  try {
    if (FOnLogEvent) {
      try {
        FOnLogEvent(Event, EventType);
      } catch (...) {
      }
    }
    AppendLine(LogLineText(LocalTimeNow(), EventType, Event) + "\r\n");
  } catch (...) {
  }
}

void tErrorManager::AppendLine(const std::string& Line) noexcept {
  std::lock_guard<TNamedLock> Guard(Lock);
  const int Handle = ::open(FLogName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (Handle < 0) return;
  WriteAll(Handle, Line);
  ::close(Handle);
}

void tErrorManager::ResetLogFile() noexcept {
  const int Handle = ::open(FLogName.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0666);
  if (Handle >= 0) ::close(Handle);
}

void tErrorManager::ProgramRun() noexcept {
  Log("Program Id:" + std::to_string(FAppId) + " run", etLog);
}

void tErrorManager::ProgramTerminate() noexcept {
  Log("Program Id:" + std::to_string(FAppId) + " terminate", etLog);
}

void tErrorManager::ExcludeModuleFromReports(const std::string& Module) {
  FExcludedModules.push_back(AsciiUpperCase(Module));
}

void tErrorManager::ExcludeTextFromReports(const std::string& TextMessage) {
  FTextList.push_back(TextMessage);
}

void tErrorManager::ReportOnlyException(const std::string& Module) {
  FReportedModules.push_back(AsciiUpperCase(Module));
}

}  // namespace orvo
