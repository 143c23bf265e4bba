// The empirical enrichment score: random subsets of the promoters drawn
// with tfenrich's generator.
#include "tfenrich/Scores.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

#include "tfenrich/Random.h"
#include "tfenrich/SetFiles.h"
#include "tfenrich/Streams.h"

namespace tfenrich {

namespace {

// Position i + r * (N - i) / 32768 of the draw for slot i, r being the
// generator's output for this state.  r * (N - i) is never negative, so the
// division is a shift.
inline int drawPosition(std::uint32_t state, int i, int N) {
  const std::uint64_t r = static_cast<std::uint64_t>(randomOutput(state));
  return i + static_cast<int>((r * static_cast<std::uint64_t>(N - i)) >> 15);
}

// One slot of a draw: swaps slot i with the drawn position, adds the score
// of the row that lands in slot i.
inline void drawSlot(int* permutation, std::uint32_t state, int i, int N, const double* scores,
                     double& sum) {
  const int j = drawPosition(state, i, N);
  const int row = permutation[j];
  permutation[j] = permutation[i];
  permutation[i] = row;
  sum += scores[row];
}

// Draws slots 0 .. n-1 of the next subset, four per round: the generator
// states of a round are computed from one state (the same sequence as one
// step at a time), and slot(state, i, lane) adds slot i's score to one of
// four partial sums, so neither the generator's nor a sum's chain of
// dependent operations holds the round up.  Hands the advanced state back
// to the generator and returns (sum0 + sum1) + (sum2 + sum3).
template <typename Slot>
inline double drawInFourLanes(int n, Slot slot) {
  constexpr RandomJump step1 = randomJump(1), step2 = randomJump(2), step3 = randomJump(3),
                       step4 = randomJump(4);
  std::uint32_t state = randomState();
  double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0, sum3 = 0.0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t s1 = step1.apply(state), s2 = step2.apply(state),
                        s3 = step3.apply(state), s4 = step4.apply(state);
    slot(s1, i, sum0);
    slot(s2, i + 1, sum1);
    slot(s3, i + 2, sum2);
    slot(s4, i + 3, sum3);
    state = s4;
  }
  for (; i < n; ++i) {
    state = nextRandomState(state);
    slot(state, i, sum0);
  }
  setRandomState(state);
  return (sum0 + sum1) + (sum2 + sum3);
}

// Draws the next subset (drawRandomSubset without initialising) and tells
// whether its score sum, added in slot order, exceeds threshold.
//
// Slot i is final once drawn (later swaps only touch later slots), so the
// scores are added as the draw goes.  Four slots are drawn per round, their
// generator states computed from one state (the same sequence), with four
// partial sums: this keeps neither the generator's nor the sum's chain of
// dependent operations in the way.  The partial sums differ from the
// slot-order sum only by rounding: for n scores that are finite and not
// negative, both are within (n-1) 2^-53 (1 + tiny) of the exact sum, so
// they differ by less than n 2^-51 times the sum.  When the four-lane sum
// is farther than twice that from the threshold it decides like the
// slot-order sum; otherwise (or with other scores) the slot-order sum over
// the drawn slots decides.
inline bool drawSubsetExceeds(int* permutation, int N, int n, const double* scores,
                              bool scoresNonNegative, double threshold) {
  const double sum = drawInFourLanes(n, [&](std::uint32_t state, int i, double& lane) {
    drawSlot(permutation, state, i, N, scores, lane);
  });
  if (scoresNonNegative) {
    const double slack = sum * n * 0x1p-50;
    if (sum - slack > threshold) return true;
    if (sum + slack < threshold) return false;
  }
  double ordered = 0.0;
  for (int k = 0; k < n; ++k) ordered += scores[permutation[k]];
  return ordered > threshold;
}

// One slot of a draw over the scored permutation.
template <typename Entry>
inline void drawScoredSlot(Entry* permutation, std::uint32_t state, int i, int N, double& sum) {
  const int j = drawPosition(state, i, N);
  const Entry drawn = permutation[j];
  permutation[j] = permutation[i];
  permutation[i] = drawn;
  sum += static_cast<double>(drawn.score);
}

// drawSubsetExceeds over a permutation whose entries carry their row's score
// rounded to float: one random memory access per slot instead of two.  Each
// float is within 2^-24 of its score (relatively), so the four-lane sum of
// the floats differs from the slot-order sum of the scores by less than
// (2^-24 + n 2^-52) times the sum; the decision is left to the slot-order
// sum of the exact scores when the lane sum is not farther than twice that
// from the threshold.  Needs scores that are 0 or within 2^-100 .. 2^100.
template <typename Entry>
inline bool drawScoredSubsetExceeds(Entry* permutation, int N, int n, const double* scores,
                                    double threshold) {
  const double sum = drawInFourLanes(n, [&](std::uint32_t state, int i, double& lane) {
    drawScoredSlot(permutation, state, i, N, lane);
  });
  const double slack = sum * (0x1p-23 + n * 0x1p-50);
  if (sum - slack > threshold) return true;
  if (sum + slack < threshold) return false;
  double ordered = 0.0;
  for (int k = 0; k < n; ++k) ordered += scores[permutation[k].row];
  return ordered > threshold;
}

// Draws after which the permutation is switched to scored entries: building
// them reads every row once, which pays off only over many draws.
constexpr int kScoredAfterDraws = 64;

}  // namespace

bool EmpiricalScore::computeScore(int setIndex, int t, double* pValue,
                                  ScoreStatistics* statistics) {
  if (!canScore(setIndex, t) || pValue == nullptr) return false;
  const std::vector<int>& members = targetSets_->members(setIndex);
  const int n = static_cast<int>(members.size());
  const double p = calcEmpiricalScore(*fingerprints_, t, members.data(), n);
  if (p < 0.0 || p > 1.0) return false;
  *pValue = p;
  if (statistics != nullptr) {
    *statistics = ScoreStatistics{-1, -1, n, -1, -1, fingerprints_->rowsUsed()};
  }
  return true;
}

double EmpiricalScore::calcEmpiricalScore(const FingerprintMatrix& fp, int t, const int* members,
                                          int n) {
  const int N = fp.rowsUsed();
  if (N > kMaxPromoters) {
    err("ERROR: Fingerprint is too long (%d).\n", N);
    return -1.0;
  }
  if (n > N) {
    err("ERROR: Target-set is larger than number of promoters (%d > %d).\n", n, N);
    return -1.0;
  }
  const int maxDraws = limit_ <= 20 ? 20 : limit_;
  try {
    if (permutation_.size() < static_cast<std::size_t>(N)) {
      permutation_.resize(N);
      identity_.resize(N);
      std::iota(identity_.begin(), identity_.end(), 0);
    }
  } catch (const std::bad_alloc&) {
    err("ERROR: Fingerprint is too long (%d).\n", N);
    return -1.0;
  }
  const FingerprintColumn& column = fp.column(t, N);
  const double* scores = column.scores.data();
  double observed = 0.0;
  for (int i = 0; i < n; ++i) {
    const int m = members[i];
    observed += (m >= 0 && m < N) ? scores[m] : fp.score(m, t);
  }

  const double threshold = observed - 1e-13;
  int exceed = 0, draws = 0;
  int* permutation = permutation_.data();
  std::copy(identity_.begin(), identity_.begin() + N, permutation);
  // Long runs of draws (sets far above random) switch to scored entries:
  // the same permutation, the same draws and the same decisions.
  const int plainDraws = column.scoresFitFloat ? std::min(maxDraws, kScoredAfterDraws) : maxDraws;
  while (exceed < 10 && draws < plainDraws) {
    if (drawSubsetExceeds(permutation, N, n, scores, column.scoresNonNegative, threshold)) {
      ++exceed;
    }
    ++draws;
  }
  if (exceed < 10 && draws < maxDraws) {
    try {
      if (scoredPermutation_.size() < static_cast<std::size_t>(N)) scoredPermutation_.resize(N);
    } catch (const std::bad_alloc&) {
      err("ERROR: Fingerprint is too long (%d).\n", N);
      return -1.0;
    }
    ScoredRow* scored = scoredPermutation_.data();
    for (int i = 0; i < N; ++i) {
      scored[i] = ScoredRow{static_cast<float>(scores[permutation[i]]), permutation[i]};
    }
    while (exceed < 10 && draws < maxDraws) {
      if (drawScoredSubsetExceeds(scored, N, n, scores, threshold)) ++exceed;
      ++draws;
    }
  }
#ifdef TFENRICH_COUNT_DRAWS
  DrawCounts& counts = drawCounts();
  ++counts.pairs;
  counts.subsets += draws;
  counts.slots += static_cast<long long>(draws) * n;
  if (draws == maxDraws && exceed < 10) {
    ++counts.pairsAtLimit;
    counts.slotsAtLimit += static_cast<long long>(draws) * n;
  }
#endif
  return static_cast<double>(exceed) / draws;
}

DrawCounts& drawCounts() {
  static DrawCounts counts;
  return counts;
}

void drawRandomSubset(int* permutation, int N, int n, bool initialise) {
  if (initialise) {
    for (int i = 0; i < N; ++i) permutation[i] = i;
  }
  std::uint32_t state = randomState();
  for (int i = 0; i < n; ++i) {
    state = nextRandomState(state);
    std::swap(permutation[i], permutation[drawPosition(state, i, N)]);
  }
  setRandomState(state);
}

}  // namespace tfenrich
