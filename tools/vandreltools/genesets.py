"""Gene sets and their over-representation in clusters.

GMT files (the format of MSigDB and most gene-set tools): one set per line, tab-separated: the set's
name, a description (may be empty or "na"), then its genes.  Lines that are blank or start with "#"
are skipped; a gene written twice in one set counts once; a set whose name was already read (in the
same or an earlier file) is dropped when it holds the same genes and refused when it holds others.

Over-representation: for each cluster and each gene set, the hyper-geometric tail probability of
seeing at least the observed overlap when drawing the cluster's genes from the universe.  The
universe is the analyzed genes that are in at least one of the sets read; set and cluster sizes are
counted within it.  Sets with fewer than MIN_SET_SIZE or more than MAX_SET_SIZE genes in the universe
are not tested (too small to say anything, or too broad to mean anything).  Every (cluster, set)
pair tested counts as one test, overlap 0 included, and the Benjamini-Hochberg correction runs over
all of them at once.  Ids are compared exactly as written.
"""
import numpy as np
from scipy import sparse
from scipy.stats import hypergeom

from .errors import InputError
from .textfile import numbered_lines, open_text

MIN_SET_SIZE = 5
MAX_SET_SIZE = 500
# Below this share of the analyzed ids found in the sets, the ids are most likely of another kind.
LOW_MATCH_SHARE = 0.10


class GeneSet:
    def __init__(self, name, description, genes, source, line):
        self.name = name
        self.description = description
        self.genes = genes  # tuple, in file order, each gene once
        self.source = source
        self.line = line


def read_gmt(path, seen=None):
    """The sets of one GMT file. seen (name -> GeneSet) carries the sets of earlier files, so that a
    name read before is checked against them; it is updated with the sets read here."""
    seen = {} if seen is None else seen
    sets = []
    with open_text(path) as stream:
        for number, text in numbered_lines(path, stream):
            line = text.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 2:
                raise InputError(path, number, "not a GMT line (name, description and genes separated by tabs)",
                                 line[:60])
            name = fields[0].strip()
            if not name:
                raise InputError(path, number, "the set has no name")
            description = fields[1].strip()
            if description.lower() == "na":
                description = ""
            genes = tuple(dict.fromkeys(g.strip() for g in fields[2:] if g.strip()))
            earlier = seen.get(name)
            if earlier is not None:
                if set(earlier.genes) == set(genes):
                    continue
                raise InputError(path, number, f"the set is read again with other genes (first at "
                                 f"{earlier.source}, line {earlier.line})", name)
            gene_set = GeneSet(name, description, genes, path, number)
            seen[name] = gene_set
            sets.append(gene_set)
    return sets


def read_gmts(paths):
    """The sets of several GMT files, in file order."""
    seen = {}
    sets = []
    for path in paths:
        sets += read_gmt(path, seen)
    return sets


def benjamini_hochberg(p):
    """Benjamini-Hochberg adjusted p-values (q-values) of p, in the order of p.

    SciPy from 1.11 on has it as scipy.stats.false_discovery_control; Debian 12 ships 1.10, so when
    that is missing: sort p ascending, q_(i) = min over j >= i of p_(j) * m / j, at most 1."""
    p = np.asarray(p, dtype=np.float64)
    if p.size == 0:
        return p.copy()
    try:
        from scipy.stats import false_discovery_control
    except ImportError:
        false_discovery_control = None
    if false_discovery_control is not None:
        return false_discovery_control(p, method="bh")
    order = np.argsort(p, kind="stable")
    m = p.size
    scaled = p[order] * m / np.arange(1, m + 1)
    q_sorted = np.minimum.accumulate(scaled[::-1])[::-1]
    q = np.empty(m)
    q[order] = np.minimum(q_sorted, 1.0)
    return q


TAIL_CHUNK = 1 << 21


def upper_tail(x, universe, set_size, drawn):
    """P(overlap >= x) per test: the sum of SciPy's hyper-geometric probabilities of x, x + 1, ...,
    min(set_size, drawn).  SciPy's own hypergeom.sf sums them the same way but one test at a time
    (in a Python loop); here the terms of many tests go through one hypergeom.logpmf call (SciPy
    1.10's pmf costs about a millisecond a term for universes of thousands, its logpmf a microsecond).
    Overlap 0 gives 1 without a sum."""
    x = np.asarray(x, dtype=np.int64)
    set_size = np.asarray(set_size, dtype=np.int64)
    drawn = np.asarray(drawn, dtype=np.int64)
    p = np.ones(len(x))
    todo = np.flatnonzero(x > 0)
    terms = np.maximum(np.minimum(set_size[todo], drawn[todo]) - x[todo] + 1, 0)
    p[todo[terms == 0]] = 0.0
    todo, terms = todo[terms > 0], terms[terms > 0]
    start = 0
    while start < len(todo):
        stop = start + max(1, int(np.searchsorted(np.cumsum(terms[start:]), TAIL_CHUNK)))
        part, counts = todo[start:stop], terms[start:stop]
        owner = np.repeat(np.arange(len(part)), counts)
        first = np.concatenate([[0], np.cumsum(counts)[:-1]])
        k = x[part][owner] + np.arange(int(counts.sum())) - first[owner]
        mass = np.exp(hypergeom.logpmf(k, universe, set_size[part][owner], drawn[part][owner]))
        p[part] = np.add.reduceat(mass, first)
        start = stop
    return np.clip(p, 0.0, 1.0)


class Enrichment:
    """Over-representation of every gene set tested in every cluster.

    Per test (arrays of one length, ordered by cluster, then p-value, then set order): cluster
    (1-based), set (index into sets), overlap, set_size and cluster_size (within the universe),
    p and q.  overlap_genes(t) names the genes of test t."""

    def __init__(self, ids, clusters, sets, min_size=MIN_SET_SIZE, max_size=MAX_SET_SIZE):
        ids = list(ids)
        clusters = np.asarray(clusters, dtype=np.int64)
        self.sets = sets
        self.analyzed = len(ids)
        self.min_size, self.max_size = min_size, max_size
        index = {g: k for k, g in enumerate(ids)}
        rows, cols = [], []
        for s, gene_set in enumerate(sets):
            for g in gene_set.genes:
                k = index.get(g)
                if k is not None:
                    rows.append(k)
                    cols.append(s)
        incidence = sparse.csr_matrix((np.ones(len(rows), dtype=np.int64), (rows, cols)),
                                      shape=(len(ids), len(sets)))
        in_universe = np.asarray(incidence.sum(axis=1)).ravel() > 0
        self.universe = int(in_universe.sum())
        self.example_ids = ids[:3]
        self.example_set_genes = [g for s in sets for g in s.genes][:3]
        set_sizes = np.asarray(incidence.sum(axis=0)).ravel()
        self.set_sizes = set_sizes
        tested = np.flatnonzero((set_sizes >= min_size) & (set_sizes <= max_size))
        self.sets_tested = int(len(tested))
        k = int(clusters.max()) if len(clusters) else 0
        self.k = k
        member = (clusters > 0) & in_universe
        onehot = sparse.csr_matrix((np.ones(int(member.sum()), dtype=np.int64),
                                    (np.flatnonzero(member), clusters[member] - 1)), shape=(len(ids), max(k, 1)))
        self.cluster_sizes = np.asarray(onehot.sum(axis=0)).ravel()[:k]
        overlap = (onehot.T @ incidence[:, tested]).toarray()[:k]  # clusters x tested sets
        cl = np.repeat(np.arange(1, k + 1), len(tested))
        st = np.tile(tested, k)
        x = overlap.ravel()
        big_k = set_sizes[st]
        n = self.cluster_sizes[cl - 1] if k else np.zeros(0, dtype=np.int64)
        p = upper_tail(x, self.universe, big_k, n)
        q = benjamini_hochberg(p)
        order = np.lexsort((st, p, cl))
        self.cluster, self.set, self.overlap = cl[order], st[order], x[order]
        self.set_size, self.cluster_size, self.p, self.q = big_k[order], n[order], p[order], q[order]
        self._ids = ids
        self._incidence = incidence.tocsc()
        self._clusters = clusters

    @property
    def tests(self):
        return len(self.p)

    def expected(self, t):
        return self.cluster_size[t] * self.set_size[t] / self.universe if self.universe else 0.0

    def overlap_genes(self, t):
        m = self._incidence
        genes = m.indices[m.indptr[self.set[t]]:m.indptr[self.set[t] + 1]]
        genes = genes[self._clusters[genes] == self.cluster[t]]
        return [self._ids[g] for g in sorted(genes)]

    def cluster_tests(self, c):
        """The tests of cluster c, lowest p first."""
        return np.flatnonzero(self.cluster == c)

    def low_match(self):
        """A message when almost none of the analyzed ids are in any set (ids of another kind), else None."""
        if self.analyzed == 0 or self.universe >= LOW_MATCH_SHARE * self.analyzed:
            return None
        return (f"only {self.universe} of the {self.analyzed} analyzed ids are in any of the gene sets "
                f"(analyzed ids look like {', '.join(map(repr, self.example_ids))}; the sets hold ids like "
                f"{', '.join(map(repr, self.example_set_genes)) or 'none'}). Ids are compared as written: "
                "use gene sets of the same id type as the input (gene symbols, Entrez ids, probe ids) or "
                "convert the input's ids first.")

    def tsv(self):
        """All tests with at least one gene in common, by cluster and p-value."""
        out = ["cluster\tset\tdescription\toverlap\tset_size\tcluster_size\tuniverse\texpected\tp\tq\tgenes\n"]
        for t in np.flatnonzero(self.overlap > 0):
            s = self.sets[self.set[t]]
            out.append(f"{self.cluster[t]}\t{s.name}\t{s.description}\t{self.overlap[t]}\t{self.set_size[t]}\t"
                       f"{self.cluster_size[t]}\t{self.universe}\t{self.expected(t):.4g}\t{self.p[t]:.4g}\t"
                       f"{self.q[t]:.4g}\t{','.join(self.overlap_genes(t))}\n")
        return "".join(out)
