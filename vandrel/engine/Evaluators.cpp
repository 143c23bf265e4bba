// Kernel evaluators: approximate complete weights over the similarity graph
// (SD) and similarities to kernel mean fingerprints (FP), the thresholds they
// derive from the kernel set, and exact fingerprint weight sums.
//
// Costs: an SD element score touches the element's edges once (one hash
// lookup each); a merge score touches the edges of the first kernel's
// members; an FP score is one similarity.  FP derived thresholds cost one
// similarity per kernel-held vertex plus one per kernel pair.
#include "vandrel/engine/Evaluators.h"

#include <algorithm>
#include <new>

#include "vandrel/data/Fingerprint.h"
#include "vandrel/data/SimHandler.h"
#include "vandrel/graph/SimilarityGraph.h"
#include "vandrel/data/DataFileAnalyzer.h"
#include "vandrel/stats/NormDistrib.h"
#include "vandrel/stats/SimDistrib.h"
#include "vandrel/util/Error.h"
#include "vandrel/util/Sentinels.h"

namespace {

// The graph's similarity model, taken from its threshold analyzer; the pointer is dereferenced
// unchecked, so the analyzer must already hold a model.
const CSimDistrib& ModelOf(const CSimilarityGraph& graph) {
  return *graph.m_analyzer.GetSimDistrib();
}

// The shared body of both ExactWeight overloads: Ids is any range of unsigned ids. Every copy of x
// is skipped, while a repeated other id adds its log-ratio once per occurrence; for ids {3, 5, 7}
// and x = 5 the result is LogRatio(s(5,3)) + LogRatio(s(5,7)).
template <class Ids>
double ExactWeightOf(const CFPCalcExactCompleteWeight& calc, const Ids& ids,
                     unsigned int x) {
  const CFPGraph& graph = calc.GetGraph();
  const CSimDistrib& model = ModelOf(graph);
  const CSimilarityHandler* handler = CNormFP::GetSimilarityHandler();
  // The handler is checked before any lookup or allocation, so a missing handler fails with no
  // work done.
  if (handler == nullptr) throw vandrel::Error("CNormFP::Similarity - similarity handler is not set");
  // x must be a vertex of the graph, since its index comes from the graph's id-to-index table.
  const CNormFP& fx = *graph.GetNormFP(graph.m_idToIndex[x]);
  // The similarities to all the others in one batch (the same bits as one
  // by one), then their log-ratios added in the order of the ids.
  std::vector<const float*> others;
  // One slot more than needed when x is among the ids.
  others.reserve(ids.size());
  for (unsigned int y : ids) {
    if (y == x) continue;
    others.push_back(graph.GetNormFP(graph.m_idToIndex[y])->GetValues());
  }
  // Empty when ids hold only x (or nothing), and then the sum stays 0.0.
  std::vector<double> sims(others.size());
  handler->GetEvaluator()->EvaluateMany(fx.GetValues(), others.data(), others.size(), sims.data());
  double sum = 0.0;
  // Added one by one in id order, so the result does not depend on the evaluator's batching.
  for (double s : sims) sum += model.CalcLogRatio(s);
  return sum;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exact complete weight

CFPCalcExactCompleteWeight::CFPCalcExactCompleteWeight(const CFPGraph& graph)
    : CEvalUseGraph<CFPTypeTags>(graph) {}

double CFPCalcExactCompleteWeight::ExactWeight(
    const std::list<unsigned int>& ids, unsigned int x) const {
  return ExactWeightOf(*this, ids, x);
}

double CFPCalcExactCompleteWeight::ExactWeight(
    const std::vector<unsigned int>& ids, unsigned int x) const {
  return ExactWeightOf(*this, ids, x);
}

// ---------------------------------------------------------------------------
// Approximate complete weights (similarity data)

CApproxCompleteWeight<CSDTypeTags>::CApproxCompleteWeight(
    const CSimilarityGraph& graph)
    : CEvalUseGraph<CSDTypeTags>(graph) {}

double CApproxCompleteWeight<CSDTypeTags>::MissingEdgeWeight() const {
  return m_graph->m_analyzer.GetMissingEdgeWeight();
}

double CApproxCompleteWeight<CSDTypeTags>::UnlistedPairWeight() const {
  return m_graph->m_analyzer.GetUnlistedPairWeight();
}

double CApproxCompleteWeight<CSDTypeTags>::ModelWeightThreshold() const {
  return ModelOf(*m_graph).GetWeightTh();
}

void CApproxCompleteWeight<CSDTypeTags>::EdgesInto(
    unsigned int id, const CIDHash<bool>& memberSet, double& sum,
    unsigned long long& count) const {
  // list 0 holds the edges whose other endpoint is m_v2, list 1 those whose other endpoint is
  // m_v1, so each incident edge is seen once.
  const CVertex* v = m_graph->GetVByIndex(m_graph->ID2Index(id));
  for (const CEdge* e : v->m_edges[0]) {
    if (memberSet.Find(e->m_v2->m_id) != memberSet.End()) {
      // sum and count accumulate onto the caller's values and are not reset here, which lets
      // KernelKernelWeight carry e across members.
      sum += e->m_weight;
      ++count;
    }
  }
  for (const CEdge* e : v->m_edges[1]) {
    if (memberSet.Find(e->m_v1->m_id) != memberSet.End()) {
      sum += e->m_weight;
      ++count;
    }
  }
}

// Example with w0 = -1, u = -0.5: sum 3.5, count 2, pairs 5, insertedPairs 3 gives 3.5 + 3 * (-1)
// + 1 * 0.5 = 1.0.
double CApproxCompleteWeight<CSDTypeTags>::CompleteWeight(double sum, unsigned long long count,
                                                          long long pairs,
                                                          long long insertedPairs) const {
  const long long listed = static_cast<long long>(count);
  return WithMissingPairs(sum, pairs - listed, insertedPairs - listed);
}

double CApproxCompleteWeight<CSDTypeTags>::ElementKernelWeight(
    unsigned int id, const CIDHash<bool>& memberSet,
    unsigned int kernelSize) const {
  double s = 0.0;
  unsigned long long e = 0;
  EdgesInto(id, memberSet, s, e);
  // The pairs are the kernel's size and the inserted pairs the size of its member set, as in W(x,
  // K).
  return CompleteWeight(s, e, static_cast<long long>(kernelSize),
                        static_cast<long long>(memberSet.Size()));
}

double CApproxCompleteWeight<CSDTypeTags>::WithMissingPairs(double sum, long long missing,
                                                            long long unlisted) const {
  const double w0 = MissingEdgeWeight();
  // The second term is exactly 0 when the two weights are the same.
  return sum + static_cast<double>(missing) * w0 +
         static_cast<double>(unlisted) * (UnlistedPairWeight() - w0);
}

double CApproxCompleteWeight<CSDTypeTags>::KernelKernelWeight(
    const std::list<unsigned int>& members1, const CIDHash<bool>& memberSet2,
    unsigned int kernelSize2) const {
  double s = 0.0;
  unsigned long long e = 0;
  for (unsigned int id : members1) {
    // Each member's edge weights are summed on their own and only then added to s;
    // KernelKernelSums repeats this grouping so that batch and single results agree bit for bit,
    // while e is counted straight across all members.
    double memberSum = 0.0;
    EdgesInto(id, memberSet2, memberSum, e);
    s += memberSum;
  }
  // Products are taken in long long so that large kernels do not overflow unsigned int.
  const long long pairs = static_cast<long long>(members1.size()) *
                          static_cast<long long>(kernelSize2);
  const long long insertedPairs = static_cast<long long>(members1.size()) *
                                  static_cast<long long>(memberSet2.Size());
  return CompleteWeight(s, e, pairs, insertedPairs);
}

// Batch walks.  Every column gets a stamp mark under its kernel index, so
// that an edge's other endpoint finds its column through the kernel set's
// member-set owner table: one table look-up per edge instead of one hash
// look-up per edge and kernel.

void CApproxCompleteWeight<CSDTypeTags>::MapColumns(
    const CKernels<CSDTypeTags>& set, const std::vector<CKernels<CSDTypeTags>::CElement*>& columns,
    std::size_t begin) const {
  // A fresh stamp makes every mark of earlier batches stale without clearing the tables; the stamp
  // is at least 1 after this increment, so the 0 that fills new entries never matches.
  ++m_batchStamp;
  const std::size_t count = columns.size() - begin;
  // The tables must reach every kernel index of the set and also any column index beyond it.
  std::size_t indices = set.GetNextIndex();
  for (std::size_t q = begin; q < columns.size(); ++q)
    indices = std::max<std::size_t>(indices, std::size_t{columns[q]->m_index} + 1);
  // The tables only grow; they are kept across batches.
  if (m_columnOf.size() < indices) {
    m_columnOf.resize(indices, 0);
    m_columnMark.resize(indices, 0);
  }
  for (std::size_t q = begin; q < columns.size(); ++q) {
    const unsigned int k = columns[q]->m_index;
    // Positions are relative to begin: with begin = 2 and columns[2], columns[3] holding kernels 7
    // and 4, kernel 7 maps to column 0 and kernel 4 to column 1.
    m_columnOf[k] = static_cast<unsigned int>(q - begin);
    m_columnMark[k] = m_batchStamp;
  }
  // One zeroed sum and count per scored column, reset on every batch.
  m_sums.assign(count, 0.0);
  m_counts.assign(count, 0);
}

void CApproxCompleteWeight<CSDTypeTags>::WalkEdges(const CKernels<CSDTypeTags>& set,
                                                   unsigned int id, bool toMember) const {
  const CVertex* v = m_graph->GetVByIndex(m_graph->ID2Index(id));
  const std::uint64_t stamp = m_batchStamp;
  const std::size_t marks = m_columnMark.size();
  auto add = [&](unsigned int other, double w) {
    // The owner table gives the kernel whose member set holds the other endpoint; an owner outside
    // the tables or not stamped in this batch is not a scored column and the edge is ignored.
    const unsigned int k = set.MemberSetOwner(other);
    if (k >= marks || m_columnMark[k] != stamp) return;
    const unsigned int r = m_columnOf[k];
    // The count grows in both modes; only the weight goes to a per-member scratch in member mode.
    ++m_counts[r];
    if (!toMember) {
      m_sums[r] += w;
      return;
    }
    // The flag keeps each column listed once in m_touched per member, however many edges reach it.
    if (!m_isTouched[r]) {
      m_isTouched[r] = 1;
      m_touched.push_back(r);
    }
    m_memberSums[r] += w;
  };
  // The order of EdgesInto: larger-id neighbours first, then smaller.
  for (const CEdge* e : v->m_edges[0]) add(e->m_v2->m_id, e->m_weight);
  for (const CEdge* e : v->m_edges[1]) add(e->m_v1->m_id, e->m_weight);
}

void CApproxCompleteWeight<CSDTypeTags>::ElementKernelSums(
    const CKernels<CSDTypeTags>& set, unsigned int id,
    const std::vector<CKernels<CSDTypeTags>::CElement*>& columns, std::size_t begin) const {
  // Mapping must come first, since WalkEdges reads the stamps and the zeroed m_sums and m_counts.
  MapColumns(set, columns, begin);
  WalkEdges(set, id, false);
}

void CApproxCompleteWeight<CSDTypeTags>::KernelKernelSums(
    const CKernels<CSDTypeTags>& set, const std::list<unsigned int>& members,
    const std::vector<CKernels<CSDTypeTags>::CElement*>& columns, std::size_t begin) const {
  MapColumns(set, columns, begin);
  const std::size_t count = columns.size() - begin;
  // The per-member scratch is sized after MapColumns so that it matches this batch's column count.
  m_memberSums.assign(count, 0.0);
  m_isTouched.assign(count, 0);
  m_touched.clear();
  for (unsigned int id : members) {
    WalkEdges(set, id, true);
    // KernelKernelWeight adds every member's sum to the total; a member
    // without edges into a kernel adds +0.0, which leaves the total's bits
    // as they are (the total is never -0.0), so only touched columns add.
    for (unsigned int r : m_touched) {
      m_sums[r] += m_memberSums[r];
      m_memberSums[r] = 0.0;
      m_isTouched[r] = 0;
    }
    m_touched.clear();
  }
}

// ---------------------------------------------------------------------------
// The kernel-facing evaluators.

namespace {
// |K1| * |K2| as a double (exact far beyond any graph size).
double PairCount(unsigned int a, unsigned int b) {
  return static_cast<double>(a) * static_cast<double>(b);
}
}  // namespace

// The offset is -c, so scores add the model's weight threshold c.
CSDAApproxCompleteWeight::CSDAApproxCompleteWeight(
    const CSimilarityGraph& graph)
    : CApproxCompleteWeight<CSDTypeTags>(graph),
      m_offset(-ModelWeightThreshold()) {}

double CSDAApproxCompleteWeight::Score(double w, unsigned int size) const {
  // Example with c = 0.5: W = -6 over a kernel of 3 gives -2 + 0.5 = -1.5.
  return w / static_cast<double>(size) - m_offset;
}

double CSDAApproxCompleteWeight::Evaluate(const Kernel& kernel,
                                          unsigned int id) const {
  const unsigned int size = kernel.m_cluster.m_size;
  return Score(ElementKernelWeight(id, kernel.m_memberSet, size), size);
}

void CSDAApproxCompleteWeight::EvaluateAll(const Kernels& set, const std::vector<Kernel*>& columns,
                                           unsigned int id, double* out) const {
  if (columns.empty()) return;
  // Without a known owner table the batch walk cannot map endpoints to kernels, so each kernel is
  // scored one by one through Evaluate.
  if (!set.MemberSetOwnersKnown()) {
    CAdoptEvaluator<CSDTypeTags>::EvaluateAll(set, columns, id, out);
    return;
  }
  // begin is 0 here, so r indexes both the columns and the batch sums.
  ElementKernelSums(set, id, columns, 0);
  for (std::size_t r = 0; r < columns.size(); ++r) {
    const unsigned int size = columns[r]->m_cluster.m_size;
    const long long inserted = static_cast<long long>(columns[r]->m_memberSet.Size());
    out[r] = Score(CompleteWeight(m_sums[r], m_counts[r], static_cast<long long>(size), inserted),
                   size);
  }
}

// Similarity-data thresholds are used as given.
double CSDAApproxCompleteWeight::ResolveThreshold(const Kernels&,
                                                  double value) const {
  return value;
}

CSDRApproxCompleteWeight::CSDRApproxCompleteWeight(
    const CSimilarityGraph& graph)
    : CApproxCompleteWeight<CSDTypeTags>(graph),
      m_offset(-ModelWeightThreshold()) {}

double CSDRApproxCompleteWeight::Evaluate(const Kernel& kernel,
                                          unsigned int id) const {
  const unsigned int size = kernel.m_cluster.m_size;
  // A lone member has no other members to be compared with, so the score is the unreachable upper
  // bound and the division below never sees zero.
  if (size <= 1) return vandrel::kLoneMemberScore;
  const double w = ElementKernelWeight(id, kernel.m_memberSet, size);
  // x's pair with itself has no edge; it counts among the pairs to the
  // inserted members when x is one of them.
  const bool inserted = kernel.m_memberSet.Find(id) != kernel.m_memberSet.End();
  // x's pair with itself is among the |K| pairs but has no edge; W already weighed it u when x is
  // an inserted member and w0 otherwise, and that same weight is taken off.
  const double self = inserted ? UnlistedPairWeight() : MissingEdgeWeight();
  // Example with c = 0.5: size 4, W = -2, self = -1 gives (-2 + 1) / 3 + 0.5, about 0.167.
  return (w - self) / static_cast<double>(size - 1) - m_offset;
}

double CSDRApproxCompleteWeight::ResolveThreshold(const Kernels&,
                                                  double value) const {
  return value;
}

CSDMApproxCompleteWeight::CSDMApproxCompleteWeight(
    const CSimilarityGraph& graph)
    : CApproxCompleteWeight<CSDTypeTags>(graph),
      m_offset(-ModelWeightThreshold()) {}

double CSDMApproxCompleteWeight::Score(double w, unsigned int size1, unsigned int size2) const {
  // With m_offset = -c this is W + c * |K1| * |K2|; PairCount keeps the product in double.
  return w - PairCount(size1, size2) * m_offset;
}

double CSDMApproxCompleteWeight::Evaluate(const Kernel& kernel1,
                                          const Kernel& kernel2) const {
  const double w =
      KernelKernelWeight(kernel1.m_cluster.m_members, kernel2.m_memberSet,
                         kernel2.m_cluster.m_size);
  return Score(w, kernel1.m_cluster.m_size, kernel2.m_cluster.m_size);
}

void CSDMApproxCompleteWeight::EvaluateRow(const Kernels& set, const Kernel& first,
                                           const std::vector<Kernel*>& columns, std::size_t begin,
                                           double* out) const {
  // No column from begin on: nothing is written.
  if (begin >= columns.size()) return;
  if (!set.MemberSetOwnersKnown()) {
    CMergeEvaluator<CSDTypeTags>::EvaluateRow(set, first, columns, begin, out);
    return;
  }
  const std::list<unsigned int>& members = first.m_cluster.m_members;
  KernelKernelSums(set, members, columns, begin);
  // The pairs use the length of the first kernel's member list, as KernelKernelWeight does, while
  // Score gets the cluster size, as Evaluate does.
  const long long size1 = static_cast<long long>(members.size());
  for (std::size_t q = begin; q < columns.size(); ++q) {
    const std::size_t r = q - begin;
    const unsigned int size2 = columns[q]->m_cluster.m_size;
    const long long inserted = size1 * static_cast<long long>(columns[q]->m_memberSet.Size());
    const double w =
        CompleteWeight(m_sums[r], m_counts[r], size1 * static_cast<long long>(size2), inserted);
    out[r] = Score(w, first.m_cluster.m_size, size2);
  }
}

double CSDMApproxCompleteWeight::ResolveThreshold(const Kernels&,
                                                  double value) const {
  return value;
}

// ---------------------------------------------------------------------------
// Mean-similarity evaluators (fingerprints)

CFPEvalMeanSim::CFPEvalMeanSim(const CFPGraph& graph)
    : CEvalUseGraph<CFPTypeTags>(graph) {}

const CNormFP& CFPEvalMeanSim::FingerprintOf(unsigned int id) const {
  // id must be a vertex of the graph.
  return *m_graph->GetNormFP(m_graph->m_idToIndex[id]);
}

double CFPEvalMeanSim::MatesMean() const {
  // The expected value of the model's distribution 0; NonMatesMean below uses distribution 1.
  return ModelOf(*m_graph).GetDistrib(0)->GetExp();
}

double CFPEvalMeanSim::NonMatesMean() const {
  return ModelOf(*m_graph).GetDistrib(1)->GetExp();
}

double CFPEvalMeanSim::WithinMeanSim(
    const CKernels<CFPTypeTags>& kernels) const {
  // The self-similarity of vertex 0 serves as every element's self term; the graph must have at
  // least one vertex.
  const CNormFP& first = *m_graph->GetNormFP(0);
  const double s0 = first.Similarity(first);
  double sum = 0.0;
  unsigned long long divisor = 0;
  const unsigned int n = static_cast<unsigned int>(m_graph->GetVerticesNum());
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned int k = kernels.GetElementKernel(i);
    if (k == CKernels<CFPTypeTags>::kNoKernel) continue;
    const auto* kernel = kernels.GetKernelByIndex(k);
    const unsigned int size = kernel->m_cluster.m_size;
    const double sim =
        kernel->m_cluster.GetCentroid().Similarity(*m_graph->GetNormFP(i));
    // Each kernel-held vertex adds size * sim(centroid, fp) - s0 and size - 1 pairs; a kernel of 3
    // members adds three terms and 6 to the divisor.
    sum += static_cast<double>(size) * sim - s0;
    divisor += size - 1;
  }
  // With no held vertex, or only lone-member kernels, there are no pairs and the self-similarity
  // is returned.
  if (divisor == 0) return s0;
  return sum / static_cast<double>(divisor);
}

double CFPEvalMeanSim::BetweenMeanSim(
    const CKernels<CFPTypeTags>& kernels) const {
  if (kernels.GetKernelsNum() < 2)
    return CNormFP::GetSimilarityHandler()->GetMinSim();
  const auto& list = kernels.GetKernelList();
  double sum = 0.0;
  double pairs = 0.0;
  for (auto a = list.begin(); a != list.end(); ++a) {
    auto b = a;
    for (++b; b != list.end(); ++b) {
      // Each kernel pair is weighted by |K1| * |K2|: sizes 2, 3, 1 give weights 6, 2, 3 and a
      // divisor of 11.
      const double weight = PairCount(a->m_cluster.m_size, b->m_cluster.m_size);
      sum += weight * a->m_cluster.GetCentroid().Similarity(
                          b->m_cluster.GetCentroid());
      pairs += weight;
    }
  }
  return sum / pairs;
}

CFPAEvalMeanSim::CFPAEvalMeanSim(const CFPGraph& graph)
    : CFPEvalMeanSim(graph) {}

double CFPAEvalMeanSim::Evaluate(const Kernel& kernel, unsigned int id) const {
  return kernel.m_cluster.GetCentroid().Similarity(FingerprintOf(id));
}

void CFPAEvalMeanSim::EvaluateAll(const Kernels&, const std::vector<Kernel*>& kernels,
                                  unsigned int id, double* out) const {
  const CSimilarityHandler* handler = CNormFP::GetSimilarityHandler();
  // Checked before the scratch is touched, so a missing handler leaves out unwritten.
  if (handler == nullptr) throw vandrel::Error("CNormFP::Similarity - similarity handler is not set");
  const CNormFP& fp = FingerprintOf(id);
  // The scratch is reused across calls and holds only this call's centroids.
  m_centroids.clear();
  for (const Kernel* k : kernels) m_centroids.push_back(k->m_cluster.GetCentroid().GetValues());
  // The similarity is a sum of products in index order, and each product of
  // two floats is exact in double: element-by-centroid gives the same bits
  // as centroid-by-element.
  handler->GetEvaluator()->EvaluateMany(fp.GetValues(), m_centroids.data(), m_centroids.size(),
                                        out);
}

double CFPAEvalMeanSim::ResolveThreshold(const Kernels& kernels,
                                         double value) const {
  // kMatesMeanMarker becomes the model's mates mean; every other value except kKernelStatsMarker
  // is used as given.
  if (value == vandrel::kMatesMeanMarker) return MatesMean();
  if (value != vandrel::kKernelStatsMarker) return value;
  const double within = WithinMeanSim(kernels);
  if (kernels.GetKernelsNum() >= 2) {
    const double between = BetweenMeanSim(kernels);
    // between is averaged in only when it is not negative: within 0.8 and between 0.2 give 0.5,
    // while between -0.1 gives 0.4.
    if (between >= 0.0) return 0.5 * (within + between);
  }
  return 0.5 * within;
}

CFPREvalMeanSim::CFPREvalMeanSim(const CFPGraph& graph)
    : CFPEvalMeanSim(graph) {}

double CFPREvalMeanSim::Evaluate(const Kernel& kernel, unsigned int id) const {
  const unsigned int size = kernel.m_cluster.m_size;
  if (size <= 1) return vandrel::kLoneMemberScore;
  const CNormFP& fp = FingerprintOf(id);
  const CNormFP others(kernel.m_cluster.GetCentroid(), static_cast<int>(size),
                       fp, -1);
  return fp.Similarity(others);
}

double CFPREvalMeanSim::ResolveThreshold(const Kernels& kernels,
                                         double value) const {
  if (value == vandrel::kMatesMeanMarker) return MatesMean();
  if (value != vandrel::kKernelStatsMarker) return value;
  const double within = WithinMeanSim(kernels);
  const double between = BetweenMeanSim(kernels);
  // between is the handler's minimum similarity when there are fewer than two kernels; within 0.8
  // and between 0.3 give 0.75.
  return 0.9 * within + (1 - 0.9) * between;
}

CFPMEvalMeanSim::CFPMEvalMeanSim(const CFPGraph& graph)
    : CFPEvalMeanSim(graph) {}

double CFPMEvalMeanSim::Evaluate(const Kernel& kernel1,
                                 const Kernel& kernel2) const {
  return kernel1.m_cluster.GetCentroid().Similarity(
      kernel2.m_cluster.GetCentroid());
}

double CFPMEvalMeanSim::ResolveThreshold(const Kernels&, double value) const {
  if (value == vandrel::kMatesMeanMarker) return MatesMean();
  // kMidMeansMarker becomes the midpoint of the two model means: 0.9 and 0.1 give 0.5;
  // kKernelStatsMarker is not resolved here.
  if (value == vandrel::kMidMeansMarker) return 0.5 * (MatesMean() + NonMatesMean());
  return value;
}

// ---------------------------------------------------------------------------

template <class T>
CEvaluatorSet<T> CreateEvaluators(const typename T::Graph& graph) {
  CEvaluatorSet<T> set;
  // Only an allocation failure is turned into the engine's error; on any throw the local set's
  // pointers free the evaluators already made.
  try {
    set.m_adopt.reset(new typename T::AdoptEvaluatorImpl(graph));
    set.m_reject.reset(new typename T::RejectEvaluatorImpl(graph));
    set.m_merge.reset(new typename T::MergeEvaluatorImpl(graph));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CExecuter::CreateEvaluators - memory problem");
  }
  return set;
}

// Explicit instantiations for the two data types, since the template is defined only in this file.
template CEvaluatorSet<CSDTypeTags> CreateEvaluators<CSDTypeTags>(
    const CSimilarityGraph& graph);
template CEvaluatorSet<CFPTypeTags> CreateEvaluators<CFPTypeTags>(
    const CFPGraph& graph);

