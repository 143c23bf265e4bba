#pragma once
// The analysis log of one clustering run: <output prefix>.anl.
//
// The state belongs to the run (vandrel::RunContext): a switch (off in a
// new context) and an owned log stream.  Records are written piece by piece with Write(...); every piece
// is flushed at once, so the file is complete up to the last piece even if
// the run ends by an error.  While the switch is off, Write does nothing.
// A piece that does not reach the file (a full disk, a lost device) ends
// the run with "CAnalysisFile::Write - problems writing file", after a line
// on standard error naming the file and the reason: a run never succeeds
// with a log that lost records.
#include <ostream>
#include <string>

#include "vandrel/util/Error.h"
#include "vandrel/util/RunContext.h"


class CAnalysisFile {
 public:
  // The switch.
  static void SetAnalysis(bool on) { vandrel::RunContext::Current().m_analysis = on; }
  static bool IsAnalysis() { return vandrel::RunContext::Current().m_analysis; }

  // Opens <outputPrefix>.anl for writing (truncating) and makes it the log
  // stream.  A stream left from before is closed first.  Fails with
  // "CAnalysisFile::SetFile - problems opening file".
  static void SetFile(const std::string& outputPrefix);

  // Closes and deletes the log stream unless it is the standard output
  // stream; in any case no stream is left.  A close that fails to write
  // what was left throws "CAnalysisFile::CloseFile - problems writing file"
  // (after the stream is gone).
  static void CloseFile();

  // The current log stream, or null.
  static std::ostream* GetStream() { return vandrel::RunContext::Current().m_log; }

  // Writes each piece (texts, numbers) with the stream's default formatting,
  // flushing after every piece.  While the switch is on and no stream is
  // open, fails with "CAnalysisFile::Write - no log file is available".
  // On a thread with a capture (below), the pieces go to its buffer instead.
  template <class... Pieces>
  static void Write(const Pieces&... pieces) {
    const vandrel::RunContext& context = vandrel::RunContext::Current();
    if (!context.m_analysis) return;
    if (context.m_log == nullptr) throw vandrel::Error("CAnalysisFile::Write - no log file is available");
    std::ostream& out = s_capture != nullptr ? *s_capture : *context.m_log;
    (WritePiece(out, pieces), ...);
  }

  // While it lives, the records written on the constructing thread go to
  // `buffer`, formatted exactly as the log stream formats them; a later
  // WriteCaptured(buffer's text) puts them into the log as if written there
  // directly.  Work on other threads keeps its records this way until they
  // can be written in the run's order.  Captures do not nest.
  class CCapture {
   public:
    explicit CCapture(std::ostream& buffer);
    ~CCapture();
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;
  };

  // Writes captured records to the log stream (same switch and failure as
  // Write).
  static void WriteCaptured(const std::string& text);

 private:
  template <class T>
  static void WritePiece(std::ostream& out, const T& piece) {
    out << piece;
    out.flush();
    if (!out) WriteFailed();
  }

  // Names the log and the system's reason on standard error, then throws
  // "CAnalysisFile::Write - problems writing file".
  [[noreturn]] static void WriteFailed();

  static thread_local std::ostream* s_capture;
};
