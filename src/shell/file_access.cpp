#include "shell/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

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
    if (N <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(N));
  }
  return true;
}

[[noreturn]] void CannotWrite(const std::filesystem::path& FileName) {
  throw EOutputFileError("Cannot write file " + PrintableName(FileName));
}

// A name beside the target that no other writer of this or another process uses.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& FileName, unsigned Attempt) {
  static std::atomic<unsigned> Counter{0};
  char Suffix[64];
  std::snprintf(Suffix, sizeof Suffix, ".tmp-%ld-%u-%u", static_cast<long>(::getpid()),
                Counter.fetch_add(1), Attempt);
  std::filesystem::path Temporary = FileName;
  Temporary += Suffix;
  return Temporary;
}

std::string MebibyteText(std::size_t Bytes) {
  if (Bytes % (1u << 20) == 0) return std::to_string(Bytes >> 20) + " MiB";
  return std::to_string(Bytes) + " bytes";
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& FileName, std::string_view Bytes) {
  std::filesystem::path Temporary;
  int Handle = -1;
  for (unsigned Attempt = 0; Handle < 0 && Attempt < 100; ++Attempt) {
    Temporary = TemporaryNameFor(FileName, Attempt);
    Handle = OpenRetrying(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    if (Handle < 0 && errno != EEXIST) break;
  }
  if (Handle < 0) CannotWrite(FileName);
  TDescriptor File(Handle);
  const bool Written = WriteAll(File.Get(), Bytes);
  if (!File.Close() || !Written || ::rename(Temporary.c_str(), FileName.c_str()) != 0) {
    ::unlink(Temporary.c_str());
    CannotWrite(FileName);
  }
}

void AppendToFile(const std::filesystem::path& FileName, std::string_view Bytes) {
  TDescriptor File(OpenRetrying(FileName.c_str(),
                                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
                                    O_NONBLOCK | O_NOCTTY,
                                0666));
  struct stat Info {};
  if (File.Get() < 0 || ::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode) ||
      !WriteAll(File.Get(), Bytes) || !File.Close())
    CannotWrite(FileName);
}

bool ReadBoundedFile(const std::filesystem::path& FileName, std::size_t Limit, std::string& Bytes,
                     std::string& Reason) {
  Bytes.clear();
  // O_NONBLOCK: opening a FIFO does not wait for a writer; it is refused below.
  TDescriptor File(
      OpenRetrying(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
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
