"""vandrel in Python: cluster the rows of a matrix in memory with the clustering program's own code.

    import vandrel
    result = vandrel.cluster(matrix)            # genes x samples: NumPy array or pandas DataFrame
    result.labels                               # one cluster number per row, 0 = unassigned
    vandrel.cluster_anndata(adata)              # labels in adata.var["vandrel"]

The labels are those a run of the program (vandrel-run) on the same matrix writes into
PREFIX.res.sol.  Each value becomes the 32-bit float the program reads from the text
vandrel-run writes for it (repr of the 64-bit value); float32 values are taken as they are.
Nothing is written unless a cache folder is given; the caches there are the program's own
(.distrib, .sim, .fpn), kept per matrix, so a later call on the same matrix reads them back.
Runs hold the GIL released; calls from several threads run one after the other.
"""
import hashlib
import os
import re
import shutil
import sys
import tempfile

import numpy as np

from ._core import Error, cluster_fingerprints, cluster_similarity_file, write_similarity_file

__all__ = ["Error", "Model", "Result", "cluster", "cluster_similarities", "cluster_anndata"]

_SIMILARITIES = {"correlation": ("CORRELATION", ".co"), "dotproduct": ("DOTPRODUCT", ".dp")}


class Model:
    """The mates/non-mates mixture of similarities: weights, means and standard deviations,
    each (mates, non-mates)."""

    def __init__(self, p_mates, means, sds):
        self.weights = (p_mates, 1.0 - p_mates)
        self.means = tuple(means)
        self.sds = tuple(sds)

    def __repr__(self):
        return f"Model(weights={self.weights}, means={self.means}, sds={self.sds})"


class Result:
    """labels (int64 per row, 0 = unassigned, 1 = largest cluster), ids, model,
    similarity_threshold and stage_seconds (wall-clock seconds per stage, in run order)."""

    def __init__(self, ids, raw):
        self.ids = list(ids)
        self.labels = raw["labels"]
        self.model = Model(raw["p_mates"], (raw["mates_mean"], raw["non_mates_mean"]),
                           (raw["mates_sd"], raw["non_mates_sd"]))
        self.similarity_threshold = raw["similarity_threshold"]
        self.stage_seconds = dict(raw["stage_seconds"])

    @property
    def clusters(self):
        """Number of clusters."""
        return int(self.labels.max()) if len(self.labels) else 0

    def __repr__(self):
        unassigned = int((self.labels == 0).sum())
        return f"<vandrel.Result: {len(self.labels)} rows, {self.clusters} clusters, {unassigned} unassigned>"


def _names(ids, forbidden=()):
    """The names the program gets: the ids when all are distinct blank-free tokens, else id1, id2, ..."""
    if all(i and not re.search(r"\s", i) and i not in forbidden for i in ids) and len(set(ids)) == len(ids):
        return list(ids)
    return [f"id{k + 1}" for k in range(len(ids))]


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or threads < 1:
        raise Error(f"threads is a positive whole number, not {threads!r}")
    return int(threads)


def _homogeneity(homogeneity):
    if homogeneity is None:
        return None
    h = float(homogeneity)
    if not 0.0 < h < 1.0:
        raise Error(f"homogeneity lies strictly between 0 and 1, not {homogeneity!r}")
    return h


def _matrix(X, ids):
    """(ids as strings, 2-D float32/float64 array without a copy where possible)."""
    pd = sys.modules.get("pandas")  # a DataFrame means pandas is loaded; importing it costs time
    if pd is not None and isinstance(X, pd.DataFrame):
        if ids is None:
            ids = X.index
        X = X.to_numpy()
    values = np.asarray(X)
    if values.dtype not in (np.float32, np.float64):
        if values.dtype.kind not in "biuf":
            raise Error(f"the matrix holds {values.dtype} values, not numbers")
        values = values.astype(np.float64)
    if values.ndim != 2:
        raise Error(f"expected a 2-D matrix (genes x samples), got {values.ndim} dimension(s)")
    n, samples = values.shape
    if n < 2:
        raise Error(f"the matrix has {n} row(s); clustering needs at least 2")
    if samples < 2:
        raise Error(f"the matrix has {samples} sample column(s); similarities need at least 2")
    ids = [f"id{k + 1}" for k in range(n)] if ids is None else [str(i) for i in ids]
    if len(ids) != n:
        raise Error(f"the matrix has {n} rows but {len(ids)} ids are given")
    return ids, values


def _cache_prefix(cache, names, values, suffix):
    """Caches of one matrix: <cache>/m<digest of names and values>; the program adds its suffixes."""
    if cache is None:
        return ""
    os.makedirs(cache, exist_ok=True)
    digest = hashlib.sha256()
    digest.update("\n".join(names).encode("utf-8"))
    digest.update(str(values.dtype).encode())
    digest.update(np.ascontiguousarray(values).data)
    return os.path.join(os.fspath(cache), "m" + digest.hexdigest()[:24])


def cluster(X, ids=None, similarity="correlation", homogeneity=None, threads=None, cache=None,
            progress=False):
    """Clusters the rows (genes) of X (genes x samples: 2-D array or DataFrame, index = ids).

    similarity: "correlation" or "dotproduct"; homogeneity: the wanted mean similarity within
    clusters (0 < h < 1) or None for the program's own choice; threads: None for VANDREL_THREADS or
    the number of cores (results never depend on it); cache: a folder for the program's caches;
    progress: print the program's progress lines.  Raises vandrel.Error (a ValueError) on bad input.
    """
    key = str(similarity).lower()
    if key not in _SIMILARITIES:
        raise Error(f"similarity is 'correlation' or 'dotproduct', not {similarity!r}")
    ids, values = _matrix(X, ids)
    names = _names(ids)
    prefix = _cache_prefix(cache, names, values, _SIMILARITIES[key][1])
    raw = cluster_fingerprints(names, values, _SIMILARITIES[key][0], _homogeneity(homogeneity),
                               _threads(threads), prefix, bool(progress))
    return Result(ids, raw)


def cluster_similarities(ids, pairs, threads=None, cache=None, progress=False):
    """Clusters elements given by similarity data (SD): ids, and pairs as (i, j, similarity) with
    i, j indices into ids (an iterable of triples or an array of shape (m, 3)).  Pairs not given
    are taken as less similar than any given.  The program reads such data from a file: it is
    written into the cache folder, or else into a temporary folder removed afterwards."""
    ids = [str(i) for i in ids]
    n = len(ids)
    if n < 2:
        raise Error(f"{n} element(s) given; clustering needs at least 2")
    table = np.asarray(pairs, dtype=np.float64)
    if table.size == 0:
        table = table.reshape(0, 3)
    if table.ndim != 2 or table.shape[1] != 3:
        raise Error(f"pairs are (i, j, similarity) triples, not an array of shape {table.shape}")
    first, second, values = table[:, 0], table[:, 1], table[:, 2]
    for name, column in (("i", first), ("j", second)):
        if not np.all((column == np.floor(column)) & (column >= 0) & (column < n)):
            raise Error(f"pair index {name} is a whole number from 0 to {n - 1}")
    if not np.all(np.isfinite(values)):
        raise Error("a pair's similarity is missing (NaN) or infinite")
    order = np.lexsort((second, first))
    first, second, values = first[order].astype(np.int64), second[order].astype(np.int64), values[order]
    names = _names(ids, forbidden=("NAMES:", "VALUES:"))
    digest = hashlib.sha256("\n".join(names).encode("utf-8"))
    for column in (first, second, values):
        digest.update(np.ascontiguousarray(column).data)
    folder = cache if cache is not None else tempfile.mkdtemp(prefix="vandrel-")
    try:
        os.makedirs(folder, exist_ok=True)
        prefix = os.path.join(os.fspath(folder), "s" + digest.hexdigest()[:24])
        if not os.path.exists(prefix + ".sim"):
            write_similarity_file(prefix + ".sim.part", names, first, second, values)
            os.replace(prefix + ".sim.part", prefix + ".sim")
        raw = cluster_similarity_file(prefix, _threads(threads), bool(progress))
    finally:
        if cache is None:
            shutil.rmtree(folder, ignore_errors=True)
    return Result(ids, raw)


def cluster_anndata(adata, layer=None, genes=None, key="vandrel", **options):
    """Clusters the genes (variables) of an AnnData object over its cells/samples (observations).

    layer: a layer name instead of adata.X; genes: a subset of adata.var_names (or a boolean mask);
    the labels go to adata.var[key] (0 for genes not clustered or unassigned).  Other options as
    for cluster().  Returns the Result."""
    matrix = adata.X if layer is None else adata.layers[layer]
    if genes is None:
        columns = np.arange(adata.n_vars)
    else:
        mask = np.asarray(genes)
        if mask.dtype == bool:
            if mask.shape != (adata.n_vars,):
                raise Error(f"a gene mask has {adata.n_vars} entries, not {mask.shape}")
            columns = np.flatnonzero(mask)
        else:
            columns = adata.var_names.get_indexer(list(genes))
            if (columns < 0).any():
                missing = [g for g, c in zip(genes, columns) if c < 0][:5]
                raise Error(f"genes not in adata.var_names: {missing}")
    if hasattr(matrix, "toarray"):  # sparse: densify the chosen genes only
        chosen = matrix[:, columns].toarray()
    elif genes is None:
        chosen = np.asarray(matrix)  # the transposed view below copies nothing
    else:
        chosen = np.asarray(matrix)[:, columns]
    result = cluster(chosen.T, ids=list(adata.var_names[columns]), **options)
    labels = np.zeros(adata.n_vars, dtype=np.int64)
    labels[columns] = result.labels
    adata.var[key] = labels
    return result
