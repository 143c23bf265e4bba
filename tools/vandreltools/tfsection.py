"""The report's "Transcription factors" section: per cluster the TFs whose hits are enriched in the
cluster's promoters, with tfenrich's hyper-geometric and empirical p-values (Bonferroni-corrected)."""
import os

from . import page
from .errors import InputError
from .tfresult import read_result
from .tfstep import TF_PVAL, read_screen_pvalues


def _load(prefix):
    result, log = prefix + ".tfenrich.txt", prefix + ".tfenrich.log"
    if not (os.path.exists(result) and os.path.exists(log)):
        return None
    return read_result(result), read_screen_pvalues(log)


def section(doc, prefix):
    """Adds the section to the report doc, from PREFIX.targets.txt, PREFIX.tfenrich.txt and
    PREFIX.tfenrich.log; nothing when the run did not look for transcription factors."""
    if not prefix or not os.path.exists(prefix + ".targets.txt"):
        return
    doc.section("transcription-factors", "Transcription factors", _parts(prefix, doc.data))


def _parts(prefix, data):
    parts = []
    try:
        loaded = _load(prefix)
    except (InputError, OSError) as e:
        return parts + [f'<p class="note">The tfenrich results could not be read: {page.esc(e)}</p>']
    if loaded is None:
        return parts + ['<p class="note">No cluster was large enough to test for enriched transcription '
                        'factors (see PREFIX.targets.txt).</p>']
    pairs, screen = loaded
    tfs = sorted({p.tf for p in pairs})
    sets = sorted({p.target_set for p in pairs})
    parts.append(f'<p class="note">Promoters of the analyzed genes scanned with tfenrich-scan (p &lt; 1e-4 per '
                 f'window); {len(tfs)} TFs tested in {len(sets)} cluster(s) against all scanned promoters; '
                 f'hyper-geometric (HG) and empirical tests, p-values multiplied by the {len(tfs) * len(sets)} '
                 f'tests (Bonferroni); listed when either is below {TF_PVAL}. An empirical p-value of 0 means '
                 'that none of the random promoter sets reached the cluster\'s score.</p>')
    enriched = {}
    for p in pairs:
        if (p.target_set, p.tf) in screen:
            hg, emp = screen[(p.target_set, p.tf)]
            enriched.setdefault(p.target_set, []).append((p, hg, emp))
    data["transcription_factors"] = {
        str(s): [{"tf": p.tf, "hg_p": hg, "emp_p": emp, "coverage": p.set_coverage, "size": p.set_size,
                  "bg_coverage": p.bg_coverage, "bg_size": p.bg_size} for p, hg, emp in enriched.get(s, [])]
        for s in sets}
    for s in sets:
        rows = sorted(enriched.get(s, []), key=lambda r: (r[1] if r[1] is not None else 2.0, r[0].tf))
        size = next(p.set_size for p in pairs if p.target_set == s)
        parts.append(f"<h3>Cluster {s} ({size} promoters scanned)</h3>")
        if not rows:
            parts.append('<p class="note">No enriched transcription factor.</p>')
            continue
        parts.append(page.table(
            ["TF", "HG p-value", "empirical p-value", "promoters with a hit", "in the background"],
            [(p.tf, "–" if hg is None else f"{hg:.2e}", "–" if emp is None else f"{emp:.2e}",
              f"{p.set_coverage} of {p.set_size}", f"{p.bg_coverage} of {p.bg_size}") for p, hg, emp in rows]))
    return parts
