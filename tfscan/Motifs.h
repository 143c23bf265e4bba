#pragma once
// Motifs as count matrices, their integer log-odds scores against a
// background, and the score threshold of a p-value.
#include <array>
#include <string>
#include <vector>

namespace tfscan {

using Background = std::array<double, 4>;  // A C G T, summing to 1

struct MotifCounts {
  std::string id;    // unique; the TF name in the fingerprints file
  std::string name;  // written in the species field, so tfenrich shows "id(name)"
  std::vector<std::array<double, 4>> columns;  // counts (or frequencies) of A C G T per position
};

// Reads the motif table the front end writes: per motif a line
// "motif <id> <name> <width>" and four lines (A, C, G, T) of <width> numbers.
std::vector<MotifCounts> readMotifTable(const std::string& path);

// Scores are log2 odds times this factor, rounded to integers, so that sums
// of scores are exact and a threshold decides ties the same way everywhere.
constexpr double kScoreScale = 100.0;

struct ScoreMatrix {
  std::vector<std::array<int, 4>> columns;  // [position][base]
  int width() const { return static_cast<int>(columns.size()); }
  int maxScore() const;
  int minScore() const;
  // The matrix that scores the reverse complement of a window, read on the forward strand.
  ScoreMatrix reverseComplement() const;
};

// p = (count + pseudocount * bg) / (column total + pseudocount); score = round(log2(p / bg) * kScoreScale).
ScoreMatrix logOddsMatrix(const MotifCounts& motif, const Background& bg, double pseudocount);

// Probability, for words drawn from the background, that the score reaches
// each value: tail[s - minScore] = P(score >= s), for s from minScore to maxScore.
std::vector<double> scoreTail(const ScoreMatrix& m, const Background& bg);

// The smallest integer score t with P(score >= t) <= p; maxScore + 1 when no
// score is rare enough (the motif can then never hit).
int thresholdForPvalue(const ScoreMatrix& m, const Background& bg, double p);

// Background frequencies of A C G T that are the same on both strands
// (A = T, C = G), from base counts on one strand.
Background symmetricBackground(const std::array<double, 4>& counts);

}  // namespace tfscan
