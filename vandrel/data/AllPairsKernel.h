#pragma once
// The all-pairs dot products of the similarity pass, register-blocked.
//
// Every value equals vandrel::DotProduct of its two rows bit for bit: the
// products of two floats are exact in double and each sum adds them one
// after the other in index order, starting from 0.0, never fused with the
// multiply and never split into partial sums.  What the kernel changes is
// only which pairs are worked on together: a tile of 4 rows x 8 partners is
// 32 independent sums, 8 vector accumulators of 4 lanes, so that the
// latency of the additions is hidden and each loaded value serves several
// pairs.  The plain-code path makes the same sums in the same order, so a
// processor without AVX2 gives the same bits.
#include <cstddef>
#include <memory>

namespace vandrel {

// The rows' values as doubles in panels of eight rows: panel p holds rows
// 8p..8p+7, value j of the eight rows side by side at [8j, 8j + 8) of the
// panel (rows past the last one are zeros).  A tile reads the eight partners'
// j-th values with two vector loads and its rows' j-th values from the same
// panels.
class CPairPanels {
 public:
  static constexpr unsigned int kWidth = 8;  // rows per panel

  void Build(const float* const* rows, std::size_t count, unsigned int n);
  std::size_t Rows() const { return m_rows; }
  unsigned int Length() const { return m_length; }
  const double* Panel(std::size_t p) const { return m_values.get() + p * m_length * kWidth; }

 private:
  struct FreeAligned {
    void operator()(double* p) const;
  };
  std::unique_ptr<double[], FreeAligned> m_values;
  std::size_t m_rows = 0;
  unsigned int m_length = 0;  // n, values per row
};

enum class PairKernelPath { kBest, kPortable };

// The upper triangle's rows first ... end-1 against every later row: for
// first <= i < end and i < j < Rows(), out[o(i) + (j - i - 1)] is the dot
// product of rows i and j, where o(first) = 0 and o(i + 1) = o(i) +
// Rows() - 1 - i (row i's values follow row i-1's).  kBest uses AVX2 when
// the processor has it; kPortable is plain code (tests compare the two).
void AllPairsRows(const CPairPanels& panels, std::size_t first, std::size_t end, double* out,
                  PairKernelPath path = PairKernelPath::kBest);

}  // namespace vandrel
