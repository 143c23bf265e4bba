// The table-driven scanner against a scanner that scores every window of
// both strands in full: the hits must be the same, window for window.
#include <gtest/gtest.h>

#include <random>

#include "tfscan/Scanner.h"

namespace tfscan {
namespace {

int fullScore(const ScoreMatrix& m, const std::vector<std::uint8_t>& s, int start) {
  int score = 0;
  for (int j = 0; j < m.width(); ++j) score += m.columns[j][s[static_cast<std::size_t>(start + j)]];
  return score;
}

// Every window, both strands, no shortcut: a hit is a window without N whose
// forward score or reverse-complement score reaches the threshold.
std::vector<int> referenceScan(const ScoreMatrix& m, int threshold, const std::vector<std::uint8_t>& s) {
  std::vector<int> hits;
  const int n = static_cast<int>(s.size()), w = m.width();
  for (int i = 0; i + w <= n; ++i) {
    bool hasN = false;
    for (int j = 0; j < w; ++j) hasN = hasN || s[static_cast<std::size_t>(i + j)] == kBaseN;
    if (hasN) continue;
    int forward = fullScore(m, s, i);
    int reverse = 0;
    for (int j = 0; j < w; ++j) reverse += m.columns[w - 1 - j][3 - s[static_cast<std::size_t>(i + j)]];
    if (forward >= threshold || reverse >= threshold) hits.push_back(i);
  }
  return hits;
}

ScoreMatrix randomMatrix(std::mt19937& rng, int width) {
  std::uniform_int_distribution<int> score(-600, 250);
  ScoreMatrix m;
  for (int j = 0; j < width; ++j) m.columns.push_back({score(rng), score(rng), score(rng), score(rng)});
  return m;
}

std::vector<std::uint8_t> randomSequence(std::mt19937& rng, int length) {
  std::uniform_int_distribution<int> base(0, 3);
  std::vector<std::uint8_t> s(static_cast<std::size_t>(length));
  for (auto& b : s) b = static_cast<std::uint8_t>(base(rng));
  // A few N runs, one of them sometimes at an end.
  std::uniform_int_distribution<int> runs(0, 3);
  int count = runs(rng);
  for (int r = 0; r < count && length > 0; ++r) {
    std::uniform_int_distribution<int> at(0, length - 1), len(1, 12);
    int a = r == 0 && count == 3 ? 0 : at(rng);
    for (int k = a; k < std::min(length, a + len(rng)); ++k) s[static_cast<std::size_t>(k)] = kBaseN;
  }
  return s;
}

TEST(Scanner, SameHitsAsScoringEveryWindow) {
  std::mt19937 rng(20261211);
  std::uniform_int_distribution<int> widthOf(1, 26), lengthOf(0, 400), pick(0, 1 << 30);
  int compared = 0, withHits = 0, tiesSeen = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int width = widthOf(rng);
    ScoreMatrix m = randomMatrix(rng, width);
    std::vector<std::uint8_t> s = randomSequence(rng, lengthOf(rng));
    // Thresholds: the exact score of some window (a tie), one above it,
    // the best score (only perfect windows) and one above the best.
    std::vector<int> thresholds = {m.maxScore(), m.maxScore() + 1, m.minScore()};
    if (static_cast<int>(s.size()) >= width) {
      // The score of a window without N, searched from a random start.
      const int windows = static_cast<int>(s.size()) - width + 1;
      const int start = pick(rng) % windows;
      for (int k = 0; k < windows; ++k) {
        int at = (start + k) % windows;
        bool clean = true;
        for (int j = 0; j < width; ++j) clean = clean && s[static_cast<std::size_t>(at + j)] != kBaseN;
        if (!clean) continue;
        int t = fullScore(m, s, at);
        thresholds.push_back(t);
        thresholds.push_back(t + 1);
        break;
      }
    }
    PreparedSequence prepared(s);
    for (int t : thresholds) {
      MotifScanner scanner(m, t);
      std::vector<int> fast;
      scanner.scan(prepared, fast);
      std::vector<int> ref = referenceScan(m, t, s);
      ASSERT_EQ(fast, ref) << "trial " << trial << " width " << width << " length " << s.size() << " threshold " << t;
      ++compared;
      withHits += ref.empty() ? 0 : 1;
      for (int i : ref) tiesSeen += fullScore(m, s, i) == t ? 1 : 0;
    }
  }
  // The cases must have exercised hits and exact ties, not only empty lists.
  EXPECT_GT(withHits, compared / 4);
  EXPECT_GT(tiesSeen, 100);
}

TEST(Scanner, MotifLongerThanSequenceHasNoWindow) {
  std::mt19937 rng(5);
  ScoreMatrix m = randomMatrix(rng, 12);
  std::vector<std::uint8_t> s = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
  PreparedSequence prepared(s);
  std::vector<int> hits;
  MotifScanner(m, m.minScore()).scan(prepared, hits);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(prepared.cleanWindows(12), 0);
  EXPECT_EQ(prepared.cleanWindows(11), 1);
}

TEST(Scanner, CleanWindowsLeaveOutEveryWindowTouchingN) {
  // ACGNNACGTA: windows of 3 without N start at 0, 5, 6, 7.
  std::vector<std::uint8_t> s = {0, 1, 2, kBaseN, kBaseN, 0, 1, 2, 3, 0};
  PreparedSequence prepared(s);
  EXPECT_EQ(prepared.cleanWindows(3), 4);
  EXPECT_EQ(prepared.cleanWindows(1), 8);
  EXPECT_EQ(prepared.cleanWindows(6), 0);
  // Every window reaches the lowest score; only the clean ones are hits.
  ScoreMatrix m;
  m.columns = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
  std::vector<int> hits;
  MotifScanner(m, m.minScore()).scan(prepared, hits);
  EXPECT_EQ(hits, (std::vector<int>{0, 5, 6, 7}));
}

TEST(Scanner, ReverseStrandHitIsFound) {
  // Motif AAAC scores only its own word; the sequence holds GTTT, its reverse complement.
  ScoreMatrix m;
  m.columns = {{10, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
  std::vector<std::uint8_t> s = {1, 1, 2, 3, 3, 3, 1, 1};  // CCGTTTCC
  PreparedSequence prepared(s);
  std::vector<int> hits;
  MotifScanner(m, 40).scan(prepared, hits);
  EXPECT_EQ(hits, (std::vector<int>{2}));
}

}  // namespace
}  // namespace tfscan
