#pragma once
// One clustering run on fingerprints handed over in memory (the Python
// module's entry): no parameters file, no `.orig`, no solution or analysis
// file.  The run is the one the program makes on the `.orig` file holding
// the same names and values, and its labels are that run's `.res.sol`
// cluster numbers.  With a cache prefix the run reads and writes the
// program's caches there (`.distrib`, `.sim`, `.fpn`), as the program does
// beside its input; without one it touches no file.
//
// One run at a time per process: the run installs its own run context.
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vandrel {

struct FingerprintRunOptions {
  // "CORRELATION" or "DOTPRODUCT", as in the parameters file.
  std::string similarity = "CORRELATION";
  // The HOMOGENEITY entry; NaN when the run has none.
  double homogeneity = std::numeric_limits<double>::quiet_NaN();
  // Where the caches live; empty: none.
  std::string cachePrefix;
  // Threads; 0 leaves the choice to VANDREL_THREADS or the cores.
  unsigned int threads = 0;
  // Whether the progress lines go to standard output.
  bool progress = false;
};

struct RunOutcome {
  // Per element, in input order: its cluster number (1 = largest), 0 when
  // unassigned.
  std::vector<unsigned int> labels;
  // The mates/non-mates model: mates' share, then mean and standard
  // deviation of the mates and of the non-mates components.
  double pMates = 0.0;
  double matesMean = 0.0;
  double matesSD = 0.0;
  double nonMatesMean = 0.0;
  double nonMatesSD = 0.0;
  // The similarity threshold that keeps about one million pairs.
  double similarityThreshold = 0.0;
  // Wall-clock seconds per stage, stages in the order they ran.
  std::vector<std::pair<std::string, double>> stageSeconds;
};

// fill(i, row) writes the `length` values of element i into row.  Fails
// with vandrel::Error (the program's failure texts, and the texts of the
// checks below) on bad input.
using FillRow = std::function<void(unsigned int i, float* row)>;
RunOutcome RunFingerprints(const std::vector<std::string>& names, unsigned int length,
                           const FillRow& fill, const FingerprintRunOptions& options);

// The run of the program on similarity data (SD) in `<prefix>.sim`, whose
// caches (`.distrib`) live beside it; no solution or analysis file.
RunOutcome RunSimilarityFile(const std::string& prefix, unsigned int threads, bool progress);

// The float the program reads from the shortest decimal text that gives
// back `value` as a double (Python's repr, the text vandrel-run writes into
// `.orig`): strtof of that text.  Most values need no text: the nearest
// float is the answer unless `value` lies within a double's rounding of a
// point halfway between two floats.
float ValueAsRead(double value);

}  // namespace vandrel
