// The scan of small draws against the plain loop of Rand() calls.
#include "vandrel/stats/RandScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vandrel/util/Random.h"

namespace {

TEST(RandScan, FindsTheSameDrawsAndEndsInTheSameState) {
  // Counts below, at and across the eight chains; limits that take no
  // draw, few, half and every one; both code paths.
  for (bool portable : {false, true}) {
    for (std::uint32_t seed : {1u, 3047657805u, 0xFFFFFFFFu}) {
      for (std::uint64_t count : {0, 1, 7, 8, 9, 16, 23, 1000, 100003}) {
        for (int limit : {0, 1, 4, 100, 16384, 32768}) {
          vandrel::Srand(seed);
          std::vector<std::uint64_t> expected;
          for (std::uint64_t k = 0; k < count; ++k)
            if (vandrel::Rand() < limit) expected.push_back(k);
          std::vector<std::uint64_t> got = {77};  // appended to, not replaced
          const std::uint32_t end = vandrel::FindDrawsBelow(seed, count, limit, &got, portable);
          expected.insert(expected.begin(), 77);
          EXPECT_EQ(got, expected) << (portable ? "portable" : "best") << ", seed " << seed << ", "
                                   << count << " draws, limit " << limit;
          EXPECT_EQ(end, vandrel::RandState()) << "seed " << seed << ", " << count << " draws";
        }
      }
    }
  }
}

}  // namespace
