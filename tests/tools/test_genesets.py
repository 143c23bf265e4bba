"""Gene sets: GMT reading, and the over-representation p- and q-values against exact combinatorics."""
import gzip
import math
import os
import shutil
import subprocess

import numpy as np
import pytest

from conftest import ROOT
from vandreltools.errors import InputError
from scipy.stats import hypergeom

from vandreltools import genesets
from vandreltools.genesets import Enrichment, benjamini_hochberg, read_gmt, read_gmts


def write(path, text):
    path.write_text(text)
    return str(path)


def test_gmt_comments_blank_descriptions_and_repeats(tmp_path):
    path = write(tmp_path / "a.gmt",
                 "# made by hand\n"
                 "\n"
                 "SET_A\tfirst set\tG1\tG2\tG2\tG3\n"       # G2 twice: counts once
                 "SET_B\t\tG4\tG5\n"                         # blank description
                 "SET_C\tna\tG6\t\tG7\t\n"                   # "na" and empty fields
                 "SET_A\tthe same again\tG3\tG1\tG2\n"       # same name, same genes: dropped
                 "EMPTY\tno genes\n")
    sets = read_gmt(path)
    assert [(s.name, s.description, s.genes) for s in sets] == [
        ("SET_A", "first set", ("G1", "G2", "G3")), ("SET_B", "", ("G4", "G5")),
        ("SET_C", "", ("G6", "G7")), ("EMPTY", "no genes", ())]
    gz = tmp_path / "b.gmt.gz"
    with gzip.open(gz, "wt") as f:
        f.write("SET_D\td\tG1\n")
    assert [s.name for s in read_gmts([path, str(gz)])] == ["SET_A", "SET_B", "SET_C", "EMPTY", "SET_D"]


@pytest.mark.parametrize("files,needle", [
    (["SET\tdesc\tG1\tG2\n# c\nSET\tdesc\tG1\tG3\n"], "a.gmt, line 3: the set is read again with other genes (first at"),
    (["SET\tdesc\tG1\n", "SET\tdesc\tG9\n"], "b.gmt, line 1: the set is read again with other genes"),
    (["SET G1 G2\n"], "a.gmt, line 1: not a GMT line"),
    (["\tdesc\tG1\n"], "a.gmt, line 1: the set has no name"),
])
def test_bad_gmt_files(tmp_path, files, needle):
    paths = [write(tmp_path / name, text) for name, text in zip(["a.gmt", "b.gmt"], files)]
    with pytest.raises(InputError) as e:
        read_gmts(paths)
    assert needle in str(e.value)


def bh_by_definition(p):
    """q_i = min over the sorted p-values p_(j) >= p_i of p_(j) m / j, capped at 1."""
    m = len(p)
    s = sorted(p)
    return [min(1.0, min(s[j] * m / (j + 1) for j in range(m) if s[j] >= pi)) for pi in p]


def upper_tail(x, universe, set_size, drawn):
    """P(overlap >= x) by counting subsets."""
    total = math.comb(universe, drawn)
    return sum(math.comb(set_size, i) * math.comb(universe - set_size, drawn - i)
               for i in range(x, min(set_size, drawn) + 1)) / total


def test_upper_tail_is_scipys_sf(monkeypatch):
    rng = np.random.default_rng(2)
    universe = 3000
    set_size = rng.integers(1, 600, 400)
    drawn = rng.integers(1, 1500, 400)
    x = np.minimum(rng.integers(0, 60, 400), np.minimum(set_size, drawn) + 1)  # one past the top too
    x[:5] = np.minimum(set_size[:5], drawn[:5])  # the last term alone: deep in the tail
    monkeypatch.setattr(genesets, "TAIL_CHUNK", 5000)  # several chunks
    expected = [hypergeom.sf(a - 1, universe, k, n) for a, k, n in zip(x, set_size, drawn)]
    assert genesets.upper_tail(x, universe, set_size, drawn) == pytest.approx(expected, rel=1e-9, abs=1e-300)
    assert genesets.upper_tail([0, 3], 10, [4, 2], [5, 5]).tolist() == [1.0, 0.0]


def test_benjamini_hochberg_with_ties():
    p = [0.01, 0.04, 0.03, 0.04, 0.5, 0.0, 1.0, 0.02]
    assert benjamini_hochberg(p) == pytest.approx(bh_by_definition(p), abs=1e-15)
    assert len(benjamini_hochberg([])) == 0


def test_enrichment_against_exact_counts(tmp_path):
    # 14 analyzed genes; g13 is in no set (outside the universe); X1 is in a set but not analyzed.
    ids = [f"g{i}" for i in range(14)]
    clusters = [1, 1, 1, 1, 2, 2, 2, 0, 0, 2, 3, 3, 0, 1]
    gmt = write(tmp_path / "s.gmt",
                "UP1\t\tg0\tg1\tg2\tg5\tX1\n"
                "MIXED\t\tg3\tg4\tg6\tg9\tg10\tg11\n"
                "ALL\t\t" + "\t".join(f"g{i}" for i in range(12)) + "\n"
                "NONE\t\tX1\tX2\tX3\n"              # no analyzed gene: not tested
                "TINY\t\tg7\n")
    sets = read_gmt(gmt)
    e = Enrichment(ids, clusters, sets, min_size=2, max_size=12)
    assert e.universe == 12 and e.analyzed == 14 and e.sets_tested == 3
    assert e.cluster_sizes.tolist() == [4, 4, 2]  # g13 of cluster 1 is outside the universe
    member = {c: {g for g, k in zip(ids[:12], clusters[:12]) if k == c} for c in (1, 2, 3)}
    expected = {}
    for c in (1, 2, 3):
        for s in sets:
            genes = {g for g in s.genes if g in ids[:12]}
            if 2 <= len(genes) <= 12:
                x = len(genes & member[c])
                expected[(c, s.name)] = (x, len(genes), upper_tail(x, 12, len(genes), len(member[c])),
                                         sorted(genes & member[c], key=lambda g: int(g[1:])))
    assert e.tests == len(expected) == 9
    keys = [(int(e.cluster[t]), sets[e.set[t]].name) for t in range(e.tests)]
    assert sorted(keys) == sorted(expected)
    qs = dict(zip(sorted(expected), bh_by_definition([expected[k][2] for k in sorted(expected)])))
    for t, key in enumerate(keys):
        x, size, p, genes = expected[key]
        assert (e.overlap[t], e.set_size[t], e.overlap_genes(t)) == (x, size, genes)
        assert e.p[t] == pytest.approx(p, rel=1e-12) and e.q[t] == pytest.approx(qs[key], rel=1e-12)
    # within a cluster, lowest p first
    assert all(e.p[a] <= e.p[b] for a, b in zip(range(e.tests), range(1, e.tests)) if e.cluster[a] == e.cluster[b])
    rows = [line.split("\t") for line in e.tsv().splitlines()]
    assert rows[0][:3] == ["cluster", "set", "description"]
    assert ["1", "UP1", "", "3", "4", "4", "12"] == rows[1][:7] and rows[1][-1] == "g0,g1,g2"
    assert all(int(r[3]) > 0 for r in rows[1:])
    assert e.low_match() is None


def test_wrong_id_type_is_named(tmp_path):
    ids = [f"{1000 + i}_at" for i in range(100)]
    gmt = write(tmp_path / "s.gmt", "GO:1\tterm\tTP53\tMYC\t1003_at\n")
    e = Enrichment(ids, [1] * 50 + [2] * 50, read_gmt(gmt), min_size=1)
    msg = e.low_match()
    assert msg.startswith("only 1 of the 100 analyzed ids are in any of the gene sets")
    assert "'1000_at'" in msg and "'TP53'" in msg


@pytest.mark.skipif(os.environ.get("VANDREL_R_TESTS") != "1" or not shutil.which("Rscript"),
                    reason="needs R with org.Hs.eg.db and GO.db; set VANDREL_R_TESTS=1 (about a minute)")
def test_go_gmt_builder(tmp_path):
    out = tmp_path / "go.gmt"
    subprocess.run(["Rscript", os.path.join(ROOT, "bench", "make_go_gmt.R"), str(out), "entrez", "5", "300"],
                   check=True, stdout=subprocess.DEVNULL)
    sets = {s.name: s for s in read_gmt(str(out))}
    assert len(sets) > 3000
    assert all(n.startswith("GO:") and 5 <= len(s.genes) <= 300 for n, s in sets.items())
    # DNA damage response, signal transduction by p53 class mediator: TP53 is Entrez 7157
    assert sets["GO:0030330"].description.startswith("DNA damage response") and "7157" in sets["GO:0030330"].genes
    assert "GO:0006915" not in sets  # apoptotic process: more than 300 genes, left out
