// Reading promoters, shuffling them, and the words of the fingerprints file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "tfscan/Error.h"
#include "tfscan/Scan.h"
#include "tfscan/Sequences.h"
#include "tfscan/Shuffle.h"

namespace tfscan {
namespace {

// Files go under the gtest temp directory with a tfscan_ prefix, which the error tests look for.
// Binary mode keeps "\r\n" exactly as written.
std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + "tfscan_" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Returns "no error" when nothing throws, so the find checks fail instead of the test aborting.
std::string errorOf(const std::string& text) {
  std::string path = writeTemp("bad.fa", text);
  try {
    readFasta(path);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

TEST(Fasta, ReadsRecordsWithTssAndLowerCase) {
  std::string path = writeTemp("ok.fa", ">g1 some text\nACGTn\nac\n\n>g2 tss=3\r\nGGGG\n");
  std::vector<Sequence> s = readFasta(path);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "g1");
  // A is 0, C is 1, G is 2 and T is 3, case does not matter, n becomes kBaseN, and blank lines are
  // skipped.
  EXPECT_EQ(s[0].bases, (std::vector<std::uint8_t>{0, 1, 2, 3, kBaseN, 0, 1}));
  // Without tss=, the record of 7 bases gets 8, which is one past its last base.
  EXPECT_EQ(s[0].tss, 8);
  EXPECT_EQ(s[1].tss, 3);
}

TEST(Fasta, ReadsGzip) {
  std::string path = ::testing::TempDir() + "tfscan_ok.fa.gz";
  gzFile f = gzopen(path.c_str(), "wb");
  gzputs(f, ">a\nACGT\n>b\nTTTT\n");
  gzclose(f);
  // The gzip-compressed file gives the same records as plain text.
  std::vector<Sequence> s = readFasta(path);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].bases, (std::vector<std::uint8_t>{3, 3, 3, 3}));
}

TEST(Fasta, BadInputNamesFileLineAndProblem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {">a\nACGT\nACRT\n", "line 3: letter 'R' in 'a' is not one of A, C, G, T, N"},
      {">a\nACGT\n>b\n>c\nAC\n", "line 3: record 'b' holds no sequence"},
      {">a\nACGT\n>b\n", "line 3: record 'b' holds no sequence"},
      {">a\nAC\n>a\nGG\n", "line 3: name 'a' occurs twice"},
      {"ACGT\n>a\nAC\n", "line 1: sequence text before the first '>' header line"},
      {"", "holds no FASTA record"},
      {">\nAC\n", "line 1: header without a name"},
      {">a tss=9\nACGT\n", "line 1: tss=9 lies beyond the end of 'a' (4 bases)"},
      {">a tss=x\nACGT\n", "line 1: tss= takes a position from 1 on, not 'x'"},
  };
  for (const auto& [text, message] : cases) {
    std::string got = errorOf(text);
    EXPECT_NE(got.find("tfscan_bad.fa"), std::string::npos) << got;
    EXPECT_NE(got.find(message), std::string::npos) << "input " << text << " gave: " << got;
  }
  try {
    readFasta("/nonexistent/x.fa");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/x.fa: cannot open"), std::string::npos) << e.what();
  }
}

std::map<std::pair<int, int>, int> dinucleotides(const std::vector<std::uint8_t>& s) {
  std::map<std::pair<int, int>, int> counts;
  for (std::size_t k = 0; k + 1 < s.size(); ++k) ++counts[{s[k], s[k + 1]}];
  return counts;
}

TEST(Shuffle, KeepsDinucleotidesEndsAndNs) {
  Random gen(3);
  int changed = 0;
  // The sequences are 5 to 304 bases long, and every third one has a run of 4 N. The checks are:
  // dinucleotide counts, both ends and every N position stay in place, and the same seed repeats
  // the same result.
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::uint8_t> s(5 + gen.below(300));
    for (auto& b : s) b = static_cast<std::uint8_t>(gen.below(4));
    if (trial % 3 == 0)
      for (std::size_t k = s.size() / 3; k < s.size() / 3 + 4; ++k) s[k] = kBaseN;
    Random random(trial);
    std::vector<std::uint8_t> t = shuffleDinucleotides(s, random);
    ASSERT_EQ(t.size(), s.size());
    EXPECT_EQ(dinucleotides(t), dinucleotides(s));
    EXPECT_EQ(t.front(), s.front());
    EXPECT_EQ(t.back(), s.back());
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k] == kBaseN, t[k] == kBaseN);
    // Counts the trials whose shuffle differs from the input; more than 250 of the 300 must
    // differ.
    changed += t != s;
    Random again(trial);
    EXPECT_EQ(shuffleDinucleotides(s, again), t);  // the same seed, the same copy
  }
  EXPECT_GT(changed, 250);
}

TEST(FingerprintWords, HitsLengthAndTruncationNearTss) {
  bool cut = true;
  // cut starts as true to show that valueWord writes it; no hits gives "-" before "/length".
  EXPECT_EQ(valueWord({}, 500, 1001, cut), "-/500");
  EXPECT_FALSE(cut);
  EXPECT_EQ(valueWord({120, 340, 560}, 1000, 1001, cut), "120,340,560/1000");
  EXPECT_FALSE(cut);
  std::vector<int> many;
  // 1500 odd positions are too many for one word, so the word is cut to at most kMaxValueWord
  // characters and ends no more than 6 characters short of it.
  for (int p = 1; p <= 3000; p += 2) many.push_back(p);
  std::string word = valueWord(many, 3000, 2000, cut);
  EXPECT_TRUE(cut);
  EXPECT_LE(word.size(), kMaxValueWord);
  EXPECT_GT(word.size(), kMaxValueWord - 6);
  // The kept hits lie around the TSS, in increasing order.
  EXPECT_NE(word.find("1999,2001"), std::string::npos);
  EXPECT_EQ(word.find("1,3,5"), std::string::npos);
  EXPECT_EQ(word.substr(word.size() - 5), "/3000");
  EXPECT_NE(geneInformation(1000, 1001).find(" UpstreamStart=1 UpstreamEnd=1000 "), std::string::npos);
}

}  // namespace
}  // namespace tfscan
