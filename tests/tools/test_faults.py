"""Faults around the runs: output folders that cannot be written, a disk that fills and empties
again, and runs started together on one prefix.  Every failure is one line and exit status 1,
never a traceback; runs that share a prefix give a lone run's outputs or a clear refusal."""
import contextlib
import fcntl
import os
import random
import shutil
import stat
import subprocess
import threading

import pytest

from conftest import DATA, EXAMPLES, TFENRICH, TOOLS, VANDREL, Result, read_orig_fixture
from test_run import write_tsv

IS_ROOT = os.geteuid() == 0
ORIG = os.path.join(DATA, "e2e", "fp_small.orig")


@contextlib.contextmanager
def tmpfs(path, size="256k", read_only=False):
    """A small file system of its own at path (needs root: mount)."""
    if not IS_ROOT or shutil.which("mount") is None:
        pytest.skip("mounting a small tmpfs needs root")
    os.makedirs(path, exist_ok=True)
    options = f"size={size}" + (",ro" if read_only else "")
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(path)], capture_output=True)
    if r.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs here: {r.stderr.decode().strip()}")
    try:
        yield path
    finally:
        subprocess.run(["umount", "-l", str(path)], check=False)


def fill(folder):
    """Fills the file system of folder; returns the filler's path."""
    filler = os.path.join(folder, "filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass
    return filler


def without_dac_override():
    """Runs a command as a root that file permissions bind (as any other user is bound)."""
    if IS_ROOT:
        if shutil.which("setpriv") is None:
            pytest.skip("setpriv is needed to drop root's permission override")
        return ["setpriv", "--bounding-set=-dac_override,-dac_read_search"]
    return []


def run_as(prefix_cmd, name, *args, cwd=None):
    """Runs one of the commands in tools/ as run_tool does, behind the command words prefix_cmd."""
    env = dict(os.environ, VANDREL=VANDREL, PYTHONDONTWRITEBYTECODE="1")
    env.pop("VANDREL_VERBOSE", None)
    proc = subprocess.run([*prefix_cmd, "/usr/bin/python3", os.path.join(TOOLS, name), *map(str, args)],
                          cwd=cwd, capture_output=True, env=env)
    return Result(proc)


def assert_one_line(r, prog, *needles):
    assert r.status == 1, (r.status, r.err)
    assert "Traceback" not in r.err, r.err
    # the error is the last line; before it only the command's own progress notes (vandrel-run reports
    # each preprocessing step), none of them about the failure
    *before, last = r.err.splitlines()
    assert last.startswith(f"{prog}: "), r.err
    for needle in needles:
        assert needle in last, r.err
    assert all(l.startswith(f"{prog}: ") and not any(n in l for n in needles) for l in before), r.err


# ---------------------------------------------------------------------------
# Output folders that cannot be written

def out_read_only(tmp_path):
    stack = contextlib.ExitStack()
    stack.enter_context(tmpfs(tmp_path / "ro", read_only=True))
    return stack, tmp_path / "ro" / "run", [], "Read-only file system"


def out_permission_denied(tmp_path):
    folder = tmp_path / "locked"
    folder.mkdir()
    folder.chmod(0o555)
    stack = contextlib.ExitStack()
    stack.callback(folder.chmod, 0o755)
    return stack, folder / "run", without_dac_override(), "Permission denied"


def out_uncreatable(tmp_path):
    stack = contextlib.ExitStack()
    stack.enter_context(tmpfs(tmp_path / "ro", read_only=True))
    return stack, tmp_path / "ro" / "sub" / "run", [], "cannot create the folder"


def out_full(tmp_path):
    stack = contextlib.ExitStack()
    with contextlib.ExitStack() as guard:  # unmounts again should the filling fail
        guard.enter_context(tmpfs(tmp_path / "full"))
        fill(tmp_path / "full")
        stack = guard.pop_all()
    return stack, tmp_path / "full" / "run", [], "No space left on device"


def out_under_a_file(tmp_path):
    (tmp_path / "afile").write_text("x")
    return contextlib.ExitStack(), tmp_path / "afile" / "run", [], "afile"


OUTPUT_CASES = [out_read_only, out_permission_denied, out_uncreatable, out_full, out_under_a_file]


@pytest.mark.parametrize("case", OUTPUT_CASES, ids=[c.__name__[4:] for c in OUTPUT_CASES])
def test_vandrel_run_output_folder_that_cannot_be_written(tmp_path, case):
    src = tmp_path / "in.orig"
    shutil.copy(ORIG, src)
    stack, out, prefix_cmd, needle = case(tmp_path)
    with stack:
        r = run_as(prefix_cmd, "vandrel-run", src, "-o", out, "--no-report")
    assert_one_line(r, "vandrel-run", needle, str(out.parent))


@pytest.fixture(scope="module")
def finished_run(tmp_path_factory):
    folder = tmp_path_factory.mktemp("finished")
    src = folder / "in.orig"
    shutil.copy(ORIG, src)
    r = run_as([], "vandrel-run", src, "-o", folder / "run", "--no-report")
    assert r.status == 0, r.err
    result = folder / "tf.txt"
    result.write_text("<target-set> <PWM> <p-value> <target-set-stats: hits,coverage,size> "
                      "<BG-set-stats: hits,coverage,size>\n1\tE2F_01(human)       \t8.02e-012\t32,16,19\t56,40,140\n")
    return folder


@pytest.mark.parametrize("case", OUTPUT_CASES, ids=[c.__name__[4:] for c in OUTPUT_CASES])
@pytest.mark.parametrize("prog", ["vandrel-report", "tfenrich-report"])
def test_reports_to_a_folder_that_cannot_be_written(tmp_path, finished_run, case, prog):
    stack, out, prefix_cmd, needle = case(tmp_path)
    source = finished_run / ("run.params.txt" if prog == "vandrel-report" else "tf.txt")
    with stack:
        r = run_as(prefix_cmd, prog, source, "-o", str(out) + ".html")
    assert_one_line(r, prog, str(out) + ".html")
    if needle != "cannot create the folder":  # the report does not create folders
        assert needle in r.err


def test_report_into_a_pipe_goes_through_it(tmp_path, finished_run):
    """A path that is not a regular file is written, never replaced by a renamed file."""
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    got = []
    reader = threading.Thread(target=lambda: got.append(open(pipe, "rb").read()), daemon=True)
    reader.start()
    r = run_as([], "tfenrich-report", finished_run / "tf.txt", "-o", pipe)
    assert r.status == 0, r.err
    reader.join(timeout=30)
    assert got and got[0].startswith(b"<!DOCTYPE html>")
    assert stat.S_ISFIFO(os.stat(pipe).st_mode)


@pytest.mark.parametrize("prog,args,needle", [
    ("vandrel-report", ["absent.txt"], "absent.txt"),
    ("tfenrich-report", ["absent.txt"], "absent.txt: cannot be read"),
    ("tfenrich-report", ["."], "cannot be read"),
])
def test_reports_on_inputs_that_cannot_be_read(tmp_path, prog, args, needle):
    r = run_as([], prog, *args, cwd=tmp_path)
    assert_one_line(r, prog, needle)


# ---------------------------------------------------------------------------
# A disk that fills during the run and empties again before its end

def test_analysis_log_on_a_disk_that_fills_and_empties_again(tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    shutil.copy(ORIG, work / "in.orig")
    out = tmp_path / "out"
    with tmpfs(out, size="512k"):
        (work / "p.txt").write_bytes(
            f"DATA_TYPE\r\nFP\r\nINPUT_FILES_PREFIX\r\nin\r\nOUTPUT_FILE_PREFIX\r\n{out}/run\r\n"
            "SIMILARITY_TYPE\r\nCORRELATION\r\n".encode())
        filler = fill(out)
        proc = subprocess.Popen([VANDREL, "p.txt"], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=dict(os.environ, VANDREL_VERBOSE="1"))
        for line in proc.stdout:
            if line.startswith(b"Finished"):
                break  # the log has had records to write by now
        os.unlink(filler)  # space comes back before the run's end
        proc.stdout.read()
        err = proc.stderr.read().decode()
        assert proc.wait() == 1, err
        assert f"cannot write the analysis log {out}/run.anl: No space left on device" in err
        assert "CAnalysisFile::Write - problems writing file" in err
        assert not os.path.exists(out / "run.res.sol")


def test_tfenrich_result_file_on_a_full_disk_is_never_left_in_part(tmp_path):
    ex = os.path.join(EXAMPLES, "tfenrich")
    args = ["-pwmFile", f"{ex}/pwms.txt", "-bgFile", f"{ex}/bg.txt", "-fpFile", f"{ex}/fp.txt",
            "-tarFile", f"{ex}/targets.txt"]
    full = tmp_path / "full"
    with tmpfs(full, size="64k"):
        result = full / "result.txt"
        result.write_text("the previous run's result\n")
        fill(full)
        r = subprocess.run([TFENRICH, *args, "-outFile", str(result)], capture_output=True)
        assert r.returncode == 1
        assert r.stderr.decode().endswith(f"ERROR: Can't write to output file '{result}'.\n"
                                          "ERROR: Problems finding enriched TFs in target-sets.\n")
        assert result.read_text() == "the previous run's result\n"
        assert sorted(os.listdir(full)) == ["filler", "result.txt"]
        # With room again, the complete file.
        os.unlink(full / "filler")
        r = subprocess.run([TFENRICH, *args, "-outFile", str(result)], capture_output=True)
        assert r.returncode == 0, r.stderr
        assert result.read_text() == open(os.path.join(DATA, "tfenrich", "example_result.txt")).read()


# ---------------------------------------------------------------------------
# Runs started together on one prefix

def shuffled_rows(ids, rows, seed):
    order = list(range(len(rows)))
    random.Random(seed).shuffle(order)
    return [rows[k] for k in order]


def outputs(prefix, exts):
    return {ext: open(str(prefix) + ext, "rb").read() for ext in exts}


def started_together(commands, cwd=None, env=None):
    procs = [subprocess.Popen(c, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
             for c in commands]
    return [(p.wait(), p.stderr.read().decode()) for p in procs]


def test_vandrel_run_twice_on_one_prefix_gives_a_lone_runs_result_or_a_refusal(tmp_path):
    ids, rows = read_orig_fixture("fp_small.orig")
    a = write_tsv(tmp_path / "a.tsv", ids, rows)
    b = write_tsv(tmp_path / "b.tsv", ids, shuffled_rows(ids, rows, 5))  # the same ids, other values
    exts = (".res.sol", ".anl", ".clusters.tsv")
    lone = {}
    for name, src in (("a", a), ("b", b)):
        assert run_as([], "vandrel-run", src, "-o", tmp_path / "lone" / name, "--no-report").status == 0
        lone[src] = outputs(tmp_path / "lone" / name, exts)
    assert lone[a][".res.sol"] != lone[b][".res.sol"]
    env = dict(os.environ, VANDREL=VANDREL, PYTHONDONTWRITEBYTECODE="1")
    tool = os.path.join(TOOLS, "vandrel-run")
    refused = 0
    for trial in range(20):
        prefix = tmp_path / "shared" / "r"
        order = (a, b) if trial % 2 == 0 else (b, a)
        results = started_together([["/usr/bin/python3", tool, src, "-o", str(prefix), "--no-report"]
                                    for src in order], env=env)
        finished = [src for src, (status, _) in zip(order, results) if status == 0]
        for src, (status, err) in zip(order, results):
            if status != 0:
                assert status == 1 and err.strip() == (
                    f"vandrel-run: {prefix} is in use by another run (lock file {prefix}.lock); not started"), err
                refused += 1
        assert finished, results
        # The last run to finish leaves its outputs, and they are a lone run's.
        now = outputs(prefix, exts)
        assert any(now == lone[src] for src in finished), f"trial {trial}: outputs of neither lone run"
        # What a run leaves behind never misleads the next one.
        assert run_as([], "vandrel-run", order[0], "-o", prefix, "--no-report").status == 0
        assert outputs(prefix, exts) == lone[order[0]], f"trial {trial}: a later run used stale caches"
    print(f"{refused} of 40 runs refused")


def params(kind_in, out, homogeneity=None):
    text = f"DATA_TYPE\r\nFP\r\nINPUT_FILES_PREFIX\r\n{kind_in}\r\nOUTPUT_FILE_PREFIX\r\n{out}\r\n" \
           "SIMILARITY_TYPE\r\nCORRELATION\r\n"
    if homogeneity:
        text += f"HOMOGENEITY\r\n{homogeneity}\r\n"
    return text.encode()


def test_vandrel_twice_on_one_output_prefix_or_one_input(tmp_path):
    """Two homogeneities on one output prefix: a lone run's files or a refusal; on one input prefix
    with two output prefixes: both complete, the second waiting for the caches of the first."""
    lone = tmp_path / "lone"
    lone.mkdir()
    shutil.copy(ORIG, lone / "in.orig")
    for h in ("0.3", "0.6"):
        (lone / f"p{h}.txt").write_bytes(params("in", f"out{h}", h))
        subprocess.run([VANDREL, f"p{h}.txt"], cwd=lone, check=True, stdout=subprocess.DEVNULL)
    expected = {h: outputs(lone / f"out{h}", (".res.sol", ".anl")) for h in ("0.3", "0.6")}
    assert expected["0.3"] != expected["0.6"]
    refused = 0
    for trial in range(20):
        d = tmp_path / f"t{trial}"
        d.mkdir()
        shutil.copy(ORIG, d / "in.orig")
        for h in ("0.3", "0.6"):
            (d / f"same{h}.txt").write_bytes(params("in", "out", h))
            (d / f"own{h}.txt").write_bytes(params("in", f"out{h}", h))
        kind = "same" if trial % 2 == 0 else "own"
        results = started_together([[VANDREL, f"{kind}{h}.txt"] for h in ("0.3", "0.6")], cwd=d,
                                   env=dict(os.environ, VANDREL_VERBOSE="1"))
        if kind == "own":
            assert [s for s, _ in results] == [0, 0], results
            for h in ("0.3", "0.6"):
                assert outputs(d / f"out{h}", (".res.sol", ".anl")) == expected[h], f"trial {trial}"
            continue
        ok = [h for h, (s, _) in zip(("0.3", "0.6"), results) if s == 0]
        for status, err in results:
            if status != 0:
                # Refused at once, or after waiting for the input's caches when both started at the
                # same moment.
                err = err.removeprefix("waiting for in.lock: another run is using the input prefix in\n")
                assert status == 1 and err.startswith("output prefix out is in use by another run "
                                                      "(lock file out.lock); not started\n"), err
                refused += 1
        assert len(ok) >= 1, results
        assert any(outputs(d / "out", (".res.sol", ".anl")) == expected[h] for h in ok), f"trial {trial}"
    print(f"{refused} of 20 runs on one output prefix refused")


def test_lock_held_elsewhere_refuses_at_once_and_a_parents_lock_is_handed_on(tmp_path):
    shutil.copy(ORIG, tmp_path / "in.orig")
    (tmp_path / "p.txt").write_bytes(params("in", "run"))
    fd = os.open(tmp_path / "run.lock", os.O_RDWR | os.O_CREAT)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        r = subprocess.run([VANDREL, "p.txt"], cwd=tmp_path, capture_output=True, timeout=60)
        assert r.returncode == 1
        assert r.stderr.decode().splitlines()[0] == \
            "output prefix run is in use by another run (lock file run.lock); not started"
        assert not (tmp_path / "run.anl").exists()
        # The holder may hand its descriptor on: the run counts the lock as its own.
        r = subprocess.run([VANDREL, "p.txt"], cwd=tmp_path, capture_output=True, pass_fds=(fd,), timeout=120,
                           env=dict(os.environ, VANDREL_LOCK_FD=str(fd)))
        assert r.returncode == 0, r.stderr
        # The input prefix is another one's: the run waits for it, then goes on.
        fcntl.flock(fd, fcntl.LOCK_UN)
        (tmp_path / "q.txt").write_bytes(params("in", "other"))
        with open(tmp_path / "in.lock", "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            proc = subprocess.Popen([VANDREL, "q.txt"], cwd=tmp_path, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            line = proc.stderr.readline().decode()
            assert line == "waiting for in.lock: another run is using the input prefix in\n"
            assert proc.poll() is None
        assert proc.wait(timeout=120) == 0
        assert (tmp_path / "other.res.sol").read_bytes() == (tmp_path / "run.res.sol").read_bytes()
    finally:
        os.close(fd)
