// Whole runs of the built tfenrich program on the committed example inputs,
// compared byte for byte with pinned outputs.
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace {

// Runs the built tfenrich executable as a child process on copies of the example inputs. It
// compares the exit status, both output streams and the result file byte for byte with pinned
// files. runBinary forks, moves the child into the scratch folder, points descriptors 1 and 2 at
// capture files there and execs TFENRICH_BIN, while the parent waits and reads the files back. The
// ExampleRun fixture copies four example inputs into a fresh TempDir before each test, so relative
// names such as "fp.txt" resolve in the child. One more test drives the example run script through
// bash.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program as "tfenrich" inside folder, capturing its two streams.
Outcome runBinary(const std::string& folder, const std::vector<std::string>& args) {
  // Both capture files are truncated on each run, so a second run in the same folder replaces what
  // the first one wrote.
  const std::string outPath = folder + "/.stdout", errPath = folder + "/.stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // Setup failures in the child exit with 126 and a failed execv exits with 127, so such a run
    // shows up as an unexpected status rather than 0 or 1.
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    // Redirecting before execv makes the program's own stdout and stderr land in the files that
    // the parent reads.
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    // argv[0] is fixed to "tfenrich" so the usage text matches the pinned usage.txt, which is
    // printed with that name.
    argv.push_back(const_cast<char*>("tfenrich"));
    // The c_str pointers stay valid because args outlives the call; const_cast only suits execv's
    // char* signature.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TFENRICH_BIN, argv.data());
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  // status stays -1 if fork or waitpid fails, or if the child ends by a signal instead of exiting.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  outcome.out = tftest::readFile(outPath);
  outcome.err = tftest::readFile(errPath);
  return outcome;
}

// Expected outputs live under TEST_DATA_DIR/tfenrich, apart from the example inputs under
// EXAMPLES_DIR.
std::string golden(const std::string& name) {
  return tftest::readFile(std::string(TEST_DATA_DIR) + "/tfenrich/" + name);
}

// A scratch folder holding copies of the example inputs.
class ExampleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"fp.txt", "targets.txt", "pwms.txt", "bg.txt"}) {
      const std::string text = tftest::readFile(std::string(EXAMPLES_DIR) + "/tfenrich/" + name);
      // An empty read means an example input is missing, and without this check the run would fail
      // for the wrong reason.
      ASSERT_FALSE(text.empty()) << name;
      dir.write(name, text);
    }
  }
  tftest::TempDir dir;
};

TEST_F(ExampleRun, DefaultRunIsPinned) {
  const Outcome o = runBinary(dir.path(), {"-pwmFile", "pwms.txt", "-bgFile", "bg.txt", "-fpFile",
                                           "fp.txt", "-tarFile", "targets.txt", "-outFile",
                                           "result.txt"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, golden("example_stdout.txt"));
  EXPECT_EQ(o.err, golden("example_stderr.txt"));
  EXPECT_EQ(tftest::readFile(dir.file("result.txt")), golden("example_result.txt"));
}

TEST_F(ExampleRun, FilteredBonferroniRunIsPinned) {
  // No PWM or BG filter, a location filter, the Bonferroni fix, a smaller
  // empirical limit, and the run reproduces itself.
  const std::vector<std::string> args = {
      "-fpFile", "fp.txt", "-tarFile", "targets.txt", "-outFile", "result2.txt",
      "-hitsFrom", "-1000", "-hitsTo", "600", "-hitsRegions", "+all,-cds", "-fix", "bonf",
      "-empMaxSets", "3000", "-maxHits", "4", "-pval", "0.5"};
  const Outcome o = runBinary(dir.path(), args);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, golden("filtered_stdout.txt"));
  EXPECT_EQ(o.err, golden("filtered_stderr.txt"));
  const std::string result = tftest::readFile(dir.file("result2.txt"));
  EXPECT_EQ(result, golden("filtered_result.txt"));
  // A second run with identical arguments overwrites result2.txt; equal stdout and result show
  // that the empirical score with 3000 random subsets gives the same numbers each time.
  const Outcome again = runBinary(dir.path(), args);
  EXPECT_EQ(again.out, o.out);
  EXPECT_EQ(tftest::readFile(dir.file("result2.txt")), result);
}

TEST_F(ExampleRun, UsageAndFailureStatus) {
  Outcome o = runBinary(dir.path(), {"-help"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, golden("usage.txt"));
  EXPECT_EQ(o.err, "");

  // With no arguments, nothing goes to stdout: only the two error lines are printed, and no usage.
  o = runBinary(dir.path(), {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "ERROR: No command-line parameters.\nERROR: Problems analyzing command-line parameters.\n");

  o = runBinary(dir.path(), {"-fpFile", "fp.txt", "-tarFile", "targets.txt", "-tests", "all,x"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ERROR: Unknown test 'x'.\nERROR: Problems analyzing command-line parameters.\n");

  // A broken fingerprints file ends with the specific line, the summary and 1.
  dir.write("broken.txt", "1 PWMs:\n A ; threshold: 1 ; species: h\n1 fingerprints:\nP LLid=1\n");
  o = runBinary(dir.path(), {"-fpFile", "broken.txt", "-tarFile", "targets.txt", "-outFile", "r.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "ERROR: Can't read gene information of P in fp file.\n"
            "ERROR: Problems reading fingerprints from file 'broken.txt'.\n");
  // A failed read leaves no output file behind.
  EXPECT_FALSE(tftest::fileExists(dir.file("r.txt")));
}

TEST_F(ExampleRun, RunScriptWritesTheResultWhereItSays) {
  const std::string out = dir.file("script_out");
  // Every path is single-quoted for the shell; the script's stdout is kept in log.txt and its
  // stderr is discarded.
  const std::string command = "bash '" + std::string(EXAMPLES_DIR) + "/tfenrich/run.sh' '" +
                              TFENRICH_BIN + "' '" + out + "' > '" + dir.file("log.txt") +
                              "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(tftest::readFile(out + "/tfenrich_result.txt"), golden("example_result.txt"));
  const std::string log = tftest::readFile(dir.file("log.txt"));
  // The log must name the result path under the output folder passed as the script's second
  // argument.
  EXPECT_NE(log.find("Result file: " + out + "/tfenrich_result.txt\n"), std::string::npos) << log;
}

}  // namespace
