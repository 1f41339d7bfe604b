// TNamedLock: a mutual-exclusion lock shared by every process of the machine that uses the same
// name; the event log takes it around each line it writes. Built on flock() on the file
// /tmp/<name>.lock, so a process that dies while holding it releases it with its descriptors.
// Inside one process a mutex serialises the threads (flock alone does not, and a forked child
// would share the parent's lock); the file is opened anew for every acquisition.
#pragma once

#include <mutex>
#include <string>

namespace orvo {

class TNamedLock {
 public:
  // SpinCount: how many times lock() tries without waiting before it blocks.
  TNamedLock(const std::string& Name, int SpinCount);
  TNamedLock(const TNamedLock&) = delete;
  TNamedLock& operator=(const TNamedLock&) = delete;

  // Blocking acquisition. When the lock file cannot be opened (e.g. /tmp not writable, or a
  // symbolic link planted in its place) the lock still excludes the threads of this process.
  void lock();
  bool try_lock();
  void unlock();

  const std::string& Name() const { return FName; }
  // The lock file: '/' in the name becomes '_', an over-long name is shortened by a hash.
  const std::string& FileName() const { return FFileName; }

 private:
  int OpenLockFile() const;
  bool TryLockFile();
  void LockFile();
  void CloseLockFile();

  std::string FName;
  std::string FFileName;
  int FSpinCount;
  std::mutex FThreadLock;
  int FHandle = -1;  // the lock file while held, -1 otherwise
};

}  // namespace orvo
