// Several runs in one process, one after the other, give the same files as
// the same runs each in a process of its own: a run keeps its state (the
// similarity measure, the fingerprint length, the analysis log, the
// generator, the table of draws) in its own run context.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vandrel/e2e/RunUtil.h"
#include "vandrel/run/ProgramManager.h"

namespace {

using e2e::fs::path;

const path kData = path(TEST_DATA_DIR) / "e2e";

struct RunCase {
  const char* name;
  const char* type;
  const char* input;    // tests/data/e2e/<input>.orig or .sim
  const char* simType;  // FP only
  unsigned int columns;  // FP: the first columns kept (0 = all)
};

// Copies the input to <dir>/in.orig (keeping the first `columns` values of
// each row when asked, so that runs differ in fingerprint length) or
// <dir>/in.sim, and writes <dir>/params.txt.
void Stage(const path& dir, const RunCase& c) {
  const bool fp = std::string(c.type) == "FP";
  if (!fp) {
    e2e::fs::copy_file(kData / (std::string(c.input) + ".sim"), dir / "in.sim");
  } else {
    std::ifstream in(kData / (std::string(c.input) + ".orig"));
    std::ostringstream out;
    unsigned int rows = 0, length = 0;
    in >> rows >> length;
    const unsigned int keep = c.columns == 0 ? length : c.columns;
    out << rows << ' ' << keep << '\n';
    for (unsigned int i = 0; i < rows; ++i) {
      std::string name;
      in >> name;
      out << name;
      for (unsigned int j = 0; j < length; ++j) {
        std::string value;
        in >> value;
        if (j < keep) out << ' ' << value;
      }
      out << '\n';
    }
    e2e::WriteFile(dir / "in.orig", out.str());
  }
  e2e::WriteFile(dir / "params.txt", e2e::Params(c.type, "in", "out", fp ? c.simType : ""));
}

// Every file a run left in `dir`, by name.
std::vector<std::string> FilesIn(const path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : e2e::fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InProcessRuns, EachRunWritesWhatItsOwnProcessWrites) {
  // Two data types, both measures, two fingerprint lengths, and the first
  // run again at the end.
  const std::vector<RunCase> runs = {
      {"fp_correlation", "FP", "fp_small", "CORRELATION", 0},
      {"sd", "SD", "sd_small", "", 0},
      {"fp_dotproduct_short", "FP", "fp_tiny", "DOTPRODUCT", 20},
      {"fp_correlation_again", "FP", "fp_small", "CORRELATION", 0},
  };
  const path home = e2e::fs::current_path();
  for (const RunCase& c : runs) {
    SCOPED_TRACE(c.name);
    e2e::ScratchDir alone(std::string("alone_") + c.name);
    e2e::ScratchDir inside(std::string("inside_") + c.name);
    Stage(alone.Path(), c);
    Stage(inside.Path(), c);

    const e2e::RunResult r = e2e::RunVandrel(alone.Path(), "params.txt");
    ASSERT_EQ(r.status, 0) << r.err;

    e2e::fs::current_path(inside.Path());
    try {
      CProgramManager manager;
      manager.Run("params.txt");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "in-process run failed: " << e.what();
    }
    e2e::fs::current_path(home);

    const std::vector<std::string> files = FilesIn(alone.Path());
    ASSERT_EQ(FilesIn(inside.Path()), files);
    EXPECT_GT(files.size(), 3u);  // parameters, input, log, solution and caches
    for (const std::string& f : files)
      EXPECT_EQ(e2e::ReadFile(inside.Path() / f), e2e::ReadFile(alone.Path() / f)) << f << " differs";
  }
}

}  // namespace
