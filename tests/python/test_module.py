"""The Python module against the program: the same labels for the same data, errors as exceptions,
no files unless a cache folder is given."""
import os
import subprocess
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import vandrel

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "data", "e2e")
PROGRAM = os.environ.get("VANDREL", "vandrel")

FP_INPUTS = ["fp_small", "fp_tiny", "fp_noise", "fp_planted", "fp_rerun"]
SD_INPUTS = ["sd_small", "sd_sparse", "sd_planted"]


def read_orig(path):
    """ids and float64 values of an .orig file (header 'N L', then 'name v1 ... vL')."""
    table = pd.read_csv(path, sep=r"\s+", skiprows=1, header=None, index_col=0)
    table.index = table.index.astype(str)
    return table.astype(np.float64)


def read_sim(path):
    """names and (i, j, value) rows of a .sim file."""
    with open(path) as f:
        lines = f.read().split("\n")
    start = lines.index("VALUES:")
    names = [l for l in lines[1:start]]
    rows = [l.split() for l in lines[start + 1:] if l.strip()]
    return names, np.array([[float(a), float(b), float(v)] for a, b, v in rows])


def program_labels(tmp_path, data_type, extension, source, similarity="", homogeneity=None):
    """The .res.sol cluster numbers of a run of the program on a copy of `source`."""
    folder = tmp_path / f"cli-{data_type}-{similarity}-{homogeneity}"
    folder.mkdir()
    with open(source, "rb") as f:
        (folder / ("in" + extension)).write_bytes(f.read())
    entries = [("DATA_TYPE", data_type), ("INPUT_FILES_PREFIX", "in"), ("OUTPUT_FILE_PREFIX", "out")]
    if data_type == "FP":
        entries.append(("SIMILARITY_TYPE", similarity))
        if homogeneity is not None:
            entries.append(("HOMOGENEITY", repr(homogeneity)))
    (folder / "params.txt").write_text("".join(f"{k}\r\n{v}\r\n" for k, v in entries))
    subprocess.run([PROGRAM, "params.txt"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    sol = pd.read_csv(folder / "out.res.sol", sep="\t", header=None, dtype={0: str})
    return list(sol[0]), sol[1].to_numpy()


@pytest.mark.parametrize("name", FP_INPUTS)
@pytest.mark.parametrize("similarity,homogeneity", [("CORRELATION", None), ("DOTPRODUCT", None),
                                                    ("CORRELATION", 0.5)])
def test_fingerprints_give_the_programs_labels(tmp_path, name, similarity, homogeneity):
    path = os.path.join(E2E, name + ".orig")
    names, expected = program_labels(tmp_path, "FP", ".orig", path, similarity, homogeneity)
    table = read_orig(path)
    assert list(table.index) == names
    result = vandrel.cluster(table, similarity=similarity.lower(), homogeneity=homogeneity)
    np.testing.assert_array_equal(result.labels, expected)
    # The same values as float32 (the floats the program reads) and as a plain array.
    as_float32 = vandrel.cluster(table.to_numpy(np.float32), similarity=similarity.lower(),
                                 homogeneity=homogeneity, threads=1)
    np.testing.assert_array_equal(as_float32.labels, expected)
    assert list(tmp_path.iterdir()) == [tmp_path / f"cli-FP-{similarity}-{homogeneity}"]


@pytest.mark.parametrize("name", SD_INPUTS)
def test_similarities_give_the_programs_labels(tmp_path, name):
    path = os.path.join(E2E, name + ".sim")
    _, expected = program_labels(tmp_path, "SD", ".sim", path)
    names, pairs = read_sim(path)
    result = vandrel.cluster_similarities(names, pairs)
    np.testing.assert_array_equal(result.labels, expected)


def test_two_calls_in_one_process_equal_two_processes(tmp_path):
    """Runs of different kinds one after the other in one process give each run's own labels."""
    table = read_orig(os.path.join(E2E, "fp_small.orig"))
    names, pairs = read_sim(os.path.join(E2E, "sd_small.sim"))
    script = (
        "import sys, numpy as np, pandas as pd; sys.path[:0] = sys.argv[1:2]; import vandrel\n"
        "t = pd.read_csv(sys.argv[2], sep=r'\\s+', skiprows=1, header=None, index_col=0)\n"
        "print(' '.join(map(str, vandrel.cluster(t, similarity=sys.argv[3]).labels)))\n")
    alone = {}
    for similarity in ("correlation", "dotproduct"):
        out = subprocess.run([sys.executable, "-c", script, os.environ.get("VANDREL_PYTHON_DIR", ""),
                              os.path.join(E2E, "fp_small.orig"), similarity],
                             check=True, capture_output=True, text=True).stdout
        alone[similarity] = np.array(out.split(), dtype=np.int64)
    first = vandrel.cluster(table).labels
    vandrel.cluster_similarities(names, pairs)
    second = vandrel.cluster(table, similarity="dotproduct").labels
    third = vandrel.cluster(table).labels
    np.testing.assert_array_equal(first, alone["correlation"])
    np.testing.assert_array_equal(second, alone["dotproduct"])
    np.testing.assert_array_equal(third, alone["correlation"])


def test_concurrent_calls_from_threads():
    table = read_orig(os.path.join(E2E, "fp_small.orig"))
    expected = vandrel.cluster(table).labels
    results = [None] * 3

    def work(k):
        results[k] = vandrel.cluster(table).labels

    threads = [threading.Thread(target=work, args=(k,)) for k in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for labels in results:
        np.testing.assert_array_equal(labels, expected)


def test_result_describes_the_run():
    result = vandrel.cluster(read_orig(os.path.join(E2E, "fp_small.orig")))
    assert result.labels.dtype == np.int64 and len(result.labels) == 300
    # Numbered by decreasing size from 1.
    sizes = np.bincount(result.labels)[1:]
    assert result.clusters == len(sizes) > 1 and (np.diff(sizes) <= 0).all()
    p, q = result.model.weights
    assert 0 < p < 1 and p + q == pytest.approx(1.0)
    assert result.model.means[0] > result.model.means[1] and min(result.model.sds) > 0
    assert "kernel finding" in result.stage_seconds and "all-pairs similarities" in result.stage_seconds
    assert all(t >= 0 for t in result.stage_seconds.values())


def test_cache_folder_holds_the_programs_caches(tmp_path):
    table = read_orig(os.path.join(E2E, "fp_small.orig"))
    plain = vandrel.cluster(table).labels
    cache = tmp_path / "cache"
    first = vandrel.cluster(table, cache=cache)
    files = sorted(p.name.split(".", 1)[1] for p in cache.iterdir())
    assert files == ["co.distrib", "co.fpn", "co.sim"]
    second = vandrel.cluster(table, cache=cache)  # reads the caches back
    np.testing.assert_array_equal(first.labels, plain)
    np.testing.assert_array_equal(second.labels, plain)
    # Another matrix gets caches of its own.
    vandrel.cluster(table.iloc[:200], cache=cache)
    assert len(list(cache.iterdir())) == 6


def test_anndata_genes_get_labels():
    anndata = pytest.importorskip("anndata")
    table = read_orig(os.path.join(E2E, "fp_small.orig"))
    expected = vandrel.cluster(table).labels
    adata = anndata.AnnData(X=table.to_numpy().T.copy(), var=pd.DataFrame(index=table.index),
                            dtype=np.float64)
    adata.layers["raw"] = adata.X.copy()
    result = vandrel.cluster_anndata(adata)
    np.testing.assert_array_equal(adata.var["vandrel"].to_numpy(), expected)
    assert result.ids == list(table.index)
    # A gene subset (by name) from a layer: genes left out get 0.
    chosen = list(table.index[:150])
    vandrel.cluster_anndata(adata, layer="raw", genes=chosen, key="part")
    subset = vandrel.cluster(table.iloc[:150]).labels
    np.testing.assert_array_equal(adata.var["part"].to_numpy()[:150], subset)
    assert (adata.var["part"].to_numpy()[150:] == 0).all()


def test_value_as_read_matches_the_text_the_program_reads():
    import ctypes
    libc = ctypes.CDLL(None)
    libc.strtof.restype = ctypes.c_float
    libc.strtof.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    rng = np.random.default_rng(7)
    floats = rng.standard_normal(2000).astype(np.float32).astype(np.float64)
    # Points halfway between neighbouring floats and one double step either side.
    halfway = (floats + np.nextafter(floats.astype(np.float32), np.float32(np.inf)).astype(np.float64)) / 2
    cases = np.concatenate([rng.standard_normal(2000) * 100, floats, halfway,
                            np.nextafter(halfway, np.inf), np.nextafter(halfway, -np.inf),
                            [0.1, 1e-40, -3.4e38, 2.5]])
    for value in cases.tolist():
        assert vandrel._core.value_as_read(value) == libc.strtof(repr(value).encode(), None), value


@pytest.mark.parametrize("call,message", [
    (lambda: vandrel.cluster(np.zeros(5)), "2-D"),
    (lambda: vandrel.cluster(np.ones((4, 3)), ids=["a", "b"]), "4 rows but 2 ids"),
    (lambda: vandrel.cluster(np.ones((5, 1))), "at least 2"),
    (lambda: vandrel.cluster(np.ones((1, 5))), "at least 2"),
    (lambda: vandrel.cluster(np.array([[1.0, np.nan, 2.0], [1.0, 2.0, 3.0]])), "missing value (NaN)"),
    (lambda: vandrel.cluster(np.array([[1.0, np.inf, 2.0], [1.0, 2.0, 3.0]])), "infinite"),
    (lambda: vandrel.cluster(np.array([[1.0, 1e300, 2.0], [1.0, 2.0, 3.0]])), "range of a float"),
    (lambda: vandrel.cluster(np.array([["a", "b"], ["c", "d"]])), "not numbers"),
    (lambda: vandrel.cluster(np.ones((3, 3)), similarity="euclid"), "correlation"),
    (lambda: vandrel.cluster(np.ones((3, 3)), homogeneity=1.5), "between 0 and 1"),
    (lambda: vandrel.cluster(np.ones((3, 3)), threads=0), "positive"),
    (lambda: vandrel.cluster_similarities(["a", "b"], [(0, 5, 1.0)]), "whole number from 0 to 1"),
    (lambda: vandrel.cluster_similarities(["a", "b"], [(0, 1)]), "triples"),
])
def test_bad_input_raises_with_a_message(call, message):
    with pytest.raises(vandrel.Error, match=message.replace("(", r"\(").replace(")", r"\)")):
        call()


def test_engine_failure_carries_the_programs_text():
    """A failure inside the run comes back as vandrel.Error with the program's own text, and the
    next run works."""
    with pytest.raises(vandrel.Error, match="std must be positive"):
        vandrel.cluster(np.ones((20, 4)))
    table = read_orig(os.path.join(E2E, "fp_tiny.orig"))
    assert len(vandrel.cluster(table).labels) == len(table)


def test_example_script_runs(tmp_path):
    example = os.path.join(HERE, "..", "..", "examples", "python", "cluster_in_python.py")
    env = dict(os.environ, PYTHONPATH=os.environ.get("VANDREL_PYTHON_DIR", ""))
    proc = subprocess.run([sys.executable, example], cwd=tmp_path, env=env, capture_output=True,
                          text=True, timeout=600)
    assert proc.returncode == 0, proc.stderr
    assert "700 rows, 6 clusters" in proc.stdout and "vandrel.Error: row id1" in proc.stdout
    assert list(tmp_path.iterdir()) == []
