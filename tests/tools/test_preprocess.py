"""vandrel-run's preprocessing: each rule on small matrices, each refusal, and what a run reports and writes."""
import os
import shutil
import subprocess

import numpy as np
import pytest

from conftest import TOOLS, VANDREL, read_orig_fixture
from test_run import write_tsv
from vandreltools import preprocess as pp
from vandreltools.errors import InputError
from vandreltools.matrix import Matrix


def matrix(rows, ids=None, samples=None):
    rows = np.asarray(rows, dtype=np.float64)
    ids = ids or [f"g{k}" for k in range(len(rows))]
    samples = samples or [f"s{k}" for k in range(rows.shape[1])]
    return Matrix("m.tsv", ids, samples, rows, [])


@pytest.mark.parametrize("values,raw", [
    ([[10, 200, 3000, 45000, 7, 80]] * 3, True),    # intensities: 99th percentile above 100
    ([[1, 2, 3, 60, 4, 5]] * 3, True),              # span 59 > 50 and first quartile 2.25 > 0
    ([[0, 1, 3, 0, 12, 90]] * 4, False),            # span 90 but first quartile 0 (many zeros) and 99th below 100
    ([[2.1, 8.3, 13.9, 5.5, 7.0, 11.2]] * 3, False),  # log2 intensities
    ([[-40, 0, 0, 0, 30, 2]] * 3, False),           # centred values with a wide span
])
def test_geo2r_rule_tells_raw_values_from_log_values(values, raw):
    assert pp.looks_unlogged(np.asarray(values, dtype=float)) == raw


@pytest.mark.parametrize("mode,values,logged", [
    ("auto", [[10.0, 200, 3000, 45000, 7, 80], [5, 50, 500, 5000, 50000, 1]], True),
    ("auto", [[2.0, 8, 13, 5, 7, 11], [3, 4, 5, 6, 7, 9]], False),
    ("yes", [[2.0, 8, 13, 5, 7, 11], [3, 4, 5, 6, 7, 9]], True),
    ("no", [[10.0, 200, 3000, 45000, 7, 80], [5, 50, 500, 5000, 50000, 1]], False),
])
def test_log_modes(mode, values, logged):
    v = np.array(values)
    ids, out, step = pp.log_step(["a", "b"], v, mode)
    assert ids == ["a", "b"]
    np.testing.assert_array_equal(out, np.log2(v + 1) if logged else v)
    assert ("log2(x + 1)" in step.text) == logged


def test_rows_with_a_negative_value_are_left_out_when_logging():
    v = np.array([[10.0, 200, 3000, 45000, 7, 80], [5, -1, 500, 5000, 50000, 1], [1, 2, 3, 4, 5, 600]])
    ids, out, step = pp.log_step(["a", "b", "c"], v, "auto")
    assert ids == ["a", "c"] and step.dropped == ["b"] and "negative" in step.reason
    np.testing.assert_array_equal(out, np.log2(v[[0, 2]] + 1))


def test_variance_is_ranked_on_the_log_scale():
    # Raw, row r1 varies most; after log2(x + 1) row r2 (a 16-fold swing) varies far more.
    rows = [[1000, 2000, 1000, 2000, 1000, 2000], [1, 31, 1, 31, 1, 31], [100, 101, 102, 100, 101, 103]]
    m, steps = pp.preprocess(matrix(rows, ids=["r1", "r2", "r3"]), top=1)
    assert m.ids == ["r2"]
    assert steps[-1].dropped == ["r1", "r3"] and steps[-1].reason.startswith("variance")


def test_variance_filter_keeps_the_top_rows_in_input_order_with_ties_to_the_earlier_row():
    v = np.array([[0, 1, 0, 1, 0, 1], [0, 5, 0, 5, 0, 5], [0, 1, 0, 1, 0, 1], [0, 3, 0, 3, 0, 3]], dtype=float)
    ids, out, step = pp.variance_step(["a", "b", "c", "d"], v, 3)
    assert ids == ["a", "b", "d"] and step.dropped == ["c"]
    np.testing.assert_array_equal(out, v[[0, 1, 3]])
    assert pp.variance_step(["a", "b", "c", "d"], v, None)[0] == ["a", "b", "c", "d"]
    assert pp.variance_step(["a", "b", "c", "d"], v, 4)[2].dropped == []


@pytest.mark.parametrize("row,similarity,flat", [
    ([3, 3, 3, 3, 3, 3, 3], "correlation", True),
    ([0, 0, 0, 0, 0, 2, 5], "correlation", True),       # differs from its common value at 2 samples
    ([0, 0, 0, 0, 1, 2, 5], "correlation", False),      # at 3 samples: kept
    ([1, 2, 3, 4, 5, 6, 7], "correlation", False),
    ([3, 3, 3, 3, 3, 3, 3], "dotproduct", False),       # a constant row has a direction
    ([0, 0, 0, 0, 0, 0, 0], "dotproduct", True),
    ([0, 0, 0, 0, 0, 0, 1e-9], "dotproduct", False),
])
def test_flat_rows(row, similarity, flat):
    assert pp.flat_rows(np.array([row], dtype=float), similarity).tolist() == [flat]


def test_flat_rows_are_listed_with_the_reason():
    v = np.array([[1, 2, 3, 4, 5, 6], [7, 7, 7, 7, 7, 7], [6, 5, 4, 3, 2, 1]], dtype=float)
    ids, out, step = pp.flat_step(["a", "b", "c"], v, "correlation")
    assert ids == ["a", "c"] and step.dropped == ["b"] and step.reason == "constant or near-constant"


def test_duplicated_ids_are_refused_without_collapse():
    m = matrix([[1, 2, 3, 4, 5, 6]] * 4, ids=["a", "b", "a", "c"])
    with pytest.raises(InputError, match=r"1 ids appear on more than one row \(first 'a', 2 rows\).*--collapse"):
        pp.preprocess(m)


@pytest.mark.parametrize("how,expected", [
    ("max-mean", [[2, 4, 6, 8, 10, 12], [5, 1, 5, 1, 5, 1], [9, 8, 7, 6, 5, 5]]),
    ("mean", [[1.5, 3, 4.5, 6, 7.5, 9], [5, 1, 5, 1, 5, 1], [9, 8, 7, 6, 5, 5]]),
])
def test_collapse_gives_one_row_per_id_at_its_first_position(how, expected):
    rows = [[1, 2, 3, 4, 5, 6], [5, 1, 5, 1, 5, 1], [2, 4, 6, 8, 10, 12], [9, 8, 7, 6, 5, 5]]
    ids, out, step = pp.collapse_step(["a", "b", "a", "c"], np.array(rows, dtype=float), how)
    assert ids == ["a", "b", "c"]
    np.testing.assert_array_equal(out, np.array(expected, dtype=float))
    assert "2 rows of 1 duplicated ids" in step.text


@pytest.mark.parametrize("n,refused", [(1, True), (2, True), (5, True), (6, False)])
def test_sample_floor(n, refused):
    m = matrix(np.arange(4 * n, dtype=float).reshape(4, n) ** 1.5)
    if refused:
        with pytest.raises(InputError, match=f"holds {n} sample.*at least {pp.MIN_SAMPLES}"):
            pp.check_samples(m)
    else:
        pp.check_samples(m)


def test_dot_product_on_uncentred_profiles_warns_and_centred_ones_do_not():
    rng = np.random.default_rng(1)
    logged = 8 + rng.normal(size=(50, 10))
    warn = pp.centring_step(logged, "dotproduct")
    assert warn.warning and "centre each row" in warn.text and "--similarity correlation" in warn.text
    centred = logged - logged.mean(axis=1, keepdims=True)
    assert not pp.centring_step(centred, "dotproduct").warning
    assert pp.centring_step(logged, "correlation") is None


def test_nothing_left_is_refused():
    with pytest.raises(InputError, match="no row is left after preprocessing"):
        pp.preprocess(matrix([[2, 2, 2, 2, 2, 2], [1, 1, 1, 1, 1, 1]]))


# --- through vandrel-run ---------------------------------------------------------------------------------

def _fixture_with_defects(tmp_path):
    """fp_small's profiles as raw intensities (2 ** value), plus a constant row and a near-constant row."""
    ids, rows = read_orig_fixture("fp_small.orig")
    raw = (2.0 ** (np.array(rows) + 6)).tolist()
    ids = ids + ["flat", "almost"]
    raw += [[500.0] * len(rows[0]), [0.0] * (len(rows[0]) - 1) + [900.0]]
    return ids, rows, write_tsv(tmp_path / "m.tsv", ids, raw)


def test_run_reports_every_step_and_lists_what_it_left_out(tmp_path, tool):
    ids, rows, src = _fixture_with_defects(tmp_path)
    r = tool("vandrel-run", src, "-o", tmp_path / "run", "--top", "200")
    assert r.status == 0, r.err
    err = r.err.splitlines()
    assert err[0].startswith("vandrel-run: log scale: values look unlogged") and "log2(x + 1)" in err[0]
    assert err[1] == ("vandrel-run: flat rows: left out 2 constant or near-constant rows "
                      "(equal at all but 2 samples or fewer)")
    assert err[2].startswith("vandrel-run: variance filter: kept the 200 rows of largest variance")
    dropped = [l.split("\t") for l in (tmp_path / "run.dropped.txt").read_text().splitlines()]
    assert dropped[:2] == [["flat", "constant or near-constant"], ["almost", "constant or near-constant"]]
    assert len(dropped) == 2 + 100 and {d[1] for d in dropped[2:]} == {"variance below the 200 largest"}
    kept = [l.split("\t")[0] for l in (tmp_path / "run.clusters.tsv").read_text().splitlines()[1:]]
    assert len(kept) == 200 and set(kept) | {d[0] for d in dropped} == set(ids)
    # the clustered values are the logged ones
    orig = (tmp_path / "run.orig").read_text().splitlines()
    first = orig[1].split()
    k = ids.index(first[0])
    assert float(first[1]) == pytest.approx(np.log2(2.0 ** (rows[k][0] + 6) + 1), rel=1e-5)
    html = (tmp_path / "run.report.html").read_text()
    assert "<h2>Preprocessing</h2>" in html and "variance filter" in html


@pytest.mark.parametrize("make,args,needle", [
    (lambda ids, rows: (ids[:-1] + [ids[0]], rows), [], "ids appear on more than one row (first 'G00000', 2 rows)"),
    (lambda ids, rows: (ids, [r[:2] for r in rows]), [], "holds 2 samples; clustering needs at least 6"),
    (lambda ids, rows: (ids, [r[:1] for r in rows]), [], "holds 1 sample; clustering needs at least 6"),
])
def test_refusals_end_the_run_before_anything_is_written(tmp_path, tool, make, args, needle):
    ids, rows = make(*read_orig_fixture("fp_small.orig"))
    src = write_tsv(tmp_path / "m.tsv", ids, rows)
    r = tool("vandrel-run", src, "-o", tmp_path / "out" / "run", *args)
    assert r.status == 1 and needle in r.err, r.err
    assert r.err.count("\n") == 1
    assert not (tmp_path / "out").exists()


def test_collapse_and_all_genes_through_the_command(tmp_path, tool):
    ids, rows = read_orig_fixture("fp_small.orig")
    ids = ids[:-1] + [ids[0]]
    src = write_tsv(tmp_path / "m.tsv", ids, rows)
    r = tool("vandrel-run", src, "-o", tmp_path / "run", "--collapse", "max-mean", "--all-genes", "--no-report")
    assert r.status == 0, r.err
    assert "duplicated ids: 2 rows of 1 duplicated ids collapsed" in r.err
    assert "variance filter: off (--all-genes)" in r.err
    kept = [l.split("\t")[0] for l in (tmp_path / "run.clusters.tsv").read_text().splitlines()[1:]]
    assert kept == ids[:-1]


def test_dot_product_warning_through_the_command(tmp_path, tool):
    ids, rows = read_orig_fixture("fp_small.orig")
    src = write_tsv(tmp_path / "m.tsv", ids, (np.array(rows) + 10).tolist())
    r = tool("vandrel-run", src, "-o", tmp_path / "run", "--similarity", "dotproduct", "--no-report")
    assert r.status == 0, r.err
    assert "centring: warning: --similarity dotproduct on profiles that are not centred" in r.err


def test_missing_vandrel_is_found_out_before_converting(tmp_path, tool):
    ids, rows = read_orig_fixture("fp_small.orig")
    src = write_tsv(tmp_path / "m.tsv", ids, rows)
    r = tool("vandrel-run", src, "-o", tmp_path / "out" / "run", env={"VANDREL": str(tmp_path / "nowhere")})
    assert r.status == 1 and "cannot find the vandrel program" in r.err and "nowhere" in r.err, r.err
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("value", ["0", "-3", "many"])
def test_top_must_be_a_positive_count(tmp_path, tool, value):
    (tmp_path / "m.tsv").write_text("id\ta\nr\t1\n")
    r = tool("vandrel-run", tmp_path / "m.tsv", "-o", tmp_path / "run", "--top", value)
    assert r.status == 2 and "--top" in r.err


def test_from_the_source_tree_the_built_vandrel_is_found(tmp_path):
    # No $VANDREL and no vandrel on PATH: the one the README's commands build (build/vandrel/vandrel).
    tree = tmp_path / "src"
    shutil.copytree(TOOLS, tree / "tools", ignore=shutil.ignore_patterns("__pycache__"))
    (tree / "build" / "vandrel").mkdir(parents=True)
    os.symlink(VANDREL, tree / "build" / "vandrel" / "vandrel")
    ids, rows = read_orig_fixture("fp_small.orig")
    src = write_tsv(tmp_path / "m.tsv", ids, rows)
    env = {k: v for k, v in os.environ.items() if k != "VANDREL"}
    env.update(PATH="/usr/bin:/bin", PYTHONDONTWRITEBYTECODE="1")
    proc = subprocess.run(["/usr/bin/python3", str(tree / "tools" / "vandrel-run"), src, "-o", str(tmp_path / "run"),
                           "--no-report"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert proc.returncode == 0, proc.stderr
    assert (tmp_path / "run.res.sol").exists()
