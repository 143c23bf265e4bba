"""The warnings at the top of a report, each with what helps.

- one cluster holds more than LARGEST_SHARE of the genes and more than twice as many as the next
  largest, or more than half of the genes;
- more than FAR_SHARE of the clustered genes are far from their cluster's mean profile (similarity
  below FAR_SIMILARITY);
- the mates and non-mates components of the fitted model overlap: the area under both densities
  (each normalized to 1) is above OVERLAP_LIMIT, so a similarity says little about whether a pair
  belongs together;
- fewer than FEW_SAMPLES samples: each similarity rests on few values.
"""
import numpy as np
from scipy.stats import norm

from . import page

LARGEST_SHARE = 0.30
FAR_SIMILARITY = 0.5
FAR_SHARE = 0.25
OVERLAP_LIMIT = 0.5
FEW_SAMPLES = 8


def component_overlap(model):
    """The area under both component densities (overlap coefficient, 0 = apart, 1 = identical)."""
    lo = min(model.mean_mates - 8 * model.sd_mates, model.mean_non - 8 * model.sd_non)
    hi = max(model.mean_mates + 8 * model.sd_mates, model.mean_non + 8 * model.sd_non)
    x = np.linspace(lo, hi, 20001)
    both = np.minimum(norm.pdf(x, model.mean_mates, model.sd_mates), norm.pdf(x, model.mean_non, model.sd_non))
    return float(np.trapz(both, x))


def _homogeneity(run):
    return "not given" if run.homogeneity is None else page.number(run.homogeneity)


def _largest(doc, run, sizes, remedy):
    if not len(sizes) or not len(run.ids):
        return
    ordered = np.sort(sizes)[::-1]
    share = ordered[0] / len(run.ids)
    if share > 0.5 or (share > LARGEST_SHARE and (len(ordered) == 1 or ordered[0] > 2 * ordered[1])):
        c = int(np.argmax(sizes)) + 1
        doc.warn(f"Cluster {c} holds {int(sizes.max())} of the {len(run.ids)} genes ({share:.0%}); a cluster "
                 "that large is rarely one biological program.", remedy)


def _model(doc, run, remedy):
    if run.model is None or run.model.sd_mates <= 0 or run.model.sd_non <= 0:
        return
    overlap = component_overlap(run.model)
    doc.data["model_overlap"] = overlap
    if overlap > OVERLAP_LIMIT:
        doc.warn(f"The fitted mates and non-mates components overlap heavily ({overlap:.0%} of their area is "
                 "shared): the similarities hardly tell genes that belong together from the others, so the "
                 "clusters are weak.", remedy)


def fp_warnings(doc, run, merit, k):
    homog = _homogeneity(run)
    _largest(doc, run, merit.sizes,
             f"a higher --homogeneity (now {homog}) splits large loose clusters into tighter ones; genes that "
             "barely vary across the samples tend to gather in one large cluster: leave them out before clustering")
    clustered = merit.gene_similarity[~np.isnan(merit.gene_similarity)]
    if len(clustered):
        far = float((clustered < FAR_SIMILARITY).mean())
        doc.data["far_share"] = far
        if far > FAR_SHARE:
            doc.warn(f"{far:.0%} of the clustered genes have a similarity below {FAR_SIMILARITY} to their "
                     "cluster's mean profile: many members follow the cluster only loosely.",
                     f"a higher --homogeneity (now {homog}) keeps only genes close to their cluster's mean; the "
                     "gene lists put the most typical genes first")
    _model(doc, run, "leave out genes that barely vary and log-transform raw intensities before clustering; "
           "try --similarity dotproduct for data that are already centred (log ratios)")
    if run.samples is not None and len(run.samples) < FEW_SAMPLES:
        doc.warn(f"Only {len(run.samples)} samples: a correlation over so few values is high by chance for "
                 "many pairs of genes.", "add samples (replicates, more conditions) if you can; otherwise a "
                 f"higher --homogeneity (now {homog}) keeps only the tightest clusters")


def sd_warnings(doc, run, merit, k):
    _largest(doc, run, merit.sizes, "a giant cluster in similarity data usually means that most listed pairs "
             "have similar values: list fewer, stronger pairs (a stricter cut-off when the pairs were made)")
    _model(doc, run, "the listed similarities do not separate related from unrelated pairs: check how they "
           "were computed, and list fewer, stronger pairs")
