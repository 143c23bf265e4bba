// The register-blocked all-pairs kernel against the plain loop: every value
// bit for bit, on both code paths, for any split of the rows into blocks.
#include "vandrel/data/AllPairsKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The sum of double products in index order, one addition after the other.
double PlainDot(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0.0;
  for (std::size_t j = 0; j < a.size(); ++j) sum += static_cast<double>(a[j]) * static_cast<double>(b[j]);
  return sum;
}

std::uint64_t Bits(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

enum class Values { kMixed, kHuge, kTiny, kDenormal, kCancelling };

// Rows whose sums round at almost every addition; kCancelling makes each
// row's sum depend on the order of its additions (1e17 + x - 1e17).
std::vector<std::vector<float>> MakeRows(std::size_t count, unsigned int n, Values kind,
                                         std::mt19937& gen) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  const float denormalMin = std::numeric_limits<float>::denorm_min();
  std::vector<std::vector<float>> rows(count, std::vector<float>(n));
  for (auto& row : rows) {
    for (unsigned int j = 0; j < n; ++j) {
      float v = unit(gen);
      switch (kind) {
        case Values::kMixed: v *= std::ldexp(1.0f, pick(gen) * 6 - 30); break;
        case Values::kHuge: v *= 3e38f; break;
        case Values::kTiny: v *= 2e-38f; break;
        case Values::kDenormal: v = denormalMin * static_cast<float>(1 + pick(gen) * 800) * (v < 0 ? -1.0f : 1.0f); break;
        case Values::kCancelling: {
          const int r = pick(gen);
          v = r < 3 ? 1e17f : r < 6 ? -1e17f : v;
          break;
        }
      }
      if (pick(gen) == 0) v = (pick(gen) < 5) ? 0.0f : -0.0f;
      row[j] = v;
    }
  }
  return rows;
}

// Runs the kernel over [0, rows) in blocks starting at `starts` and checks
// every pair and that nothing past the block's values is written.
void CheckBlocks(const std::vector<std::vector<float>>& rows, const std::vector<std::size_t>& starts,
                 vandrel::PairKernelPath path, const std::string& what) {
  const std::size_t count = rows.size();
  const unsigned int n = count ? static_cast<unsigned int>(rows[0].size()) : 0;
  std::vector<const float*> ptrs;
  for (const auto& r : rows) ptrs.push_back(r.data());
  vandrel::CPairPanels panels;
  panels.Build(ptrs.data(), count, n);
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    const std::size_t first = starts[b], end = starts[b + 1];
    std::size_t values = 0;
    for (std::size_t i = first; i < end; ++i) values += count - 1 - i;
    const double sentinel = -12345.5;
    std::vector<double> out(values + 8, sentinel);
    vandrel::AllPairsRows(panels, first, end, out.data(), path);
    std::size_t at = 0;
    for (std::size_t i = first; i < end; ++i) {
      for (std::size_t j = i + 1; j < count; ++j, ++at) {
        const double expected = PlainDot(rows[i], rows[j]);
        ASSERT_EQ(Bits(out[at]), Bits(expected))
            << what << ": rows " << i << ", " << j << " of " << count << ", length " << n
            << ", block " << first << ".." << end << ": " << out[at] << " against " << expected;
      }
    }
    for (std::size_t k = values; k < out.size(); ++k)
      ASSERT_EQ(out[k], sentinel) << what << ": wrote past block " << first << ".." << end;
  }
}

TEST(AllPairsKernel, EqualsThePlainLoopBitForBit) {
  std::mt19937 gen(20261211);
  const std::vector<std::pair<Values, const char*>> kinds = {
      {Values::kMixed, "mixed"}, {Values::kHuge, "huge"}, {Values::kTiny, "tiny"},
      {Values::kDenormal, "denormal"}, {Values::kCancelling, "cancelling"}};
  const std::vector<std::pair<vandrel::PairKernelPath, const char*>> paths = {
      {vandrel::PairKernelPath::kBest, "best"}, {vandrel::PairKernelPath::kPortable, "portable"}};
  // Row counts below, at and across the tile (4 rows x 8 partners) and
  // group sizes; lengths of 0, 1 and 2 values, odd ones and long ones.
  for (std::size_t count : {1, 2, 3, 4, 5, 7, 8, 9, 13, 17, 33, 70, 131}) {
    for (unsigned int n : {0u, 1u, 2u, 3u, 57u, 60u, 301u}) {
      for (const auto& kind : kinds) {
        const auto rows = MakeRows(count, n, kind.first, gen);
        // One block; blocks of random sizes (none aligned to the tiles).
        std::vector<std::size_t> whole = {0, count};
        std::vector<std::size_t> split = {0};
        std::uniform_int_distribution<std::size_t> step(1, 11);
        while (split.back() < count) split.push_back(std::min(count, split.back() + step(gen)));
        for (const auto& path : paths) {
          const std::string what = std::string(kind.second) + ", " + path.second;
          CheckBlocks(rows, whole, path.first, what);
          CheckBlocks(rows, split, path.first, what + ", split");
        }
      }
    }
  }
}

TEST(AllPairsKernel, KeepsTheOrderOfAdditions) {
  // Rows cycle through {1e17, 1, -1e17}, {1e17, -1e17, 1} and ones: with
  // the ones, the first sums to 0 in index order (1 in any order that adds
  // the 1 last), the second to 1; pairs inside tiles and across their edges.
  const std::vector<std::vector<float>> kinds = {{1e17f, 1.0f, -1e17f}, {1e17f, -1e17f, 1.0f},
                                                 {1.0f, 1.0f, 1.0f}};
  std::vector<std::vector<float>> rows;
  for (std::size_t r = 0; r < 23; ++r) rows.push_back(kinds[r % 3]);
  std::vector<const float*> ptrs;
  for (const auto& r : rows) ptrs.push_back(r.data());
  vandrel::CPairPanels panels;
  panels.Build(ptrs.data(), rows.size(), 3);
  for (auto path : {vandrel::PairKernelPath::kBest, vandrel::PairKernelPath::kPortable}) {
    std::vector<double> out(rows.size() * (rows.size() - 1) / 2);
    vandrel::AllPairsRows(panels, 0, rows.size(), out.data(), path);
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t j = i + 1; j < rows.size(); ++j, ++at) {
        const std::size_t lo = std::min(i % 3, j % 3), hi = std::max(i % 3, j % 3);
        if (hi != 2 || lo == 2) continue;
        EXPECT_EQ(out[at], lo == 0 ? 0.0 : 1.0) << i << ", " << j;
      }
    }
  }
}

}  // namespace
