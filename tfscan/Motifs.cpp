/*
 * Reads motif count tables and turns each motif into an integer log-odds matrix against a
 * background. The background is made the same on both strands and taken from base counts. For a
 * matrix and that same background it computes the exact distribution of scores of random words,
 * and from it the score threshold for a p-value. A motif's counts and the background feed
 * logOddsMatrix, whose result feeds scoreTail and thresholdForPvalue. reverseComplement gives the
 * matching matrix for the other strand.
 */
#include "tfscan/Motifs.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tfscan/Error.h"

namespace tfscan {

// Blank lines are skipped only between motifs. The four count rows are read as they come, so a
// blank line among them fails the parse.
std::vector<MotifCounts> readMotifTable(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error(path, 0, "cannot open");
  std::vector<MotifCounts> out;
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    std::istringstream head(line);
    std::string tag;
    MotifCounts m;
    long width = 0;
    // Width must be from 1 to 10000; extra words after the width are ignored.
    if (!(head >> tag >> m.id >> m.name >> width) || tag != "motif" || width < 1 || width > 10000)
      throw Error(path, number, "expected 'motif <id> <name> <width>'");
    // The file gives one row per base, while columns is indexed [position][base], so the rows are
    // stored transposed.
    m.columns.assign(static_cast<std::size_t>(width), {0, 0, 0, 0});
    for (int b = 0; b < 4; ++b) {
      if (!std::getline(in, line)) throw Error(path, number, "motif '" + m.id + "' ends early");
      ++number;
      std::istringstream row(line);
      // Only width numbers are read from each row; anything after them is not read.
      for (long j = 0; j < width; ++j) {
        double v;
        if (!(row >> v) || !std::isfinite(v) || v < 0)
          throw Error(path, number, "motif '" + m.id + "': expected " + std::to_string(width) + " counts >= 0");
        m.columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(b)] = v;
      }
    }
    out.push_back(std::move(m));
  }
  return out;
}

int ScoreMatrix::maxScore() const {
  int s = 0;
  // The sum of column maxima is the best score any word can get; minScore sums the column minima
  // in the same way.
  for (const auto& c : columns) s += *std::max_element(c.begin(), c.end());
  return s;
}

int ScoreMatrix::minScore() const {
  int s = 0;
  for (const auto& c : columns) s += *std::min_element(c.begin(), c.end());
  return s;
}

// With bases in A C G T order, 3-b swaps A with T and C with G. Position p takes column w-1-p, so
// for w=3 the new column 0 is old column 2 with A and T swapped.
ScoreMatrix ScoreMatrix::reverseComplement() const {
  ScoreMatrix r;
  const int w = width();
  r.columns.resize(columns.size());
  for (int p = 0; p < w; ++p)
    for (int b = 0; b < 4; ++b) r.columns[p][b] = columns[w - 1 - p][3 - b];
  return r;
}

// The pseudocount is spread over bases by background frequency. For counts {8,0,0,2}, pseudocount
// 1 and a uniform background: p_A = 8.25/11 = 0.75 and log2(3)*100 = 158.5, which rounds to 158.
// p_C = 0.25/11 and log2(0.0909)*100 rounds to -346.
ScoreMatrix logOddsMatrix(const MotifCounts& motif, const Background& bg, double pseudocount) {
  ScoreMatrix m;
  for (const auto& c : motif.columns) {
    double total = c[0] + c[1] + c[2] + c[3];
    std::array<int, 4> col{};
    for (int b = 0; b < 4; ++b) {
      double p = (c[b] + pseudocount * bg[b]) / (total + pseudocount);
      double s = std::log2(p / bg[b]) * kScoreScale;
      if (!std::isfinite(s)) throw Error("motif '" + motif.id + "': a column gives no finite score "
                                         "(all counts 0 and pseudocount 0?)");
      col[b] = static_cast<int>(std::lround(s));
    }
    m.columns.push_back(col);
  }
  return m;
}

// The score distribution is built by adding one column at a time, and range = maxScore-minScore+1
// slots hold every reachable score. With two columns {0,1,1,0} and a uniform background, dist goes
// [0.5,0.5], then [0.25,0.5,0.25], and tail is [1,0.75,0.25].
std::vector<double> scoreTail(const ScoreMatrix& m, const Background& bg) {
  const int lo = m.minScore(), hi = m.maxScore();
  const std::size_t range = static_cast<std::size_t>(hi - lo) + 1;
  // dist[s - partial minimum] = P(partial score = s), one column at a time.
  std::vector<double> dist(range, 0.0), next(range, 0.0);
  dist[0] = 1.0;
  int partialMin = 0;
  std::size_t used = 1;
  for (const auto& c : m.columns) {
    int cmin = *std::min_element(c.begin(), c.end());
    int cmax = *std::max_element(c.begin(), c.end());
    // Each column widens the reachable span by cmax-cmin; after the last column used equals range.
    std::size_t nextUsed = used + static_cast<std::size_t>(cmax - cmin);
    // Only the part in use is cleared; slots past nextUsed are never read in this round.
    std::fill(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(nextUsed), 0.0);
    for (int b = 0; b < 4; ++b) {
      const std::size_t shift = static_cast<std::size_t>(c[b] - cmin);
      const double pb = bg[b];
      for (std::size_t s = 0; s < used; ++s) next[s + shift] += dist[s] * pb;
    }
    dist.swap(next);
    used = nextUsed;
    partialMin += cmin;
  }
  std::vector<double> tail(range, 0.0);
  double acc = 0.0;
  // A cumulative sum taken from the top score down; k-- > 0 stops at index 0 without unsigned
  // wraparound.
  for (std::size_t k = range; k-- > 0;) {
    acc += dist[k];
    tail[k] = acc;
  }
  return tail;
}

// With tail [1,0.75,0.25] and p=0.3, k stops at 2 and the threshold is minScore+2. When no entry
// is at most p, k reaches the size and the result is maxScore+1.
int thresholdForPvalue(const ScoreMatrix& m, const Background& bg, double p) {
  const std::vector<double> tail = scoreTail(m, bg);
  const int lo = m.minScore();
  // tail is non-increasing: find the first index whose tail is at most p.
  std::size_t k = 0;
  while (k < tail.size() && tail[k] > p) ++k;
  return lo + static_cast<int>(k);
}

// A and T counts are pooled, as are C and G: {30,20,20,30} gives at=60, cg=40 and
// {0.3,0.2,0.2,0.3}. A zero pair is rejected because log-odds divide by the background frequency.
Background symmetricBackground(const std::array<double, 4>& counts) {
  double at = counts[0] + counts[3], cg = counts[1] + counts[2];
  double total = at + cg;
  if (!(total > 0)) throw Error("no A, C, G or T to take background frequencies from");
  if (at == 0 || cg == 0) throw Error("the background frequencies leave out A/T or C/G entirely");
  return {at / (2 * total), cg / (2 * total), cg / (2 * total), at / (2 * total)};
}

}  // namespace tfscan
