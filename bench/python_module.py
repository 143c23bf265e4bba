#!/usr/bin/python3
"""The Python module against the program on one input: same labels, and the time of each.

    bench/python_module.py BUILD_DIR INPUT(.orig|.sim) [--runs N] [--scratch DIR]

Per run: the program on a fresh copy of the input (no caches; whole-process wall and CPU time, and the
time its own stage timer gives to reading the input and saving the caches), then vandrel.cluster
(or cluster_similarities) in this process on the values read beforehand (the call's wall and CPU time;
the process's peak memory before and after).  Prints the medians and whether every run's labels
equal the program's .res.sol.
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd


def program_run(vandrel_bin, source, kind, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    shutil.copy(source, os.path.join(folder, "genes" + kind))
    entries = [("DATA_TYPE", "FP" if kind == ".orig" else "SD"), ("INPUT_FILES_PREFIX", "genes"),
               ("OUTPUT_FILE_PREFIX", "genes")]
    if kind == ".orig":
        entries.append(("SIMILARITY_TYPE", "CORRELATION"))
    with open(os.path.join(folder, "params.txt"), "w") as f:
        f.write("".join(f"{k}\r\n{v}\r\n" for k, v in entries))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run([vandrel_bin, "params.txt"], cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True,
                          env=dict(os.environ, VANDREL_TIMING="1"))
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    file_io = 0.0
    for line in proc.stderr.splitlines():
        m = re.match(r"\[timing\] (.*?)\s+([\d.]+)\s+([\d.]+)$", line)
        if m and m.group(1).strip() in ("(of which reading input)", "(of which saving .sim cache)",
                                        "saving solution"):
            file_io += float(m.group(2))
    sol = pd.read_csv(os.path.join(folder, "genes.res.sol"), sep="\t", header=None, dtype={0: str})
    shutil.rmtree(folder)
    return wall, cpu, file_io, sol[1].to_numpy()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("input")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scratch", default=None)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import vandrel

    kind = ".orig" if args.input.endswith(".orig") else ".sim"
    if kind == ".orig":
        table = pd.read_csv(args.input, sep=r"\s+", skiprows=1, header=None, index_col=0)
        table.index = table.index.astype(str)
        values = table.to_numpy(np.float64)
        call = lambda: vandrel.cluster(values, ids=list(table.index))  # noqa: E731
    else:
        with open(args.input) as f:
            lines = f.read().split("\n")
        start = lines.index("VALUES:")
        names = lines[1:start]
        pairs = np.loadtxt(lines[start + 1:], ndmin=2)
        call = lambda: vandrel.cluster_similarities(names, pairs)  # noqa: E731
    peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    program, program_cpu, program_io, module, module_cpu, same = [], [], [], [], [], True
    for _ in range(args.runs):
        wall, cpu, io, expected = program_run(os.path.join(args.build, "vandrel", "vandrel"),
                                              args.input, kind, args.scratch)
        program.append(wall)
        program_cpu.append(cpu)
        program_io.append(io)
        before = resource.getrusage(resource.RUSAGE_SELF)
        start = time.perf_counter()
        result = call()
        module.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_SELF)
        module_cpu.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
        same = same and np.array_equal(result.labels, expected)
    peak_after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{os.path.basename(os.path.dirname(args.input)) or args.input}: runs {args.runs}, "
          f"labels equal: {same}")
    print(f"  program wall median {statistics.median(program):.2f} s "
          f"(reading input + saving caches and solution {statistics.median(program_io):.2f} s), "
          f"cpu median {statistics.median(program_cpu):.2f} s; runs {' '.join(f'{t:.2f}' for t in program)}")
    print(f"  module call median  {statistics.median(module):.2f} s, "
          f"cpu median {statistics.median(module_cpu):.2f} s; runs {' '.join(f'{t:.2f}' for t in module)}")
    print(f"  this process's peak RSS {peak_before // 1024} MiB before the runs, "
          f"{peak_after // 1024} MiB after")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
