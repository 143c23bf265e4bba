#pragma once
// One run per path prefix at a time.
//
// A run locks "<prefix>.lock" (an empty file beside the prefix, created when
// missing and left in place) with flock: an exclusive lock that the kernel
// releases when the process ends, however it ends, so a killed run never
// blocks the next one.
//
// - The output prefix is locked for the whole run, from before the analysis
//   log is opened to the end.  A second run on it does not wait: it stops at
//   once with a line on standard error naming the lock file and the failure
//   "CPrefixLock - output prefix is in use by another run".
// - The input prefix is locked while the caches beside it are checked, read
//   and written (up to ReleaseInputPrefix).  A second run on the same input
//   waits for it, then finds the caches complete.  The input lock is taken
//   before the output lock and a run holds no lock while it waits, so two
//   runs can never wait for each other.  When the lock file cannot be
//   created there (a folder the run cannot write), the run goes on without
//   it: it cannot write caches there either.
// - When both prefixes name the same lock file, the one lock serves both.
// - A parent that holds the lock may pass its descriptor on: the
//   environment variable VANDREL_LOCK_FD names a descriptor open on the lock
//   file, and a lock already held through it counts as this run's own.
//
// Not thread-safe; the program manager calls these on the main thread.
#include <string>

namespace vandrel {

// Takes the input lock (waiting) and then the output lock (not waiting);
// locks left from an earlier run of this process are released first.
void LockRunPrefixes(const std::string& inputPrefix, const std::string& outputPrefix);

// Releases the input lock unless it is also the output lock.
void ReleaseInputPrefix();

// Releases every lock of the run.
void ReleaseRunPrefixes();

// Releases the run's locks when it goes out of scope.
class CRunPrefixLocks {
 public:
  CRunPrefixLocks() = default;
  ~CRunPrefixLocks() { ReleaseRunPrefixes(); }
  CRunPrefixLocks(const CRunPrefixLocks&) = delete;
  CRunPrefixLocks& operator=(const CRunPrefixLocks&) = delete;
};

}  // namespace vandrel
