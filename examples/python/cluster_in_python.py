#!/usr/bin/python3
"""vandrel from Python, cell by cell as in a notebook.

Run from the source tree after scripts/test.sh (which builds the module into build/python):
    PYTHONPATH=build/python python3 examples/python/cluster_in_python.py
or anywhere once `cmake --install build` has put the module where python3 finds it.
"""
# %% A matrix of genes x samples: 600 genes in 6 co-expressed groups plus 100 noise genes.
import numpy as np
import pandas as pd

import vandrel

rng = np.random.default_rng(0)
samples = 24
patterns = rng.standard_normal((6, samples)) * 2
rows = [patterns[g] + rng.standard_normal(samples) * 0.4 for g in range(6) for _ in range(100)]
rows += [rng.standard_normal(samples) * 2 for _ in range(100)]
genes = pd.DataFrame(np.array(rows), index=[f"g{k:03d}" for k in range(700)],
                     columns=[f"s{k}" for k in range(samples)])

# %% Cluster the rows; labels[i] is row i's cluster (1 = largest), 0 = left unassigned.
result = vandrel.cluster(genes)
print(result)
print(pd.Series(result.labels, index=genes.index).value_counts().sort_index())

# %% The fitted mates/non-mates model, the similarity threshold and where the time went.
print(result.model)
print("similarity threshold", result.similarity_threshold)
for stage, seconds in result.stage_seconds.items():
    print(f"{stage:32s} {seconds:.3f} s")

# %% Tighter clusters: a wanted mean similarity within clusters.
tight = vandrel.cluster(genes, homogeneity=0.8)
print("homogeneity 0.8:", tight)

# %% An AnnData object (cells/samples x genes): labels go to adata.var["vandrel"].
import anndata  # noqa: E402

adata = anndata.AnnData(X=genes.to_numpy().T, var=pd.DataFrame(index=genes.index), dtype=np.float64)
vandrel.cluster_anndata(adata, genes=list(genes.index[:300]))
print(adata.var["vandrel"].value_counts().sort_index())

# %% Similarity data: pairs (i, j, similarity) of the elements named in ids, here the
# positive correlations of the first 300 genes (pairs not listed count as less similar).
corr = np.corrcoef(genes.to_numpy()[:300])
i, j = np.triu_indices(300, k=1)
keep = corr[i, j] > 0
pairs = np.column_stack([i[keep], j[keep], corr[i, j][keep]])
print(vandrel.cluster_similarities(list(genes.index[:300]), pairs))

# %% Bad input is a vandrel.Error (a ValueError) with the reason.
try:
    vandrel.cluster(np.array([[1.0, np.nan, 2.0], [0.5, 1.0, 3.0]]))
except vandrel.Error as error:
    print("vandrel.Error:", error)
