// The run's analysis log: opening, closing and writing captured records.
#include "vandrel/util/AnalysisFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "vandrel/util/Error.h"

// Null means Write goes to the run's log stream; each thread has its own pointer.
thread_local std::ostream* CAnalysisFile::s_capture = nullptr;

namespace {

// Set before the file is opened and kept after CloseFile, so failure messages can still name the
// file.
std::string s_logPath;  // of the open log, for messages (one run at a time per process)

void ReportWriteFailure(int error) {
  std::cerr << "cannot write the analysis log " << s_logPath;
  // When errno is 0, no system reason is known and only the file name is printed.
  if (error != 0) std::cerr << ": " << std::strerror(error);
  std::cerr << std::endl;
}

}  // namespace

void CAnalysisFile::WriteFailed() {
  ReportWriteFailure(errno);
  throw vandrel::Error("CAnalysisFile::Write - problems writing file");
}

CAnalysisFile::CCapture::CCapture(std::ostream& buffer) {
  // The same flags, precision, fill and locale as the log stream.
  if (std::ostream* log = GetStream()) buffer.copyfmt(*log);
  s_capture = &buffer;
}

// Clears the pointer unconditionally, which is why captures cannot nest.
CAnalysisFile::CCapture::~CCapture() { s_capture = nullptr; }

void CAnalysisFile::WriteCaptured(const std::string& text) {
  const vandrel::RunContext& context = vandrel::RunContext::Current();
  if (!context.m_analysis) return;
  if (context.m_log == nullptr) throw vandrel::Error("CAnalysisFile::Write - no log file is available");
  // Returns only after the switch and stream checks, so empty text still throws when no log is
  // open.
  if (text.empty()) return;
  *context.m_log << text;
  context.m_log->flush();
  if (!*context.m_log) WriteFailed();
}

void CAnalysisFile::SetFile(const std::string& outputPrefix) {
  // If closing an earlier stream fails, this throws before the new file is created.
  CloseFile();
  s_logPath = outputPrefix + ".anl";
  auto file = std::make_unique<std::ofstream>(s_logPath, std::ios::out | std::ios::trunc);
  if (!file->is_open()) throw vandrel::Error("CAnalysisFile::SetFile - problems opening file");
  // Ownership passes to the RunContext, and CloseFile deletes the stream.
  vandrel::RunContext::Current().m_log = file.release();
}

void CAnalysisFile::CloseFile() {
  std::ostream*& log = vandrel::RunContext::Current().m_log;
  if (log == nullptr) return;
  bool written = true;
  if (log != &std::cout) {
    // Cleared so that any reason reported comes from this close and not from an earlier call.
    errno = 0;
    if (auto* file = dynamic_cast<std::ofstream*>(log)) {
      file->close();
      written = !file->fail();
    }
    delete log;
  }
  // Nulled before the throw below, so no stream is left behind even on failure.
  log = nullptr;
  if (!written) {
    ReportWriteFailure(errno);
    throw vandrel::Error("CAnalysisFile::CloseFile - problems writing file");
  }
}
