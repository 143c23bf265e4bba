/*
 * Finds kernels in a similarity graph by cutting it recursively, then grows them by adoption. Run
 * starts with every graph id as a singleton. Each iteration splits the subgraph over the current
 * singletons into parts. ProcessPart thresholds each part, breaks it into screened components and
 * hands each component to CBasicZelk, which halves it until each piece is a kernel or small enough
 * to give up. Kernels found in a part are gathered in m_partKernels, then copied into m_kernels,
 * which persists across iterations. Adoption then moves singletons into kernels, and the leftovers
 * are processed again.
 */
#include "vandrel/engine/FullZelk.h"

#include <new>

#include "vandrel/data/Fingerprint.h"
#include "vandrel/engine/CompactSplitter.h"
#include "vandrel/engine/Evaluators.h"
#include "vandrel/graph/SimilarityGraph.h"
#include "vandrel/util/AnalysisFile.h"
#include "vandrel/solution/Cluster.h"
#include "vandrel/stats/NormDistrib.h"
#include "vandrel/stats/SimDistrib.h"
#include "vandrel/util/Error.h"
#include "vandrel/util/Sentinels.h"

namespace {

// Find gives up any component of at most this many vertices, so every kernel it finds has at least
// 15.
constexpr unsigned int kMinKernelSize = 14;
// Cast to unsigned before use, so the part bound passed to the splitter is 15.
constexpr double kMaxPartSize = 15.0;

// A new cluster of the component's elements, in vertex order; for
// fingerprints with the members' mean fingerprint as centroid.
template <class Component>
CCluster* MakeCluster(const Component& component) {
  return new CCluster(component.GetIDsList());
}

// Fingerprint kernels also need a centroid: the mean of the component's normalized fingerprints,
// taken in vertex order.
template <>
CCluster* MakeCluster<CFPComponent>(const CFPComponent& component) {
  CNormFPConstPtrVec group;
  const int n = component.GetVerticesNum();
  for (int i = 0; i < n; ++i) group.push_back(component.GetNormFP(i));
  const CNormFP centroid(group);
  return new CFPCluster(component.GetIDsList(), centroid);
}

}  // namespace

// ---------------------------------------------------------------------------
// CBasicZelk

template <class T>
CBasicZelk<T>::CBasicZelk(const COwningHandle<Component>& component,
                          unsigned int minSize, double minPairWeight) {
  // The whole search runs here, so a constructed object already holds its kernels and singletons.
  Find(component, minSize, minPairWeight);
}

// The splice moves the list nodes into m_singletons, and the count is kept in step with the list.
template <class T>
void CBasicZelk<T>::GiveUp(const Component& component) {
  std::list<unsigned int> ids = component.GetIDsList();
  m_singletonsNum += static_cast<unsigned int>(ids.size());
  m_singletons.splice(m_singletons.end(), ids);
}

template <class T>
void CBasicZelk<T>::Find(const COwningHandle<Component>& handle,
                         unsigned int minSize, double minPairWeight) {
  COwningHandle<Component> component(handle);
  const unsigned int n = static_cast<unsigned int>(component->GetVerticesNum());
  // The bound is inclusive: with 14, a 14-vertex component becomes 14 singletons, while a
  // 15-vertex one goes on to the kernel test.
  if (n <= minSize) {
    GiveUp(*component);
    return;
  }
  if (component->IsKernel(minPairWeight)) {
    std::unique_ptr<Cluster> kernel(
        static_cast<Cluster*>(MakeCluster<Component>(*component)));
    CAnalysisFile::Write("\nCBasicZelk found new kernel : size = ", kernel->GetSize());
    m_kernels.push_back(std::move(kernel));
    return;
  }
  COwningHandle<Component> first, second;
  {
    // The block ends the cutter's lifetime once both halves are taken, before recursing into them.
    CComp2CutSubcomps<typename T::Basic> cut(component, false);
    first = cut.TakeFirstSubcomp();
    second = cut.TakeSecondSubcomp();
  }
  // A cut that separates nothing would recurse forever on the same
  // component: its elements are given up instead.
  if (first->GetVerticesNum() == 0 || second->GetVerticesNum() == 0) {
    GiveUp(*first);
    GiveUp(*second);
    return;
  }
  // Each half is searched by a fresh object. Its results are then spliced here, first half before
  // second, so singletons and kernels keep cut order.
  CBasicZelk<T> a, b;
  a.Find(first, minSize, minPairWeight);
  b.Find(second, minSize, minPairWeight);
  m_singletons.splice(m_singletons.end(), a.m_singletons);
  m_singletons.splice(m_singletons.end(), b.m_singletons);
  m_singletonsNum += a.m_singletonsNum + b.m_singletonsNum;
  m_kernels.splice(m_kernels.end(), a.m_kernels);
  m_kernels.splice(m_kernels.end(), b.m_kernels);
}

// ---------------------------------------------------------------------------
// CFullZelk

template <class T>
CFullZelk<T>::CFullZelk(Graph* graph) : m_graph(graph) {}

// Example: homogeneity 0.6 gives hh = 0.6, and a = 0.6 if adoptTh is kMatesMeanMarker. Homogeneity
// 0 or 1.5 gives hh = expectation of the graph's first similarity distribution, and a = adoptTh.
// kNoHomogeneity passes through unchanged.
template <class T>
void CFullZelk<T>::EffectiveThresholds(const Graph& graph, double homogeneity,
                                       double adoptTh, double* hh, double* a) {
  *a = adoptTh;
  if (homogeneity == vandrel::kNoHomogeneity) {
    *hh = vandrel::kNoHomogeneity;
  } else if (homogeneity <= 0.0 || homogeneity >= 1.0) {
    *hh = graph.GetSimDistrib()->GetDistrib(0)->GetExp();
  } else {
    *hh = homogeneity;
    if (adoptTh == vandrel::kMatesMeanMarker) *a = homogeneity;
  }
}

template <class T>
std::vector<COwningHandle<typename T::Graph>> CFullZelk<T>::SplitGraph(
    const COwningHandle<Graph>& graph, double maxPartSize) {
  std::vector<COwningHandle<Graph>> parts;
  std::unique_ptr<CFullGraph2Parts<Basic>> splitter;
  try {
    // An allocation failure while splitting is reported as vandrel::Error instead of
    // std::bad_alloc.
    splitter.reset(new CFullGraph2Parts<Basic>(graph, static_cast<unsigned int>(maxPartSize)));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CFullZelk::SplitGraph - memory problem");
  }
  const unsigned int num = splitter->GetPartsNum();
  parts.reserve(num);
  for (unsigned int i = 0; i < num; ++i) parts.push_back(splitter->TakeGraphPart(i));
  return parts;
}

template <class T>
void CFullZelk<T>::ProcessPart(const COwningHandle<Graph>& handle, double hh) {
  COwningHandle<Graph> part(handle);
  // Edges fall below hh first, so vertices left without edges are moved to the singletons before
  // components are formed.
  part->RaiseWeightThreshold(hh);
  std::list<unsigned int> isolated = part->RemoveIsolatedVertices();
  m_singletons.splice(m_singletons.end(), isolated);

  CGraph2Components<Basic> components(part, vandrel::kAllEdges);
  CAnalysisFile::Write("\nNumber of components = ", components.GetComponentsNum());
  for (unsigned int j = 0; j < components.GetComponentsNum(); ++j) {
    CComp2Screened<Basic> screened(components.TakeComponent(j));
    std::list<unsigned int> out = screened.GetScreenedIDs();
    m_singletons.splice(m_singletons.end(), out);
    // Screening removes vertices, which can break a component apart, so the screened graph is
    // split into components again.
    CGraph2Components<Basic> pieces(screened.TakeScreenedGraph(), vandrel::kAllEdges);
    for (unsigned int k = 0; k < pieces.GetComponentsNum(); ++k) {
      CBasicZelk<T> basic(pieces.TakeComponent(k), kMinKernelSize, hh);
      m_singletons.splice(m_singletons.end(), basic.m_singletons);
      // Insert throws if an element already belongs to a kernel in m_partKernels.
      for (const auto& kernel : basic.m_kernels) m_partKernels->Insert(*kernel);
    }
  }
  // Insert copies each cluster, so clearing m_partKernels afterwards leaves m_kernels intact;
  // Clear keeps handed-out indices used.
  for (const auto& kernel : m_partKernels->GetKernelList())
    m_kernels->Insert(kernel.m_cluster);
  m_partKernels->Clear();
}

template <class T>
void CFullZelk<T>::Run(CAdoptBest<Basic>& adopter, double adoptTh,
                       CRejectWorst<Basic>& /*rejector*/, double /*rejectTh*/,
                       CMergeBest<Basic>& /*merger*/, double /*mergeTh*/,
                       double homogeneity) {
  // Both containers are rebuilt on each Run, so no kernels survive from an earlier call.
  m_kernels.reset(new Kernels(m_graph));
  m_partKernels.reset(new Kernels(m_graph));
  m_singletons = m_graph->GetIDsList();

  double hh = 0.0, a = 0.0;
  EffectiveThresholds(*m_graph, homogeneity, adoptTh, &hh, &a);

  while (!m_singletons.empty()) {
    std::vector<int> indices;
    indices.reserve(m_singletons.size());
    for (unsigned int id : m_singletons) indices.push_back(m_graph->ID2Index(id));
    const unsigned int s0 = static_cast<unsigned int>(indices.size());
    CAnalysisFile::Write("\n--->Full Zelk iteration\nStart number of elements = ", s0, "\n");
    // Emptied here because ProcessPart and adoption refill it with this iteration's leftovers.
    m_singletons.clear();

    // The parts SplitGraph gives for the subgraph over the singletons,
    // without building that subgraph's edges.
    std::vector<COwningHandle<Graph>> parts;
    try {
      parts = CCompactSplitter<Graph>::Split(*m_graph, indices, static_cast<unsigned int>(kMaxPartSize));
    } catch (const std::bad_alloc&) {
      throw vandrel::Error("CFullZelk::Run - memory problem");
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      CAnalysisFile::Write("\nGraph part ", static_cast<unsigned int>(i + 1),
                           ": size = ", static_cast<unsigned int>(parts[i]->GetVerticesNum()));
      ProcessPart(parts[i], hh);
    }

    // Without kernels, adoption cannot take anything.
    if (m_kernels->GetKernelsNum() == 0) break;
    CAnalysisFile::Write("\n--->FullZelk Iteration Adoption");
    // AdoptBest adopts the single best-scoring singleton per pass, repeating until a pass adopts
    // none; adopted ids are erased from m_singletons.
    adopter.AdoptAll(*m_kernels, m_singletons, a);
    // Stops when the iteration left as many singletons as it began with. Example: 100 in, 40 left
    // after processing and adoption, so the 40 are processed again.
    if (m_singletons.size() == s0) break;
  }

  const unsigned int kernels = m_kernels->GetKernelsNum();
  const unsigned int singletons = GetSingletonsNum();
  CAnalysisFile::Write("\n\n--->Full Zelk iterating finished\nKernels num = ", kernels,
                       ", Singletons num = ", singletons);
  CAnalysisFile::Write("\nFinal Kernels num = ", kernels,
                       ", Final Singletons num = ", singletons);
}

// Explicit instantiations for the two type-tag sets.
template class CBasicZelk<CSDExtendedTypeTags>;
template class CBasicZelk<CFPExtendedTypeTags>;
template class CFullZelk<CSDExtendedTypeTags>;
template class CFullZelk<CFPExtendedTypeTags>;
