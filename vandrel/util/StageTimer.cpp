// Accumulates stage times and prints them to standard error at process end
// when VANDREL_TIMING=1.
#include "vandrel/util/StageTimer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vandrel {
namespace {

// Wall and CPU seconds summed over every scope timed under one stage name.
struct Stage {
  std::string name;
  double wall;
  double cpu;
};

struct StageTable {
  std::vector<Stage> stages;
  // Runs when the function-local static below is destroyed at process exit; the header line is
  // printed only if some stage was recorded.
  ~StageTable() {
    if (!stages.empty()) std::fprintf(stderr, "[timing] %-30s %10s %10s\n", "stage", "wall s", "cpu s");
    for (const Stage& s : stages)
      std::fprintf(stderr, "[timing] %-30s %10.3f %10.3f\n", s.name.c_str(), s.wall, s.cpu);
  }
};

StageTable& Table() {
  static StageTable table;
  return table;
}

}  // namespace

bool StageTimingEnabled() {
  // The lambda runs once, so later changes to the environment variable have no effect.
  static const bool enabled = [] {
    const char* v = std::getenv("VANDREL_TIMING");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return enabled;
}

void AddStageTime(const char* name, double wallSeconds, double cpuSeconds) {
  RunContext& context = RunContext::Current();
  // The run context's own list keeps only wall seconds and is filled even when VANDREL_TIMING is
  // off.
  if (context.m_collectStages) {
    auto& own = context.m_stageSeconds;
    auto it = own.begin();
    while (it != own.end() && it->first != name) ++it;
    if (it == own.end())
      own.emplace_back(name, wallSeconds);
    else
      it->second += wallSeconds;
  }
  if (!StageTimingEnabled()) return;
  // A linear search by name keeps stages in first-seen order.
  for (Stage& s : Table().stages)
    if (s.name == name) {
      s.wall += wallSeconds;
      s.cpu += cpuSeconds;
      return;
    }
  Table().stages.push_back(Stage{name, wallSeconds, cpuSeconds});
}

double ProcessCpuSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
  // For example, 2 s and 500000000 ns give 2.5.
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace vandrel
