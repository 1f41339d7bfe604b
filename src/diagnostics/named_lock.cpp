/*
 * Takes the lock in two layers: first the mutex between this process's threads, then flock on a
 * freshly opened file whose descriptor is kept in FHandle. FHandle changes only while the mutex is
 * held, so it needs no guard of its own, and unlock undoes the layers in reverse order. If the
 * file cannot be opened, or flock fails for good, FHandle is -1 and the mutex alone holds.
 */
#include "diagnostics/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace orvo {

namespace {

constexpr std::size_t kMaxFileNameLength = 255;

std::uint64_t Fnv1a64(const std::string& Text) {
  std::uint64_t H = 14695981039346656037ull;
  for (unsigned char C : Text) {
    H ^= C;
    H *= 1099511628211ull;
  }
  return H;
}

std::string LockFileLeafName(const std::string& Name) {
  std::string Leaf;
  for (char C : Name) Leaf += (C == '/' || C == '\0') ? '_' : C;
  Leaf += ".lock";
  // The suffix is 22 characters, so a 300-character name keeps its first 233 and fills exactly
  // 255. Hashing the whole Name makes a clash unlikely between names that share that beginning.
  if (Leaf.size() > kMaxFileNameLength) {
    char Hash[24];
    std::snprintf(Hash, sizeof Hash, "-%016llx.lock",
                  static_cast<unsigned long long>(Fnv1a64(Name)));
    Leaf = Leaf.substr(0, kMaxFileNameLength - std::string(Hash).size()) + Hash;
  }
  return Leaf;
}

}  // namespace

TNamedLock::TNamedLock(const std::string& Name, int SpinCount)
    : FName(Name), FFileName("/tmp/" + LockFileLeafName(Name)), FSpinCount(SpinCount) {}

int TNamedLock::OpenLockFile() const {
  // Read-only is enough for flock and lets processes of other users share an existing file.
  int Handle;
  do {
    Handle = ::open(FFileName.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (Handle < 0 && errno == EINTR);
  return Handle;
}

void TNamedLock::CloseLockFile() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

bool TNamedLock::TryLockFile() {
  FHandle = OpenLockFile();
  if (FHandle < 0) return true;
  if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) return true;
  // Taken before CloseLockFile, because close may overwrite errno.
  const bool Busy = errno == EWOULDBLOCK;
  CloseLockFile();
  return !Busy;
}

void TNamedLock::LockFile() {
  FHandle = OpenLockFile();
  if (FHandle < 0) return;
  for (int I = 0; I < FSpinCount; ++I) {
    if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
  }
  while (::flock(FHandle, LOCK_EX) != 0) {
    if (errno != EINTR) {
      CloseLockFile();
      return;
    }
  }
}

void TNamedLock::lock() {
  bool Owned = false;
  for (int I = 0; I < FSpinCount && !Owned; ++I) Owned = FThreadLock.try_lock();
  if (!Owned) FThreadLock.lock();
  LockFile();
}

bool TNamedLock::try_lock() {
  if (!FThreadLock.try_lock()) return false;
  if (TryLockFile()) return true;
  FThreadLock.unlock();
  return false;
}

void TNamedLock::unlock() {
  // Unlocks explicitly, since a forked child may still hold a copy of the descriptor and close
  // alone would then leave the file locked.
  if (FHandle >= 0) ::flock(FHandle, LOCK_UN);
  CloseLockFile();
  FThreadLock.unlock();
}

}  // namespace orvo
