/*
 * Finds every window of a motif's width whose score on either strand reaches a threshold, scoring
 * by table lookups over groups of kGroup bases. PreparedSequence turns the bases once into
 * per-position group codes and a next-N index, so several scanners can share it. The constructor
 * builds one Strand from the matrix and one from its reverse complement, and both read the same
 * forward codes. scan reads a single table when the motif fits one group. Otherwise scanBranchFree
 * sums the first two or three groups for every window and hands the few survivors to reaches,
 * which adds the rest and stops once even the best remaining groups cannot reach the threshold.
 */
#include "tfscan/Scanner.h"

#include <algorithm>
#include <numeric>

namespace tfscan {

PreparedSequence::PreparedSequence(const std::vector<std::uint8_t>& bases)
    : length(static_cast<int>(bases.size())), codes(bases.size()), nextN(bases.size() + 1) {
  const int n = length;
  unsigned code = 0;
  const unsigned mask = kGroupCodes - 1;
  // Fill from the end: the code at i holds base i in its highest bits.
  for (int i = n - 1 + kGroup - 1; i >= 0; --i) {
    // N and positions past the end count as A. Windows holding N are dropped later by clean, so
    // this value only has to be a valid code.
    unsigned b = (i < n && bases[static_cast<std::size_t>(i)] < 4) ? bases[static_cast<std::size_t>(i)] : 0;
    // Each step shifts the older bases down and puts base i in the top bits. With kGroup 4, bases
    // A C G T give code 27 at the first position: 0, 1, 2 and 3 in two-bit fields from the top.
    code = ((code >> 2) | (b << (2 * (kGroup - 1)))) & mask;
    if (i < n) codes[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(code);
  }
  // The sentinel means there is no N up to the end, so a window ending at the last base passes
  // clean.
  nextN[static_cast<std::size_t>(n)] = n;
  // nextN[i] is the first N at or after i. For A N C it is 1 1 3 3, so clean(0, 2) fails and
  // clean(2, 1) passes.
  for (int i = n - 1; i >= 0; --i)
    nextN[static_cast<std::size_t>(i)] = bases[static_cast<std::size_t>(i)] == kBaseN ? i : nextN[static_cast<std::size_t>(i) + 1];
}

int PreparedSequence::cleanWindows(int width) const {
  int count = 0;
  // Zero when width exceeds length.
  for (int i = 0; i + width <= length; ++i) count += clean(i, width) ? 1 : 0;
  return count;
}

MotifScanner::Strand MotifScanner::build(const ScoreMatrix& m) {
  const int w = m.width();
  const int groups = (w + kGroup - 1) / kGroup;
  std::vector<std::vector<int>> tables(static_cast<std::size_t>(groups), std::vector<int>(kGroupCodes, 0));
  std::vector<int> spread(static_cast<std::size_t>(groups)), best(static_cast<std::size_t>(groups));
  for (int g = 0; g < groups; ++g) {
    auto& t = tables[static_cast<std::size_t>(g)];
    for (int code = 0; code < kGroupCodes; ++code) {
      int s = 0;
      for (int j = 0; j < kGroup; ++j) {
        int pos = g * kGroup + j;
        // In the last, partial group the trailing bases add nothing, so the past-the-end padding
        // never changes a score.
        if (pos >= w) break;
        // Base j of the code sits in these bits, the same layout PreparedSequence writes. Code 27
        // therefore sums column pos at A for j 0 through column pos at T for j 3.
        int base = (code >> (2 * (kGroup - 1 - j))) & 3;
        s += m.columns[static_cast<std::size_t>(pos)][static_cast<std::size_t>(base)];
      }
      t[static_cast<std::size_t>(code)] = s;
    }
    auto [lo, hi] = std::minmax_element(t.begin(), t.end());
    // The spread decides the evaluation order; the maximum bounds what the group can add.
    spread[static_cast<std::size_t>(g)] = *hi - *lo;
    best[static_cast<std::size_t>(g)] = *hi;
  }
  // The widest-ranging groups first: they drop the most windows early.
  std::vector<int> order(static_cast<std::size_t>(groups));
  std::iota(order.begin(), order.end(), 0);
  // stable_sort keeps groups of equal spread in position order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spread[static_cast<std::size_t>(a)] > spread[static_cast<std::size_t>(b)]; });
  Strand s;
  s.table.reserve(static_cast<std::size_t>(groups) * kGroupCodes);
  for (int g : order) {
    const auto& t = tables[static_cast<std::size_t>(g)];
    s.table.insert(s.table.end(), t.begin(), t.end());
    s.offset.push_back(g * kGroup);
  }
  s.restMax.assign(static_cast<std::size_t>(groups), 0);
  // restMax[k] sums the maxima of the groups evaluated after k, and is 0 for the last one. Maxima
  // 5, 3, 2 in evaluation order give 5, 2, 0.
  for (int k = groups - 2; k >= 0; --k)
    s.restMax[static_cast<std::size_t>(k)] = s.restMax[static_cast<std::size_t>(k) + 1] + best[static_cast<std::size_t>(order[static_cast<std::size_t>(k) + 1])];
  return s;
}

MotifScanner::MotifScanner(const ScoreMatrix& forward, int threshold)
    : width_(forward.width()), threshold_(threshold) {
  strands_[0] = build(forward);
  // Index 1 is the reverse complement. Both strands read the same forward codes at the same start,
  // so one hit position covers either strand.
  strands_[1] = build(forward.reverseComplement());
}

inline bool MotifScanner::reaches(const Strand& s, const std::uint16_t* codes, int sum, int from) const {
  const int groups = static_cast<int>(s.offset.size());
  // All groups are already summed, as after three branch-free groups of a three-group motif.
  if (from >= groups) return sum >= threshold_;
  // The table holds the groups in evaluation order, so group from's block starts at from times
  // kGroupCodes.
  const int* table = s.table.data() + static_cast<std::size_t>(from) * kGroupCodes;
  for (int g = from; g < groups; ++g, table += kGroupCodes) {
    sum += table[codes[s.offset[static_cast<std::size_t>(g)]]];
    // restMax bounds the remaining groups from above, so no window that could still reach the
    // threshold is dropped. At the last group it is 0, and this becomes the plain threshold test.
    if (sum + s.restMax[static_cast<std::size_t>(g)] < threshold_) return false;
  }
  return true;
}

void MotifScanner::scan(const PreparedSequence& seq, std::vector<int>& hits) const {
  // The last start where a full window fits: length 10 and width 6 give starts 0 to 4.
  const int last = seq.length - width_;
  if (last < 0) return;  // no window fits
  const std::uint16_t* codes = seq.codes.data();
  const Strand& fw = strands_[0];
  const Strand& rc = strands_[1];
  const int* fwTable = fw.table.data();
  const int* rcTable = rc.table.data();
  // There is one group when the width is at most kGroup.
  if (fw.offset.size() == 1) {
    // One group: the table entry is the score.
    const int fwOff = fw.offset[0], rcOff = rc.offset[0];
    for (int i = 0; i <= last; ++i) {
      const bool go = (fwTable[codes[i + fwOff]] >= threshold_) | (rcTable[codes[i + rcOff]] >= threshold_);
      // The N test comes after the score because N was scored as A. Hits come out in increasing
      // start order, appended to whatever hits already holds.
      if (go && seq.clean(i, width_)) hits.push_back(i);
    }
    return;
  }
  // Two groups are summed in full here. Three or more go through the three-group version and then
  // reaches.
  if (fw.offset.size() == 2) scanBranchFree<2>(seq, hits);
  else scanBranchFree<3>(seq, hits);
}

template <int First>
void MotifScanner::scanBranchFree(const PreparedSequence& seq, std::vector<int>& hits) const {
  // The first groups of each strand summed without branches: after them few
  // windows are left, so the test below is rarely mispredicted.
  const int last = seq.length - width_;
  const std::uint16_t* codes = seq.codes.data();
  const Strand& fw = strands_[0];
  const Strand& rc = strands_[1];
  const int* const f0 = fw.table.data();
  const int* const f1 = f0 + kGroupCodes;
  const int* const f2 = f1 + kGroupCodes;
  const int* const r0 = rc.table.data();
  const int* const r1 = r0 + kGroupCodes;
  const int* const r2 = r1 + kGroupCodes;
  const std::uint16_t* const fc0 = codes + fw.offset[0];
  const std::uint16_t* const fc1 = codes + fw.offset[1];
  const std::uint16_t* const fc2 = codes + fw.offset[First - 1];
  const std::uint16_t* const rc0 = codes + rc.offset[0];
  const std::uint16_t* const rc1 = codes + rc.offset[1];
  const std::uint16_t* const rc2 = codes + rc.offset[First - 1];
  // The first groups must reach the threshold less the best the rest can add: threshold 20 with
  // restMax 7 needs 13.
  const int fwNeed = threshold_ - fw.restMax[First - 1], rcNeed = threshold_ - rc.restMax[First - 1];
  for (int i = 0; i <= last; ++i) {
    int fs = f0[fc0[i]] + f1[fc1[i]];
    int rs = r0[rc0[i]] + r1[rc1[i]];
    if (First == 3) {
      fs += f2[fc2[i]];
      rs += r2[rc2[i]];
    }
    const bool fwGo = fs >= fwNeed;
    const bool rcGo = rs >= rcNeed;
    if (__builtin_expect(!(fwGo | rcGo), 1)) continue;
    // The reverse strand is tried only if the forward one fails; either one is enough for a hit.
    if ((fwGo && reaches(fw, codes + i, fs, First)) || (rcGo && reaches(rc, codes + i, rs, First))) {
      if (seq.clean(i, width_)) hits.push_back(i);
    }
  }
}

}  // namespace tfscan
