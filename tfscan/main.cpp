// tfscan: the scanning core behind tfenrich-scan.  The front end reads the
// motif files and hands the motifs over as a plain table; this program reads
// the promoters, scans and writes the fingerprints file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tfscan/Error.h"
#include "tfscan/Scan.h"

namespace {

// Printed to stdout for --help, and to stderr when a required path is missing.
const char* kUsage =
    "Usage: tfscan --promoters FASTA --motif-table FILE -o FINGERPRINTS [--pvalue P]\n"
    "              [--background A,C,G,T] [--pseudocount X] [--shuffled-background K]\n"
    "              [--shuffled-fasta FILE] [--seed S] [--threads N]\n"
    "The scanning core of tfenrich-scan; use tfenrich-scan.\n";

// Parses the whole text as a double in lo to hi; anything else is an Error naming the flag.
double number(const char* flag, const char* text, double lo, double hi) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  // end == text rejects an empty value, *end rejects trailing text such as "0.05x", and errno
  // rejects overflow. The negated range test also rejects NaN, since every comparison with NaN is
  // false.
  if (errno || end == text || *end || !(v >= lo && v <= hi))
    throw tfscan::Error(std::string(flag) + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                        ", not '" + text + "'");
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    tfscan::ScanOptions o;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Help wins wherever it appears, and options after it are never parsed.
      if (a == "-h" || a == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      // Every other option takes a value, so a lone last word either lacks its value or is not an
      // option at all.
      if (i + 1 >= argc) throw tfscan::Error(a + " needs a value (or is unknown)");
      const char* v = argv[++i];
      // Options that take whole numbers are parsed as doubles and truncated by the cast, so
      // --threads 2.5 gives 2.
      if (a == "--promoters") o.promotersPath = v;
      else if (a == "--motif-table") o.motifTablePath = v;
      else if (a == "-o" || a == "--output") o.outputPath = v;
      else if (a == "--shuffled-fasta") o.shuffledFastaPath = v;
      else if (a == "--pvalue") o.pvalue = number("--pvalue", v, 1e-300, 1.0);
      else if (a == "--pseudocount") o.pseudocount = number("--pseudocount", v, 0.0, 1e9);
      else if (a == "--shuffled-background") o.shuffles = static_cast<int>(number("--shuffled-background", v, 0, 1000));
      else if (a == "--seed") o.seed = static_cast<std::uint64_t>(number("--seed", v, 0, 9e15));
      else if (a == "--threads") o.threads = static_cast<int>(number("--threads", v, 1, 256));
      else if (a == "--background") {
        std::string text = v;
        std::size_t at = 0;
        // Exactly three commas are required: parts 0 to 2 need one after them and part 3 must have
        // none. So "1,2,3" fails at the third part and "1,2,3,4,5" at the fourth.
        for (int b = 0; b < 4; ++b) {
          std::size_t comma = text.find(',', at);
          if ((b < 3) != (comma != std::string::npos)) throw tfscan::Error("--background takes four numbers A,C,G,T");
          std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
          o.backgroundCounts[static_cast<std::size_t>(b)] = number("--background", part.c_str(), 0.0, 1e18);
          // After the last part, comma is npos and at wraps to 0, but the loop has ended.
          at = comma + 1;
        }
        o.backgroundGiven = true;
      } else {
        throw tfscan::Error("unknown option " + a);
      }
    }
    // Without the promoters, motif table and output paths, the usage goes to stderr and the exit
    // code is 1.
    if (o.promotersPath.empty() || o.motifTablePath.empty() || o.outputPath.empty()) {
      std::fputs(kUsage, stderr);
      return 1;
    }
    if (o.shuffles != static_cast<double>(o.shuffles)) throw tfscan::Error("--shuffled-background takes a whole number");
    // runScan does the reading, scanning and writing, and its summary is printed below.
    tfscan::ScanSummary s = tfscan::runScan(o);
    std::printf("scanned %d sequences and %d shuffled copies for %d motifs: %lld hits\n", s.promoters, s.shuffled,
                s.motifs, s.hits);
    std::printf("background A %.4f C %.4f G %.4f T %.4f\n", s.background[0], s.background[1], s.background[2],
                s.background[3]);
    // Motifs that can never reach the p-value, and hit lists cut to the limit, are reported as
    // warnings on stderr without changing the exit code of 0.
    if (s.neverHit)
      std::fprintf(stderr, "warning: %d motif(s) cannot reach p-value %g at any position (too short); they have no hits\n",
                   s.neverHit, o.pvalue);
    if (s.truncatedWords)
      std::fprintf(stderr, "warning: %d hit list(s) were longer than tfenrich reads; each keeps the hits nearest the TSS\n",
                   s.truncatedWords);
    return 0;
  } catch (const tfscan::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "out of memory\n");
    return 1;
  }
}
