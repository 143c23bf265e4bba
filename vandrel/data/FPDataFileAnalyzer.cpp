// The fingerprint data-file analyzer: reads `.orig`, then loads the model
// from `<prefix><suffix>.distrib` or fits it to a sample of pairs drawn with
// one random number per pair (O(n^2) draws, O(30000 * L) similarity work)
// and installs the fit as its saved text reads back.
#include <iostream>
#include <new>
#include <utility>

#include "vandrel/data/CacheSource.h"
#include "vandrel/data/FPData.h"
#include "vandrel/data/Fingerprint.h"
#include "vandrel/data/SimFileParsing.h"
#include "vandrel/data/SimHandler.h"
#include "vandrel/util/StageTimer.h"
#include "vandrel/data/DataFileAnalyzer.h"
#include "vandrel/stats/RandScan.h"
#include "vandrel/util/Random.h"
#include "vandrel/stats/SimDistrib.h"
#include "vandrel/util/Error.h"

CFPDataFileAnalyzer::CFPDataFileAnalyzer(const std::string& prefix) : CDataFileAnalyzer(prefix) {
  if (!vandrel::FileExists(prefix + ".orig")) {
    std::cerr << "no .orig file available at given prefix - exiting program" << std::endl;
    throw vandrel::Error("CFPDataFileAnalyzer constructor - no input file at given prefix");
  }
  const std::string p = prefix + CNormFP::GetSimilarityHandler()->GetFileSuffix();
  vandrel::CheckCacheSource(p, {".sim", ".distrib", ".fpn"}, prefix + ".orig");
  try {
    vandrel::ScopedStage stage("  (of which reading input)");
    m_fpData.reset(new CFPData(prefix));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CFPDataFileAnalyzer constructor - memory problem");
  }
  BuildModel();
}

CFPDataFileAnalyzer::CFPDataFileAnalyzer(std::unique_ptr<CFPData> data,
                                         const std::string& cachePrefix)
    : CDataFileAnalyzer(cachePrefix), m_fpData(std::move(data)) {
  m_usesCaches = !cachePrefix.empty();
  BuildModel();
}

void CFPDataFileAnalyzer::BuildModel() {
  const CNormFPMtx& fps = m_fpData->GetNormFPMtx();
  m_elementsNum = static_cast<unsigned int>(fps.Size());

  const std::string p = m_prefix + CNormFP::GetSimilarityHandler()->GetFileSuffix();
  // A cached `<p>.sim` that lists other elements was written, together with
  // `<p>.distrib`, for other data: that model is not read but fitted anew
  // (and both caches are replaced when the run saves its table).
  const bool staleCache = m_usesCaches && vandrel::FileExists(p + ".sim") &&
                          !vandrel::SimFileNamesMatch(p + ".sim", m_fpData->GetNames());
  if (m_usesCaches && !staleCache && vandrel::FileExists(p + ".distrib")) {
    try {
      m_simDistrib.reset(new CSimDistrib(p));
    } catch (const std::bad_alloc&) {
      throw vandrel::Error("CDataFileAnalyzer constructor - memory problems");
    }
    return;
  }

  const std::uint64_t n = m_elementsNum;
  const std::uint64_t pairs = n < 2 ? 0 : n * (n - 1) / 2;
  // Not capped at 1: with fewer than 30000 pairs every pair joins.
  const double q = pairs > 0 ? 30000.0 / static_cast<double>(pairs) : 0.0;
  // A pair joins when its draw r gives r * (1/32767) < q; the products grow
  // with r, so that is exactly r below the first draw that fails.  The
  // draws themselves (one per pair, in order) are scanned for those below.
  int limit = 0;
  while (limit <= vandrel::kRandMax && limit * (1.0 / 32767.0) < q) ++limit;
  // A run that finds the saved `.distrib` draws no sample and keeps the
  // default value range: the model is installed as that run reads it, with
  // the generator where it stands before the sample, and the range of the
  // sample is not used.
  const std::uint32_t randBeforeSample = vandrel::RandState();
  std::vector<double> sample;
  std::uint32_t state = randBeforeSample;
  std::vector<std::uint64_t> taken;
  for (std::uint64_t i = 0; i + 1 < n; ++i) {
    taken.clear();
    state = vandrel::FindDrawsBelow(state, n - 1 - i, limit, &taken);
    const CNormFP& fi = fps[static_cast<unsigned int>(i)];
    for (std::uint64_t k : taken) sample.push_back(fi.Similarity(fps[static_cast<unsigned int>(i + 1 + k)]));
  }
  vandrel::Srand(state);
  try {
    SetModelAsSaved(sample, randBeforeSample);
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CFPDataFileAnalyzer constructor - memory problem");
  }
}

CFPDataFileAnalyzer::~CFPDataFileAnalyzer() = default;

std::uint64_t CFPDataFileAnalyzer::GetSimValsNum() {
  const std::uint64_t n = m_elementsNum;
  return n < 2 ? 0 : n * (n - 1) / 2;
}
