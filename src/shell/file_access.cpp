#include "shell/file_access.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "shell/text_format.h"

namespace orvo {

namespace {

class TDescriptor {
 public:
  explicit TDescriptor(int Handle) : FHandle(Handle) {}
  ~TDescriptor() { Close(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FHandle; }
  bool Close() {
    // A negative handle, from a failed open or an earlier Close, counts as closed. The handle is
    // forgotten even when close fails, so the destructor cannot close a number the system may have
    // reused by then.
    const bool Ok = FHandle < 0 || ::close(FHandle) == 0;
    FHandle = -1;
    return Ok;
  }

 private:
  int FHandle;
};

int OpenRetrying(const char* Name, int Flags, mode_t Mode = 0) {
  int Handle;
  do {
    Handle = ::open(Name, Flags, Mode);
  } while (Handle < 0 && errno == EINTR);
  return Handle;
}

bool WriteAll(int Handle, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t N = ::write(Handle, Bytes.data(), Bytes.size());
    if (N < 0 && errno == EINTR) continue;
    if (N == 0) errno = EIO;  // nothing written and no error told: not to be tried forever
    if (N <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(N));
  }
  return true;
}

// The file's name in a message: "-" says that it is the standard output.
std::string OutputName(const std::filesystem::path& FileName) {
  return FileName == kStandardOutputName ? "- (the standard output)" : PrintableName(FileName);
}

[[noreturn]] void CannotWrite(const std::filesystem::path& FileName, const std::string& Why) {
  throw EOutputFileError("Cannot write file " + OutputName(FileName) + ": " + Why);
}

// Writes to a descriptor that may be a pipe or a FIFO: SIGPIPE is held back on this thread while
// it writes, so a reader that went away is a write error (EPIPE), not the end of the process.
bool WriteAllHoldingSigpipe(int Handle, std::string_view Bytes, int& Error) {
  sigset_t Pipe, Previous, Pending;
  sigemptyset(&Pipe);
  sigaddset(&Pipe, SIGPIPE);
  sigpending(&Pending);
  const bool WasPending = sigismember(&Pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &Pipe, &Previous);
  const bool Written = WriteAll(Handle, Bytes);
  Error = errno;
  if (!Written && Error == EPIPE && !WasPending) {
    const timespec Now{};
    while (sigtimedwait(&Pipe, nullptr, &Now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
  if (Written) Error = 0;
  return Written;
}

// What stands at an output's name, links followed.
struct TOutputTarget {
  enum TKind { okFile, okThrough, okDescriptor } Kind = okFile;
  std::filesystem::path Path;  // okFile: the name renamed over; okThrough: the name opened
  mode_t Mode = 0;             // the present file's type and permissions, 0 when it is missing
  int Descriptor = -1;         // okDescriptor
};

const char* KindName(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISSOCK(Mode)) return "a socket";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISREG(Mode)) return "a file";
  return "not a file, a FIFO or a character device";
}

// The descriptor a name stands for when it is one of this process's /proc/<pid>/fd entries
// (which /dev/stdout, /dev/fd/N and /proc/self/fd/N lead to).
std::optional<int> ProcessDescriptor(const std::filesystem::path& Name) {
  const std::string Number = Name.filename().string();
  int Descriptor = -1;
  const auto [End, Ec] = std::from_chars(Number.data(), Number.data() + Number.size(), Descriptor);
  if (Number.empty() || Ec != std::errc() || End != Number.data() + Number.size()) return {};
  const std::filesystem::path Parent = Name.parent_path().empty() ? "." : Name.parent_path();
  char Resolved[PATH_MAX];
  if (!::realpath(Parent.c_str(), Resolved)) return {};
  const std::string Own = "/proc/" + std::to_string(::getpid());
  const std::string Folder = Resolved;
  if (Folder == Own + "/fd") return Descriptor;
  if (Folder.rfind(Own + "/task/", 0) == 0 && Folder.size() > 3 &&
      Folder.compare(Folder.size() - 3, 3, "/fd") == 0)
    return Descriptor;
  return {};
}

TOutputTarget ResolveOutput(const std::filesystem::path& FileName) {
  TOutputTarget Target;
  if (FileName == kStandardOutputName) {
    Target.Kind = TOutputTarget::okDescriptor;
    Target.Descriptor = STDOUT_FILENO;
    return Target;
  }
  std::filesystem::path Name = FileName;
  bool Linked = false;
  for (int Hop = 0; Hop <= 40; ++Hop) {
    if (const std::optional<int> Descriptor = ProcessDescriptor(Name)) {
      Target.Kind = TOutputTarget::okDescriptor;
      Target.Descriptor = *Descriptor;
      return Target;
    }
    Target.Path = Name;
    struct stat Info {};
    if (::lstat(Name.c_str(), &Info) != 0) {
      if (errno == ENOENT) return Target;  // a new file
      CannotWrite(FileName, std::strerror(errno));
    }
    if (S_ISLNK(Info.st_mode)) {
      std::vector<char> Link(static_cast<std::size_t>(Info.st_size > 0 ? Info.st_size : 255) + 1);
      const ssize_t N = ::readlink(Name.c_str(), Link.data(), Link.size());
      if (N < 0 || static_cast<std::size_t>(N) >= Link.size())
        CannotWrite(FileName, "its link cannot be read");
      const std::filesystem::path To(std::string(Link.data(), static_cast<std::size_t>(N)));
      Name = To.is_absolute() ? To : Name.parent_path() / To;
      Linked = true;
      continue;
    }
    Target.Mode = Info.st_mode;
    if (S_ISREG(Info.st_mode)) return Target;
    if (S_ISFIFO(Info.st_mode) || S_ISCHR(Info.st_mode)) {
      Target.Kind = TOutputTarget::okThrough;
      return Target;
    }
    CannotWrite(FileName,
                Linked ? "its link leads to " + PrintableName(Name) + ", " + KindName(Info.st_mode)
                       : std::string("it is ") + KindName(Info.st_mode));
  }
  CannotWrite(FileName, "too many levels of symbolic links");
}

// Opens a FIFO or a character device for writing without waiting on it: a FIFO no process
// reads is tried again until kFifoReaderWaitMs have passed.
int OpenThrough(const std::filesystem::path& FileName, const TOutputTarget& Target) {
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kFifoReaderWaitMs);
  for (;;) {
    const int Handle = OpenRetrying(Target.Path.c_str(),
                                    O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (Handle >= 0) {
      // The writes themselves wait for a slow reader.
      const int Flags = ::fcntl(Handle, F_GETFL);
      if (Flags >= 0) ::fcntl(Handle, F_SETFL, Flags & ~O_NONBLOCK);
      return Handle;
    }
    if (errno != ENXIO || !S_ISFIFO(Target.Mode)) CannotWrite(FileName, std::strerror(errno));
    if (std::chrono::steady_clock::now() >= Deadline)
      CannotWrite(FileName, "no process opened the FIFO for reading within " +
                                std::to_string(kFifoReaderWaitMs / 1000) + " s");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void WriteThrough(const std::filesystem::path& FileName, const TOutputTarget& Target,
                  std::string_view Bytes) {
  TDescriptor File(OpenThrough(FileName, Target));
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0 || (Info.st_mode & S_IFMT) != (Target.Mode & S_IFMT))
    CannotWrite(FileName, "it was replaced while it was opened");
  int Error = 0;
  if (!WriteAllHoldingSigpipe(File.Get(), Bytes, Error))
    CannotWrite(FileName, std::strerror(Error));
  if (!File.Close()) CannotWrite(FileName, std::strerror(errno));
}

// The standard descriptors that ReserveStandardDescriptors found closed (bit d for descriptor d).
std::atomic<unsigned> ClosedAtStart{0};

// Refuses a descriptor that was closed when the program started: /dev/null stands there now.
void CheckDescriptorOpen(const std::filesystem::path& FileName, int Descriptor) {
  const bool Reserved =
      Descriptor >= 0 && Descriptor <= 2 && (ClosedAtStart.load() >> Descriptor & 1u) != 0;
  if (Reserved || ::fcntl(Descriptor, F_GETFD) < 0)
    CannotWrite(FileName,
                "descriptor " + std::to_string(Descriptor) +
                    (Reserved ? " was not open when the program started" : " is not open"));
}

void WriteToDescriptor(const std::filesystem::path& FileName, int Descriptor,
                       std::string_view Bytes) {
  CheckDescriptorOpen(FileName, Descriptor);
  // What the program printed on the stream before stays before the file's content.
  if (Descriptor == STDOUT_FILENO) std::cout.flush(), std::fflush(stdout);
  if (Descriptor == STDERR_FILENO) std::cerr.flush(), std::fflush(stderr);
  int Error = 0;
  if (!WriteAllHoldingSigpipe(Descriptor, Bytes, Error))
    CannotWrite(FileName, std::strerror(Error));
}

// A name beside the target that no other writer of this or another process uses.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& FileName, unsigned Attempt) {
  static std::atomic<unsigned> Counter{0};
  char Suffix[64];
  std::snprintf(Suffix, sizeof Suffix, ".tmp-%ld-%u-%u", static_cast<long>(::getpid()),
                Counter.fetch_add(1), Attempt);
  std::filesystem::path Temporary = FileName;
  // Appending with += adds no separator, so the temporary file lands in the target's own folder;
  // rename cannot move a file across file systems.
  Temporary += Suffix;
  return Temporary;
}

std::string MebibyteText(std::size_t Bytes) {
  if (Bytes % (1u << 20) == 0) return std::to_string(Bytes >> 20) + " MiB";
  return std::to_string(Bytes) + " bytes";
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& FileName, std::string_view Bytes) {
  const TOutputTarget Target = ResolveOutput(FileName);
  if (Target.Kind == TOutputTarget::okDescriptor)
    return WriteToDescriptor(FileName, Target.Descriptor, Bytes);
  if (Target.Kind == TOutputTarget::okThrough) return WriteThrough(FileName, Target, Bytes);
  std::filesystem::path Temporary;
  int Handle = -1;
  for (unsigned Attempt = 0; Handle < 0 && Attempt < 100; ++Attempt) {
    Temporary = TemporaryNameFor(Target.Path, Attempt);
    Handle =
        OpenRetrying(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Handle < 0 && errno != EEXIST) break;
  }
  if (Handle < 0) CannotWrite(FileName, std::strerror(errno));
  TDescriptor File(Handle);
  // The first step that fails says why (a full disk, the file size limit, a folder taken away):
  // its error number, kept before the next call can change it.
  int Error = 0;
  // A file replaced keeps its read, write and execute permissions (never a set-user-ID bit).
  if (Target.Mode != 0 && ::fchmod(File.Get(), Target.Mode & 0777) != 0) Error = errno;
  if (Error == 0 && !WriteAll(File.Get(), Bytes)) Error = errno;
  if (!File.Close() && Error == 0) Error = errno;
  if (Error == 0 && ::rename(Temporary.c_str(), Target.Path.c_str()) != 0) Error = errno;
  if (Error != 0) {
    ::unlink(Temporary.c_str());
    CannotWrite(FileName, std::strerror(Error));
  }
}

void ReserveStandardDescriptors() {
  unsigned Closed = 0;
  for (int Descriptor = 0; Descriptor <= 2; ++Descriptor) {
    if (::fcntl(Descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as every lower one is open by now. Opened the other way
    // round (for writing on 0, for reading on 1 and 2), it refuses what the program writes there
    // (or reads) as the closed descriptor did.
    const int Null =
        OpenRetrying("/dev/null", (Descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (Null == Descriptor)
      Closed |= 1u << Descriptor;
    else if (Null >= 0)
      ::close(Null);
  }
  ClosedAtStart = Closed;
}

void CheckOutputFile(const std::filesystem::path& FileName) {
  const TOutputTarget Target = ResolveOutput(FileName);
  if (Target.Kind == TOutputTarget::okDescriptor) CheckDescriptorOpen(FileName, Target.Descriptor);
  if (Target.Kind != TOutputTarget::okFile || Target.Mode != 0) return;
  const std::filesystem::path Folder =
      Target.Path.parent_path().empty() ? "." : Target.Path.parent_path();
  struct stat Info {};
  if (::stat(Folder.c_str(), &Info) != 0)
    CannotWrite(FileName, "its folder " + PrintableName(Folder) + ": " + std::strerror(errno));
  if (!S_ISDIR(Info.st_mode))
    CannotWrite(FileName, "its folder " + PrintableName(Folder) + " is " + KindName(Info.st_mode));
}

void CheckOutputFolder(const std::filesystem::path& Dir) {
  const auto Refuse = [&](const std::string& Why) {
    throw EOutputFileError("Cannot write into folder " + PrintableName(Dir) + ": " + Why);
  };
  std::filesystem::path Folder = Dir;
  for (;;) {
    struct stat Info {};
    if (::stat(Folder.c_str(), &Info) == 0) {
      if (S_ISDIR(Info.st_mode)) return;
      Refuse(Folder == Dir ? std::string("it is ") + KindName(Info.st_mode)
                           : PrintableName(Folder) + " is " + KindName(Info.st_mode));
    }
    if (errno != ENOENT && errno != ENOTDIR) Refuse(std::strerror(errno));
    const std::filesystem::path Parent = Folder.parent_path();
    if (Parent.empty() || Parent == Folder) return;  // created from the working folder down
    Folder = Parent;
  }
}

void MakeOutputFolder(const std::filesystem::path& Dir) {
  std::error_code Ec;
  std::filesystem::create_directories(Dir, Ec);
  struct stat Info {};
  if (::stat(Dir.c_str(), &Info) == 0) {
    if (S_ISDIR(Info.st_mode)) return;
    throw EOutputFileError("Cannot write into folder " + PrintableName(Dir) + ": it is " +
                           KindName(Info.st_mode));
  }
  throw EOutputFileError("Cannot write into folder " + PrintableName(Dir) + ": " +
                         (Ec ? Ec.message() : std::string(std::strerror(errno))));
}

void RemoveEarlierOutput(const std::filesystem::path& FileName) {
  struct stat Info {};
  if (::lstat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) return;
  if (::unlink(FileName.c_str()) != 0 && errno != ENOENT)
    throw EOutputFileError("Cannot remove the earlier run's " + PrintableName(FileName) + ": " +
                           std::strerror(errno));
}

void AppendToFile(const std::filesystem::path& FileName, std::string_view Bytes) {
  TDescriptor File(OpenRetrying(
      FileName.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  struct stat Info {};
  if (File.Get() < 0 || ::fstat(File.Get(), &Info) != 0)
    CannotWrite(FileName, std::strerror(errno));
  if (!S_ISREG(Info.st_mode)) CannotWrite(FileName, std::string("it is ") + KindName(Info.st_mode));
  if (!WriteAll(File.Get(), Bytes) || !File.Close()) CannotWrite(FileName, std::strerror(errno));
}

bool ReadBoundedFile(const std::filesystem::path& FileName, std::size_t Limit, std::string& Bytes,
                     std::string& Reason) {
  Bytes.clear();
  // O_NONBLOCK: opening a FIFO does not wait for a writer; it is refused below.
  TDescriptor File(OpenRetrying(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (File.Get() < 0) {
    Reason = std::strerror(errno);
    return false;
  }
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0) {
    Reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(Info.st_mode)) {
    Reason = "not a regular file";
    return false;
  }
  const auto TooLarge = [&] {
    Reason = "larger than " + MebibyteText(Limit);
    return false;
  };
  if (static_cast<std::uintmax_t>(Info.st_size) > Limit) return TooLarge();
  try {
    Bytes.resize(static_cast<std::size_t>(Info.st_size));
    // The file may grow or shrink while it is read: read to its end, never beyond the limit.
    std::size_t Done = 0;
    for (;;) {
      if (Done == Bytes.size()) {
        if (Bytes.size() > Limit) return TooLarge();
        Bytes.resize(std::min(Limit + 1, Bytes.size() + 65536));
      }
      const ssize_t N = ::read(File.Get(), Bytes.data() + Done, Bytes.size() - Done);
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) {
        Reason = std::strerror(errno);
        Bytes.clear();
        return false;
      }
      if (N == 0) break;
      Done += static_cast<std::size_t>(N);
    }
    if (Done > Limit) return TooLarge();
    Bytes.resize(Done);
  } catch (const std::bad_alloc&) {
    Bytes.clear();
    Reason = "not enough memory to read it";
    return false;
  }
  return true;
}

std::string QuotedExcerpt(std::string_view Text) {
  std::string Quoted(1, '"');
  if (Text.size() <= kMaxQuotedCharacters) {
    Quoted += Text;
    Quoted += '"';
  } else {
    Quoted += Text.substr(0, kMaxQuotedCharacters);
    Quoted += "\"...";
  }
  return Quoted;
}

}  // namespace orvo
