#include "tfscan/Shuffle.h"

#include <utility>

#include "tfscan/Sequences.h"

namespace tfscan {

namespace {

void shuffleStretch(const std::uint8_t* in, std::uint8_t* out, std::size_t n, Random& random) {
  if (n < 3) {
    for (std::size_t k = 0; k < n; ++k) out[k] = in[k];
    return;
  }
  // Edges of the walk: for each base, the bases that follow it.
  std::vector<std::uint8_t> next[4];
  for (std::size_t k = 0; k + 1 < n; ++k) next[in[k]].push_back(in[k + 1]);
  const int last = in[n - 1];
  // A random last exit for every base other than the last one, such that
  // the exits form a tree leading to the last base (drawn again until they do).
  int exitTo[4];
  for (;;) {
    for (int v = 0; v < 4; ++v) {
      exitTo[v] = -1;
      if (v != last && !next[v].empty()) exitTo[v] = next[v][random.below(static_cast<std::uint32_t>(next[v].size()))];
    }
    bool tree = true;
    for (int v = 0; v < 4 && tree; ++v) {
      if (v == last || next[v].empty()) continue;
      int u = v, steps = 0;
      while (u != last && steps <= 4) {
        u = exitTo[u];
        ++steps;
      }
      tree = u == last;
    }
    if (tree) break;
  }
  // Put each base's last exit at the end of its list, shuffle the others.
  for (int v = 0; v < 4; ++v) {
    auto& list = next[v];
    if (list.empty()) continue;
    std::size_t m = list.size();
    if (v != last) {
      for (std::size_t k = 0; k < m; ++k)
        if (list[k] == exitTo[v]) {
          std::swap(list[k], list[m - 1]);
          break;
        }
      --m;
    }
    for (std::size_t k = m; k > 1; --k) std::swap(list[k - 1], list[random.below(static_cast<std::uint32_t>(k))]);
  }
  std::size_t used[4] = {0, 0, 0, 0};
  int u = in[0];
  out[0] = static_cast<std::uint8_t>(u);
  for (std::size_t k = 1; k < n; ++k) {
    u = next[u][used[u]++];
    out[k] = static_cast<std::uint8_t>(u);
  }
}

}  // namespace

std::vector<std::uint8_t> shuffleDinucleotides(const std::vector<std::uint8_t>& bases, Random& random) {
  std::vector<std::uint8_t> out(bases.size());
  std::size_t k = 0;
  while (k < bases.size()) {
    if (bases[k] == kBaseN) {
      out[k] = kBaseN;
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < bases.size() && bases[end] != kBaseN) ++end;
    shuffleStretch(bases.data() + k, out.data() + k, end - k, random);
    k = end;
  }
  return out;
}

}  // namespace tfscan
