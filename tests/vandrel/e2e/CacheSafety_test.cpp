// Caches of whole runs: a run killed while writing its similarity cache
// leaves no cache under the final name, so the next run computes it afresh
// and gives the clean run's solution; a cache written for other data (other
// element names, or the same names with other values, which the side file
// "<cache prefix>.source" tells) is ignored and replaced; caches without a
// side file (an earlier version's) are used as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vandrel/e2e/BadInputUtil.h"

namespace {

using badinput::Outcome;

const char kParams[] =
    "DATA_TYPE\r\nFP\r\nINPUT_FILES_PREFIX\r\nin\r\nOUTPUT_FILE_PREFIX\r\nout\r\n"
    "SIMILARITY_TYPE\r\nCORRELATION\r\n";

// n genes named <prefix>0 ... in three groups of similar profiles over ten
// conditions, values from a small linear congruential sequence.
std::string Orig(const std::string& prefix, int n, unsigned seed) {
  std::string text = std::to_string(n) + " 10\n";
  unsigned state = seed;
  for (int i = 0; i < n; ++i) {
    text += prefix + std::to_string(i);
    for (int j = 0; j < 10; ++j) {
      state = state * 1664525u + 1013904223u;
      const int group = i % 3;
      const double base = (j % 3 == group) ? 9.0 : 1.0;
      const double noise = static_cast<double>((state >> 10) % 1000) / 500.0;
      text += " " + std::to_string(base + noise);
    }
    text += "\n";
  }
  return text;
}

Outcome RunIn(const badinput::fs::path& dir, const std::string& limit = "") {
  // The program is started through the shell, so a file-size limit can be
  // set for it alone.
  return badinput::RunBounded(dir, "/bin/sh", "-c '" + limit + "exec \"" VANDREL_BIN "\" params.txt'",
                              0, 120);
}

std::vector<std::string> CacheFiles(const badinput::fs::path& dir) {
  std::vector<std::string> found;
  for (const char* name : {"in.co.sim", "in.co.distrib", "in.co.fpn", "out.res.sol"})
    if (badinput::fs::exists(dir / name)) found.push_back(name);
  return found;
}

TEST(CacheSafety, RunKilledWhileWritingItsCacheLeavesNoCache) {
  const std::string orig = Orig("g", 240, 11);
  badinput::Scratch clean("clean"), killed("killed");
  for (const auto* d : {&clean, &killed}) {
    badinput::Spit(*d / "params.txt", kParams);
    badinput::Spit(*d / "in.orig", orig);
  }
  const Outcome reference = RunIn(clean.Path());
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string solution = badinput::Slurp(clean / "out.res.sol");
  const std::string simCache = badinput::Slurp(clean / "in.co.sim");
  // The file-size limit below must cut the similarity cache.
  ASSERT_GT(simCache.size(), 200000u);

  // Files may not grow beyond about 100 KB: the cache write is stopped by
  // SIGXFSZ part-way.
  const Outcome cut = RunIn(killed.Path(), "ulimit -f 200; ");
  EXPECT_NE(cut.status, 0);
  EXPECT_TRUE(CacheFiles(killed.Path()).empty());

  // The next run neither trusts nor stumbles over what the killed run left.
  const Outcome rerun = RunIn(killed.Path());
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(badinput::Slurp(killed / "out.res.sol"), solution);
  EXPECT_EQ(badinput::Slurp(killed / "in.co.sim"), simCache);
}

TEST(CacheSafety, CacheOfOtherDataIsIgnoredAndReplaced) {
  badinput::Scratch reused("reused"), fresh("fresh");
  badinput::Spit(reused / "params.txt", kParams);
  badinput::Spit(reused / "in.orig", Orig("a", 90, 5));
  const Outcome first = RunIn(reused.Path());
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(badinput::fs::exists(reused / "in.co.sim"));

  // Other genes under the same prefix: the caches of the first data must
  // not be used.
  const std::string other = Orig("b", 120, 9);
  badinput::Spit(reused / "in.orig", other);
  badinput::Spit(fresh / "params.txt", kParams);
  badinput::Spit(fresh / "in.orig", other);
  const Outcome second = RunIn(reused.Path());
  const Outcome clean = RunIn(fresh.Path());
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(second.out, clean.out);
  for (const char* name : {"out.res.sol", "in.co.sim", "in.co.distrib", "in.co.fpn"})
    EXPECT_EQ(badinput::Slurp(reused / name), badinput::Slurp(fresh / name)) << name;
}

// The same genes in another order of values: the names of the cached table
// match, only the side file tells the caches apart.
std::string Shuffled(const std::string& orig) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < orig.size()) {
    const auto end = orig.find('\n', start);
    lines.push_back(orig.substr(start, end - start));
    start = end + 1;
  }
  std::string text = lines[0] + "\n";
  const std::size_t n = lines.size() - 1;
  for (std::size_t i = 1; i <= n; ++i) {
    const std::string& own = lines[i];
    const std::string& other = lines[1 + (i * 7) % n];  // 7 is prime to the counts used
    text += own.substr(0, own.find(' ')) + other.substr(other.find(' ')) + "\n";
  }
  return text;
}

TEST(CacheSafety, CachesOfTheSameGenesWithOtherValuesAreRebuilt) {
  badinput::Scratch reused("same_names"), fresh("same_names_fresh");
  const std::string first = Orig("g", 120, 5);
  const std::string second = Shuffled(first);
  ASSERT_NE(first, second);
  badinput::Spit(reused / "params.txt", kParams);
  badinput::Spit(reused / "in.orig", first);
  ASSERT_EQ(RunIn(reused.Path()).status, 0);
  ASSERT_TRUE(badinput::fs::exists(reused / "in.co.source"));

  badinput::Spit(reused / "in.orig", second);
  badinput::Spit(fresh / "params.txt", kParams);
  badinput::Spit(fresh / "in.orig", second);
  const Outcome again = RunIn(reused.Path());
  const Outcome clean = RunIn(fresh.Path());
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_NE(badinput::Slurp(fresh / "out.res.sol"), "");
  for (const char* name :
       {"out.res.sol", "out.anl", "in.co.sim", "in.co.distrib", "in.co.fpn", "in.co.source"})
    EXPECT_EQ(badinput::Slurp(reused / name), badinput::Slurp(fresh / name)) << name;
}

TEST(CacheSafety, UnmarkedCachesOfEarlierVersionsAreUsedAsBefore) {
  badinput::Scratch dir("unmarked");
  const std::string first = Orig("g", 120, 5);
  badinput::Spit(dir / "params.txt", kParams);
  badinput::Spit(dir / "in.orig", first);
  ASSERT_EQ(RunIn(dir.Path()).status, 0);
  // As an earlier version leaves them: no side file.
  badinput::fs::remove(dir / "in.co.source");
  const std::string sim = badinput::Slurp(dir / "in.co.sim");
  const std::string solution = badinput::Slurp(dir / "out.res.sol");
  ASSERT_EQ(RunIn(dir.Path()).status, 0);
  EXPECT_EQ(badinput::Slurp(dir / "out.res.sol"), solution);
  // Even with other values under the same names they are read, not
  // replaced, and no side file vouches for them.
  badinput::Spit(dir / "in.orig", Shuffled(first));
  ASSERT_EQ(RunIn(dir.Path()).status, 0);
  EXPECT_EQ(badinput::Slurp(dir / "in.co.sim"), sim);
  EXPECT_FALSE(badinput::fs::exists(dir / "in.co.source"));
}

// Similarity data: the fitted model <prefix>.distrib is the cache of the
// `.sim` input.
TEST(CacheSafety, ModelOfAnotherSimilarityTableIsRefitted) {
  const char sdParams[] = "DATA_TYPE\r\nSD\r\nINPUT_FILES_PREFIX\r\nin\r\nOUTPUT_FILE_PREFIX\r\nout\r\n";
  auto sim = [](double mates) {
    std::string text = "NAMES:\n";
    for (int i = 0; i < 60; ++i) text += "s" + std::to_string(i) + "\n";
    text += "VALUES:\n";
    unsigned state = 3;
    for (int i = 0; i < 60; ++i)
      for (int j = i + 1; j < 60; ++j) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>((state >> 10) % 1000) / 5000.0;
        const double v = (i % 4 == j % 4 ? mates : 0.0) + noise;
        text += std::to_string(i) + "\t" + std::to_string(j) + "\t" + std::to_string(v) + "\n";
      }
    return text;
  };
  badinput::Scratch reused("sd_reused"), fresh("sd_fresh");
  badinput::Spit(reused / "params.txt", sdParams);
  badinput::Spit(reused / "in.sim", sim(0.9));
  ASSERT_EQ(RunIn(reused.Path()).status, 0);
  const std::string firstModel = badinput::Slurp(reused / "in.distrib");
  ASSERT_TRUE(badinput::fs::exists(reused / "in.source"));

  badinput::Spit(reused / "in.sim", sim(0.5));
  badinput::Spit(fresh / "params.txt", sdParams);
  badinput::Spit(fresh / "in.sim", sim(0.5));
  ASSERT_EQ(RunIn(reused.Path()).status, 0);
  ASSERT_EQ(RunIn(fresh.Path()).status, 0);
  EXPECT_NE(badinput::Slurp(fresh / "in.distrib"), firstModel);
  for (const char* name : {"in.distrib", "in.source", "out.res.sol", "out.anl"})
    EXPECT_EQ(badinput::Slurp(reused / name), badinput::Slurp(fresh / name)) << name;
}

}  // namespace
