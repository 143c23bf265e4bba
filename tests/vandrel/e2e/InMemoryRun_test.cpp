// The run on fingerprints in memory against the program's golden run on the
// same `.orig`: the same cluster numbers, and with a cache prefix the same
// cache files byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vandrel/e2e/RunUtil.h"
#include "vandrel/run/InMemoryRun.h"
#include "vandrel/util/Error.h"

namespace {

const e2e::fs::path kData = e2e::fs::path(TEST_DATA_DIR) / "e2e";

// One fingerprint table: a name per row, length values per row, and all values in one flat vector.
struct Matrix {
  std::vector<std::string> names;
  unsigned int length = 0;
  std::vector<float> values;  // row-major, read as the program reads them
};

// Reads the header count and length, then for each record a name and length floats; nothing checks
// the stream, so the file must be well formed.
Matrix ReadOrig(const e2e::fs::path& path) {
  std::ifstream in(path);
  Matrix m;
  unsigned int n = 0;
  in >> n >> m.length;
  for (unsigned int i = 0; i < n; ++i) {
    std::string name;
    in >> name;
    m.names.push_back(name);
    for (unsigned int j = 0; j < m.length; ++j) {
      float v = 0.0f;
      in >> v;
      m.values.push_back(v);
    }
  }
  return m;
}

// Collects the labels in file order by reading name/label pairs until an extraction fails.
std::vector<unsigned int> GoldenLabels(const std::string& golden) {
  std::ifstream in(kData / "golden" / golden / "out.res.sol");
  std::vector<unsigned int> labels;
  std::string name;
  unsigned int label = 0;
  while (in >> name >> label) labels.push_back(label);
  return labels;
}

// The row source copies row i from the flat vector: with length 10, row 3 is values[30] to
// values[39]; the size_t cast keeps the product from overflowing unsigned int.
vandrel::RunOutcome RunOn(const Matrix& m, const vandrel::FingerprintRunOptions& options) {
  return vandrel::RunFingerprints(
      m.names, m.length,
      [&m](unsigned int i, float* row) {
        std::copy(m.values.begin() + std::size_t(i) * m.length,
                  m.values.begin() + std::size_t(i + 1) * m.length, row);
      },
      options);
}

struct Case {
  const char* golden;
  const char* similarity;
  double homogeneity;
  // The part of each cache file name between the prefix and the extension, ".co" or ".dp" here.
  const char* suffix;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.golden; }

class InMemoryRun : public ::testing::TestWithParam<Case> {};

TEST_P(InMemoryRun, LabelsAndCachesAreThoseOfTheProgram) {
  const Case& c = GetParam();
  const Matrix m = ReadOrig(kData / "fp_small.orig");
  vandrel::FingerprintRunOptions options;
  options.similarity = c.similarity;
  // A homogeneity of 0 keeps the options' default.
  if (c.homogeneity > 0) options.homogeneity = c.homogeneity;
  const vandrel::RunOutcome plain = RunOn(m, options);
  EXPECT_EQ(plain.labels, GoldenLabels(c.golden));
  EXPECT_GT(plain.pMates, 0.0);
  EXPECT_LT(plain.pMates, 1.0);
  EXPECT_FALSE(plain.stageSeconds.empty());

  e2e::ScratchDir dir(std::string("inmemory_") + c.golden);
  options.cachePrefix = (dir.Path() / "in").string();
  options.threads = 1;
  const vandrel::RunOutcome first = RunOn(m, options);
  // Each cache file written under the prefix must match the golden run's file byte for byte.
  for (const char* ext : {".sim", ".distrib", ".fpn"}) {
    const std::string file = std::string("in") + c.suffix + ext;
    EXPECT_EQ(e2e::ReadFile(dir.Path() / file), e2e::ReadFile(kData / "golden" / c.golden / file))
        << file;
  }
  const vandrel::RunOutcome again = RunOn(m, options);  // from the caches
  // Labels must not change whether the caches are written, read back or absent.
  EXPECT_EQ(first.labels, plain.labels);
  EXPECT_EQ(again.labels, plain.labels);
}

INSTANTIATE_TEST_SUITE_P(Golden, InMemoryRun,
                         ::testing::Values(Case{"fp_correlation", "CORRELATION", 0, ".co"},
                                           Case{"fp_dotproduct", "DOTPRODUCT", 0, ".dp"},
                                           Case{"fp_homogeneity", "CORRELATION", 0.5, ".co"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.golden);
                         });

// A throwing row source, then an unknown similarity name, must each end a run with vandrel::Error;
// a correct run afterwards must still give the golden labels.
TEST(InMemoryRunErrors, AFailureOfTheRowSourceEndsTheRunAndTheNextRunIsClean) {
  const Matrix m = ReadOrig(kData / "fp_small.orig");
  vandrel::FingerprintRunOptions options;
  EXPECT_THROW(vandrel::RunFingerprints(
                   m.names, m.length,
                   [](unsigned int i, float*) {
                     // The row source throws for row 7 and leaves every other row untouched.
                     if (i == 7) throw vandrel::Error("row 7 is bad");
                   },
                   options),
               vandrel::Error);
  options.similarity = "EUCLID";
  EXPECT_THROW(RunOn(m, options), vandrel::Error);
  options.similarity = "CORRELATION";
  EXPECT_EQ(RunOn(m, options).labels, GoldenLabels("fp_correlation"));
}

}  // namespace
