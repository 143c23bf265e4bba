// The run's analysis log: opening, closing and writing captured records.
#include "vandrel/util/AnalysisFile.h"

#include <fstream>
#include <iostream>
#include <memory>

#include "vandrel/util/Error.h"

thread_local std::ostream* CAnalysisFile::s_capture = nullptr;

CAnalysisFile::CCapture::CCapture(std::ostream& buffer) {
  // The same flags, precision, fill and locale as the log stream.
  if (std::ostream* log = GetStream()) buffer.copyfmt(*log);
  s_capture = &buffer;
}

CAnalysisFile::CCapture::~CCapture() { s_capture = nullptr; }

void CAnalysisFile::WriteCaptured(const std::string& text) {
  const vandrel::RunContext& context = vandrel::RunContext::Current();
  if (!context.m_analysis) return;
  if (context.m_log == nullptr) throw vandrel::Error("CAnalysisFile::Write - no log file is available");
  if (text.empty()) return;
  *context.m_log << text;
  context.m_log->flush();
}

void CAnalysisFile::SetFile(const std::string& outputPrefix) {
  CloseFile();
  auto file = std::make_unique<std::ofstream>(outputPrefix + ".anl",
                                              std::ios::out | std::ios::trunc);
  if (!file->is_open()) throw vandrel::Error("CAnalysisFile::SetFile - problems opening file");
  vandrel::RunContext::Current().m_log = file.release();
}

void CAnalysisFile::CloseFile() {
  std::ostream*& log = vandrel::RunContext::Current().m_log;
  if (log != nullptr && log != &std::cout) delete log;
  log = nullptr;
}
