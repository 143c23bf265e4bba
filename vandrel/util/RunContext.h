#pragma once
// The state one clustering run needs beyond its own objects: the similarity
// measure and length of the fingerprints, the analysis log, the generator
// and the table of standard-normal draws.
//
// A run owns one RunContext and installs it with a Scope for as long as it
// runs; the code of the run reaches it through RunContext::Current().  A
// run therefore starts from a clean state whatever ran before it in the
// same process, and two runs one after the other give the same bytes as two
// processes.  One run at a time per process: the installed context is seen
// by every thread (the run's worker threads read the measure and length).
// Outside any Scope, Current() is a default context of the process (unit
// tests and tools that use single classes).
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class CSimilarityHandler;

namespace vandrel {

class RunContext {
 public:
  // The generator starts at `seed` (1 is the state of a generator that was
  // never seeded).
  explicit RunContext(std::uint32_t seed = 1);
  // Closes the analysis log if it is still open.
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  static RunContext& Current() { return *s_current; }

  // Makes a context the current one while the Scope lives; the context
  // current before is current again afterwards.  Scopes nest.
  class Scope {
   public:
    explicit Scope(RunContext& context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RunContext* m_previous;
  };

  // The similarity measure of normalized fingerprints (not owned; the
  // program manager owns it), null until installed.
  CSimilarityHandler* m_simHandler = nullptr;
  // The number of values of every fingerprint, once set.
  unsigned int m_fpLength = 0;
  bool m_fpLengthSet = false;

  // The analysis log: the switch and the open stream (owned unless it is
  // the standard output stream), null while none is open.
  bool m_analysis = false;
  std::ostream* m_log = nullptr;

  // The generator's state.
  std::uint32_t m_randState;

  // Ascending table of standard-normal draws; empty until the run's
  // executer fills it.
  std::vector<double> m_manyDraws;
  // The executer has set up the table of draws and the screen size.
  bool m_executerReady = false;

  // Threads of the similarity pass and of kernel finding; 0 leaves the
  // choice to VANDREL_THREADS or the number of cores.
  unsigned int m_threads = 0;
  // When set, every timed stage of the run adds its wall-clock seconds
  // here, stages in the order first seen (whatever VANDREL_TIMING says).
  bool m_collectStages = false;
  std::vector<std::pair<std::string, double>> m_stageSeconds;

 private:
  static RunContext* s_current;
};

}  // namespace vandrel
