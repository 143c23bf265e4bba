// The fingerprints file: TF header, promoter records with gene layout, and
// per TF the hit positions and effective length.  One pass; each hit costs
// one filter test.
#include "tfenrich/Fingerprints.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "tfenrich/SetFiles.h"
#include "tfenrich/Streams.h"
#include "tfenrich/WordScanner.h"

namespace tfenrich {

// Calls release() first, so a failed init leaves an empty matrix with every size 0. The cell count
// is computed in std::size_t so that the product cannot overflow int; for example, 3 TFs and 1000
// promoters give 3000 cells in each of the three tables.
bool FingerprintMatrix::init(int columns, int rows) {
  release();
  if (columns < 0 || rows < 0) {
    err("ERROR: Failed to allocate fingerprints.\n");
    return false;
  }
  const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  // If one allocation fails, release() frees the tables that did succeed, so no table is left
  // allocated with sizes of 0.
  if (!scores_.allocate(cells) || !hits_.allocate(cells) || !lengths_.allocate(cells)) {
    release();
    err("ERROR: Failed to allocate fingerprints.\n");
    return false;
  }
  columns_ = columns;
  rows_ = rows;
  return true;
}

void FingerprintMatrix::release() {
  scores_.release();
  hits_.release();
  lengths_.release();
  // Marks the cached column as invalid so that the next column() call rebuilds it rather than
  // returning data from the released tables.
  columnCache_.column = -1;
  columns_ = rows_ = rowsUsed_ = 0;
}

bool FingerprintMatrix::set(int row, int column, double score, int hits, int length) {
  if (!inRange(row, column)) return false;
  // Any write invalidates the cached column, because its copied scores and its hit counts would
  // otherwise be stale.
  columnCache_.column = -1;
  const std::size_t i = cell(row, column);
  scores_.get()[i] = score;
  hits_.get()[i] = hits;
  lengths_.get()[i] = length;
  return true;
}

bool FingerprintMatrix::setRows(int firstRow, int rowCount, int columns, const Cell* cells) {
  if (rowCount <= 0 || columns <= 0) return true;
  // Checking the first and the last row against column columns - 1 covers every cell written,
  // since every row and every column between them then lies inside the matrix.
  if (!inRange(firstRow, columns - 1) || !inRange(firstRow + rowCount - 1, columns - 1)) {
    return false;
  }
  columnCache_.column = -1;
  double* const scores = scores_.get();
  int* const hits = hits_.get();
  int* const lengths = lengths_.get();
  for (int c = 0; c < columns; ++c) {
    // Storage is column-major (cell(row, c) = c * rows_ + row), so the rows of one column are
    // adjacent, while the source is row-major with stride columns: with columns = 3, entry r = 2,
    // c = 1 comes from cells[7].
    const std::size_t first = cell(firstRow, c);
    for (int r = 0; r < rowCount; ++r) {
      const Cell& from = cells[static_cast<std::size_t>(r) * columns + c];
      scores[first + r] = from.score;
      hits[first + r] = from.hits;
      lengths[first + r] = from.length;
    }
  }
  return true;
}

// The cache is keyed by both column and rows, and a negative rows counts as 0. Rows past rows_ and
// any column out of range stay zero, matching what score() and hits() return there.
const FingerprintColumn& FingerprintMatrix::column(int column, int rows) const {
  FingerprintColumn& c = columnCache_;
  if (rows < 0) rows = 0;
  if (c.column == column && c.rows == rows) return c;
  // The cache is marked invalid before it is rebuilt, so if an assign throws, a half-built column
  // is never returned as valid.
  c.column = -1;
  c.scores.assign(static_cast<std::size_t>(rows), 0.0);
  c.hits.assign(static_cast<std::size_t>(rows), 0);
  c.hitClass[0] = c.hitClass[1] = c.hitClass[2] = c.hitClass[3] = 0;
  c.hitSum = c.covered = 0;
  const int stored = std::min(rows, rows_);
  if (column >= 0 && column < columns_ && stored > 0) {
    const std::size_t first = cell(0, column);
    std::copy(scores_.get() + first, scores_.get() + first + stored, c.scores.begin());
    std::copy(hits_.get() + first, hits_.get() + first + stored, c.hits.begin());
  }
  c.scoresNonNegative = c.scoresFitFloat = true;
  for (int r = 0; r < rows; ++r) {
    const double s = c.scores[r];
    // The negated test also clears the flag for NaN and +infinity, because every comparison with
    // NaN is false.
    if (!(s >= 0.0 && s <= std::numeric_limits<double>::max())) c.scoresNonNegative = false;
    // A score of 2^-101, for example, clears scoresFitFloat but leaves scoresNonNegative true; NaN
    // clears both flags.
    if (!(s == 0.0 || (s >= 0x1p-100 && s <= 0x1p100))) c.scoresFitFloat = false;
    const int h = c.hits[r];
    // Class index: h <= 0 goes to 0, 1 and 2 go to themselves, and h = 5 goes to 3. hitSum adds
    // the raw h.
    ++c.hitClass[h <= 0 ? 0 : h >= 3 ? 3 : h];
    c.hitSum += h;
    if (h > 0) ++c.covered;
  }
  // The key is set only after the copy and the counts are complete, so the cache is never valid
  // while it is half built.
  c.column = column;
  c.rows = rows;
  return c;
}

// For example, 2 hits over length 100 give 2.05 / 100.5 ≈ 0.0204. Zero hits still give a positive
// score, 0.05 / (length + 0.5).
double fingerprintScore(int hits, int effectiveLength) {
  if (effectiveLength <= 0) return 0.0;
  return (hits + 0.05) / (effectiveLength + 0.5);
}

namespace {

// Reads the 20 fields of a promoter's gene information.
bool readGeneInfo(WordScanner& in, GeneInfo& g) {
  // The keys must appear in this fixed order. && stops at the first mismatch, leaving the
  // remaining fields as the caller set them. The four text fields are checked against
  // kMaxGeneFieldLength and then discarded; only the integers are stored.
  std::string text;
  const auto textField = [&](const char* key) {
    return in.literal(key) && in.word(text, kMaxGeneFieldLength) &&
           text.size() <= static_cast<std::size_t>(kMaxGeneFieldLength);
  };
  const auto intField = [&](const char* key, int& value) {
    return in.literal(key) && in.integer(value);
  };
  return textField("LLid=") && textField("orgDBsym=") && textField("TranscriptId=") &&
         textField("chr=") && intField("Location=", g.location) &&
         intField("Strand=", g.strand) && intField("GeneLength=", g.geneLength) &&
         intField("nExons=", g.nExons) && intField("UpstreamStart=", g.upstreamStart) &&
         intField("UpstreamEnd=", g.upstreamEnd) && intField("Exon1Start=", g.exon1Start) &&
         intField("Exon1End=", g.exon1End) && intField("Intron1Start=", g.intron1Start) &&
         intField("Intron1End=", g.intron1End) && intField("Exon2Start=", g.exon2Start) &&
         intField("Exon2End=", g.exon2End) && intField("Intron2Start=", g.intron2Start) &&
         intField("Intron2End=", g.intron2End) && intField("CdsStart=", g.cdsStart) &&
         intField("CdsEnd=", g.cdsEnd);
}

// Splits a value word ("-/500", "120,340/1000") at its first "/" and reads
// the effective length after it.
bool readEffectiveLength(const std::string& word, int t, const char* promoter,
                         std::string& hitList, int& effectiveLength) {
  // For example, "120,340/1000" has its slash at index 7; the effective length 1000 is read from
  // after it, and hitList becomes "120,340". hitList is changed only on success.
  const std::string::size_type slash = word.find('/');
  if (slash == std::string::npos) {
    err("ERROR: Can't find effective length for TF #%d in fingerprint of %s in fp file.\n", t,
        promoter);
    return false;
  }
  if (!parseLeadingInt(word.c_str() + slash + 1, effectiveLength)) {
    err("ERROR: Can't read effective length for TF #%d in fingerprint of %s in fp file.\n", t,
        promoter);
    return false;
  }
  hitList.assign(word, 0, slash);
  return true;
}

// Counts the hit positions of a hits part that the filter accepts.
bool countHits(const std::string& list, int t, const char* promoter, const HitFilter& filter,
               int& hits) {
  // "-" means no hits. Each pass skips one comma and parses a number at pos, then searches for the
  // next comma from that number's start. For "120,340": 120 is read, the comma is found at 3, pos
  // moves to 4 and 340 is read, then no comma remains.
  hits = 0;
  if (list == "-") return true;
  std::string::size_type pos = 0;
  for (;;) {
    if (pos < list.size() && list[pos] == ',') ++pos;
    int x = 0;
    if (!parseLeadingInt(list.c_str() + pos, x)) {
      err("ERROR: Can't read hit location #%d of TF #%d in fingerprint of %s in fp file.\n", hits,
          t, promoter);
      return false;
    }
    if (filter.accepts(x)) ++hits;
    pos = list.find(',', pos);
    if (pos == std::string::npos) break;
  }
  return true;
}

// The common value word, read in place from the scanner's buffer, which a
// NUL byte ends: "-" or comma-separated integer positions, "/", the
// effective length and the whitespace after the word.  Returns the end of
// the word, or nullptr for anything else (a NUL byte, text after a number,
// a word running to the end of the buffer): the caller then reads the word the general way, which gives the
// same values or reports the fault.  For a skipped TF (not counted) only
// the effective length is read.
const char* readPlainValueWord(const char* word, const char* end, bool counted,
                               const HitFilter& filter, int& hits, int& effectiveLength) {
  // Returns a pointer to the whitespace that follows the word, so the caller consumes the word and
  // leaves the whitespace in the buffer.
  const char* p = word;
  hits = 0;
  if (!counted) {
    while (*p != '/') {
      const unsigned char c = static_cast<unsigned char>(*p);
      // Whitespace here means a space or a character from '\t' to '\r'. Reaching it or NUL before
      // '/' sends the word to the general path.
      if (c == '\0' || c == ' ' || (c >= '\t' && c <= '\r')) return nullptr;
      ++p;
    }
  } else if (p[0] == '-' && p[1] == '/') {
    ++p;
  } else {
    // hits stays 0 unless the whole list parses, because counting is copied into it only once '/'
    // is reached.
    int counting = 0;
    for (;;) {
      if (*p == ',') ++p;
      int x = 0;
      p = parseIntPrefix(p, end, x);
      if (p == nullptr) return nullptr;
      if (filter.accepts(x)) ++counting;
      if (*p == '/') break;
      if (*p != ',') return nullptr;
    }
    hits = counting;
  }
  p = parseIntPrefix(p + 1, end, effectiveLength);
  if (p == nullptr) return nullptr;
  const unsigned char c = static_cast<unsigned char>(*p);
  // A word that ends exactly at end may continue past the buffer, so it is left to the general
  // path, which reads it whole.
  if (p == end || !(c == ' ' || (c >= '\t' && c <= '\r'))) return nullptr;
  return p;
}

// Closes the fp file on every return from readFingerprints. Copying is deleted so that the FILE is
// closed only once.
class FileCloser {
 public:
  explicit FileCloser(FILE* f) : f_(f) {}
  ~FileCloser() {
    if (f_ != nullptr) std::fclose(f_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  FILE* f_;
};

}  // namespace

bool readFingerprints(const char* path, const StringHash* pwmFilter, const StringHash* bgFilter,
                      NamedIdSet& tfs, NamedIdSet& promoters, FingerprintMatrix& matrix,
                      const LocationInfo& location, int maxHits) {
  if (!tfs.init(kMaxTFs) || !promoters.init(kMaxPromoters)) {
    err("ERROR: Problems initializing TFs/promoters id sets.\n");
    return false;
  }
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    err("ERROR: Can't read fp file '%s'.\n", path);
    return false;
  }
  FileCloser closer(file);
  WordScanner in(file);

  // If the integer cannot be read, tfCount stays -1, so the message reports -1. A valid count must
  // lie in 1..kMaxTFs and be followed by "PWMs:".
  int tfCount = -1;
  if (!in.integer(tfCount)) tfCount = -1;
  if (tfCount < 1 || tfCount > kMaxTFs || !in.literal("PWMs:")) {
    err("ERROR: Bad number of TFs (%d) in fp file.\n", tfCount);
    return false;
  }

  // Per TF position: its column, or -1 when the PWM filter skips it.
  std::vector<int> column(static_cast<std::size_t>(tfCount), -1);
  std::string name, species;
  // A header entry is "name ; threshold: x ; species: s", and fields counts how far parsing got.
  // The threshold is read but not kept, and the name is truncated only for the message.
  for (int t = 0; t < tfCount; ++t) {
    double threshold = 0.0;
    int fields = 0;
    name.clear();
    if (in.word(name, kMaxNameLength)) {
      ++fields;
      if (in.literal(";") && in.literal("threshold:") && in.real(threshold)) {
        ++fields;
        if (in.literal(";") && in.literal("species:") && in.word(species, kMaxNameLength)) ++fields;
      }
    }
    if (fields < 3 || name.empty() || name.size() > static_cast<std::size_t>(kMaxNameLength)) {
      if (name.size() > static_cast<std::size_t>(kMaxNameLength)) name.resize(kMaxNameLength);
      err("ERROR: Bad TF id/threshold/species (#%d: %s) in fp file.\n", t, name.c_str());
      return false;
    }
    // A TF that is not in the PWM filter keeps column -1. Its value words are still read on every
    // promoter line so that the reader stays in step with the file.
    if (pwmFilter != nullptr && !pwmFilter->lookup(name.c_str(), nullptr)) continue;
    std::string fullName = name;
    // The 2 counts the parentheses: "MYC" with species "human" becomes "MYC(human)", of length 3 +
    // 5 + 2 = 10.
    if (name.size() + species.size() + 2 <= static_cast<std::size_t>(kMaxNameLength)) {
      fullName = name + "(" + species + ")";
    } else {
      err("WARNING: Can't add species info to TF name (%s) - too long.\n", name.c_str());
    }
    if (!tfs.add(fullName.c_str())) {
      err("ERROR: Couldn't add TF id (#%d: %s) to set.\n", t, fullName.c_str());
      return false;
    }
    column[t] = tfs.count() - 1;
  }

  int promoterCount = -1;
  if (!in.integer(promoterCount)) promoterCount = -1;
  if (promoterCount < 1 || promoterCount > kMaxPromoters || !in.literal("fingerprints:")) {
    err("ERROR: Bad number of promoters (%d) in fp file.\n", promoterCount);
    return false;
  }
  // The matrix is sized from the declared counts, not the kept ones. Kept TFs and kept promoters
  // fill the leading columns and rows; the rest are never written.
  if (!matrix.init(tfCount, promoterCount)) {
    err("ERROR: Failed to initialize fingerprints.\n");
    return false;
  }

  // Kept promoters' entries, a block of consecutive rows at a time, in one
  // allocation made when the first promoter is kept and given back when
  // reading ends.
  constexpr int kBlockRows = 16;
  // The block holds kBlockRows rows of keptColumns cells, laid out row-major as setRows expects.
  // Every kept cell of a row is overwritten for each promoter, so reusing the block across flushes
  // leaves no stale entries.
  const int keptColumns = tfs.count();
  std::vector<FingerprintMatrix::Cell> block;
  const auto startBlock = [&](int row) {
    try {
      block.resize(static_cast<std::size_t>(kBlockRows) * keptColumns);
    } catch (const std::bad_alloc&) {
      err("ERROR: Failed to allocate fingerprints (for prom #%d).\n", row);
      return false;
    }
    return true;
  };
  int blockFirst = 0, blockRows = 0;
  // With 40 kept promoters, flushes happen after rows 16 and 32, and a final flush writes rows
  // 32..39. An empty block flushes as a no-op, because setRows returns true when rowCount <= 0.
  const auto flushBlock = [&]() {
    const bool ok = matrix.setRows(blockFirst, blockRows, keptColumns, block.data());
    blockFirst += blockRows;
    blockRows = 0;
    return ok;
  };

  std::string value, hitList;
  GeneInfo gene;
  for (int p = 0; p < promoterCount; ++p) {
    name.clear();
    if (!in.word(name, kMaxNameLength) || name.size() > static_cast<std::size_t>(kMaxNameLength)) {
      if (name.size() > static_cast<std::size_t>(kMaxNameLength)) name.resize(kMaxNameLength);
      err("ERROR: Bad promoter id (#%d: %s) in fp file.\n", p, name.c_str());
      return false;
    }
    // A promoter rejected by the background filter keeps row -1. Its gene info and values are
    // still parsed, but nothing is stored.
    int row = -1;
    if (bgFilter == nullptr || bgFilter->lookup(name.c_str(), nullptr)) {
      if (!promoters.add(name.c_str())) {
        err("ERROR: Couldn't add promoter id (#%d: %s) to set.\n", p, name.c_str());
        return false;
      }
      row = promoters.count() - 1;
      // With no kept TFs the block is never allocated; flushBlock then passes zero columns, which
      // setRows accepts without writing.
      if (row == 0 && keptColumns > 0 && !startBlock(row)) return false;
    }
    // The gene info is reset so that fields of the previous promoter cannot carry over.
    gene = GeneInfo{};
    if (!readGeneInfo(in, gene)) {
      err("ERROR: Can't read gene information of %s in fp file.\n", name.c_str());
      return false;
    }
    const HitFilter filter(location, gene);
    const std::size_t blockRow = static_cast<std::size_t>(blockRows) * keptColumns;
    for (int t = 0; t < tfCount; ++t) {
      int hits = 0, effectiveLength = 0;
      const char* end = nullptr;
      // Fast path: unread() exposes the buffered text without consuming it. On success exactly the
      // word is consumed; on nullptr nothing is consumed, and in.word() reads the same word the
      // general way.
      const char* const word = in.unread(end);
      const char* const after =
          readPlainValueWord(word, end, column[t] >= 0, filter, hits, effectiveLength);
      if (after != nullptr) {
        in.consume(static_cast<std::size_t>(after - word));
        if (column[t] < 0) continue;
        // Hits are capped before the score is computed, so with maxHits 3, five accepted hits
        // store 3 and score (3 + 0.05) / (length + 0.5).
        if (hits >= maxHits) hits = maxHits;
        if (row >= 0) {
          block[blockRow + column[t]] = {fingerprintScore(hits, effectiveLength), hits,
                                         effectiveLength};
        }
        continue;
      }
      // A limit of npos - 1 places no practical bound on the length of a value word.
      if (!in.word(value, std::string::npos - 1)) {
        err("ERROR: Can't read value #%d in fingerprint of %s in fp file.\n", t, name.c_str());
        return false;
      }
      if (!readEffectiveLength(value, t, name.c_str(), hitList, effectiveLength)) return false;
      // For a skipped TF, the effective length is still checked, but the hit list is not parsed,
      // matching the fast path.
      if (column[t] < 0) continue;
      if (!countHits(hitList, t, name.c_str(), filter, hits)) return false;
      if (hits >= maxHits) hits = maxHits;
      if (row >= 0) {
        block[blockRow + column[t]] = {fingerprintScore(hits, effectiveLength), hits,
                                       effectiveLength};
      }
    }
    // Only kept promoters advance blockRows. A full block of 16 rows is written out at once.
    if (row >= 0 && ++blockRows == kBlockRows && !flushBlock()) return false;
  }
  // Writes the last, partial block. rowsUsed then records how many rows hold kept promoters.
  if (!flushBlock()) return false;
  matrix.setRowsUsed(promoters.count());
  return true;
}

}  // namespace tfenrich
