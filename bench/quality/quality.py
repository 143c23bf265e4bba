#!/usr/bin/python3
"""Cluster quality on real sets: vandrel-run's defaults beside WGCNA and beside vandrel-run of an earlier commit.

    bench/quality/quality.py [--sets all,hsmm,bladder] [--work DIR] [--splits 3] [--old COMMIT]

Per set and method: clusters, share of the analyzed genes clustered, largest
cluster's share, homogeneity and separation (tools/vandreltools/merit.py, as the
report defines them), wall time, GO BP enrichment (gene-level sets) and
split-half stability (mean adjusted Rand index over --splits random halvings of
the samples, unassigned genes as singletons).  vandrel-run and WGCNA see the
same genes and values: the rows vandrel-run kept after its preprocessing,
as it wrote them to PREFIX.orig.  The earlier commit's vandrel-run ("old")
clusters the set as given (it has no preprocessing); its figures are over its
own genes.  Needs R with r-cran-wgcna, r-cran-mclust, r-bioc-all,
r-bioc-bladderbatch, r-bioc-hsmmsinglecell, r-bioc-org.hs.eg.db, r-bioc-go.db,
r-bioc-qusage for the set "flu" (installed with apt-get when run as root) and a built vandrel (build/vandrel/vandrel).
Prints one table; every run's files stay under --work.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from vandreltools.matrix import read_delimited, read_orig  # noqa: E402
from vandreltools.merit import FPMerit, normalize  # noqa: E402

R_PACKAGES = ["r-base-core", "r-cran-wgcna", "r-cran-mclust", "r-bioc-all", "r-bioc-bladderbatch",
              "r-bioc-hsmmsinglecell", "r-bioc-org.hs.eg.db", "r-bioc-go.db", "r-bioc-qusage"]
GENE_LEVEL = {"hsmm": "hsmm.entrez", "flu": "flu.entrez"}  # sets whose ids are genes (GO needs gene ids)


def ensure_packages():
    missing = [p for p in R_PACKAGES
               if subprocess.run(["dpkg", "-s", p], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode]
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit(f"quality.py: install the Debian packages {' '.join(missing)}")
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *missing], check=True)


def _children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def timed(cmd, **kw):
    """(wall seconds, CPU seconds of the process and its children)."""
    t, c = time.monotonic(), _children_cpu()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)
    return time.monotonic() - t, _children_cpu() - c


def read_clusters(path):
    ids, c = [], []
    with open(path) as f:
        next(f)
        for line in f:
            if line.startswith("#"):
                continue
            t = line.rstrip("\n").split("\t")
            ids.append(t[0])
            c.append(int(t[1]))
    return ids, np.array(c, dtype=np.int64)


def write_clusters(path, ids, clusters):
    with open(path, "w") as f:
        f.write("id\tcluster\n" + "".join(f"{i}\t{c}\n" for i, c in zip(ids, clusters.tolist())))
    return path


def write_matrix(path, ids, samples, values):
    with open(path, "w") as f:
        f.write("id\t" + "\t".join(samples) + "\n")
        for i, row in zip(ids, values):
            f.write(i + "\t" + "\t".join(f"{v:.6g}" for v in row) + "\n")
    return path


class Tools:
    def __init__(self, work, old):
        self.new = os.path.join(ROOT, "tools", "vandrel-run")
        self.env = dict(os.environ, VANDREL=os.path.join(ROOT, "build", "vandrel", "vandrel"))
        old_dir = os.path.join(work, "old-" + old)
        if not os.path.isdir(old_dir):
            os.makedirs(old_dir)
            archive = subprocess.run(["git", "-C", ROOT, "archive", old, "tools"], check=True, stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", old_dir], input=archive.stdout, check=True)
        self.old = os.path.join(old_dir, "tools", "vandrel-run")

    def vandrel_run(self, which, src, prefix, *args):
        """Seconds of the whole vandrel-run process (conversion and clustering, no report)."""
        return timed(["/usr/bin/python3", which, src, "-o", prefix, "--no-report", *args], env=self.env,
                     stderr=subprocess.DEVNULL)


def wgcna(matrix_tsv, out):
    if not os.path.exists(out):
        subprocess.run(["Rscript", os.path.join(HERE, "wgcna.R"), matrix_tsv, out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times = {}
    with open(out) as f:
        for line in f:
            if line.startswith("#"):
                key, value = line[1:].rstrip("\n").split("\t")
                times[key] = float(value)
    ids, c = read_clusters(out)
    return ids, c, (times.get("seconds"), times.get("cpu"))


def figures(unit, clusters):
    m = FPMerit(unit, clusters)
    n = len(clusters)
    return dict(clusters=m.k, clustered=float(np.mean(clusters > 0)),
                largest=float(m.sizes.max() / n) if m.k else 0.0, homogeneity=m.homogeneity, separation=m.separation)


def go_figures(clusters_tsv, idmap, out):
    subprocess.run(["Rscript", os.path.join(HERE, "go_enrich.R"), clusters_tsv, idmap, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = [l.rstrip("\n").split("\t") for l in open(out)][1:]
    if not rows:
        return dict(go_clusters=0.0, go_genes=0.0, tested=0)
    enriched = [float(r[3]) < 0.05 for r in rows]
    sizes = [int(r[1]) for r in rows]
    _, c = read_clusters(clusters_tsv)
    clustered = int((c > 0).sum())
    return dict(go_clusters=float(np.mean(enriched)), tested=len(rows),
                go_genes=sum(s for s, e in zip(sizes, enriched) if e) / max(clustered, 1))


def ari(pairs):
    out = subprocess.run(["Rscript", os.path.join(HERE, "ari.R"), *[p for ab in pairs for p in ab]], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().split()
    return [float(v) for v in out]


def one_set(name, data, work, tools, splits, split_methods, stability_only=False):
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    src = os.path.join(data, name + ".tsv")
    res = {}
    # vandrel-run, defaults
    prefix = os.path.join(d, "new")
    t_new, cpu_new = tools.vandrel_run(tools.new, src, prefix)
    analyzed = read_orig(prefix + ".orig")
    ids = analyzed.ids
    full = read_delimited(src)
    samples = full.samples
    values = analyzed.values
    unit = normalize(values, "correlation")
    an_tsv = write_matrix(os.path.join(d, "analyzed.tsv"), ids, samples, values)
    new_ids, new_c = read_clusters(prefix + ".clusters.tsv")
    assert new_ids == ids
    res["vandrel-run"] = dict(figures(unit, new_c), seconds=t_new, cpu=cpu_new)
    if not stability_only:
        # WGCNA on the same genes and values
        w_ids, w_c, (t_w, cpu_w) = wgcna(an_tsv, os.path.join(d, "wgcna.tsv"))
        assert w_ids == ids
        res["WGCNA"] = dict(figures(unit, w_c), seconds=t_w, cpu=cpu_w)
        # the earlier commit's vandrel-run on the set as given
        old_prefix = os.path.join(d, "old")
        t_old, cpu_old = tools.vandrel_run(tools.old, src, old_prefix)
        o_ids, o_c = read_clusters(old_prefix + ".clusters.tsv")
        old_values = read_orig(old_prefix + ".orig").values
        res["old default"] = dict(figures(normalize(old_values, "correlation"), o_c), seconds=t_old, cpu=cpu_old)
        if name in GENE_LEVEL:
            idmap = os.path.join(data, GENE_LEVEL[name])
            for method, c in (("vandrel-run", new_c), ("WGCNA", w_c)):
                tsv = write_clusters(os.path.join(d, f"{method}.go-in.tsv"), ids, c)
                res[method].update(go_figures(tsv, idmap, os.path.join(d, f"{method}.go.tsv")))
    # split halves
    pairs = {k: [] for k in ("vandrel-run", "WGCNA", "old default") if k in split_methods}
    raw = full.values
    for s in range(splits):
        perm = np.random.default_rng(100 + s).permutation(len(samples))
        halves = [np.sort(perm[: len(perm) // 2]), np.sort(perm[len(perm) // 2:])]
        files = {k: [] for k in pairs}
        for h, cols in enumerate(halves):
            tag = f"s{s}h{h}"
            half_tsv = write_matrix(os.path.join(d, f"{tag}.tsv"), ids, [samples[k] for k in cols], values[:, cols])
            # vandrel-run's defaults on the analyzed genes (the variance filter would pick other genes per half)
            if "vandrel-run" in pairs:
                hp = os.path.join(d, f"{tag}.new")
                tools.vandrel_run(tools.new, half_tsv, hp, "--all-genes", "--log", "no")
                files["vandrel-run"].append(hp + ".clusters.tsv")
            if "WGCNA" in pairs:
                wi, wc, _ = wgcna(half_tsv, os.path.join(d, f"{tag}.wgcna.tsv"))
                files["WGCNA"].append(write_clusters(os.path.join(d, f"{tag}.wgcna.ids.tsv"), wi, wc))
            if "old default" in pairs:
                raw_tsv = write_matrix(os.path.join(d, f"{tag}.raw.tsv"), full.ids, [samples[k] for k in cols],
                                       raw[:, cols])
                op = os.path.join(d, f"{tag}.old")
                tools.vandrel_run(tools.old, raw_tsv, op)
                files["old default"].append(op + ".clusters.tsv")
        for k in pairs:
            pairs[k].append(tuple(files[k]))
    for k, p in pairs.items():
        if not p:
            continue
        values_ari = ari(p)
        res.setdefault(k, {})
        res[k]["stability"] = float(np.mean(values_ari))
        res[k]["stability_each"] = values_ari
    res["_genes"] = len(ids)
    return res


def table(results):
    cols = ["clusters", "clustered", "largest", "homogeneity", "separation", "seconds", "cpu", "go_clusters", "go_genes",
            "stability"]
    lines = ["| set (genes) | method | " + " | ".join(cols) + " |", "|" + "---|" * (len(cols) + 2)]
    for name, res in results.items():
        for method in ("vandrel-run", "WGCNA", "old default"):
            r = res.get(method, {})
            cells = []
            for c in cols:
                v = r.get(c)
                cells.append("–" if v is None else (str(v) if isinstance(v, int) else f"{v:.3g}"))
            lines.append(f"| {name} ({res['_genes']}) | {method} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sets", default="all,hsmm,bladder")
    p.add_argument("--work", default=os.path.join(ROOT, "build", "quality"))
    p.add_argument("--splits", type=int, default=3)
    p.add_argument("--old", default="99aa1ba")
    p.add_argument("--stability-only", action="store_true",
                   help="only vandrel-run's figures and the split-half stability (the other runs are in another pass)")
    p.add_argument("--split-methods", default="vandrel-run,old default,WGCNA",
                   help="methods whose split-half stability is measured (WGCNA's costs the most)")
    args = p.parse_args()
    ensure_packages()
    data = os.path.join(args.work, "data")
    if not all(os.path.exists(os.path.join(data, s + ".tsv")) for s in args.sets.split(",")):
        subprocess.run(["Rscript", os.path.join(HERE, "export_sets.R"), data], check=True)
    tools = Tools(args.work, args.old)
    results = {}
    out = os.path.join(args.work, f"results-{args.sets.replace(',', '-')}-{args.splits}"
                       f"{'-stability' if args.stability_only else ''}.json")
    for name in args.sets.split(","):
        results[name] = one_set(name, data, args.work, tools, args.splits, args.split_methods.split(","),
                                args.stability_only)
        with open(out, "w") as f:
            json.dump(results, f, indent=1)
        print(f"done {name}", file=sys.stderr, flush=True)
    print(table(results))


if __name__ == "__main__":
    main()
