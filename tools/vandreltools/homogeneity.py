"""The homogeneity setting vandrel-run passes to vandrel, and the membership floor of PREFIX.clusters.tsv.

What vandrel's HOMOGENEITY h does (it is not a floor on the members'
similarity): during kernel finding it is the per-pair level a piece's minimum
cut must exceed to make a kernel, the similarity below which edges are pruned,
and the adoption threshold (a gene joins a kernel when its similarity to the
kernel's mean profile is at least h); at the end it sets the threshold for the
last merging and adoption: the lowest threshold, searched upwards from the
similarity between kernels, at which the kernels' pooled mean similarity
between members reaches h (h itself when the kernels are already below h).
Without h the last merge uses the mean of the fitted mates component, which on
large filtered or unfiltered matrices merges kernels into a few giant clusters.

auto: h = the AUTO_QUANTILE quantile of the similarities of a fixed random sample
of gene pairs, bounded to [AUTO_LOW, AUTO_HIGH] and rounded to 2 decimals: a
gene joins a cluster only at a similarity that fewer than 1 pair in 100 of the
data reaches.  It costs one pass over SAMPLE_PAIRS pairs, no extra vandrel run.

On data where large groups of genes share a profile, more than one pair in 100
are mates and the percentile lands among them: at that h vandrel clusters few
or no genes, or merges them all into one cluster.  When fewer than
AUTO_MIN_CLUSTERED of the genes end up in a cluster, or one cluster holds more
than AUTO_MAX_LARGEST of them, vandrel-run runs vandrel once more without
HOMOGENEITY (its own default) and says so; that second run reuses the
similarity and model caches of the first, so it repeats only kernel finding and
what follows.  On the benchmark's real sets (3,000 most variable genes) no
run falls back: they cluster 75-99% of the genes, the largest cluster 12-24%.
"""
import argparse
import sys

import numpy as np

from .merit import FPMerit, normalize
from .mixture import sample_fp_similarities

AUTO_QUANTILE = 0.99
AUTO_LOW, AUTO_HIGH = 0.3, 0.9
SAMPLE_PAIRS = 100000
AUTO_MIN_CLUSTERED = 0.25
AUTO_MAX_LARGEST = 0.5
DEFAULT_FLOOR = None  # no floor: PREFIX.clusters.tsv holds vandrel's clusters


def homogeneity_arg(text):
    if text in ("auto", "none"):
        return text
    try:
        h = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"must be 'auto', 'none' or a number, not {text!r}") from None
    if not 0 < h < 1:
        raise argparse.ArgumentTypeError("must lie strictly between 0 and 1")
    return h


def floor_arg(text):
    try:
        f = float(text)
    except ValueError:
        f = float("nan")
    if not -1 <= f <= 1:
        raise argparse.ArgumentTypeError(f"must be a number from -1 to 1, not {text!r}")
    return f


def auto_homogeneity(unit):
    """(h, text) from the normalized profiles."""
    sims = sample_fp_similarities(unit, count=SAMPLE_PAIRS, seed=1)
    q = float(np.quantile(sims, AUTO_QUANTILE)) if len(sims) else AUTO_LOW
    h = round(min(max(q, AUTO_LOW), AUTO_HIGH), 2)
    return h, (f"auto: {h:g} (the {AUTO_QUANTILE * 100:g}th percentile of {len(sims)} sampled pairwise "
               f"similarities is {q:.3f}; bounded to [{AUTO_LOW:g}, {AUTO_HIGH:g}])")


def apply_floor(clusters, gene_similarity, floor):
    """vandrel's clusters with every gene whose similarity to its cluster's mean profile is below floor
    set to 0 (unassigned)."""
    keep = (clusters > 0) & (np.nan_to_num(gene_similarity, nan=-np.inf) >= floor)
    return np.where(keep, clusters, 0)


def floored(values, similarity, clusters, floor):
    """(clusters after the floor, each gene's similarity to its vandrel cluster's mean profile)."""
    gene_similarity = FPMerit(normalize(values, similarity), clusters).gene_similarity
    return apply_floor(clusters, gene_similarity, floor), gene_similarity


def choose_homogeneity(prog, setting, values, similarity):
    """The HOMOGENEITY for vandrel (None: vandrel's own) from --homogeneity; auto is told on standard error."""
    if setting == "none":
        return None
    if setting not in (None, "auto"):
        return setting
    h, text = auto_homogeneity(normalize(values, similarity))
    print(f"{prog}: homogeneity: {text}", file=sys.stderr)
    return h


def auto_fell_short(setting, homogeneity, clusters):
    """Why an automatic h gave a clustering vandrel's own default should replace (None: it did not):
    fewer than AUTO_MIN_CLUSTERED of the genes in clusters, or one cluster with more than
    AUTO_MAX_LARGEST of them."""
    clusters = np.asarray(clusters)
    if setting not in (None, "auto") or homogeneity is None or len(clusters) == 0:
        return None
    clustered = float(np.mean(clusters > 0))
    if clustered < AUTO_MIN_CLUSTERED:
        return f"put {clustered:.0%} of the genes in clusters (fewer than {AUTO_MIN_CLUSTERED:.0%})"
    largest = float(np.bincount(clusters)[1:].max()) / len(clusters)
    if largest > AUTO_MAX_LARGEST:
        return f"put {largest:.0%} of the genes in one cluster (more than {AUTO_MAX_LARGEST:.0%})"
    return None
