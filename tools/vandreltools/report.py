"""The HTML report of one vandrel run: warnings with their remedies, settings and counts, cluster
sizes, gene-set enrichment, per-cluster mean profiles (per sample group too), a heatmap, the gene
list of every cluster, the fitted model over a histogram of similarities and the figures of merit.

The page is a page.Document: each part below adds its section with one doc.section(...) call, in
reading order, in build_report."""
import os

import numpy as np

from . import advice, figures, page
from .matrix import read_orig
from .merit import FPMerit, SDMerit, normalize
from .mixture import model_curves, sample_fp_similarities, sample_values
from .pairs import read_sim
from .prepsection import preprocessing_section
from .vandrelfiles import (model_path, read_distrib, read_params, read_sample_names, read_solution,
                           resolve_prefix)
from .errors import InputError
from . import samples as samples_module
from .tfsection import section as tf_section

HEATMAP_ROWS = 1500
DATA_ID = "vandrel-report-data"


class RunData:
    """Everything a report shows, gathered from a run's files or handed over by vandrel-run."""

    def __init__(self, data_type, ids, clusters, *, similarity=None, homogeneity=None, samples=None,
                 values=None, pairs=None, model=None, left_out=None, input_prefix="", output_prefix="",
                 groups=None):
        self.data_type = data_type
        self.ids = ids
        self.clusters = np.asarray(clusters, dtype=np.int64)
        self.similarity = similarity
        self.homogeneity = homogeneity
        self.samples = samples
        self.values = values
        self.pairs = pairs
        self.model = model
        self.left_out = left_out
        self.input_prefix = input_prefix
        self.output_prefix = output_prefix
        self.groups = groups  # samples.SampleGroups or None


def load_run(params_path):
    """Gathers a run's data from its parameters file and the files it names."""
    params = read_params(params_path)
    inp = resolve_prefix(params.input_prefix, params_path)
    out = resolve_prefix(params.output_prefix, params_path)
    names, clusters = read_solution(out + ".res.sol")
    left_out = None
    dropped = out + ".dropped.txt"
    if os.path.exists(dropped):
        with open(dropped, encoding="utf-8") as f:
            left_out = sum(1 for line in f if line.strip())
    path = model_path(params.data_type, params.similarity, inp, out)
    model = read_distrib(path) if path else None
    common = dict(model=model, left_out=left_out, input_prefix=inp, output_prefix=out)
    if params.data_type == "FP":
        matrix = read_orig(inp + ".orig")
        if matrix.dropped:
            raise InputError(inp + ".orig", 0, f"holds missing values (row {matrix.dropped[0]!r})")
        if len(matrix.ids) != len(names):
            raise InputError(out + ".res.sol", 0, f"lists {len(names)} genes, the input {len(matrix.ids)}")
        return RunData("FP", names, clusters, similarity=params.similarity, homogeneity=params.homogeneity,
                       samples=read_sample_names(inp, len(matrix.samples)) or matrix.samples,
                       values=matrix.values, **common)
    pairs = read_sim(inp + ".sim")
    if len(pairs.names) != len(names):
        raise InputError(out + ".res.sol", 0, f"lists {len(names)} genes, the input {len(pairs.names)}")
    return RunData("SD", names, clusters, pairs=pairs, **common)


TOP_SETS = 10
SIGNIFICANT_Q = 0.05


def _settings(run, k, singletons):
    rows = [("data type", "FP (expression profiles)" if run.data_type == "FP" else "SD (similarity values)")]
    if run.data_type == "FP":
        rows.append(("similarity", "Pearson correlation" if run.similarity == "correlation" else "cosine (dot product)"))
        rows.append(("homogeneity setting", "not given" if run.homogeneity is None else page.number(run.homogeneity)))
        rows.append(("samples", len(run.samples)))
        if run.groups is not None:
            g = run.groups
            rows.append(("sample groups", f"{len(g.levels)} ({', '.join(g.levels)}), column {g.column!r} of {g.source}"))
    rows += [("input prefix", run.input_prefix), ("output prefix", run.output_prefix),
             ("model file", run.model.path if run.model and run.model.path else "none found"),
             ("genes", len(run.ids)), ("clusters", k), ("genes in clusters", len(run.ids) - singletons),
             ("singletons", singletons), ("rows left out", "unknown" if run.left_out is None else run.left_out)]
    return page.table(["setting", "value"], rows, text_columns=(0, 1))


def _model_section(doc, run, sample):
    parts = []
    curves = None
    if run.model is not None:
        m = run.model
        lo = min([m.mean_non - 4 * m.sd_non, m.mean_mates - 4 * m.sd_mates] + ([sample.min()] if len(sample) else []))
        hi = max([m.mean_non + 4 * m.sd_non, m.mean_mates + 4 * m.sd_mates] + ([sample.max()] if len(sample) else []))
        curves = model_curves(m, lo, hi)
        doc.data["model"] = {"p_mates": m.p_mates, "mean_mates": m.mean_mates, "sd_mates": m.sd_mates,
                             "mean_non_mates": m.mean_non, "sd_non_mates": m.sd_non,
                             "x": curves[0].tolist(), "mates": curves[1].tolist(),
                             "non_mates": curves[2].tolist(), "mixture": curves[3].tolist()}
        parts.append(page.table(["component", "weight", "mean", "SD"], [
            ("mates", page.number(m.p_mates), page.number(m.mean_mates), page.number(m.sd_mates)),
            ("non-mates", page.number(1 - m.p_mates), page.number(m.mean_non), page.number(m.sd_non))]))
    else:
        parts.append(page.note("No model file was found; only the histogram is shown."))
    doc.data["histogram_pairs"] = int(len(sample))
    parts.append(page.image(figures.model_figure(sample, curves, "Similarities of a sample of pairs and the fitted model"),
                            "model", "model"))
    doc.section("model", "Fitted mates/non-mates model", parts)


def _sample_layout(run):
    """The samples' order on the figures (by group when groups are known), their names and colours."""
    groups = run.groups
    if groups is None:
        order = np.arange(len(run.samples))
        return order, [run.samples[k] for k in order], None
    order = np.array(groups.order())
    return order, [run.samples[k] for k in order], [groups.colour(groups.groups[k]) for k in order]


def _heatmap(doc, run, unit, order_key):
    clusters = run.clusters
    members = np.flatnonzero(clusters > 0)
    if len(members) == 0:
        return
    order = members[np.lexsort((-order_key[members], clusters[members]))]
    total = len(order)
    sampled = total > HEATMAP_ROWS
    if sampled:
        order = order[np.unique(np.linspace(0, total - 1, HEATMAP_ROWS).round().astype(int))]
    columns, names, colours = _sample_layout(run)
    rows = unit[order][:, columns] * np.sqrt(unit.shape[1])
    title = "Standardized profiles of the clustered genes by cluster, most typical first"
    if sampled:
        title += f"\n(sampled: {len(order)} of {total} genes, evenly spread over the clusters)"
    doc.data["heatmap"] = {"rows": int(len(order)), "of": int(total), "sampled": bool(sampled)}
    doc.data["heatmap_sample_labels"] = figures.sample_labels(names, figures.MAX_HEATMAP_LABELS)[1]
    label = "z-score" if run.similarity == "correlation" else "value / root mean square"
    parts = []
    if run.groups is not None:
        parts.append(page.note("Samples ordered by group; the strip above the heatmap gives the group:"))
        parts.append(_legend(run.groups))
    parts.append(page.image(figures.heatmap_figure(rows, clusters[order], names, title, label, colours),
                            "heatmap", "heatmap"))
    doc.section("heatmap", "Heatmap", parts)


def _legend(groups):
    pairs = [(g, groups.colour(g)) for g in groups.levels]
    if groups.missing:
        pairs.append((samples_module.NOT_GIVEN, groups.colour(None)))
    return page.swatches(pairs)


def _profiles(doc, run, unit, merit, k):
    scale = np.sqrt(unit.shape[1])
    label = "z-score" if run.similarity == "correlation" else "value / RMS"
    columns, names, colours = _sample_layout(run)
    groups = run.groups
    parts = [page.note(f"Per cluster: the mean of the members' standardized profiles ({label}) with a band of "
                       "±1 standard deviation of the members at each sample"
                       + ("; samples ordered by group, and on the right the mean (±1 SD over the group's "
                          "samples) of the cluster's mean profile per group." if groups else "."))]
    if groups is not None:
        parts.append(_legend(groups))
    parts.append('<div class="profiles">')
    per_group = []
    for c in range(1, k + 1):
        rows = unit[run.clusters == c] * scale
        mean = rows.mean(axis=0)
        title = f"cluster {c}: {len(rows)} genes, homogeneity {page.number(merit.cluster_homogeneity[c - 1], 3)}"
        group_means = None
        if groups is not None:
            group_means = [(g, groups.colour(g), float(mean[groups.members(g)].mean()),
                            float(mean[groups.members(g)].std())) for g in groups.levels]
            per_group.append([m for _, _, m, _ in group_means])
        img = page.image(figures.profile_figure(mean[columns], rows.std(axis=0)[columns], names, title, label,
                                                colours, group_means), f"mean profile of cluster {c}", "profile")
        parts.append(f'<figure class="profile-figure" data-cluster="{c}">{img}<figcaption>cluster {c}</figcaption></figure>')
    parts.append("</div>")
    if groups is not None:
        parts += _group_table(groups, per_group, merit.sizes, label)
        doc.data["group_means"] = {"groups": groups.levels, "means": per_group}
    doc.section("profiles", "Mean profiles", parts)


def _group_table(groups, per_group, sizes, label):
    levels = groups.levels
    header = ["cluster", "genes"] + levels
    two = len(levels) == 2
    if two:
        header.append(f"{levels[0]} − {levels[1]}")
    rows = []
    for c, means in enumerate(per_group):
        row = [c + 1, int(sizes[c])] + [page.number(m, 2) for m in means]
        if two:
            row.append(page.number(means[0] - means[1], 2))
        rows.append(row)

    def shade(i, j):
        if j < 2:
            return ""
        values = per_group[i] + ([per_group[i][0] - per_group[i][1]] if two else [])
        v = values[j - 2]
        return "hi" if v >= 0.5 else "lo" if v <= -0.5 else ""

    return ["<h3>Mean profile per sample group</h3>",
            page.note(f"The cluster's mean profile ({label}) averaged over the samples of each group: "
                      "a cluster up in one group and down in another reads off as a positive and a negative "
                      "value (shaded at ±0.5)."),
            page.table(header, rows, cell_classes=shade)]


def _gene_lists(doc, run, k, score, score_label):
    base = os.path.basename(run.output_prefix) or "vandrel"
    parts = [page.note(f"Each cluster's genes, most typical first (by {score_label}). The search box filters "
                       "every list; each list can be saved as a tab-separated file from the page itself."),
             page.search_box("search the gene lists (id or part of it)")]
    everything = ["gene\tcluster\t" + score_label.replace(" ", "_") + "\n"]
    for c in range(1, k + 1):
        idx = np.flatnonzero(run.clusters == c)
        idx = idx[np.argsort(-np.nan_to_num(score[idx], nan=-np.inf), kind="stable")]
        values = [page.number(float(score[g]), 4) for g in idx]
        text = "gene\t" + score_label.replace(" ", "_") + "\n" + "".join(
            f"{run.ids[g]}\t{v}\n" for g, v in zip(idx, values))
        everything += [f"{run.ids[g]}\t{c}\t{v}\n" for g, v in zip(idx, values)]
        first = ", ".join(run.ids[g] for g in idx[:5]) + (", ..." if len(idx) > 5 else "")
        inner = (page.download_link(f"{base}.cluster{c}.genes.tsv", text, f"save the {len(idx)} genes (TSV)")
                 + page.table(["rank", "gene", score_label], [(r + 1, run.ids[g], v) for r, (g, v) in
                                                               enumerate(zip(idx, values))],
                              text_columns=(1,), css_class="filterable genes"))
        parts.append(page.details(f"cluster {c}: {len(idx)} genes ({first})", inner,
                                  attributes=f' data-cluster="{c}"'))
    parts.append("<p>" + page.download_link(f"{base}.cluster_genes.tsv", "".join(everything),
                                            "save every cluster's genes in one file (TSV)") + "</p>")
    doc.section("genes", "Gene lists", parts)


def _set_label(gene_set):
    d = gene_set.description
    return "" if not d or d.startswith(("http://", "https://")) else d


def _enrichment(doc, enr, k, sources):
    g = enr
    parts = [page.note(
        f"{len(g.sets)} gene sets read from {', '.join(sources)}. Universe: the {g.universe} of the "
        f"{g.analyzed} analyzed genes that are in at least one set. Tested: the {g.sets_tested} sets with "
        f"{g.min_size} to {g.max_size} genes in the universe, in each of the {k} clusters "
        f"({g.tests} tests; hyper-geometric p-value of the overlap or more; q: Benjamini-Hochberg over all "
        f"{g.tests} tests). Every test with an overlap is in the .enrichment.tsv file beside the report.")]
    low = g.low_match()
    if low:
        doc.warn("Gene-set enrichment: " + low, "give gene sets with the ids the input uses, or map the "
                 "input's ids (probe ids to gene symbols, say) before clustering")
    best_rows, best = [], []
    top = {}
    for c in range(1, k + 1):
        tests = [t for t in g.cluster_tests(c) if g.overlap[t] > 0]
        top[c] = tests[:TOP_SETS]
        if tests:
            t = tests[0]
            s = g.sets[g.set[t]]
            best_rows.append((c, int(g.cluster_sizes[c - 1]), s.name, _set_label(s), int(g.overlap[t]),
                              int(g.set_size[t]), page.pvalue(g.p[t]), page.pvalue(g.q[t]),
                              "yes" if g.q[t] < SIGNIFICANT_Q else "no"))
            best.append({"cluster": c, "set": s.name, "overlap": int(g.overlap[t]), "p": float(g.p[t]),
                         "q": float(g.q[t])})
        else:
            best_rows.append((c, int(g.cluster_sizes[c - 1]), "–", "", 0, "", "", "", "no"))
    significant = int((g.q < SIGNIFICANT_Q).sum())
    parts.append(page.note(f"{significant} of the {g.tests} tests have q below {SIGNIFICANT_Q}."))
    parts.append("<h3>Clusters by their best set</h3>")
    parts.append(page.table(["cluster", "genes in universe", "best set", "description", "overlap", "set size",
                             "p", "q", f"q < {SIGNIFICANT_Q}"], best_rows, text_columns=(2, 3),
                            css_class="enrichment-summary"))
    parts.append(f"<h3>Top {TOP_SETS} sets per cluster</h3>")
    for c in range(1, k + 1):
        rows = []
        for t in top[c]:
            s = g.sets[g.set[t]]
            genes = g.overlap_genes(t)
            shown = ", ".join(genes[:12]) + (f", ... ({len(genes)})" if len(genes) > 12 else "")
            rows.append((s.name, _set_label(s), int(g.overlap[t]), int(g.set_size[t]), page.number(g.expected(t), 3),
                         page.pvalue(g.p[t]), page.pvalue(g.q[t]), shown))
        inner = (page.table(["set", "description", "overlap", "set size", "expected", "p", "q", "genes in both"],
                            rows, text_columns=(0, 1, 7), css_class="enrichment")
                 if rows else page.note("No set shares a gene with this cluster."))
        n_sig = int(sum(1 for t in g.cluster_tests(c) if g.q[t] < SIGNIFICANT_Q))
        parts.append(page.details(f"cluster {c}: {n_sig} sets with q < {SIGNIFICANT_Q}", inner,
                                  attributes=f' data-cluster="{c}"' + (" open" if n_sig and c <= 3 else "")))
    doc.data["enrichment"] = {"universe": g.universe, "analyzed": g.analyzed, "sets": len(g.sets),
                              "sets_tested": g.sets_tested, "tests": g.tests, "significant": significant,
                              "best": best, "top": {str(c): [{"set": g.sets[g.set[t]].name, "overlap": int(g.overlap[t]),
                                                             "p": float(g.p[t]), "q": float(g.q[t])}
                                                            for t in top[c]] for c in top}}
    doc.section("enrichment", "Gene-set enrichment", parts)


def _fp_sections(doc, run, k, enrichment, sources):
    unit = normalize(run.values, run.similarity)
    merit = FPMerit(unit, run.clusters)
    sample = sample_fp_similarities(unit)
    doc.data.update(homogeneity=merit.homogeneity, separation=merit.separation,
                    cluster_homogeneity=merit.cluster_homogeneity.tolist(),
                    cluster_separation=merit.cluster_separation.tolist())
    advice.fp_warnings(doc, run, merit, k)
    if k:
        doc.section("clusters", "Cluster sizes", [
            page.image(figures.sizes_figure(merit.sizes), "cluster sizes", "sizes"),
            page.table(["cluster", "size", "homogeneity", "separation"], [
                (c + 1, int(merit.sizes[c]), page.number(merit.cluster_homogeneity[c]),
                 page.number(merit.cluster_separation[c])) for c in range(k)])])
        if enrichment is not None:
            _enrichment(doc, enrichment, k, sources)
        _profiles(doc, run, unit, merit, k)
        _heatmap(doc, run, unit, np.nan_to_num(merit.gene_similarity, nan=-2.0))
        _gene_lists(doc, run, k, merit.gene_similarity, "similarity to the cluster mean")
    _model_section(doc, run, sample)
    doc.section("merit", "Figures of merit", [page.table(["measure", "value"], [
        ("average homogeneity (similarity of a gene to its cluster's mean profile)", page.number(merit.homogeneity)),
        ("average separation (size-weighted similarity between cluster mean profiles)", page.number(merit.separation))],
        text_columns=(0,))])


def _sd_sections(doc, run, k, enrichment, sources):
    p = run.pairs
    merit = SDMerit(p.first, p.second, p.values, run.clusters)
    doc.data.update(within=merit.within, between=merit.between, within_pairs=merit.within_pairs,
                    between_pairs=merit.between_pairs, cluster_within=merit.cluster_within.tolist(),
                    cluster_between=merit.cluster_between.tolist())
    advice.sd_warnings(doc, run, merit, k)
    if k:
        doc.section("clusters", "Cluster sizes", [
            page.image(figures.sizes_figure(merit.sizes), "cluster sizes", "sizes"),
            page.table(["cluster", "size", "mean similarity within", "pairs within", "mean similarity to other clusters"], [
                (c + 1, int(merit.sizes[c]), page.number(merit.cluster_within[c]), int(merit.cluster_within_pairs[c]),
                 page.number(merit.cluster_between[c])) for c in range(k)])])
        if enrichment is not None:
            _enrichment(doc, enrichment, k, sources)
        _gene_lists(doc, run, k, merit.gene_within, "mean similarity to cluster members")
    _model_section(doc, run, sample_values(p.values))
    doc.section("merit", "Figures of merit", [
        page.note("Over the pairs listed in the similarity file."),
        page.table(["measure", "value", "pairs"], [
            ("mean similarity within clusters", page.number(merit.within), merit.within_pairs),
            ("mean similarity between different clusters", page.number(merit.between), merit.between_pairs)],
            text_columns=(0,))])


def build_report(run, title=None, enrichment=None, gene_set_files=()):
    """The report as one HTML text; enrichment: a genesets.Enrichment of the run's clusters, or None."""
    k = int(run.clusters.max()) if len(run.clusters) else 0
    sizes = np.bincount(run.clusters, minlength=k + 1)
    singletons = int(sizes[0])
    doc = page.Document(title or f"vandrel clustering: {os.path.basename(run.output_prefix) or 'run'}", DATA_ID)
    doc.data.update({"data_type": run.data_type, "similarity": run.similarity, "genes": len(run.ids), "clusters": k,
                     "singletons": singletons, "left_out": run.left_out, "sizes": sizes[1:].tolist()})
    doc.section("run", "Run", [_settings(run, k, singletons)])
    if run.groups is not None:
        for text in run.groups.notes():
            doc.warn("Sample groups: " + text, "list every sample of the input in the --samples file")
    sources = [os.path.basename(f) for f in gene_set_files]
    # A section made by another module goes in with one call here, e.g. some_section(doc, run), that
    # calls doc.section(key, heading, parts, before="clusters") to sit right after the run's settings.
    preprocessing_section(doc, run.output_prefix)
    if run.data_type == "FP":
        _fp_sections(doc, run, k, enrichment, sources)
    else:
        _sd_sections(doc, run, k, enrichment, sources)
    tf_section(doc, run.output_prefix)
    return doc.html()
