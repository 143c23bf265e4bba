// The in-memory run: the program manager's run without its files.
#include "vandrel/run/InMemoryRun.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>
#include <streambuf>

#include "vandrel/data/FPData.h"
#include "vandrel/engine/Executer.h"
#include "vandrel/run/ProgramManager.h"
#include "vandrel/util/StageTimer.h"
#include "vandrel/solution/Solution.h"
#include "vandrel/data/DataFileAnalyzer.h"
#include "vandrel/stats/NormDistrib.h"
#include "vandrel/util/Random.h"
#include "vandrel/stats/SimDistrib.h"
#include "vandrel/util/Error.h"
#include "vandrel/util/RunContext.h"
#include "vandrel/util/Sentinels.h"

namespace vandrel {
namespace {

// The adoption, rejection and merge thresholds of an FP run: derived from the model.
constexpr double kFPThreshold = kMatesMeanMarker;

// Swallows whatever is written to it.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Sends standard output to nowhere while it lives.
class QuietOutput {
 public:
  explicit QuietOutput(bool quiet) : m_previous(quiet ? std::cout.rdbuf(&m_null) : nullptr) {}
  ~QuietOutput() {
    if (m_previous != nullptr) std::cout.rdbuf(m_previous);
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  NullBuffer m_null;
  std::streambuf* m_previous;
};

}  // namespace

float ValueAsRead(double value) {
  const float nearest = static_cast<float>(value);
  if (!std::isfinite(value) || !std::isfinite(nearest)) return nearest;
  // The text lies within half a double's spacing of `value`; it rounds to
  // the same float unless a halfway point between two floats lies that
  // close.
  const double magnitude = std::fabs(value);
  const double spacing = std::nextafter(magnitude, INFINITY) - magnitude;
  const double f = nearest;
  const double below = (f + static_cast<double>(std::nextafter(nearest, -INFINITY))) / 2;
  const double above = (f + static_cast<double>(std::nextafter(nearest, INFINITY))) / 2;
  if (std::fabs(value - below) > spacing && std::fabs(value - above) > spacing) return nearest;

  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  std::istringstream in(std::string(text, written.ptr));
  in.imbue(std::locale::classic());
  float read = nearest;
  in >> read;  // the program's own read of a value
  return read;
}

namespace {

template <class T>
RunOutcome Outcome(const CExecuter<T>& executer, CSolution& solution) {
  RunOutcome outcome;
  const std::vector<CSolution::CElement>& elements = solution.GetElements();
  outcome.labels.reserve(elements.size());
  for (const CSolution::CElement& e : elements) outcome.labels.push_back(e.GetClusterIndex());
  const CSimDistrib& model = *executer.GetAnalyzer().GetSimDistrib();
  outcome.pMates = model.GetPMates();
  outcome.matesMean = model.GetDistrib(0)->GetExp();
  outcome.matesSD = model.GetDistrib(0)->GetStd();
  outcome.nonMatesMean = model.GetDistrib(1)->GetExp();
  outcome.nonMatesSD = model.GetDistrib(1)->GetStd();
  outcome.similarityThreshold = executer.GetSimTh();
  outcome.stageSeconds = RunContext::Current().m_stageSeconds;
  return outcome;
}

}  // namespace

RunOutcome RunFingerprints(const std::vector<std::string>& names, unsigned int length,
                           const FillRow& fill, const FingerprintRunOptions& options) {
  RunContext context(kStartupSeed);
  context.m_threads = options.threads;
  context.m_collectStages = true;
  RunContext::Scope scope(context);
  QuietOutput quiet(!options.progress);

  // The manager owns the similarity handler it installs, as in a run of
  // the program.
  CProgramManager manager;
  manager.InitSimHandler(options.similarity);
  const double homogeneity =
      std::isnan(options.homogeneity) ? kNoHomogeneity : options.homogeneity;

  CExecuter<CFPExtendedTypeTags> executer([&] {
    std::unique_ptr<CFPData> data;
    {
      ScopedStage stage("  (of which reading input)");
      data = std::make_unique<CFPData>(names, length, fill);
    }
    return std::make_unique<CFPDataFileAnalyzer>(std::move(data), options.cachePrefix);
  });
  executer.Run(kFPThreshold, kFPThreshold, kFPThreshold, homogeneity, 0);
  return Outcome(executer, *executer.GetSolution());
}

RunOutcome RunSimilarityFile(const std::string& prefix, unsigned int threads, bool progress) {
  RunContext context(kStartupSeed);
  context.m_threads = threads;
  context.m_collectStages = true;
  RunContext::Scope scope(context);
  QuietOutput quiet(!progress);

  CExecuter<CSDExtendedTypeTags> executer(prefix.c_str());
  executer.Run(0.0, 0.0, 0.0, kNoHomogeneity, 0);
  return Outcome(executer, *executer.GetSolution());
}

}  // namespace vandrel
