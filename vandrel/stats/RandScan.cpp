// Draws below a limit, eight chains of the generator side by side (see
// RandScan.h).
#include "vandrel/stats/RandScan.h"

#include "vandrel/util/Random.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Defined only for x86-64 builds with GCC or Clang; even then, HasAvx2 decides at run time whether
// the vector path is used.
#define VANDREL_RAND_AVX2 1
#endif

namespace vandrel {

namespace {

constexpr unsigned int kLanes = 8;

// The generator advanced by kLanes steps at once: state * mul + add.
struct Jump {
  std::uint32_t mul = 1, add = 0;
};
// Composes the affine step state * 214013 + 2531011 eight times, with unsigned wraparound modulo
// 2^32. After one pass mul = 214013 and add = 2531011; after two, mul = 214013^2 and add = 2531011
// * 214013 + 2531011. Applying the result to a state gives the state eight steps later.
constexpr Jump EightSteps() {
  Jump j{};
  for (unsigned int s = 0; s < kLanes; ++s) {
    j.mul = j.mul * 214013u;
    j.add = j.add * 214013u + 2531011u;
  }
  return j;
}
constexpr Jump kJump = EightSteps();

// The draws one at a time from draw k on; returns the state after `count`.
std::uint32_t Plain(std::uint32_t state, std::uint64_t k, std::uint64_t count, int limit,
                    std::vector<std::uint64_t>* hits) {
  for (; k < count; ++k) {
    state = RandNextState(state);
    if (RandOfState(state) < limit) hits->push_back(k);
  }
  return state;
}

std::uint32_t Portable(std::uint32_t state, std::uint64_t count, int limit,
                       std::vector<std::uint64_t>* hits) {
  std::uint64_t k = 0;
  if (count >= kLanes) {
    // Each block first takes the smallest of the eight draws, so a block with no hit costs one
    // comparison against limit.
    std::uint32_t s[kLanes];  // s[l]: the state of draw k + l
    s[0] = RandNextState(state);
    for (unsigned int l = 1; l < kLanes; ++l) s[l] = RandNextState(s[l - 1]);
    for (; k + kLanes <= count; k += kLanes) {
      int smallest = RandOfState(s[0]);
      for (unsigned int l = 1; l < kLanes; ++l) {
        const int d = RandOfState(s[l]);
        smallest = d < smallest ? d : smallest;
      }
      if (smallest < limit)
        for (unsigned int l = 0; l < kLanes; ++l)
          if (RandOfState(s[l]) < limit) hits->push_back(k + l);
      // The last lane's state is the state after this block, so Plain resumes from it. With count
      // = 20, the blocks cover k = 0 and 8, and Plain makes draws 16 to 19.
      state = s[kLanes - 1];
      // Every lane jumps eight steps, so lane l again holds draw k + 8 + l.
      for (unsigned int l = 0; l < kLanes; ++l) s[l] = s[l] * kJump.mul + kJump.add;
    }
  }
  // Makes the remaining count % 8 draws, or every draw when count < 8.
  return Plain(state, k, count, limit, hits);
}

#ifdef VANDREL_RAND_AVX2
__attribute__((target("avx2"))) std::uint32_t Avx2(std::uint32_t state, std::uint64_t count,
                                                   int limit, std::vector<std::uint64_t>* hits) {
  std::uint64_t k = 0;
  if (count >= kLanes) {
    alignas(32) std::uint32_t first[kLanes];
    first[0] = RandNextState(state);
    for (unsigned int l = 1; l < kLanes; ++l) first[l] = RandNextState(first[l - 1]);
    // The aligned load needs the alignas(32) on first.
    __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i mul = _mm256_set1_epi32(static_cast<int>(kJump.mul));
    const __m256i add = _mm256_set1_epi32(static_cast<int>(kJump.add));
    const __m256i mask = _mm256_set1_epi32(0x7FFF);
    const __m256i lim = _mm256_set1_epi32(limit);
    for (; k + kLanes <= count; k += kLanes) {
      // The 15-bit draw is bits 16 to 30 of each lane's state.
      const __m256i draw = _mm256_and_si256(_mm256_srli_epi32(s, 16), mask);
      // cmpgt(lim, draw) sets a lane to all ones where draw < limit; movemask collects each lane's
      // sign bit, giving bit l for lane l.
      const int below = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(lim, draw)));
      if (below != 0)
        for (unsigned int l = 0; l < kLanes; ++l)
          if (below & (1 << l)) hits->push_back(k + l);
      state = static_cast<std::uint32_t>(_mm256_extract_epi32(s, 7));
      // mullo keeps the low 32 bits of each product, which matches the unsigned wraparound that
      // kJump was built with.
      s = _mm256_add_epi32(_mm256_mullo_epi32(s, mul), add);
    }
  }
  return Plain(state, k, count, limit, hits);
}

bool HasAvx2() {
  // The static is initialised once per process, so the CPU is queried only on the first call.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

std::uint32_t FindDrawsBelow(std::uint32_t state, std::uint64_t count, int limit,
                             std::vector<std::uint64_t>* hits, bool portable) {
#ifdef VANDREL_RAND_AVX2
  if (!portable && HasAvx2()) return Avx2(state, count, limit, hits);
#endif
  (void)portable;
  return Portable(state, count, limit, hits);
}

}  // namespace vandrel
