// Prefix locks with flock; see PrefixLock.h.
#include "vandrel/util/PrefixLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "vandrel/util/Error.h"

namespace vandrel {

namespace {

// One lock file held through a descriptor of this process.
class CLockFile {
 public:
  CLockFile(int fd, bool owned, dev_t dev, ino_t ino) : m_fd(fd), m_owned(owned), m_dev(dev), m_ino(ino) {}
  ~CLockFile() {
    // An inherited descriptor stays open (and locked) for its owner.
    if (m_owned) ::close(m_fd);
  }
  CLockFile(const CLockFile&) = delete;
  CLockFile& operator=(const CLockFile&) = delete;

  bool SameFile(const CLockFile& other) const { return m_dev == other.m_dev && m_ino == other.m_ino; }

 private:
  int m_fd;
  bool m_owned;
  dev_t m_dev;
  ino_t m_ino;
};

std::unique_ptr<CLockFile> s_input;   // null when not held or the same as s_output
std::unique_ptr<CLockFile> s_output;

int FlockRetrying(int fd, int operation) {
  int r;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}

// The descriptor a parent passed on in VANDREL_LOCK_FD when it is open on
// the file `st` describes, else -1.
int InheritedDescriptor(const struct stat& st) {
  const char* text = std::getenv("VANDREL_LOCK_FD");
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  if (*end != '\0' || fd < 0 || fd > 1000000) return -1;
  struct stat inherited;
  if (::fstat(static_cast<int>(fd), &inherited) != 0) return -1;
  if (inherited.st_dev != st.st_dev || inherited.st_ino != st.st_ino) return -1;
  return static_cast<int>(fd);
}

enum class Outcome { kHeld, kBusy, kNoFile };

// Opens `path` (creating it) and locks it exclusively, waiting or not.
Outcome Lock(const std::string& path, bool wait, std::unique_ptr<CLockFile>& held,
             const std::string& waitingNote) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Outcome::kNoFile;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Outcome::kNoFile;
  }
  const int inherited = InheritedDescriptor(st);
  if (inherited >= 0 && FlockRetrying(inherited, LOCK_EX | LOCK_NB) == 0) {
    ::close(fd);
    held = std::make_unique<CLockFile>(inherited, false, st.st_dev, st.st_ino);
    return Outcome::kHeld;
  }
  if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || !wait) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      return busy ? Outcome::kBusy : Outcome::kNoFile;
    }
    std::cerr << waitingNote << std::endl;
    if (FlockRetrying(fd, LOCK_EX) != 0) {
      ::close(fd);
      return Outcome::kNoFile;
    }
  }
  held = std::make_unique<CLockFile>(fd, true, st.st_dev, st.st_ino);
  return Outcome::kHeld;
}

[[noreturn]] void OutputBusy(const std::string& outputPrefix, const std::string& outputLock) {
  std::cerr << "output prefix " << outputPrefix << " is in use by another run (lock file "
            << outputLock << "); not started" << std::endl;
  ReleaseRunPrefixes();
  throw vandrel::Error("CPrefixLock - output prefix is in use by another run");
}

}  // namespace

void LockRunPrefixes(const std::string& inputPrefix, const std::string& outputPrefix) {
  ReleaseRunPrefixes();
  const std::string inputLock = inputPrefix + ".lock";
  const std::string outputLock = outputPrefix + ".lock";
  if (inputLock != outputLock) {
    // A busy output prefix is refused before any wait for the input; the
    // probe's lock is given up again, so that nothing is held while waiting.
    if (Lock(outputLock, false, s_output, "") == Outcome::kBusy) OutputBusy(outputPrefix, outputLock);
    s_output.reset();
  }
  Lock(inputLock, true, s_input,
       "waiting for " + inputLock + ": another run is using the input prefix " + inputPrefix);
  if (s_input) {
    // The same file under another name: the one lock serves both.
    struct stat st;
    if (::stat(outputLock.c_str(), &st) == 0) {
      const CLockFile probe(-1, false, st.st_dev, st.st_ino);
      if (s_input->SameFile(probe)) {
        s_output = std::move(s_input);
        return;
      }
    }
  }
  if (Lock(outputLock, false, s_output, "") == Outcome::kBusy) OutputBusy(outputPrefix, outputLock);
}

void ReleaseInputPrefix() { s_input.reset(); }

void ReleaseRunPrefixes() {
  s_input.reset();
  s_output.reset();
}

}  // namespace vandrel
