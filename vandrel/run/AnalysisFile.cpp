// The process-wide analysis log: opening, closing and its state.
#include "vandrel/run/AnalysisFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

bool CAnalysisFile::s_analysis = false;
std::ostream* CAnalysisFile::s_log = nullptr;
thread_local std::ostream* CAnalysisFile::s_capture = nullptr;

namespace {

std::string s_logPath;  // of the open log, for messages

void ReportWriteFailure(int error) {
  std::cerr << "cannot write the analysis log " << s_logPath;
  if (error != 0) std::cerr << ": " << std::strerror(error);
  std::cerr << std::endl;
}

}  // namespace

void CAnalysisFile::WriteFailed() {
  ReportWriteFailure(errno);
  throw "CAnalysisFile::Write - problems writing file";
}

CAnalysisFile::CCapture::CCapture(std::ostream& buffer) {
  // The same flags, precision, fill and locale as the log stream.
  if (s_log != nullptr) buffer.copyfmt(*s_log);
  s_capture = &buffer;
}

CAnalysisFile::CCapture::~CCapture() { s_capture = nullptr; }

void CAnalysisFile::WriteCaptured(const std::string& text) {
  if (!s_analysis) return;
  if (s_log == nullptr) throw "CAnalysisFile::Write - no log file is available";
  if (text.empty()) return;
  *s_log << text;
  s_log->flush();
  if (!*s_log) WriteFailed();
}

void CAnalysisFile::SetFile(const std::string& outputPrefix) {
  CloseFile();
  s_logPath = outputPrefix + ".anl";
  auto file = std::make_unique<std::ofstream>(s_logPath,
                                              std::ios::out | std::ios::trunc);
  if (!file->is_open()) throw "CAnalysisFile::SetFile - problems opening file";
  s_log = file.release();
}

void CAnalysisFile::CloseFile() {
  if (s_log == nullptr) return;
  bool written = true;
  if (s_log != &std::cout) {
    errno = 0;
    if (auto* file = dynamic_cast<std::ofstream*>(s_log)) {
      file->close();
      written = !file->fail();
    }
    delete s_log;
  }
  s_log = nullptr;
  if (!written) {
    ReportWriteFailure(errno);
    throw "CAnalysisFile::CloseFile - problems writing file";
  }
}
