"""The report's gene lists, enrichment section and warnings, on runs made here with known structure."""
import math
import re
from urllib.parse import unquote

import numpy as np
import pytest

from reportdata import embedded
from vandreltools import report
from vandreltools.genesets import Enrichment, GeneSet
from vandreltools.vandrelfiles import Model

APART = Model(0.2, 0.8, 0.08, 0.0, 0.2)  # components far apart
OVERLAPPING = Model(0.3, 0.15, 0.2, 0.0, 0.2)


def make_run(sizes, samples=24, noise=0.4, seed=1, model=APART, homogeneity=None):
    rng = np.random.default_rng(seed)
    base = rng.normal(size=(len(sizes), samples))
    clusters = np.repeat(np.arange(1, len(sizes) + 1), sizes)
    values = base[clusters - 1] + noise * rng.normal(size=(len(clusters), samples))
    ids = [f"gene{k}" for k in range(len(clusters))]
    return report.RunData("FP", ids, clusters, similarity="correlation", homogeneity=homogeneity,
                          samples=[f"S{k}" for k in range(samples)], values=values, model=model,
                          output_prefix="/x/run")


def gene_tables(html):
    """cluster -> [(rank, gene, value)] read from the page's gene tables."""
    out = {}
    for c, body in re.findall(r'<details data-cluster="(\d+)"><summary>cluster \d+: \d+ genes.*?</summary>(.*?)</details>',
                              html, re.S):
        rows = re.findall(r'<tr><td>(\d+)</td><td class="text">([^<]*)</td><td>([^<]*)</td></tr>', body)
        link = re.search(r'download="run.cluster(\d+).genes.tsv" href="data:text/tab-separated-values;charset=utf-8,([^"]*)"',
                         body)
        assert link and link.group(1) == c
        out[int(c)] = (rows, unquote(link.group(2)))
    return out


def test_gene_lists_most_typical_first_and_downloadable():
    run = make_run([30, 20, 12])
    run.clusters[[3, 40]] = 0  # two singletons: in no list
    html = report.build_report(run)
    tables = gene_tables(html)
    assert sorted(tables) == [1, 2, 3]
    for c, (rows, tsv) in tables.items():
        members = np.flatnonzero(run.clusters == c)
        x = run.values[members]
        mean = ((x - x.mean(1, keepdims=True)) / np.linalg.norm(x - x.mean(1, keepdims=True), axis=1, keepdims=True)).mean(0)
        sim = {run.ids[g]: np.corrcoef(run.values[g], mean)[0, 1] for g in members}
        expected = sorted(sim, key=lambda g: -sim[g])
        assert [g for _, g, _ in rows] == expected
        assert [int(r) for r, _, _ in rows] == list(range(1, len(members) + 1))
        assert all(float(v) == pytest.approx(sim[g], abs=1e-3) for _, g, v in rows)
        lines = tsv.splitlines()
        assert lines[0] == "gene\tsimilarity_to_the_cluster_mean"
        assert [l.split("\t")[0] for l in lines[1:]] == expected
    assert html.count('class="filterable genes"') == 3 and 'id="gene-search"' in html


def enrichment_run():
    run = make_run([40, 40, 30])
    sets = [GeneSet("FIRST", "the first cluster", tuple(run.ids[:25]) + ("OTHER1",), "s.gmt", 1),
            GeneSet("MIXED", "http://example.org/mixed", tuple(run.ids[30:50]), "s.gmt", 2),
            GeneSet("NOISE", "", tuple(run.ids[5:110:9]), "s.gmt", 3)]
    return run, sets


def test_enrichment_tables():
    run, sets = enrichment_run()
    e = Enrichment(run.ids, run.clusters, sets)
    html = report.build_report(run, enrichment=e, gene_set_files=["/data/s.gmt"])
    data = embedded(html, "vandrel-report-data")["enrichment"]
    assert data["universe"] == e.universe == len(set(run.ids[:25]) | set(run.ids[30:50]) | set(run.ids[5:110:9]))
    assert data["tests"] == 9 and data["sets_tested"] == 3
    best = {b["cluster"]: b for b in data["best"]}
    assert best[1]["set"] == "FIRST" and best[1]["overlap"] == 25 and best[1]["q"] < 1e-4
    # one summary row per cluster; one top-sets block per cluster
    summary = re.search(r'<table class="enrichment-summary">(.*?)</table>', html, re.S).group(1)
    assert summary.count("<tr>") == 1 + 3
    assert len(re.findall(r'<details data-cluster="\d+"( open)?><summary>cluster \d+: \d+ sets with q', html)) == 3
    assert "the first cluster" in html and "http://" not in html  # link-like descriptions are not shown
    assert "s.gmt" in html and not embedded(html, "vandrel-report-data")["warnings"]


def test_enrichment_from_the_commands(tmp_path, tool):
    run, sets = enrichment_run()
    matrix = tmp_path / "m.tsv"
    with open(matrix, "w") as f:
        f.write("id\t" + "\t".join(run.samples) + "\n")
        for g, row in zip(run.ids, run.values):
            f.write(g + "\t" + "\t".join(f"{v:.6f}" for v in row) + "\n")
    (tmp_path / "a.gmt").write_text("".join(f"{s.name}\t{s.description}\t" + "\t".join(s.genes) + "\n" for s in sets[:2]))
    (tmp_path / "b.gmt").write_text("NOISE\t\t" + "\t".join(sets[2].genes) + "\n")
    r = tool("vandrel-run", matrix, "-o", tmp_path / "r", "--gene-sets", tmp_path / "a.gmt", "--gene-sets", tmp_path / "b.gmt")
    assert r.status == 0, r.err
    rows = [l.split("\t") for l in (tmp_path / "r.enrichment.tsv").read_text().splitlines()]
    assert {r[1] for r in rows[1:]} == {"FIRST", "MIXED", "NOISE"}
    assert f"wrote {tmp_path}/r.enrichment.tsv" in r.out
    # the report alone, written elsewhere: the table goes beside it
    r = tool("vandrel-report", tmp_path / "r.params.txt", "-o", tmp_path / "o.html", "--gene-sets", tmp_path / "b.gmt")
    assert r.status == 0, r.err
    assert (tmp_path / "o.enrichment.tsv").read_text().count("NOISE") >= 1
    # probe ids against symbols: the run goes on and says why nothing matched
    (tmp_path / "sym.gmt").write_text("GO:1\tterm\tTP53\tMYC\tgene0\n")
    r = tool("vandrel-report", tmp_path / "r.params.txt", "-o", tmp_path / "p.html", "--gene-sets", tmp_path / "sym.gmt")
    assert r.status == 0, r.err
    assert "warning: gene-set enrichment: only 1 of the 110 analyzed ids are in any of the gene sets" in r.err
    warnings = embedded((tmp_path / "p.html").read_text(), "vandrel-report-data")["warnings"]
    assert len(warnings) == 1 and "'gene0'" in warnings[0] and "'TP53'" in warnings[0]
    # a bad GMT stops vandrel-run before anything is written
    (tmp_path / "bad.gmt").write_text("ONE\tx\tgene1\nONE\tx\tgene2\n")
    r = tool("vandrel-run", matrix, "-o", tmp_path / "bad" / "r", "--gene-sets", tmp_path / "bad.gmt")
    assert r.status == 1 and "bad.gmt, line 2: the set is read again with other genes" in r.err
    assert not (tmp_path / "bad").exists() and "Traceback" not in r.err


@pytest.mark.parametrize("kwargs,expected", [
    (dict(sizes=[40, 40, 30]), []),
    (dict(sizes=[200, 20, 20]), ["Cluster 1 holds 200 of the 240 genes (83%)"]),
    (dict(sizes=[40, 40], samples=6), ["Only 6 samples"]),
    # equal SDs: the shared area is 2 Phi(-|mean difference| / 2 SD)
    (dict(sizes=[40, 40], model=OVERLAPPING),
     [f"overlap heavily ({1 + math.erf(-0.15 / 0.4 / math.sqrt(2)):.0%} of their area is shared)"]),
    (dict(sizes=[40, 40], noise=2.0, homogeneity=0.3),
     ["of the clustered genes have a similarity below 0.5 to their cluster's mean profile"]),
])
def test_warnings_name_what_helps(kwargs, expected):
    html = report.build_report(make_run(**kwargs))
    warnings = embedded(html, "vandrel-report-data")["warnings"]
    assert len(warnings) == len(expected)
    for text, needle in zip(warnings, expected):
        assert needle in text
    assert ('id="warnings"' in html) == bool(expected)
    if expected:
        box = re.search(r'<div id="warnings">(.*?)</div>', html, re.S).group(1)
        assert "What helps:" in box and ("--homogeneity" in box or "log-transform" in box)


def test_heatmap_height_grows_with_the_genes_up_to_a_limit():
    import io
    import matplotlib.image
    from vandreltools import figures

    def height(rows):
        labels = np.repeat([1, 2], rows // 2)
        png = figures.heatmap_figure(np.zeros((rows, 10)), labels, [f"S{k}" for k in range(10)], "t", "z")
        return matplotlib.image.imread(io.BytesIO(png)).shape[0]

    small, middle, limit, beyond = height(100), height(600), height(1600), height(3000)
    assert small < middle < limit == beyond
    assert limit > 1500 * 0.9  # about a pixel per gene at the 1500 genes shown at most
