// Write-then-rename output files; see AtomicFile.h.  Costs one extra
// rename per file.
#include "vandrel/util/AtomicFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace vandrel {

namespace {

unsigned long s_tempCounter = 0;

// The line on standard error that goes before the caller's failure.
void ReportFailure(const std::string& path, int error) {
  std::cerr << "cannot write " << path;
  if (error != 0) std::cerr << ": " << std::strerror(error);
  std::cerr << std::endl;
}

}  // namespace

CAtomicFile::CAtomicFile(const std::string& path, std::ios::openmode mode)
    : m_path(path),
      m_tempPath(path + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "." +
                 std::to_string(++s_tempCounter)) {
  errno = 0;
  m_out.open(m_tempPath, std::ios::out | std::ios::trunc | mode);
  if (!m_out.is_open()) ReportFailure(m_path, errno);
}

CAtomicFile::~CAtomicFile() {
  if (m_done) return;
  if (m_out.is_open()) m_out.close();
  std::remove(m_tempPath.c_str());
}

bool CAtomicFile::Commit() {
  if (!m_out.is_open()) return false;
  // A write that failed left its bytes in the buffer: the close tries them
  // again and leaves the system's reason in errno.
  errno = 0;
  m_out.flush();
  m_out.close();
  if (m_out.fail() || std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
    ReportFailure(m_path, errno);
    std::remove(m_tempPath.c_str());
    m_done = true;
    return false;
  }
  m_done = true;
  return true;
}

}  // namespace vandrel
