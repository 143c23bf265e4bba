// The program manager: parameters file, similarity measure, analysis log
// and the order of one clustering run.
#include "vandrel/run/ProgramManager.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

#include "vandrel/data/Fingerprint.h"
#include "vandrel/data/SimHandler.h"
#include "vandrel/engine/SuperZelk.h"
#include "vandrel/util/AnalysisFile.h"
#include "vandrel/util/PrefixLock.h"
#include "vandrel/util/StageTimer.h"
#include "vandrel/solution/Solution.h"
#include "vandrel/util/Random.h"
#include "vandrel/util/Error.h"
#include "vandrel/util/Sentinels.h"

namespace {

// Copies the text including its terminating null into an owned array, so the prefix stays readable
// through the returned pointer after the source string is gone.
std::unique_ptr<char[]> HeapCopy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

CProgramManager::CProgramManager()
    : m_dataType(0),
      m_clustersNum(0),
      m_homogeneity(0.0),
      m_adoptTh(0.0),
      m_rejectTh(0.0),
      m_mergeTh(0.0) {}

// Reset frees the prefixes and the handler, so destroying the manager releases everything
// InitParms and InitSimHandler allocated.
CProgramManager::~CProgramManager() { Reset(); }

void CProgramManager::Reset() {
  m_outputPrefix.reset();
  m_inputPrefix.reset();
  // The run context's pointer installed from this handler is left as it
  // is: a handler may be installed once per run context.
  m_simHandler.reset();
  // m_dataType is not touched here; it keeps the last value InitParms set until the next InitParms
  // overwrites it.
  m_clustersNum = 0;
  m_homogeneity = 0.0;
  m_adoptTh = 0.0;
  m_rejectTh = 0.0;
  m_mergeTh = 0.0;
}

void CProgramManager::Run(const char* parametersFile) {
  // Everything the run sets up beyond its own objects lives in this
  // context and ends with it: a later run in the same process starts clean.
  vandrel::RunContext context(vandrel::kStartupSeed);
  vandrel::RunContext::Scope scope(context);
  CAnalysisFile::SetAnalysis(true);
  const vandrel::CRunPrefixLocks locks;  // taken by InitParms, released at the end
  std::cout << "Initializing program parameters ..." << parametersFile << std::endl;
  InitParms(parametersFile);
  // Built only after InitParms, because the output prefix is null until the parameters file has
  // been read.
  const std::string resultName = std::string(m_outputPrefix.get()) + ".res";

  auto zelk = std::make_unique<CSuperZelk>(m_dataType, m_inputPrefix.get());
  zelk->Run(m_adoptTh, m_rejectTh, m_mergeTh, m_homogeneity, m_clustersNum);
  std::cout << "Saving clustering solution ..." << std::endl;
  // The stage lives to the end of Run, so its time also covers closing the log and destroying the
  // engine.
  vandrel::ScopedStage stage("saving solution");
  // Save appends ".sol": the file is <output prefix>.res.sol.
  zelk->GetSolution()->Save(resultName);

  if (CAnalysisFile::IsAnalysis()) CAnalysisFile::CloseFile();
  zelk.reset();
}

void CProgramManager::InitParms(const char* parametersFile) {
  Reset();
  m_clustersNum = 0;
  // Starts from the no-homogeneity sentinel, so a file without a HOMOGENEITY entry leaves that
  // sentinel in place for the engine.
  m_homogeneity = vandrel::kNoHomogeneity;

  std::ifstream in(parametersFile);
  if (!in.is_open()) throw vandrel::Error("CProgramManager::InitParms - can't open parameters file");

  const std::string dataType = ReadParm(in, "DATA_TYPE");
  if (dataType == "SD") {
    m_dataType = 0;
    m_adoptTh = m_rejectTh = m_mergeTh = 0.0;
  } else if (dataType == "FP") {
    m_dataType = 1;
    // FP data starts all three thresholds at the shared sentinel instead of 0.0, as SD data does.
    m_adoptTh = m_rejectTh = m_mergeTh = vandrel::kMatesMeanMarker;
  } else {
    std::cerr << "illegal data type name" << std::endl;
    throw vandrel::Error("CProgramManager::InitParms - illegal data type (not SD or FP)");
  }
  m_inputPrefix = HeapCopy(ReadParm(in, "INPUT_FILES_PREFIX"));
  m_outputPrefix = HeapCopy(ReadParm(in, "OUTPUT_FILE_PREFIX"));

  if (m_dataType == 1) {
    InitSimHandler(ReadParm(in, "SIMILARITY_TYPE"));
    try {
      // A blank tail makes `in >> word` leave word empty, which is accepted; any other word, or a
      // missing number after HOMOGENEITY, fails.
      if (!in.eof()) {
        std::string word;
        in >> word;
        if (!word.empty()) {
          if (word != "HOMOGENEITY") throw vandrel::Error("format error");
          double homogeneity = 0.0;
          if (!(in >> homogeneity)) throw vandrel::Error("format error");
          m_homogeneity = homogeneity;
          in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
      }
    } catch (...) {
      in.close();
      throw vandrel::Error("CProgramManager::InitParms - illegal file format");
    }
  }
  in.close();

  if (CAnalysisFile::IsAnalysis()) {
    CAnalysisFile::CloseFile();
    // The prefixes are locked before the new log is opened at the output prefix, so the log is
    // only ever opened while the lock is held.
    vandrel::LockRunPrefixes(m_inputPrefix.get(), m_outputPrefix.get());
    CAnalysisFile::SetFile(m_outputPrefix.get());
  }
}

std::string CProgramManager::ReadParm(std::istream& in, const char* key) {
  try {
    std::string word;
    in >> word;
    // The key must match the first word exactly, including case.
    if (word != key) throw vandrel::Error("format error");
    std::string line;
    std::getline(in, line);  // the rest of the key's line is ignored
    if (!std::getline(in, line)) throw vandrel::Error("format error");
    // Every value line carries one trailing character beyond the value.
    if (!line.empty()) line.pop_back();
    return line;
  } catch (...) {
    throw vandrel::Error("CProgramManager::ReadParm - illegal file format");
  }
}

void CProgramManager::InitSimHandler(const std::string& similarityType) {
  std::unique_ptr<CSimilarityHandler> handler;
  try {
    if (similarityType == "DOTPRODUCT") {
      auto evaluator = std::make_unique<CDotProductSim>();
      auto normalizer = std::make_unique<CMeanSqNorm>(0);
      handler = std::make_unique<CDotProductSimHandler>(normalizer.get(), evaluator.get());
      // The owning pointers are given up only after the handler exists, so a throwing handler
      // construction still frees both objects.
      normalizer.release();
      evaluator.release();
    } else if (similarityType == "CORRELATION") {
      auto evaluator = std::make_unique<CFisherTransSim>();
      auto normalizer = std::make_unique<CVecStandardizer>();
      handler = std::make_unique<CFisherTransSimHandler>(normalizer.get(), evaluator.get());
      normalizer.release();
      evaluator.release();
    } else {
      std::cerr << "Illegal similarity type name - exiting program" << std::endl;
      throw vandrel::Error("CProgramManager::InitSimHandler - illegal similarity type name");
    }
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CProgramManager::InitSimHandler - memory problem");
  }
  // Assigning destroys any earlier handler; the raw pointer installed next stays valid only while
  // the manager keeps this one.
  m_simHandler = std::move(handler);
  CNormFP::SetSimilarityHandler(m_simHandler.get());
}
