// The process-wide analysis log: opening, closing and its state.
#include "vandrel/run/AnalysisFile.h"

#include <fstream>
#include <iostream>
#include <memory>

#include "vandrel/util/Error.h"

bool CAnalysisFile::s_analysis = false;
std::ostream* CAnalysisFile::s_log = nullptr;
// Each thread has its own capture target; while it is null, Write on that thread goes straight to
// the log stream.
thread_local std::ostream* CAnalysisFile::s_capture = nullptr;

CAnalysisFile::CCapture::CCapture(std::ostream& buffer) {
  // The same flags, precision, fill and locale as the log stream.
  if (s_log != nullptr) buffer.copyfmt(*s_log);
  s_capture = &buffer;
}

// Resets to null rather than to any earlier buffer, so ending a capture always sends later writes
// back to the log.
CAnalysisFile::CCapture::~CCapture() { s_capture = nullptr; }

void CAnalysisFile::WriteCaptured(const std::string& text) {
  if (!s_analysis) return;
  if (s_log == nullptr) throw vandrel::Error("CAnalysisFile::Write - no log file is available");
  // An empty text still fails when the switch is on and no log is open, because the checks come
  // first.
  if (text.empty()) return;
  *s_log << text;
  s_log->flush();
}

void CAnalysisFile::SetFile(const std::string& outputPrefix) {
  // Closing first means a failed open leaves no log stream at all.
  CloseFile();
  auto file = std::make_unique<std::ofstream>(outputPrefix + ".anl",
                                              std::ios::out | std::ios::trunc);
  if (!file->is_open()) throw vandrel::Error("CAnalysisFile::SetFile - problems opening file");
  s_log = file.release();
}

void CAnalysisFile::CloseFile() {
  if (s_log != nullptr && s_log != &std::cout) delete s_log;
  s_log = nullptr;
}
