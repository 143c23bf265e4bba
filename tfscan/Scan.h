#pragma once
// One scan: promoters and motifs in, a fingerprints file for tfenrich out.
#include <cstdint>
#include <string>
#include <vector>

#include "tfscan/Motifs.h"
#include "tfscan/Sequences.h"

namespace tfscan {

struct ScanOptions {
  std::string promotersPath;
  std::string motifTablePath;
  std::string outputPath;
  std::string shuffledFastaPath;  // when set, the shuffled copies are written here too
  double pvalue = 1e-4;
  bool backgroundGiven = false;
  std::array<double, 4> backgroundCounts{};  // A C G T as given
  double pseudocount = 1.0;
  int shuffles = 0;
  std::uint64_t seed = 1;
  int threads = 2;
};

// What tfenrich accepts.
constexpr int kMaxTFs = 2000;
constexpr int kMaxPromoters = 40000;
constexpr std::size_t kMaxValueWord = 871;

struct ScanSummary {
  int promoters = 0;
  int shuffled = 0;
  int motifs = 0;
  long long hits = 0;
  int neverHit = 0;        // motifs whose threshold lies above their best score
  int truncatedWords = 0;  // value words cut to tfenrich's length limit
  Background background{};
};

// The value word of one promoter and TF: "p1,p2,.../length" or "-/length",
// with positions 1-based.  A list longer than tfenrich reads is cut to the
// hits nearest the TSS; `truncated` tells whether that happened.
std::string valueWord(const std::vector<int>& positions, int effectiveLength, long tss, bool& truncated);

// The gene information of a promoter of `length` bases whose TSS is base `tss`.
std::string geneInformation(long length, long tss);

ScanSummary runScan(const ScanOptions& options);

}  // namespace tfscan
