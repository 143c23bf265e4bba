"""The homogeneity vandrel-run chooses (auto) and the membership floor of PREFIX.clusters.tsv."""
import re

import numpy as np
import pytest

from conftest import read_orig_fixture
from test_run import read_solution, write_tsv
from vandreltools import homogeneity as hm
from vandreltools.merit import normalize


def planted(groups, size, noise, samples=40, loose=0, seed=5):
    """Profiles of `groups` groups of `size` genes sharing a random profile plus noise, and `loose` noise genes."""
    rng = np.random.default_rng(seed)
    rows = [rng.normal(size=samples) + noise * rng.normal(size=(size, samples)) for _ in range(groups)]
    rows.append(rng.normal(size=(loose, samples)))
    return normalize(np.vstack(rows), "correlation")


def test_auto_lies_between_the_unrelated_pairs_and_the_planted_ones():
    # 10 groups of 30 among 1,200 genes: about 0.6% of pairs are mates with a correlation near 0.8.
    unit = planted(10, 30, 0.5, loose=900)
    h, text = hm.auto_homogeneity(unit)
    mates = (unit[:30] @ unit[:30].T)[np.triu_indices(30, 1)]
    assert 0.3 <= h < float(np.median(mates))
    assert re.search(r"auto: [0-9.]+ \(the 99th percentile of 100000 sampled", text)
    assert hm.auto_homogeneity(unit) == (h, text)  # a fixed sample: same data, same choice


@pytest.mark.parametrize("unit,expected", [
    (planted(0, 0, 0, samples=200, loose=500), hm.AUTO_LOW),  # noise: the 99th percentile is near 0.17
    (planted(2, 300, 0.05), hm.AUTO_HIGH),           # two groups of near copies: half the pairs near 1
])
def test_auto_is_bounded(unit, expected):
    assert hm.auto_homogeneity(unit)[0] == expected


def test_floor_unassigns_genes_below_it_and_keeps_the_others():
    clusters = np.array([1, 1, 2, 0, 2, 1])
    sims = np.array([0.9, 0.4, 0.55, np.nan, 0.5, 0.5])
    assert hm.apply_floor(clusters, sims, 0.5).tolist() == [1, 0, 2, 0, 2, 1]
    assert hm.apply_floor(clusters, sims, -1.0).tolist() == clusters.tolist()


@pytest.mark.parametrize("text,ok", [("auto", True), ("none", True), ("0.4", True), ("0", False), ("1", False),
                                     ("high", False)])
def test_homogeneity_argument(text, ok):
    if ok:
        assert hm.homogeneity_arg(text) in ("auto", "none", 0.4)
    else:
        with pytest.raises(Exception):
            hm.homogeneity_arg(text)


def test_run_with_auto_and_a_membership_floor(tmp_path, tool):
    ids, rows = read_orig_fixture("fp_small.orig")
    src = write_tsv(tmp_path / "m.tsv", ids, rows)
    r = tool("vandrel-run", src, "-o", tmp_path / "run", "--min-membership", "0.94")
    assert r.status == 0, r.err
    chosen = re.search(r"homogeneity: auto: ([0-9.]+) ", r.err).group(1)
    assert f"HOMOGENEITY\r\n{float(chosen)!r}\r\n".encode() in (tmp_path / "run.params.txt").read_bytes()
    table = [l.split("\t") for l in (tmp_path / "run.clusters.tsv").read_text().splitlines()[1:]]
    sol = dict(read_solution(tmp_path / "run.res.sol"))
    assert [t[3] for t in table] == [sol[t[0]] for t in table]  # vandrel's own clusters, untouched
    below = [t for t in table if t[3] != "0" and float(t[2]) < 0.94]
    above = [t for t in table if t[3] != "0" and float(t[2]) >= 0.94]
    assert below and above
    assert all(t[1] == "0" for t in below) and all(t[1] == t[3] for t in above)
    assert all(t[1] == "0" for t in table if t[3] == "0")


def test_none_leaves_homogeneity_to_vandrel(tmp_path, tool):
    ids, rows = read_orig_fixture("fp_small.orig")
    src = write_tsv(tmp_path / "m.tsv", ids, rows)
    r = tool("vandrel-run", src, "-o", tmp_path / "run", "--homogeneity", "none", "--no-report")
    assert r.status == 0, r.err
    assert "homogeneity" not in r.err
    assert b"HOMOGENEITY" not in (tmp_path / "run.params.txt").read_bytes()


def test_auto_that_clusters_too_few_genes_falls_back_to_vandrels_default(tmp_path, tool):
    # two groups of 40 with opposite profiles: a quarter of all pairs are mates near 0.9, so the 99th
    # percentile (bounded to 0.9) is stricter than the groups themselves and vandrel clusters no gene at it
    rng = np.random.default_rng(3)
    up = np.tile([1.0, -1.0], 8)
    rows = np.vstack([up + 0.3 * rng.normal(size=(40, 16)), -up + 0.3 * rng.normal(size=(40, 16)),
                      rng.normal(size=(20, 16))])
    ids = [f"g{k}" for k in range(len(rows))]
    src = write_tsv(tmp_path / "m.tsv", ids, rows.tolist())
    r = tool("vandrel-run", src, "-o", tmp_path / "run", "--no-report")
    assert r.status == 0, r.err
    assert re.search(r"homogeneity: auto: 0\.9 put 0% of the genes in clusters \(fewer than 25%\); running vandrel "
                     r"again with its own default", r.err), r.err
    assert b"HOMOGENEITY" not in (tmp_path / "run.params.txt").read_bytes()
    sol = dict(read_solution(tmp_path / "run.res.sol"))
    first, second = {sol[i] for i in ids[:40]}, {sol[i] for i in ids[40:80]}
    assert len(first) == 1 and len(second) == 1 and first != second and "0" not in first | second
    # a value given by the user is used as it is, however few genes it clusters
    r = tool("vandrel-run", src, "-o", tmp_path / "fixed", "--homogeneity", "0.9", "--no-report")
    assert r.status == 0, r.err
    assert "again" not in r.err
    assert set(dict(read_solution(tmp_path / "fixed.res.sol")).values()) == {"0"}


@pytest.mark.parametrize("clusters,why", [
    ([1, 1, 2, 2, 0, 0, 0, 0], None),                      # half clustered, largest a quarter
    ([1, 0, 0, 0, 0, 0, 0, 0], "put 12% of the genes in clusters (fewer than 25%)"),
    ([1, 1, 1, 1, 1, 2, 0, 0], "put 62% of the genes in one cluster (more than 50%)"),
    ([1, 1, 1, 1, 2, 2, 3, 3], None),                      # exactly half in one cluster
])
def test_when_auto_falls_back(clusters, why):
    assert hm.auto_fell_short("auto", 0.9, clusters) == why
    assert hm.auto_fell_short(None, 0.9, clusters) == why     # auto is the default
    assert hm.auto_fell_short(0.9, 0.9, clusters) is None     # a value the user gave is kept
