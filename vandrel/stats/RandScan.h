#pragma once
// Finding the rare small draws of a long run of the generator quickly.
//
// A sample that takes each of millions of pairs when its draw is below a
// small limit needs every draw, in order, but acts on few of them.  One
// draw after the other is a chain of dependent multiply-adds; eight steps of
// the generator are an affine map of the state as well, so eight chains
// that start one step apart advance side by side (in vector lanes where the
// processor has AVX2) and give the same draws several times faster.
#include <cstdint>
#include <vector>

namespace vandrel {

// Makes `count` draws from `state` (draw k, k = 0, 1, ..., is what the
// (k+1)-th Rand() after Srand(state) returns) and appends to `hits` every k
// whose draw is below `limit`, in increasing order.  Returns the state after
// the draws.  `portable` forces the plain-code path (the same results).
std::uint32_t FindDrawsBelow(std::uint32_t state, std::uint64_t count, int limit,
                             std::vector<std::uint64_t>* hits, bool portable = false);

}  // namespace vandrel
