/*
 * Reads FASTA records, plain or gzip-compressed, into base codes, and rejects bad headers, names,
 * letters and tss= values with an Error naming the file and line. GzLines hands out one line at a
 * time from a buffer refilled by gzread and counts the lines it returns. readFasta opens a
 * Sequence at each header and appends base codes to the newest one. Its finish lambda checks and
 * completes that record when the next header or the end of input arrives.
 */
#include "tfscan/Sequences.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "tfscan/Error.h"

namespace tfscan {

int baseCode(char c) {
  switch (c) {
    case 'A': case 'a': return 0;
    case 'C': case 'c': return 1;
    case 'G': case 'g': return 2;
    case 'T': case 't': return 3;
    case 'N': case 'n': return kBaseN;
    default: return -1;
  }
}

namespace {

// Line reader over gzread, which passes plain files through unchanged.
class GzLines {
 public:
  explicit GzLines(const std::string& path) : path_(path) {
    file_ = gzopen(path.c_str(), "rb");
    // errno may be zero when gzopen fails; the ENOENT message is shown then.
    if (!file_) throw Error(path, 0, std::string("cannot open: ") + std::strerror(errno ? errno : ENOENT));
    gzbuffer(file_, 1 << 18);
  }
  ~GzLines() { gzclose(file_); }
  GzLines(const GzLines&) = delete;
  GzLines& operator=(const GzLines&) = delete;

  bool next(std::string& line) {
    line.clear();
    for (;;) {
      // The buffer is used up, so it is refilled before searching again.
      if (pos_ == len_) {
        int n = gzread(file_, buf_, sizeof buf_);
        if (n < 0) {
          int code = 0;
          const char* msg = gzerror(file_, &code);
          // The failing read belongs to the line after the last one returned.
          throw Error(path_, number_ + 1, std::string("cannot read: ") + (msg ? msg : "read error"));
        }
        // End of data: a last line without a newline is still returned and counted. With nothing
        // pending, the reader is done.
        if (n == 0) {
          if (line.empty()) return false;
          ++number_;
          return true;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
      }
      const char* start = buf_ + pos_;
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      if (nl) {
        std::size_t take = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
        line.append(start, take);
        pos_ += take + 1;
        ++number_;
        // CRLF files lose the carriage return here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      // No newline is left, so the partial line is kept and the buffer refilled; lines may span
      // buffers.
      line.append(start, len_ - pos_);
      pos_ = len_;
    }
  }
  // The count of lines returned so far, which is the 1-based number of the last one.
  long number() const { return number_; }

 private:
  std::string path_;
  gzFile file_ = nullptr;
  char buf_[1 << 16];
  std::size_t pos_ = 0, len_ = 0;
  long number_ = 0;
};

// Only spaces and tabs count, and the empty string is blank.
bool isBlank(const std::string& s) {
  for (char c : s)
    if (!(c == ' ' || c == '\t')) return false;
  return true;
}

}  // namespace

std::vector<Sequence> readFasta(const std::string& path) {
  GzLines in(path);
  std::vector<Sequence> out;
  std::unordered_set<std::string> names;
  std::string line;
  long headerLine = 0;
  long tssGiven = 0;
  // Completes the newest record. With no tss= the TSS lies just past the end. A given tss may be
  // at most length plus one, so a 100-base record accepts tss=101 and rejects tss=102.
  auto finish = [&]() {
    // The first header finds no record to finish.
    if (out.empty()) return;
    Sequence& s = out.back();
    if (s.bases.empty()) throw Error(path, headerLine, "record '" + s.name + "' holds no sequence");
    long len = static_cast<long>(s.bases.size());
    if (tssGiven) {
      if (tssGiven > len + 1)
        throw Error(path, headerLine, "tss=" + std::to_string(tssGiven) + " lies beyond the end of '" + s.name +
                                          "' (" + std::to_string(len) + " bases)");
      s.tss = tssGiven;
    } else {
      s.tss = len + 1;
    }
  };
  while (in.next(line)) {
    if (!line.empty() && line[0] == '>') {
      finish();
      // Kept for the errors finish raises later, after the record's sequence lines have been read.
      headerLine = in.number();
      std::size_t p = 1;
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      std::size_t e = p;
      while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
      if (e == p) throw Error(path, headerLine, "header without a name");
      std::string name = line.substr(p, e - p);
      if (name.size() > 200) throw Error(path, headerLine, "name longer than 200 characters");
      // insert reports false for a name already seen.
      if (!names.insert(name).second) throw Error(path, headerLine, "name '" + name + "' occurs twice");
      tssGiven = 0;
      // Optional "tss=N" word after the name.
      while (e < line.size()) {
        while (e < line.size() && (line[e] == ' ' || line[e] == '\t')) ++e;
        std::size_t w = e;
        while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
        // Only words longer than "tss=" count. Other words are ignored, and a later tss= overrides
        // an earlier one.
        if (e - w > 4 && line.compare(w, 4, "tss=") == 0) {
          std::string v = line.substr(w + 4, e - w - 4);
          char* end = nullptr;
          errno = 0;
          long t = std::strtol(v.c_str(), &end, 10);
          // errno catches overflow, and *end catches trailing characters such as "12x".
          if (errno || *end || t < 1 || t > 100000000)
            throw Error(path, headerLine, "tss= takes a position from 1 on, not '" + v + "'");
          tssGiven = t;
        }
      }
      // tss stays 0 until finish sets it.
      out.push_back(Sequence{name, {}, 0});
      continue;
    }
    // Blank lines are skipped anywhere, even before the first header.
    if (isBlank(line)) continue;
    if (out.empty()) throw Error(path, in.number(), "sequence text before the first '>' header line");
    auto& bases = out.back().bases;
    for (std::size_t k = 0; k < line.size(); ++k) {
      char c = line[k];
      if (c == ' ' || c == '\t') continue;
      int code = baseCode(c);
      if (code < 0) {
        // Printable ASCII is shown as itself, other bytes by number.
        std::string shown = (c >= 33 && c < 127) ? std::string(1, c) : "byte " + std::to_string(static_cast<unsigned char>(c));
        throw Error(path, in.number(), "letter '" + shown + "' in '" + out.back().name +
                                           "' is not one of A, C, G, T, N");
      }
      bases.push_back(static_cast<std::uint8_t>(code));
    }
  }
  finish();
  if (out.empty()) throw Error(path, 0, "holds no FASTA record");
  return out;
}

}  // namespace tfscan
