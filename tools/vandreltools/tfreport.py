"""The HTML report of a tfenrich result: the multiple-testing correction stated first, a heatmap of
-log10 hyper-geometric (HG) p-values (TF x target-set) and the table of enriched pairs with both
p-values when both tests ran.

The result file holds only the HG p-values; the tests run, the correction and the empirical p-values
are in tfenrich's printed output, read when given (log).  Without a correction by the run, the
report adds Benjamini-Hochberg q-values over every HG p-value in the file."""
import math
import os

import numpy as np

from . import figures, page
from .genesets import benjamini_hochberg

MAX_HEATMAP_TFS = 60
DATA_ID = "tfenrich-report-data"


def log_p(p):
    return -math.log10(p) if p > 0 else math.inf


def _correction(log, tests):
    if log is None:
        return ("not known: the result file does not record it; give the run's printed output with --log "
                "to have it stated here", "unknown")
    if log.fix == "bonferroni":
        return f"Bonferroni (the run multiplied each p-value by the number of tests, at most 1); {tests}", "bonferroni"
    return f"none: the p-values are not corrected for the {tests}", "none"


def build_tf_report(pairs, source, threshold=None, log=None):
    """threshold None: the enriched pairs are those the run listed members for (below its -pval).
    log: the run's printed output (tfresult.RunLog) or None."""
    sets = sorted({q.target_set for q in pairs})
    tfs = list(dict.fromkeys(q.tf for q in pairs))
    grid = np.full((len(tfs), len(sets)), np.nan)
    tf_row = {t: k for k, t in enumerate(tfs)}
    set_col = {s: k for k, s in enumerate(sets)}
    for q in pairs:
        grid[tf_row[q.tf], set_col[q.target_set]] = log_p(q.p)
    with_emp = log is not None and "emp" in log.tests
    tests_text = f"{len(pairs)} TF x target-set pairs tested"
    correction, fix = _correction(log, tests_text)
    qvalues = benjamini_hochberg([q.p for q in pairs]) if fix != "bonferroni" and pairs else None
    q_of = {(q.target_set, q.tf): v for q, v in zip(pairs, qvalues)} if qvalues is not None else {}
    enriched = [q for q in pairs if (q.enriched if threshold is None else q.p < threshold)]
    enriched.sort(key=lambda q: (q.p, q.target_set, q.tf))
    emp = (lambda q: log.printed.get((q.target_set, q.tf), {}).get("emp")) if with_emp else (lambda q: None)
    doc = page.Document(f"tfenrich result: {os.path.basename(source)}", DATA_ID)
    doc.data.update({"pairs": len(pairs), "tfs": len(tfs), "target_sets": sets, "correction": fix,
                     "tests": sorted(log.tests) if log else None, "enriched": [
                         {"target_set": q.target_set, "tf": q.tf, "p": q.p, "emp_p": emp(q),
                          "q": q_of.get((q.target_set, q.tf))} for q in enriched]})
    listed_by = ("(as listed by the run" + (f": HG p-value below {log.threshold:g})" if log and log.threshold
                                            is not None else ")") if threshold is None
                 else f"(HG p-value below {threshold:g})")
    rows = [("multiple-testing correction", correction),
            ("tests run", "not known (no --log)" if log is None else
             " and ".join({"hg": "hyper-geometric (HG)", "emp": "empirical"}[t] for t in ("hg", "emp")
                          if t in log.tests) or "none"),
            ("result file", source), ("TFs", len(tfs)), ("target-sets", ", ".join(map(str, sets)) or "none"),
            ("pairs tested", len(pairs)), ("enriched pairs", f"{len(enriched)} {listed_by}")]
    if log is not None:
        rows.insert(2, ("printed output read", log.path))
    doc.section("run", "Run", [page.table(["item", "value"], rows, text_columns=(0, 1))])
    if fix != "bonferroni" and enriched:
        cut = threshold if threshold is not None else (log.threshold if log else None)
        chance = f" about {len(pairs) * cut:.1f} pairs fall below {cut:g} by chance alone;" if cut else ""
        lead = (f"The p-values of the listed pairs are not corrected for the {len(pairs)} tests:" if fix == "none" else
                f"The result file does not record whether its p-values are corrected for the {len(pairs)} tests "
                "(--log with the run's printed output tells); if they are not,")
        doc.warn(f"{lead}{chance} "
                 f"the q column gives Benjamini-Hochberg q-values over all {len(pairs)} HG p-values in the file, "
                 f"and {sum(1 for v in qvalues if v < 0.05)} pairs have q below 0.05.",
                 "read the q column, or run tfenrich with -fix bonf" + ("" if log else "; give --log"))
    if not pairs:
        doc.section("pairs", "Enriched pairs", [page.note("The file holds no hyper-geometric results (was the "
                                                          "HG test off?).")])
        return doc.html()
    finite = grid[np.isfinite(grid)]
    vmax = max(float(finite.max()) if finite.size else 1.0, 1.0)
    shown = np.where(np.isinf(grid), vmax, grid)
    order = np.argsort(-np.nan_to_num(grid, nan=0.0).max(axis=1), kind="stable")  # p = 0 first
    title = "−log10 HG p-value per TF and target-set"
    if len(tfs) > MAX_HEATMAP_TFS:
        order = order[:MAX_HEATMAP_TFS]
        title += f"\n(the {MAX_HEATMAP_TFS} TFs of lowest p-value of {len(tfs)})"
    if np.isinf(grid).any():
        title += "\n(p-value 0 drawn at the top of the scale)"
    doc.data["heatmap_tfs"] = [tfs[k] for k in order]
    doc.section("heatmap", "Heatmap", [page.image(figures.tf_heatmap_figure(
        shown[order], [tfs[k] for k in order], [str(s) for s in sets], title, vmax), "heatmap", "heatmap")])
    parts = []
    if enriched:
        header = ["target-set", "TF", "HG p-value", "−log10 HG p"]
        if with_emp:
            header.append("empirical p-value")
        if qvalues is not None:
            header.append("HG q (BH)")
        header += ["set hits", "set coverage", "set size", "BG hits", "BG coverage", "BG size", "fold (coverage)",
                   "members with hits"]
        rows = []
        for q in enriched:
            row = [q.target_set, q.tf, f"{q.p:.2e}", page.number(log_p(q.p), 3)]
            if with_emp:
                e = emp(q)
                row.append("–" if e is None else f"{e:.2e}")
            if qvalues is not None:
                row.append(page.pvalue(q_of[(q.target_set, q.tf)]))
            row += [q.set_hits, q.set_coverage, q.set_size, q.bg_hits, q.bg_coverage, q.bg_size,
                    page.number(q.fold, 3), " ".join(q.members)]
            rows.append(row)
        parts.append(page.table(header, rows, text_columns=(1, len(header) - 1)))
        if with_emp:
            parts.append(page.note("Empirical p-values as the run printed them; '–': not printed (the run "
                                   "prints a pair only when one of its p-values is below its threshold)."))
    else:
        parts.append(page.note("No pair is enriched."))
    doc.section("pairs", "Enriched pairs", parts)
    return doc.html()
