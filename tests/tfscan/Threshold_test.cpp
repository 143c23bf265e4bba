// Score thresholds of a p-value against enumerating every word of a short motif.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tfscan/Motifs.h"

namespace tfscan {
namespace {

// P(score >= t) by summing the background probability of every word.
double bruteTail(const ScoreMatrix& m, const Background& bg, int t) {
  const int w = m.width();
  double total = 0;
  for (long word = 0; word < (1L << (2 * w)); ++word) {
    int score = 0;
    double p = 1;
    for (int j = 0; j < w; ++j) {
      int b = static_cast<int>((word >> (2 * j)) & 3);
      score += m.columns[j][b];
      p *= bg[b];
    }
    if (score >= t) total += p;
  }
  return total;
}

TEST(Threshold, MatchesEnumerationOfAllWords) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> count(0.0, 20.0);
  const std::vector<Background> backgrounds = {{0.25, 0.25, 0.25, 0.25}, {0.3, 0.2, 0.2, 0.3}, {0.18, 0.32, 0.32, 0.18}};
  int checked = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int width = 2 + trial % 6;  // 2 .. 7
    MotifCounts motif{"M", "m", {}};
    for (int j = 0; j < width; ++j) motif.columns.push_back({count(rng), count(rng), count(rng), count(rng)});
    const Background& bg = backgrounds[static_cast<std::size_t>(trial) % backgrounds.size()];
    ScoreMatrix m = logOddsMatrix(motif, bg, 1.0);
    for (double p : {0.3, 0.05, 1e-2, 1e-3, 1e-4}) {
      int t = thresholdForPvalue(m, bg, p);
      ASSERT_GE(t, m.minScore());
      if (t <= m.maxScore()) {
        EXPECT_LE(bruteTail(m, bg, t), p * (1 + 1e-9)) << "width " << width << " p " << p;
      }
      // One lower would be too frequent: t is the smallest such score.
      if (t > m.minScore()) {
        EXPECT_GT(bruteTail(m, bg, t - 1), p * (1 - 1e-9)) << "width " << width << " p " << p;
      }
      ++checked;
    }
    // The whole tail, value by value.
    std::vector<double> tail = scoreTail(m, bg);
    for (int s = m.minScore(); s <= m.maxScore(); s += std::max(1, (m.maxScore() - m.minScore()) / 17))
      EXPECT_NEAR(tail[static_cast<std::size_t>(s - m.minScore())], bruteTail(m, bg, s), 1e-12);
  }
  EXPECT_EQ(checked, 300);
}

TEST(Threshold, TooShortMotifCanNeverHit) {
  // Every word of 3 bases has probability 1/64 > 1e-4.
  MotifCounts motif{"M", "m", {{10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 10, 0}}};
  Background bg{0.25, 0.25, 0.25, 0.25};
  ScoreMatrix m = logOddsMatrix(motif, bg, 1.0);
  EXPECT_EQ(thresholdForPvalue(m, bg, 1e-4), m.maxScore() + 1);
  // At p = 1/64 exactly one word, the best, is rare enough.
  int t = thresholdForPvalue(m, bg, 1.0 / 64);
  EXPECT_LE(t, m.maxScore());
  EXPECT_DOUBLE_EQ(scoreTail(m, bg)[static_cast<std::size_t>(t - m.minScore())], 1.0 / 64);
}

TEST(Threshold, LogOddsWithPseudocount) {
  // Column of 9 A: p(A) = (9 + 0.25) / 10, p(C) = 0.25 / 10 against 0.25.
  MotifCounts motif{"M", "m", {{9, 0, 0, 0}}};
  Background bg{0.25, 0.25, 0.25, 0.25};
  ScoreMatrix m = logOddsMatrix(motif, bg, 1.0);
  EXPECT_EQ(m.columns[0][0], std::lround(std::log2(0.925 / 0.25) * 100));
  EXPECT_EQ(m.columns[0][1], std::lround(std::log2(0.025 / 0.25) * 100));
  // Frequencies (column total 1) and counts give the same matrix without a pseudocount.
  MotifCounts freq{"M", "m", {{0.9, 0.1, 0, 0}}};
  MotifCounts counts{"M", "m", {{90, 10, 0, 0}}};
  EXPECT_EQ(logOddsMatrix(freq, bg, 0.01).columns[0][0], logOddsMatrix(counts, bg, 1.0).columns[0][0]);
  EXPECT_EQ(symmetricBackground({30, 20, 10, 40}), (Background{0.35, 0.15, 0.15, 0.35}));
}

}  // namespace
}  // namespace tfscan
