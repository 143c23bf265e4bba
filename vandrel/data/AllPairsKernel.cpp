// Register-blocked all-pairs dot products (see AllPairsKernel.h).
//
// A tile is 4 rows x 8 partners.  Per value index j it loads the partners'
// j-th values (two vectors of four), broadcasts each row's j-th value and
// adds the four rows' products to 8 accumulators: 6 loads, 8 multiplies and
// 8 additions for 32 pairs.  Each accumulator lane is one pair's sum, so
// every sum still adds its products in index order; 8 chains of additions
// in flight cover the latency of the adder pipes.  Rows are worked on in
// groups whose values stay in the first-level cache while the partners
// stream past them panel by panel.
#include "vandrel/data/AllPairsKernel.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VANDREL_PAIRS_AVX2 1
#endif

namespace vandrel {

namespace {

constexpr unsigned int kW = CPairPanels::kWidth;  // partners per tile
constexpr unsigned int kR = 4;                     // rows per tile
// Rows of a group: their values (rows x n doubles) within this many bytes.
constexpr std::size_t kGroupBytes = 16 * 1024;

using TileKernel = void (*)(const double* a, const double* b, unsigned int n, double* const* dst);

// dst[r][k] = sum over j of a[kW * j + r] * b[kW * j + k], r < kR, k < kW,
// each sum in index order from 0.0.
void TilePortable(const double* a, const double* b, unsigned int n, double* const* dst) {
  double acc[kR][kW] = {};
  for (unsigned int j = 0; j < n; ++j) {
    const double* bj = b + kW * j;
    for (unsigned int r = 0; r < kR; ++r) {
      const double x = a[kW * j + r];
      for (unsigned int k = 0; k < kW; ++k) acc[r][k] += x * bj[k];
    }
  }
  for (unsigned int r = 0; r < kR; ++r)
    for (unsigned int k = 0; k < kW; ++k) dst[r][k] = acc[r][k];
}

#ifdef VANDREL_PAIRS_AVX2
// The same with AVX2: a separate multiply and add per product (no FMA is
// enabled for this function, and the build turns contraction off).
__attribute__((target("avx2"))) void TileAvx2(const double* a, const double* b, unsigned int n,
                                              double* const* dst) {
  __m256d c00 = _mm256_setzero_pd(), c01 = c00, c10 = c00, c11 = c00;
  __m256d c20 = c00, c21 = c00, c30 = c00, c31 = c00;
#define VANDREL_PAIRS_STEP(J)                                           \
  {                                                                     \
    const __m256d b0 = _mm256_load_pd(b + kW * (J));                    \
    const __m256d b1 = _mm256_load_pd(b + kW * (J) + 4);                \
    __m256d x = _mm256_broadcast_sd(a + kW * (J));                      \
    c00 = _mm256_add_pd(c00, _mm256_mul_pd(x, b0));                     \
    c01 = _mm256_add_pd(c01, _mm256_mul_pd(x, b1));                     \
    x = _mm256_broadcast_sd(a + kW * (J) + 1);                          \
    c10 = _mm256_add_pd(c10, _mm256_mul_pd(x, b0));                     \
    c11 = _mm256_add_pd(c11, _mm256_mul_pd(x, b1));                     \
    x = _mm256_broadcast_sd(a + kW * (J) + 2);                          \
    c20 = _mm256_add_pd(c20, _mm256_mul_pd(x, b0));                     \
    c21 = _mm256_add_pd(c21, _mm256_mul_pd(x, b1));                     \
    x = _mm256_broadcast_sd(a + kW * (J) + 3);                          \
    c30 = _mm256_add_pd(c30, _mm256_mul_pd(x, b0));                     \
    c31 = _mm256_add_pd(c31, _mm256_mul_pd(x, b1));                     \
  }
  for (unsigned int j = 0; j < n; ++j) VANDREL_PAIRS_STEP(j)
#undef VANDREL_PAIRS_STEP
  _mm256_storeu_pd(dst[0], c00);
  _mm256_storeu_pd(dst[0] + 4, c01);
  _mm256_storeu_pd(dst[1], c10);
  _mm256_storeu_pd(dst[1] + 4, c11);
  _mm256_storeu_pd(dst[2], c20);
  _mm256_storeu_pd(dst[2] + 4, c21);
  _mm256_storeu_pd(dst[3], c30);
  _mm256_storeu_pd(dst[3] + 4, c31);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

TileKernel PickKernel(PairKernelPath path) {
#ifdef VANDREL_PAIRS_AVX2
  if (path == PairKernelPath::kBest && HasAvx2()) return &TileAvx2;
#endif
  (void)path;
  return &TilePortable;
}

}  // namespace

void CPairPanels::FreeAligned::operator()(double* p) const {
  ::operator delete[](p, std::align_val_t(64));
}

void CPairPanels::Build(const float* const* rows, std::size_t count, unsigned int n) {
  m_rows = count;
  m_length = n;
  const std::size_t panels = (count + kWidth - 1) / kWidth;
  const std::size_t size = std::max<std::size_t>(1, panels * n * kWidth);
  m_values.reset(new (std::align_val_t(64)) double[size]);
  std::fill(m_values.get(), m_values.get() + size, 0.0);
  for (std::size_t r = 0; r < count; ++r) {
    double* v = m_values.get() + (r / kWidth) * n * kWidth + (r % kWidth);
    for (unsigned int j = 0; j < n; ++j) v[kWidth * j] = static_cast<double>(rows[r][j]);
  }
}

void AllPairsRows(const CPairPanels& panels, std::size_t first, std::size_t end, double* out,
                  PairKernelPath path) {
  const std::size_t rows = panels.Rows();
  const unsigned int n = panels.Length();
  end = std::min(end, rows);
  if (first >= end) return;
  const TileKernel tile = PickKernel(path);

  // Where each row of [first, end) starts in `out`.
  std::vector<std::size_t> start(end - first);
  for (std::size_t i = first, o = 0; i < end; ++i) {
    start[i - first] = o;
    o += rows - 1 - i;
  }
  const std::size_t panelCount = (rows + kW - 1) / kW;
  const std::size_t groupRows = std::max<std::size_t>(
      kR, kGroupBytes / (std::max(1u, n) * sizeof(double)) / kR * kR);

  double edge[kR * kW];
  for (std::size_t g0 = first / kR * kR; g0 < end; g0 += groupRows) {
    const std::size_t g1 = std::min(end, g0 + groupRows);
    // Partners start after the group's first row.
    for (std::size_t p = (g0 + 1) / kW; p < panelCount; ++p) {
      const std::size_t c0 = p * kW;  // the panel's first partner
      const double* b = panels.Panel(p);
      for (std::size_t i0 = g0; i0 < g1; i0 += kR) {
        if (c0 + kW <= i0 + 1) continue;  // every partner at or before every row
        const double* a = panels.Panel(i0 / kW) + i0 % kW;
        const bool whole = i0 >= first && i0 + kR <= end && c0 > i0 + kR - 1 && c0 + kW <= rows;
        double* dst[kR];
        if (whole) {
          for (unsigned int r = 0; r < kR; ++r)
            dst[r] = out + start[i0 + r - first] + (c0 - (i0 + r) - 1);
          tile(a, b, n, dst);
          continue;
        }
        // A tile on the diagonal, at the end of the rows or across the
        // block's ends: only the pairs of the triangle are written.
        for (unsigned int r = 0; r < kR; ++r) dst[r] = edge + kW * r;
        tile(a, b, n, dst);
        for (unsigned int r = 0; r < kR; ++r) {
          const std::size_t i = i0 + r;
          if (i < first || i >= end) continue;
          for (unsigned int k = 0; k < kW; ++k) {
            const std::size_t j = c0 + k;
            if (j > i && j < rows) out[start[i - first] + (j - i - 1)] = edge[kW * r + k];
          }
        }
      }
    }
  }
}

}  // namespace vandrel
