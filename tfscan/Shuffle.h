#pragma once
// Shuffled copies of a sequence that keep its dinucleotide counts.
#include <cstdint>
#include <vector>

namespace tfscan {

// A small generator with the same output on every platform (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in 0 .. n-1 (n >= 1).
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }

 private:
  std::uint64_t state_;
};

// A random sequence with the same dinucleotide counts as `bases`, the same
// first and last base, and its N bases where they were: each stretch between
// Ns is shuffled on its own (an Euler path through the stretch's
// dinucleotide graph, drawn uniformly; Altschul and Erickson 1985).
std::vector<std::uint8_t> shuffleDinucleotides(const std::vector<std::uint8_t>& bases, Random& random);

}  // namespace tfscan
