// Fingerprint similarity graphs and components: the graph parts come from
// CSimilarityGraph; these classes keep, for every vertex index, a pointer to
// the element's normalized fingerprint, in step with every renumbering.
// Costs: O(V) per construction on top of the graph's own.

#include <new>

#include "vandrel/data/Fingerprint.h"
#include "vandrel/data/SimilarityData.h"
#include "vandrel/graph/SimilarityGraph.h"
#include "vandrel/mincut/MinCut.h"
#include "vandrel/util/Error.h"

namespace {

// Lets the list-taking constructors below share the vector code paths; the list's order is kept.
std::vector<int> ToVector(const std::list<int>& l) { return std::vector<int>(l.begin(), l.end()); }
std::vector<unsigned int> ToVector(const std::list<unsigned int>& l) {
  return std::vector<unsigned int>(l.begin(), l.end());
}

}  // namespace

// ---------------------------------------------------------------- CFPGraph

CFPGraph::CFPGraph() : CSimilarityGraph() {}

// The base builds the graph over `ids`; the fingerprint table then gets one entry per id, in the
// order of `ids`.
CFPGraph::CFPGraph(const CSIMnFPData& fpData, double simThreshold, const std::vector<unsigned int>& ids)
    : CSimilarityGraph(fpData, simThreshold, ids) {
  AppendDataFPs(fpData, ids);
}

CFPGraph::CFPGraph(const CSIMnFPData& fpData, double simThreshold, const std::list<unsigned int>& ids)
    : CSimilarityGraph(fpData, simThreshold, ids) {
  AppendDataFPs(fpData, ToVector(ids));
}

CFPGraph::CFPGraph(const CSIMnFPData& fpData, double simThreshold) : CSimilarityGraph(fpData, simThreshold) {
  // Vertex index = element index.
  const CNormFPMtx& mtx = fpData.GetNormFPMtx();
  try {
    m_normFPs.reserve(m_vertices.size());
    // Entry k points at row k of the normalized matrix, so the table has exactly one entry per
    // vertex slot.
    for (size_t i = 0; i < m_vertices.size(); ++i) m_normFPs.push_back(&mtx[static_cast<unsigned int>(i)]);
  } catch (const std::bad_alloc&) {
    // Allocation failure is reported as a vandrel::Error, the same message that AppendDataFPs,
    // CopyParentFPs and CopySourceFPs use.
    throw vandrel::Error("CFPGraph constructor - memory problem");
  }
}

// Entry k is the parent's fingerprint at indices[k]; an index past the parent's table throws from
// GetNormFP.
CFPGraph::CFPGraph(const CFPGraph& parent, const std::vector<int>& indices) : CSimilarityGraph(parent, indices) {
  CopyParentFPs(parent, indices);
}

CFPGraph::CFPGraph(const CFPGraph& parent, const std::list<int>& indices) : CSimilarityGraph(parent, indices) {
  CopyParentFPs(parent, ToVector(indices));
}

// CopySourceFPs fills the table from the same source vertices that the base takes over.
CFPGraph::CFPGraph(CFPGraph* source) : CSimilarityGraph(source) { CopySourceFPs(*source); }

CFPGraph::~CFPGraph() {}

// Appends rather than overwrites, so the table must be empty when a constructor calls it; each id
// goes through the data's id hash to its matrix row.
void CFPGraph::AppendDataFPs(const CSIMnFPData& fpData, const std::vector<unsigned int>& ids) {
  const CIDHash<unsigned int>& idHash = fpData.GetIDHash();
  const CNormFPMtx& mtx = fpData.GetNormFPMtx();
  try {
    m_normFPs.reserve(m_normFPs.size() + ids.size());
    for (unsigned int id : ids) m_normFPs.push_back(&mtx[idHash[id]]);
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CFPGraph constructor - memory problem");
  }
}

// Appends the parent's entry for each index in order; an index listed twice gives two entries.
void CFPGraph::CopyParentFPs(const CFPGraph& parent, const std::vector<int>& indices) {
  try {
    m_normFPs.reserve(m_normFPs.size() + indices.size());
    for (int index : indices) m_normFPs.push_back(parent.GetNormFP(index));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CFPGraph constructor - memory problem");
  }
}

// Null source slots are skipped, so the entries are compacted in step with the base constructor's
// vertex list. Example: source slots {a, null, b} give entries for a and b at positions 0 and 1.
void CFPGraph::CopySourceFPs(const CFPGraph& source) {
  try {
    m_normFPs.reserve(m_normFPs.size() + m_vertices.size());
    for (size_t k = 0; k < source.m_vertices.size(); ++k)
      if (source.m_vertices[k] != nullptr) m_normFPs.push_back(source.GetNormFP(static_cast<int>(k)));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CFPGraph constructor - memory problem");
  }
}

const CNormFP* CFPGraph::GetNormFP(int index) const {
  // The unsigned cast makes a negative index fail as well: -1 becomes a huge value.
  if (static_cast<unsigned int>(index) >= m_normFPs.size()) throw vandrel::Error("CFPGraph::GetNormFP - index is out of scope");
  return m_normFPs[index];
}

// The surviving fingerprints are gathered before the base call renumbers m_vertices. Vertices of
// degree 0 and null slots are skipped, so `kept` lines up with the compacted vertex list.
std::list<unsigned int> CFPGraph::RemoveIsolatedVertices() {
  std::vector<const CNormFP*> kept;
  kept.reserve(m_normFPs.size());
  for (size_t k = 0; k < m_vertices.size(); ++k) {
    const CVertex* v = m_vertices[k];
    if (v != nullptr && v->GetDegree() > 0) kept.push_back(GetNormFP(static_cast<int>(k)));
  }
  std::list<unsigned int> removed = CSimilarityGraph::RemoveIsolatedVertices();
  m_normFPs.swap(kept);
  return removed;
}

void CFPGraph::TakeInduced(CGraph& source, const std::vector<int>& indices) {
  // A source without a fingerprint table is rejected before any vertex is moved.
  const CFPGraph* parent = dynamic_cast<const CFPGraph*>(&source);
  if (parent == nullptr) throw vandrel::Error("CFPGraph::TakeInduced - source has no fingerprints");
  CSimilarityGraph::TakeInduced(source, indices);
  // source's table keeps the moved vertices' entries, as after a deletion.
  CopyParentFPs(*parent, indices);
}

// ---------------------------------------------------------------- CFPComponent

CFPComponent::CFPComponent(const CFPGraph& parent, const std::vector<int>& indices)
    : CSimilarityGraph(parent, indices), CFPGraph(), CComponent() {
  // CSimilarityGraph is initialised here directly as a virtual base, so CFPGraph() does not build
  // the graph a second time; only the fingerprint table is filled.
  CopyParentFPs(parent, indices);
}

CFPComponent::CFPComponent(const CFPGraph& parent, const std::list<int>& indices)
    : CSimilarityGraph(parent, indices), CFPGraph(), CComponent() {
  CopyParentFPs(parent, ToVector(indices));
}

CFPComponent::CFPComponent(CFPGraph* source) : CSimilarityGraph(source), CFPGraph(), CComponent() {
  CopySourceFPs(*source);
}

CFPComponent::~CFPComponent() {}

// Replaces any earlier m_minCut with a fingerprint min cut over this component; bad_alloc becomes
// a vandrel::Error.
void CFPComponent::CreateMinCut(bool allowNegative) {
  try {
    std::unique_ptr<CMinCut> cut(new CFPMinCut(this, allowNegative));
    m_minCut = std::move(cut);
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CComponent::CreateMinCut - memory problem");
  }
}
