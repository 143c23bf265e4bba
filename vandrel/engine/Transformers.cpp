// Graph transformers: components by BFS labelling (O(V + E), plus
// O(k log k) for ordering k components), screening of weakly connected vertices
// (O(V + deleted edges) per pass), the two sides of a minimum cut and
// recursive splitting into small parts.  The largest component, the
// screened graph and the second side of a cut take over the input's
// vertices instead of copying them.
#include "vandrel/engine/Transformers.h"

#include <cmath>
#include <new>
#include <utility>

#include "vandrel/mincut/MinCut.h"
#include "vandrel/util/Error.h"
#include "vandrel/util/Sentinels.h"

namespace {
// Used when SetMinScreenSize is given 0, or when a screener is built before any size was set.
constexpr unsigned int kDefaultMinScreenSize = 250;
}  // namespace

// ---------------------------------------------------------------------------
// CGraph2Components

std::vector<std::size_t> SmallestFirstOrder(const std::vector<std::vector<int>>& lists) {
  // The order of the selection sort: step i takes the first position p >= i
  // holding the smallest list and swaps it with position i.  A tree of
  // minima over the positions not yet placed, by (size, position), finds
  // that p in O(log k) instead of a scan, so k components cost O(k log k).
  const std::size_t count = lists.size();
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // An empty list or a single list needs no sorting.
  if (count < 2) return order;
  // Leaves are rounded up to a power of two so the tree is a complete heap rooted at 1; for
  // example, 5 lists give 8 leaves and 16 entries.
  std::size_t leaves = 1;
  while (leaves < count) leaves *= 2;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> size(count);
  for (std::size_t i = 0; i < count; ++i) size[i] = lists[i].size();
  // tree[leaves + p] = p while position p is unplaced; inner nodes hold the
  // position of their subtree's smallest list (the first one on ties).
  std::vector<std::size_t> tree(2 * leaves, kNone);
  // Compares the lists now at positions a and b, read through order. The smaller list wins, the
  // lower position wins ties, and kNone always loses.
  const auto better = [&](std::size_t a, std::size_t b) {
    if (a == kNone) return b;
    if (b == kNone) return a;
    const std::size_t sa = size[order[a]], sb = size[order[b]];
    return (sb < sa || (sb == sa && b < a)) ? b : a;
  };
  // Sets one leaf and recomputes its ancestors up to the root, which costs O(log k).
  const auto update = [&](std::size_t p, std::size_t value) {
    std::size_t node = leaves + p;
    tree[node] = value;
    for (node /= 2; node >= 1; node /= 2) tree[node] = better(tree[2 * node], tree[2 * node + 1]);
  };
  for (std::size_t p = 0; p < count; ++p) tree[leaves + p] = p;
  // Builds the inner nodes bottom-up. Node 0 is unused, so the loop stops before it.
  for (std::size_t node = leaves - 1; node >= 1; --node)
    tree[node] = better(tree[2 * node], tree[2 * node + 1]);
  // Runs count - 1 steps, because the last position holds whatever remains. For example, sizes
  // [3,1,2]: step 0 picks position 1 and gives order [1,0,2]; step 1 compares sizes 3 and 2, picks
  // position 2 and gives [1,2,0].
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t j = tree[1];
    update(i, kNone);  // placed
    if (j != i) {
      std::swap(order[i], order[j]);
      // Position j now holds a different list, so its leaf is reinserted with its new size.
      update(j, j);  // now holds the list that was at i
    }
  }
  return order;
}

template <class T>
CGraph2Components<T>::CGraph2Components(const COwningHandle<Graph>& g,
                                        double minWeight)
    : CTransformer<Graph, Component>(g) {
  // The marker value is replaced by a bound below any weight before the BFS runs.
  if (minWeight == vandrel::kWidestFloorMarker) minWeight = vandrel::kBelowAnyWeight;
  Graph& graph = *this->m_input;
  std::vector<std::vector<int>> ordered;
  try {
    // Clearing labels first lets the label test below tell visited vertices from unvisited ones.
    graph.ClearLabels();
    // One vertex-index list per component, in ascending index order.
    std::vector<std::vector<int>> lists;
    const int n = graph.GetVerticesNum();
    for (int i = 0; i < n; ++i) {
      CVertex* v = graph.m_vertices[i];
      if (v == nullptr) continue;
      if (v->m_label < 0) {
        const int k = static_cast<int>(lists.size());
        // The first unvisited vertex of a component opens list k, and the BFS labels the rest of
        // that component k. Later vertices then append in index order.
        lists.emplace_back(1, i);
        graph.BFS(v, k, minWeight, 0);
      } else {
        lists[v->m_label].push_back(i);
      }
    }
    ordered.reserve(lists.size());
    // Smallest first puts the largest component last, and that is the one Build lets keep the
    // input's own vertices.
    for (std::size_t k : SmallestFirstOrder(lists)) ordered.push_back(std::move(lists[k]));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CGraph2Components constructor - memory problem");
  }
  Build(ordered);
}

template <class T>
CGraph2Components<T>::CGraph2Components(
    const COwningHandle<Graph>& g, const std::vector<std::vector<int>>& orderedLists)
    : CTransformer<Graph, Component>(g) {
  Build(orderedLists);
}

template <class T>
void CGraph2Components<T>::Build(const std::vector<std::vector<int>>& orderedLists) {
  Graph& graph = *this->m_input;
  try {
    const std::size_t count = orderedLists.size();
    m_components.reserve(count);
    // Every list but the last is copied into a new component and then deleted from the input, so
    // only the last component's vertices remain there.
    for (std::size_t i = 0; i + 1 < count; ++i) {
      m_components.push_back(
          COwningHandle<Component>(new Component(graph, orderedLists[i])));
      graph.DeleteVertices(orderedLists[i]);
    }
    // The last component takes over what is left of the input graph, without a copy. An empty list
    // set yields no components.
    if (count > 0)
      m_components.push_back(COwningHandle<Component>(new Component(&graph)));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CGraph2Components constructor - memory problem");
  }
}

template <class T>
CGraph2Components<T>::~CGraph2Components() = default;

template <class T>
COwningHandle<typename T::Component> CGraph2Components<T>::TakeComponent(
    unsigned int i) {
  if (i >= m_components.size())
    throw vandrel::Error("CGraph2Components::TakeComponent - index is out of scope");
  if (m_components[i].Get() == nullptr)
    throw vandrel::Error("CGraph2Components::TakeComponent - component already taken");
  COwningHandle<Component> taken(m_components[i]);
  // The slot is emptied, so a second take of the same index throws.
  m_components[i] = COwningHandle<Component>();
  return taken;
}

// ---------------------------------------------------------------------------
// CComp2Screened

template <class T>
unsigned int CComp2Screened<T>::m_minScreenSize = 0;
template <class T>
double CComp2Screened<T>::m_logMinScreenSize = 0.0;

template <class T>
void CComp2Screened<T>::SetMinScreenSize(unsigned int n) {
  // The size is shared by all screeners of one type tag. Setting the same value again is allowed;
  // a different value after the first one throws.
  if (n == 0) n = kDefaultMinScreenSize;
  if (m_minScreenSize != 0 && m_minScreenSize != n)
    throw vandrel::Error("CComp2Screened::SetMinScreenSize - value already set");
  m_minScreenSize = n;
  // The log is cached because every constructor needs it.
  m_logMinScreenSize = std::log10(static_cast<double>(n));
}

template <class T>
CComp2Screened<T>::CComp2Screened(const COwningHandle<Component>& c)
    : CTransformer<Component, Graph>(c) {
  if (m_minScreenSize == 0) SetMinScreenSize(kDefaultMinScreenSize);
  Component& comp = *this->m_input;
  try {
    const int m = comp.GetVerticesNum();
    // Components of at most m_minScreenSize vertices are passed through unscreened.
    if (static_cast<unsigned int>(m) > m_minScreenSize) {
      double total = 0.0;
      for (const CVertex* v : comp.m_vertices)
        if (v != nullptr) total += v->m_weightSum;
      // The cut is the mean weight sum scaled by log10(m / minSize). For example, with m = 2500
      // and a minimum of 250 the factor is 1, so a vertex is screened when its sum falls below the
      // mean.
      const double cut =
          (std::log10(static_cast<double>(m)) - m_logMinScreenSize) * total /
          static_cast<double>(m);
      unsigned int remaining = static_cast<unsigned int>(m);
      bool removed = true;
      // The cut stays fixed while passes repeat, until a pass removes nothing or only
      // m_minScreenSize vertices remain.
      while (removed && remaining > m_minScreenSize) {
        removed = false;
        for (int i = 0; i < m && remaining > m_minScreenSize; ++i) {
          CVertex* v = comp.m_vertices[i];
          // Deleted slots are null and are skipped. A NaN sum fails the < test and is kept.
          if (v == nullptr || !(v->m_weightSum < cut)) continue;
          m_screened.push_back(v->m_id);
          comp.DeleteVertices(std::vector<int>(1, i));
          --remaining;
          removed = true;
        }
      }
    }
    // The graph is built from whatever is left of the component.
    m_graph = COwningHandle<Graph>(new Graph(&comp));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CComp2Screened constructor - memory problem");
  }
}

template <class T>
CComp2Screened<T>::~CComp2Screened() = default;

template <class T>
COwningHandle<typename T::Graph> CComp2Screened<T>::TakeScreenedGraph() {
  if (m_graph.Get() == nullptr)
    throw vandrel::Error("CComp2Screened::TakeScreenedGraph - graph already taken");
  COwningHandle<Graph> taken(m_graph);
  m_graph = COwningHandle<Graph>();
  return taken;
}

// ---------------------------------------------------------------------------
// CComp2CutSubcomps

template <class T>
CComp2CutSubcomps<T>::CComp2CutSubcomps(const COwningHandle<Component>& c,
                                        bool allowNegative)
    : CTransformer<Component, Component>(c) {
  Component& comp = *this->m_input;
  try {
    if (!comp.HasMinCut()) comp.CreateMinCut(allowNegative);
    // The side is copied out before any vertices move.
    const std::vector<int> side(comp.GetMinCut()->GetPart().begin(),
                                comp.GetMinCut()->GetPart().end());
    // The first side moves out of the component (copied when it is the
    // smaller one); what stays is the second.
    m_first = COwningHandle<Component>(new Component(comp, std::vector<int>()));
    // The cut's side moves into the empty first component, and the rest stays in comp for the
    // second.
    m_first->TakeInduced(comp, side);
    m_second = COwningHandle<Component>(new Component(&comp));
  } catch (const std::bad_alloc&) {
    throw vandrel::Error("CComp2CutSubcomps constructor - memory problems");
  }
}

template <class T>
CComp2CutSubcomps<T>::~CComp2CutSubcomps() = default;

template <class T>
COwningHandle<typename T::Component> CComp2CutSubcomps<T>::TakeFirstSubcomp() {
  if (m_first.Get() == nullptr)
    throw vandrel::Error("CComp2CutSubcomps::TakeFirstSubcomp - subcomp already taken");
  COwningHandle<Component> taken(m_first);
  m_first = COwningHandle<Component>();
  return taken;
}

template <class T>
COwningHandle<typename T::Component>
CComp2CutSubcomps<T>::TakeSecondSubcomp() {
  if (m_second.Get() == nullptr)
    throw vandrel::Error("CComp2CutSubcomps::TakeSecondSubcomp - subcomp already taken");
  COwningHandle<Component> taken(m_second);
  m_second = COwningHandle<Component>();
  return taken;
}

// ---------------------------------------------------------------------------
// CFullGraph2Parts

template <class T>
CFullGraph2Parts<T>::CFullGraph2Parts(const COwningHandle<Graph>& g,
                                      unsigned int maxPartSize)
    : CTransformer<Graph, Graph>(g) {
  const int n = this->m_input->GetVerticesNum();
  // A graph of fewer than two vertices has no cut to make.
  if (static_cast<unsigned int>(n) < maxPartSize || n < 2) {
    m_parts.push_back(this->m_input);  // ownership moves to the part
    return;
  }

  COwningHandle<Component> first;
  COwningHandle<Component> second;
  {
    std::unique_ptr<CComp2CutSubcomps<T>> cut;
    try {
      COwningHandle<Component> whole(new Component(this->m_input.Get()));
      cut.reset(new CComp2CutSubcomps<T>(whole, true));
    } catch (const std::bad_alloc&) {
      throw vandrel::Error("CGraph2GraphParts constructor - memory problem");
    }
    first = cut->TakeFirstSubcomp();
    const int firstSize = first->GetVerticesNum();
    // A cut that puts every vertex on one side, or none, ends the recursion with one part, since
    // cutting again could repeat without end.
    if (firstSize == n) {
      m_parts.push_back(first);
      return;
    }
    second = cut->TakeSecondSubcomp();
    if (firstSize == 0) {
      m_parts.push_back(second);
      return;
    }
  }

  // Each side is split recursively; its parts are appended, first side before second.
  for (COwningHandle<Component>* side : {&first, &second}) {
    std::unique_ptr<CFullGraph2Parts<T>> nested;
    try {
      nested.reset(new CFullGraph2Parts<T>(COwningHandle<Graph>(*side),
                                           maxPartSize));
    } catch (const std::bad_alloc&) {
      throw vandrel::Error("CFullGraph2Parts constructor - memory problem");
    }
    for (unsigned int i = 0; i < nested->GetPartsNum(); ++i)
      m_parts.push_back(nested->TakeGraphPart(i));
  }
}

template <class T>
CFullGraph2Parts<T>::~CFullGraph2Parts() = default;

template <class T>
COwningHandle<typename T::Graph> CFullGraph2Parts<T>::TakeGraphPart(
    unsigned int i) {
  if (i >= m_parts.size())
    throw vandrel::Error("CFullGraph2Parts::TakeGraphPart - index is out of scope");
  if (m_parts[i].Get() == nullptr)
    throw vandrel::Error("CFullGraph2Parts::TakeGraphPart - part already taken");
  COwningHandle<Graph> taken(m_parts[i]);
  m_parts[i] = COwningHandle<Graph>();
  return taken;
}

// Only these type tags are instantiated, so other tags will not link.
template class CGraph2Components<CSDTypeTags>;
template class CGraph2Components<CFPTypeTags>;
template class CComp2Screened<CSDTypeTags>;
template class CComp2Screened<CFPTypeTags>;
template class CComp2CutSubcomps<CSDTypeTags>;
template class CComp2CutSubcomps<CFPTypeTags>;
template class CFullGraph2Parts<CSDTypeTags>;
template class CFullGraph2Parts<CFPTypeTags>;
