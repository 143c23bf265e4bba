/*
 * Runs the clustering from analyzed input to a solution. The constructor reads the input through
 * an analyzer and picks the similarity threshold. Run builds the similarity data once and then
 * works in passes. In each pass it breaks the pass graph into components and sets the tiny ones
 * aside as singletons. It runs kernel finding on each super component as an ordered task, whose
 * hand-on gathers kernels and leftovers into shared member lists. It then adopts onto a refinement
 * graph over all elements, repeating passes on m_remained; a final refinement merges, adopts and
 * wraps the kernels into the solution.
 */
#include "vandrel/engine/Executer.h"

#include <cstdio>

#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <utility>

#include "vandrel/data/CacheSource.h"
#include "vandrel/data/SimilarityData.h"
#include "vandrel/engine/OrderedTasks.h"
#include "vandrel/engine/SuperCompSplitter.h"
#include "vandrel/graph/SimilarityGraph.h"
#include "vandrel/util/AnalysisFile.h"
#include "vandrel/util/PrefixLock.h"
#include "vandrel/solution/Cluster.h"
#include "vandrel/solution/Solution.h"
#include "vandrel/util/StageTimer.h"
#include "vandrel/data/DataFileAnalyzer.h"
#include "vandrel/stats/NormDistrib.h"
#include "vandrel/stats/SimDistrib.h"
#include "vandrel/util/Error.h"
#include "vandrel/util/RunContext.h"
#include "vandrel/util/Sentinels.h"

namespace {

// Number of pairs CalcSimTh is asked to keep when it picks m_simTh.
constexpr unsigned int kSimilarPairsWanted = 1000000;
constexpr unsigned int kMinScreenSize = 250;
// Example: a component of 13 vertices goes to m_singletons through HandleVerySmallComps, while one
// of 14 becomes a super component.
constexpr unsigned int kMinSuperCompSize = 14;   // smaller components: final singletons
constexpr unsigned int kMinSplitPieceSize = 15;  // smaller split pieces: retried later
// A component of exactly 2000 vertices stays whole; one of 2001 goes to the splitter.
constexpr unsigned int kMaxSuperCompSize = 2000;
// Edges and vertices of the super-component graphs built or in kernel
// finding at once: about one complete graph of 2000 vertices, the largest
// super component, so running several at once holds no more than the
// largest one alone.
constexpr std::size_t kCostInFlight = 2000000;

// Dereferences the analyzer's model pointer, so the analyzer must already hold a fitted model.
const CSimDistrib& ModelOf(const CDataFileAnalyzer& analyzer) {
  return *analyzer.GetSimDistrib();
}

}  // namespace

// Default-constructed and empty, so the `if (s_probe)` checks are false until SetProbe is called.
template <class T>
typename CExecuter<T>::Probe CExecuter<T>::s_probe;

// The lambda is called inside the delegated constructor, so inputPrefix only has to live for this
// call.
template <class T>
CExecuter<T>::CExecuter(const char* inputPrefix)
    : CExecuter([inputPrefix] { return std::make_unique<Analyzer>(inputPrefix); }) {}

template <class T>
CExecuter<T>::CExecuter(const AnalyzerFactory& makeAnalyzer) {
  vandrel::RunContext& context = vandrel::RunContext::Current();
  // Global setup runs once per RunContext; later executers in the same context skip it.
  if (!context.m_executerReady) {
    CNormDistrib::InitManyDraws();
    CComp2Screened<Basic>::SetMinScreenSize(kMinScreenSize);
    context.m_executerReady = true;
  }
  std::cout << "Preprocessing the data ..." << std::endl;
  {
    // The stage's scope ends after the analyzer is built, so its timing covers reading and model
    // fitting only.
    vandrel::ScopedStage stage("reading + model fit");
    try {
      m_analyzer = makeAnalyzer();
    } catch (const std::bad_alloc&) {
      // Only allocation failure is turned into vandrel::Error; any other exception from the
      // factory propagates unchanged.
      throw vandrel::Error("CSuperZelk constructor - memory problem");
    }
  }
  m_inputPrefix = m_analyzer->GetPrefix();
  // This stage lives to the end of the constructor, so it also covers the timing print.
  vandrel::ScopedStage stage("similarity threshold");
  m_simTh = m_analyzer->CalcSimTh(kSimilarPairsWanted);
  if (vandrel::StageTimingEnabled())
    std::fprintf(stderr, "[timing] similarity threshold value %.17g\n", m_simTh);
}

template <class T>
CExecuter<T>::~CExecuter() {
  // Solution, kernels and graphs refer to the similarity data: drop them first.
  m_solution.reset();
  m_kernels.reset();
  // Members declared later are destroyed first, and m_simData is declared after m_graph, so it
  // would be freed before the graph. The explicit resets reverse that.
  m_graph.reset();
  m_simData.reset();
  m_analyzer.reset();
}

template <class T>
CSolution* CExecuter<T>::GetSolution() {
  // Run resets m_solution first, so this also throws after a Run that failed partway.
  if (!m_solution) throw vandrel::Error("CSuperZelk executer - no Run action preformed yet");
  return m_solution.get();
}

template <class T>
void CExecuter<T>::PrintProgress(unsigned int clustered, unsigned int total) const {
  // An empty data set has nothing left to place.
  const unsigned int percent = total == 0 ? 100u : clustered * 100u / total;
  // Example: 37 of 200 placed prints 18 %, since the division truncates.
  std::cout << "Finished " << percent << " % of main part ..." << std::endl;
}

template <class T>
void CExecuter<T>::BuildSimData() {
  vandrel::ScopedStage stage("all-pairs similarities");
  try {
    // Chosen at compile time. Fingerprint data is built straight from the analyzer. Otherwise a
    // fresh CSimilarityData gets its own model built from the analyzer's model and reads the
    // values file under the prefix, filtered by m_simTh.
    if constexpr (Basic::kIsFP) {
      m_simData.reset(new CSIMnFPData(*m_analyzer, m_simTh));
    } else {
      m_simData.reset(new CSimilarityData());
      m_simData->SetSimDistrib(std::make_unique<CSimDistrib>(ModelOf(*m_analyzer)));
      m_simData->ReadValsFile(m_analyzer->GetPrefix(), m_simTh);
    }
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CSimilarityData constructor - memory problem");
  }
  // Without caches the saving stage is skipped entirely.
  if (!m_analyzer->UsesCaches()) return;
  vandrel::ScopedStage saving("  (of which saving .sim cache)");
  vandrel::CommitCacheSource();  // marks the caches saved next
  m_simData->Save(m_analyzer->GetPrefix(), false);
  vandrel::ReleaseInputPrefix();  // the caches are complete
}

template <class T>
typename T::Graph* CExecuter<T>::NewFullGraph(double threshold) {
  try {
    // Covers every element of m_simData.
    return new Graph(*m_simData, threshold);
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CExecuter::Run - memory problem");
  }
}

namespace {

// Whether every pair of the graph's vertices has an edge.
bool HasEveryPair(const CSimilarityGraph& graph) {
  // Counts entries in both edge lists of each vertex and halves the total. Example: a complete
  // graph of 4 vertices gives 12 entries, so 6 >= 6. With n = 0 the unsigned n - 1 wraps, but the
  // product is still 0, so empty and one-vertex graphs count as complete.
  const unsigned long long n = static_cast<unsigned long long>(graph.GetVerticesNum());
  unsigned long long ends = 0;
  for (unsigned long long i = 0; i < n; ++i) {
    const CVertex* v = graph.GetVByIndex(static_cast<int>(i));
    ends += v->m_edges[0].size() + v->m_edges[1].size();
  }
  return ends / 2 >= n * (n - 1) / 2;
}

}  // namespace

// Built with the similarity threshold of the run.  When that threshold keeps
// every value of a similarity file (no threshold), the graph's missing-edge
// weight would stay 0, so a pair that the file does not list would weigh as
// much as an undecided pair and an element without any value would reach the
// adoption threshold of every kernel.  Such a pair stands for a similarity
// below every listed value: it gets the weight of that range under the model.
// A file that lists every pair keeps the weight 0 it had.
template <class T>
typename T::Graph* CExecuter<T>::NewRefinementGraph() {
  // Held by unique_ptr so the graph is freed if setting the weight throws.
  std::unique_ptr<Graph> graph(NewFullGraph(m_simTh));
  if constexpr (!Basic::kIsFP) {
    if (m_simTh == vandrel::kAllEdges && !HasEveryPair(*graph))
      graph->m_analyzer.SetUnlistedPairWeight(m_analyzer->GetMinSimVal());
  }
  return graph.release();
}

template <class T>
typename T::Graph* CExecuter<T>::NewGraph(double threshold, const IDList& ids) {
  try {
    return new Graph(*m_simData, threshold, ids);
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CExecuter::Run - memory problem");
  }
}

template <class T>
typename T::SimData* CExecuter<T>::NewSubsetData(const std::vector<unsigned int>& ids) {
  try {
    // Keeps every value of these ids because the super component's graph is built with kAllEdges.
    return new SimData(*m_analyzer, vandrel::kKeepAllValues, ids);
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CSimilarityData constructor - memory problem");
  }
}

template <class T>
void CExecuter<T>::HandleVerySmallComps(const Component& component, unsigned int* passSize) {
  IDList ids;
  try {
    ids = component.GetIDsList();
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CSuperZelk executer ::HandleVerySmallComps - memory problem");
  }
  *passSize -= static_cast<unsigned int>(ids.size());
  // splice moves the nodes without copying and leaves ids empty.
  m_singletons.splice(m_singletons.end(), ids);
}

template <class T>
void CExecuter<T>::CreateSuperCompsIDsLists(const COwningHandle<Component>& component, double t,
                                            double d) {
  CSuperCompSplitter<Basic> splitter(kMinSplitPieceSize, kMaxSuperCompSize);
  // Pieces are appended to m_superComps; leftovers the splitter cannot place go to m_remained.
  splitter.Split(component, t, d, &m_superComps, &m_remained);
  // Pads with false for the new pieces only, keeping both vectors the same length. Example: 3
  // entries plus 4 pieces gives 7, the last 4 false.
  m_superCompIsWhole.resize(m_superComps.size(), false);  // none is a whole component
}

// What one super component's kernel finding hands on: its log records,
// and the results that AddResults gathers.
template <class T>
struct CExecuter<T>::SuperCompTask {
  // Records written during the task, replayed to the analysis file by the hand-on in submission
  // order.
  std::ostringstream log;
  std::unique_ptr<SimData> data;
  std::unique_ptr<Graph> graph;
  unsigned int size = 0;
  IDList leftover;
  // Count taken from FullZelk, added into the progress count separately from the leftover list.
  unsigned int leftoverNum = 0;
  std::vector<std::pair<unsigned int, IDList>> kernels;  // size, members
};

// The data and graph of super component k are built here, on the calling
// thread and in super-component order (refitting its model draws from the
// program's generator); its kernel finding runs as a task of `tasks`, and its
// hand-on writes its records, adds its results and prints the progress line.
template <class T>
void CExecuter<T>::SubmitSuperComponent(vandrel::COrderedTasks& tasks, std::size_t k,
                                        double adoptTh, double rejectTh, double mergeTh,
                                        double homogeneity, unsigned int* clustered,
                                        unsigned int total) {
  const std::size_t n = m_superComps[k].size();
  // Room for the worst case, a complete graph, is requested before the data and graph exist.
  // Example: n = 100 gives 4950 + 100 = 5050. The real cost submitted below is the built graph's
  // edges plus vertices.
  tasks.MakeRoom(n * (n - 1) / 2 + n);  // edges at most, and vertices

  auto task = std::make_shared<SuperCompTask>();
  task->data.reset(NewSubsetData(m_superComps[k]));
  try {
    task->graph.reset(new Graph(*task->data, vandrel::kAllEdges));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CExecuter::Run - memory problem");
  }
  task->data->ReleaseValues();  // the graph holds them as edges now
  task->size = static_cast<unsigned int>(task->graph->GetVerticesNum());
  if (s_probe) s_probe(k, kBuilt);
  {
    // The header line goes into the task's log, ahead of the records its kernel finding writes.
    CAnalysisFile::CCapture capture(task->log);
    CAnalysisFile::Write("\n+++++++++++++++\nSuper component ", static_cast<unsigned int>(k + 1),
                         ", size = ", task->size);
  }
  const std::size_t cost = static_cast<std::size_t>(task->graph->GetEdgesNum()) + task->size;

  // Captures the task by shared_ptr and copies the thresholds, not `this`, so the work touches
  // only its own task.
  auto work = [task, k, adoptTh, rejectTh, mergeTh, homogeneity] {
    CAnalysisFile::CCapture capture(task->log);
    {
      CFullZelk<T> fullZelk(task->graph.get());
      {
        CEvaluatorSet<Basic> evaluators = CreateEvaluators<Basic>(*task->graph);
        CAdoptBest<Basic> adopter(evaluators.m_adopt.get());
        CRejectWorst<Basic> rejector(evaluators.m_reject.get());
        CMergeBest<Basic> merger(evaluators.m_merge.get());
        fullZelk.Run(adopter, adoptTh, rejector, rejectTh, merger, mergeTh, homogeneity);
      }
      // A throw here fails this super component after its kernels are found but before its results
      // are kept.
      if (s_probe) s_probe(k, kFound);
      task->leftoverNum = fullZelk.GetSingletonsNum();
      try {
        task->leftover = fullZelk.GetSingletons();
      } catch (const std::bad_alloc&) {
        throw vandrel::Error("CExecuter::AddResults - memory problem");
      }
      for (const auto& kernel : fullZelk.GetKernels().GetKernelList())
        task->kernels.emplace_back(kernel.Size(), kernel.Members());
    }
    // The graph is dropped before the data it was built from, freeing both as soon as kernel
    // finding ends.
    task->graph.reset();
    task->data.reset();
  };

  auto handOn = [this, task, k, clustered, total](std::exception_ptr error) {
    // The log is written even on error, so a failing super component's records still reach the
    // file before the rethrow.
    CAnalysisFile::WriteCaptured(task->log.str());
    if (error) std::rethrow_exception(error);
    *clustered += task->size;
    *clustered -= task->leftoverNum;
    // AddResults.
    if (task->leftover.size() == task->size && m_superCompIsWhole[k])
      m_singletons.splice(m_singletons.end(), task->leftover);
    else
      m_remained.splice(m_remained.end(), task->leftover);
    for (auto& kernel : task->kernels) {
      CAnalysisFile::Write("\nSuperZelk cluster : size = ", kernel.first, ", ");
      // Member lists are moved out, so the task keeps none after hand-on.
      m_kernelsIDs.push_back(std::move(kernel.second));
    }
    PrintProgress(*clustered, total);
  };

  tasks.Submit(cost, std::move(work), std::move(handOn));
}

template <class T>
void CExecuter<T>::Run(double adoptTh, double rejectTh, double mergeTh, double homogeneity,
                       int clustersNum) {
  // Earlier results are cleared, but m_simData is kept, so a later Run reuses it.
  m_solution.reset();
  m_kernels.reset();
  m_graph.reset();
  m_kernelsIDs.clear();

  std::cout << "Reading Data and preforming algorithm initializations ..." << std::endl;
  if (!m_simData) BuildSimData();

  const CSimDistrib& model = ModelOf(*m_analyzer);
  const double matesMean = model.GetDistrib(0)->GetExp();
  // Example: a mates mean of 0.6 and m_simTh of 0.4 give g = 0.6.
  const double g = matesMean > m_simTh ? matesMean : m_simTh;
  std::unique_ptr<Graph> passGraph;
  {
    vandrel::ScopedStage stage("similarity graph");
    passGraph.reset(NewFullGraph(g));
  }

  const unsigned int total = static_cast<unsigned int>(passGraph->GetVerticesNum());
  unsigned int clustered = 0;
  // Example: stds 0.1 and 0.3 give d = 0.05 * 0.2 = 0.01, so t1 = g + 0.01 for the splitter.
  const double d = 0.05 * (model.GetDistrib(0)->GetStd() + model.GetDistrib(1)->GetStd()) / 2.0;
  const double t1 = g + d;

  for (;;) {
    unsigned int passSize = static_cast<unsigned int>(passGraph->GetVerticesNum());
    // m_singletons is not cleared and accumulates over passes.
    m_remained.clear();
    m_superCompIsWhole.clear();
    m_superComps.clear();

    {
      vandrel::ScopedStage stage("super components");
      std::unique_ptr<CGraph2Components<Basic>> components;
      try {
        // passGraph hands its graph to the components and is empty until the next pass rebuilds
        // it.
        components.reset(
            new CGraph2Components<Basic>(COwningHandle<Graph>(passGraph.release()), vandrel::kAllEdges));
      } catch (const std::bad_alloc&) {
        throw vandrel::Error("CSuperZelk executer :: Run - memory problem");
      }
      for (unsigned int i = 0; i < components->GetComponentsNum(); ++i) {
        COwningHandle<Component> component = components->TakeComponent(i);
        const unsigned int n = static_cast<unsigned int>(component->GetVerticesNum());
        if (n < kMinSuperCompSize) {
          HandleVerySmallComps(*component, &passSize);
        } else if (n <= kMaxSuperCompSize) {
          m_superComps.push_back(component->GetIDsVector());
          m_superCompIsWhole.push_back(true);
        } else {
          CreateSuperCompsIDsLists(component, t1, d);
        }
      }
    }

    CAnalysisFile::Write("\nFound ", static_cast<unsigned int>(m_superComps.size()),
                         " super components, ", Unplaced(), " singletons\n");

    {
      vandrel::ScopedStage stage("kernel finding");
      const unsigned int threads = vandrel::SimilarityThreads();
      vandrel::COrderedTasks tasks(threads, kCostInFlight, 2 * std::size_t(threads));
      try {
        for (std::size_t k = 0; k < m_superComps.size(); ++k)
          SubmitSuperComponent(tasks, k, adoptTh, rejectTh, mergeTh, homogeneity, &clustered,
                               total);
      } catch (...) {
        // Whatever fails here comes after the super components already
        // submitted: they are handed on first (one of them may fail first).
        tasks.Finish();
        throw;
      }
      tasks.Finish();
    }

    vandrel::ScopedStage refining("refinement");
    // Rebuilt each pass over all elements, not just this pass's.
    m_graph.reset(NewRefinementGraph());
    try {
      m_kernels.reset(new Kernels(m_graph.get()));
    } catch (const std::bad_alloc&) {
      throw vandrel::Error("CExecuter::Run - memory problem");
    }
    // Includes kernels carried over from earlier passes through m_kernelsIDs.
    for (const IDList& ids : m_kernelsIDs) m_kernels->InsertIDs(ids);

    // h = 1.0 counts as not supplied, so the mates mean is used as homogeneity.
    RefineKernels(adoptTh, rejectTh, mergeTh, 0, 1.0);

    // Recomputed from the unplaced count, replacing the per-task tally.
    clustered = total - Unplaced();
    PrintProgress(clustered, total);

    // Stops when nothing is left, or when every element sent to super components came back.
    // Example: passSize 90 with 90 remaining.
    if (m_remained.empty() || m_remained.size() == passSize) break;
    // Kept as ID lists because the graph and kernels are rebuilt next pass.
    m_kernelsIDs = m_kernels->GetKernelIDsLists();
    m_kernels.reset();
    m_graph.reset();
    // Built before the next pass clears m_remained at its start.
    passGraph.reset(NewGraph(g, m_remained));
  }

  std::cout << "Finished 100 % of main part ..." << std::endl;
  vandrel::ScopedStage refining("refinement");
  // Works on the m_graph and m_kernels of the last pass, which the break left alive.
  RefineKernels(vandrel::kAutoAdoptTh, rejectTh, mergeTh, clustersNum, homogeneity);
  CAnalysisFile::Write("\n\n--->Super Zelk finished\nKernels num = ", m_kernels->GetKernelsNum(),
                       ", Singletons num = ", Unplaced(), "\n");

  std::vector<const CCluster*> clusters;
  // Pointers into m_kernels, which stays a member as long as the solution.
  for (const auto& kernel : m_kernels->GetKernelList()) clusters.push_back(&kernel.m_cluster);
  try {
    m_solution.reset(new Solution(clusters, *m_graph));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CSuperZelk::Run - memory problem");
  }
}

template <class T>
void CExecuter<T>::RefineKernels(double a, double rejectTh, double mergeTh, int clustersNum,
                                 double h) {
  CAnalysisFile::Write("\n\n--->Full Zelk on super components finished\nKernels num = ",
                       m_kernels->GetKernelsNum(), ", Singletons num = ", Unplaced());

  CEvaluatorSet<Basic> evaluators = CreateEvaluators<Basic>(*m_graph);
  CAdoptEvery<Basic> adopter(evaluators.m_adopt.get());
  CRejectEvery<Basic> rejector(evaluators.m_reject.get());
  (void)rejector;  // no stage drives rejection; the strategy exists for symmetry

  // Only values strictly between 0 and 1 count as supplied; others use the mates mean. Example: h
  // = 0 or 1.0 falls back.
  const bool supplied = h > 0.0 && h < 1.0;
  if (!supplied) h = ModelOf(*m_analyzer).GetDistrib(0)->GetExp();

  if (a == vandrel::kAutoAdoptTh) {
    if (!supplied) {
      CMergeBest<Basic> merger(evaluators.m_merge.get());
      CAnalysisFile::Write("\n--->SuperZelk Merging");
      // A nonzero clustersNum merges toward that many clusters with no weight cutoff; otherwise
      // merging stops at the resolved threshold.
      if (clustersNum != 0) {
        merger.MergeAll(*m_kernels, vandrel::kBelowAnyWeight, clustersNum);
      } else {
        const double theta = evaluators.m_merge->ResolveThreshold(*m_kernels, mergeTh);
        merger.MergeAll(*m_kernels, theta, 1);
      }
    }
    CAnalysisFile::Write("\n--->SuperZelk Optimize Threshold\n");
    a = AdjustThresholds(*evaluators.m_adopt, a, *evaluators.m_reject, rejectTh,
                         *evaluators.m_merge, h);
    // With a supplied h, merging runs after the threshold is tuned, at the new a.
    if (supplied) {
      CAnalysisFile::Write("\n--->SuperZelk Merging");
      CMergeBest<Basic> merger(evaluators.m_merge.get());
      merger.MergeAll(*m_kernels, a);
    }
  }

  CAnalysisFile::Write("\n--->SuperZelk Adoption");
  // Adoption repeats because grown kernels may adopt elements refused earlier; it stops when all
  // are placed or a round places none.
  for (;;) {
    const unsigned int before = Unplaced();
    adopter.AdoptAll(*m_kernels, m_singletons, a);
    adopter.AdoptAll(*m_kernels, m_remained, a);
    const unsigned int after = Unplaced();
    if (after == 0 || after == before) break;
  }
}

template <class T>
double CExecuter<T>::AdjustThresholds(CAdoptEvaluator<Basic>& adopt, double a,
                                      CRejectEvaluator<Basic>& /*reject*/, double /*rejectTh*/,
                                      CMergeEvaluator<Basic>& merge, double h) {
  if constexpr (!Basic::kIsFP) {
    (void)adopt;
    (void)a;
    (void)merge;
    (void)h;
    // For similarity data the model's weight threshold is used and the other arguments are
    // ignored.
    return m_simData->GetSimDistrib()->GetWeightTh();
  } else {
    IDList unassigned;
    try {
      unassigned = m_singletons;
      unassigned.insert(unassigned.end(), m_remained.begin(), m_remained.end());
    } catch (const std::bad_alloc&) {
      throw vandrel::Error("Super Zelk executer :: AdjustThresholds - memory problem");
    }
    // Fewer than two kernels give threshold 0.0.
    if (m_kernels->GetKernelsNum() < 2) return 0.0;

    // A reference dynamic_cast, so any other merge evaluator throws std::bad_cast.
    const CFPEvalMeanSim& stats = dynamic_cast<const CFPEvalMeanSim&>(merge);
    const double w = stats.WithinMeanSim(*m_kernels);
    const double b = stats.BetweenMeanSim(*m_kernels);
    const double lo = b > 0.0 ? b : 0.0;
    // If kernels are already less homogeneous than h, h itself is returned.
    if (w < h) return h;
    if (lo >= w) return 0.0;

    // Ten steps from lo toward w. Example: w = 0.8, lo = 0.3 give step 0.05. It tries t = 0.3,
    // 0.35, … and returns the first t whose trial within-mean reaches h, or the last t below w.
    const double step = (w - lo) * 0.1;
    double t = lo;
    for (;;) {
      // Trials work on copies, so m_kernels and the unassigned lists stay unchanged.
      Kernels trial(*m_kernels);
      IDList trialUnassigned = unassigned;
      CMergeBest<Basic> merger(&merge);
      merger.MergeAll(trial, merge.ResolveThreshold(trial, t), 1);
      CAdoptEvery<Basic> adopter(&adopt);
      adopter.AdoptAll(trial, trialUnassigned, t);
      const double q = stats.WithinMeanSim(trial);
      if (t + step >= w || q >= h) return t;
      t = t + step;
    }
  }
}

// Explicit instantiations matching the header's extern templates.
template class CExecuter<CSDExtendedTypeTags>;
template class CExecuter<CFPExtendedTypeTags>;
