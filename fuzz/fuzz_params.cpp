// Fuzz target: the parameters file of the clustering program
// (CProgramManager::InitParms).  A thrown message text is the expected way
// to reject an input; the analysis log stays off, so no file is written.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzUtil.h"
#include "vandrel/data/Fingerprint.h"
#include "vandrel/util/AnalysisFile.h"
#include "vandrel/run/ProgramManager.h"
#include "vandrel/util/Error.h"
#include "vandrel/util/RunContext.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzutil::SilenceStdStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzutil::WriteFile("params.txt", data, size);
  // Each input may install a similarity handler: a fresh context (whose
  // analysis log is off) for each.
  vandrel::RunContext context;
  vandrel::RunContext::Scope scope(context);
  CProgramManager manager;
  try {
    manager.InitParms(path.c_str());
  } catch (const vandrel::Error&) {
  }
  return 0;
}
