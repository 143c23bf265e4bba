#pragma once
// The fast scan of one motif over one sequence, both strands.
//
// Scores are sums of integer table entries: the motif's columns are cut into
// groups of kGroup consecutive positions, and each group has a table indexed
// by the code of the kGroup bases under it, so one lookup adds the score of
// up to kGroup positions.  Groups are summed most informative first, and a
// window is dropped as soon as its partial sum plus the best the remaining
// groups can add falls below the threshold.  Both steps leave every score
// exact, so the hits are those of scoring every window in full.
#include <cstdint>
#include <vector>

#include "tfscan/Motifs.h"
#include "tfscan/Sequences.h"

namespace tfscan {

constexpr int kGroup = 4;                    // bases per table lookup
constexpr int kGroupCodes = 1 << (2 * kGroup);  // table entries per group

// A sequence prepared for scanning: the code of the kGroup bases starting at
// each position (N taken as A, bases past the end as A) and, per position,
// where the next N is.
struct PreparedSequence {
  int length = 0;
  std::vector<std::uint16_t> codes;  // length entries
  std::vector<int> nextN;            // length + 1 entries; nextN[length] = length
  explicit PreparedSequence(const std::vector<std::uint8_t>& bases);
  // Whether the window of `width` bases starting at `start` holds no N.
  bool clean(int start, int width) const { return nextN[static_cast<std::size_t>(start)] >= start + width; }
  // Windows of `width` bases without N: the effective length.
  int cleanWindows(int width) const;
};

class MotifScanner {
 public:
  MotifScanner(const ScoreMatrix& forward, int threshold);
  int width() const { return width_; }
  int threshold() const { return threshold_; }
  // Appends to `hits` the 0-based start of every window without N whose score
  // on either strand reaches the threshold, in increasing order.
  void scan(const PreparedSequence& seq, std::vector<int>& hits) const;

 private:
  struct Strand {
    std::vector<int> table;    // groups x kGroupCodes, in evaluation order
    std::vector<int> offset;   // first position of each group
    std::vector<int> restMax;  // best total of the groups after each one
  };
  static Strand build(const ScoreMatrix& m);
  // The scan with the first `First` groups of both strands summed before any test (First is 2 or 3).
  template <int First>
  void scanBranchFree(const PreparedSequence& seq, std::vector<int>& hits) const;
  // Adds the groups from `from` on to `sum`; false as soon as the threshold is out of reach.
  bool reaches(const Strand& s, const std::uint16_t* codes, int sum, int from) const;

  int width_;
  int threshold_;
  Strand strands_[2];
};

}  // namespace tfscan
