"""Preparing an expression matrix for clustering: the steps vandrel-run applies before it converts a matrix.

In this order, each reported as one Step (one line on standard error, one row
of the report, and the ids it leaves out with the reason in PREFIX.dropped.txt):

1. sample floor: fewer than MIN_SAMPLES samples is refused (with 5 samples two unrelated
   profiles correlate at |r| >= 0.8 in about one pair in ten, with 6 in one in
   eighteen);
2. duplicated ids: refused before anything else is done, or with --collapse
   collapsed to one row per id (after the log, so that means are of logs);
3. log scale: raw intensities or counts (the quantile rule of NCBI's GEO2R)
   are replaced by log2(x + 1); --log yes|no overrides the rule;
4. constant and near-constant rows out: a row that is the same at all but at
   most NEAR_CONSTANT samples has no profile to correlate (for the dot
   product only all-zero rows, which have no direction);
5. variance filter: the `top` rows of largest variance are kept (input order
   is kept); None keeps every row;
6. dot product on profiles that are not centred: a warning.

Cost: a few passes over the matrix and one sort of the row variances.
"""
import argparse
import sys

import numpy as np

from .atomic import write_atomic
from .errors import InputError
from .matrix import Matrix

MIN_SAMPLES = 6
NEAR_CONSTANT = 2  # a row that differs from its most common value at this many samples or fewer is left out
DEFAULT_TOP = 3000
COLLAPSE = ("max-mean", "mean")
LOG_CHOICES = ("auto", "yes", "no")


class Step:
    """One preprocessing step: its name, what it did in words, and the ids it left out with the reason."""

    def __init__(self, name, text, dropped=(), reason="", warning=False):
        self.name = name
        self.text = text
        self.dropped = list(dropped)
        self.reason = reason
        self.warning = warning


def check_samples(matrix):
    n = len(matrix.samples)
    if n < MIN_SAMPLES:
        raise InputError(matrix.path, 0, f"holds {n} sample{'s' if n != 1 else ''}; clustering needs at least "
                         f"{MIN_SAMPLES} (a correlation over fewer values cannot tell related genes from unrelated ones)")


def looks_unlogged(values):
    """GEO2R's rule: the values are raw (not log-scaled) when the 99th percentile exceeds 100, or when
    they span more than 50 and the first quartile is positive."""
    if values.size == 0:
        return False
    q0, q25, q99, q100 = np.quantile(values, [0.0, 0.25, 0.99, 1.0])
    return bool(q99 > 100 or (q100 - q0 > 50 and q25 > 0))


def log_step(ids, values, mode):
    """Returns (ids, values, Step): log2(x + 1) when the mode or the rule asks for it."""
    q99 = float(np.quantile(values, 0.99)) if values.size else 0.0
    if mode == "no":
        return ids, values, Step("log scale", "values used as they are (--log no)")
    raw = looks_unlogged(values)
    if mode == "auto" and not raw:
        return ids, values, Step("log scale", f"values look log-scaled (99th percentile {q99:.4g}); used as they are")
    negative = (values < 0).any(axis=1)
    keep = ~negative
    why = "--log yes" if mode == "yes" else f"values look unlogged (99th percentile {q99:.4g}; GEO2R's rule)"
    text = f"{why}: took log2(x + 1)"
    if negative.any():
        text += f"; left out {int(negative.sum())} rows with a negative value"
    kept_ids = [i for i, k in zip(ids, keep) if k]
    dropped = [i for i, k in zip(ids, keep) if not k]
    return kept_ids, np.log2(values[keep] + 1.0), Step("log scale", text, dropped, "negative value, no logarithm")


def duplicates(ids):
    """{id: [row positions]} of the ids that appear on more than one row, in order of first appearance."""
    rows = {}
    for k, i in enumerate(ids):
        rows.setdefault(i, []).append(k)
    return {i: ks for i, ks in rows.items() if len(ks) > 1}


def check_duplicates(matrix, collapse):
    dup = duplicates(matrix.ids)
    if dup and collapse is None:
        first, rows = next(iter(dup.items()))
        raise InputError(matrix.path, 0, f"{len(dup)} ids appear on more than one row (first {first!r}, "
                         f"{len(rows)} rows); give --collapse max-mean (keep the row of largest mean) or "
                         "--collapse mean (average the rows)")
    return dup


def collapse_step(ids, values, how):
    """One row per id, at the id's first position: the row of largest mean (max-mean) or the mean row."""
    dup = duplicates(ids)
    if not dup:
        return ids, values, Step("duplicated ids", "none")
    positions = {}
    for k, i in enumerate(ids):
        positions.setdefault(i, []).append(k)
    out_ids, rows = [], []
    means = values.mean(axis=1)
    for i, ks in positions.items():
        out_ids.append(i)
        if len(ks) == 1:
            rows.append(values[ks[0]])
        elif how == "mean":
            rows.append(values[ks].mean(axis=0))
        else:
            rows.append(values[ks[int(np.argmax(means[ks]))]])
    merged = sum(len(ks) for ks in dup.values())
    text = (f"{merged} rows of {len(dup)} duplicated ids collapsed to one row each "
            f"({'row of largest mean' if how == 'max-mean' else 'mean of the rows'}, --collapse {how})")
    return out_ids, np.array(rows).reshape(len(out_ids), values.shape[1]), Step("duplicated ids", text)


def flat_rows(values, similarity):
    """True for the rows that carry no profile: for correlation a row equal to its most common value at all
    but NEAR_CONSTANT samples or fewer; for the dot product an all-zero row."""
    if similarity == "dotproduct":
        return ~(values != 0).any(axis=1)
    if values.shape[1] == 0:
        return np.zeros(len(values), dtype=bool)
    s = np.sort(values, axis=1)
    # Length of the longest run of equal values in each sorted row.
    change = np.diff(s, axis=1) != 0
    n, m = s.shape
    longest = np.ones(n, dtype=np.int64)
    run = np.ones(n, dtype=np.int64)
    for j in range(m - 1):
        run = np.where(change[:, j], 1, run + 1)
        longest = np.maximum(longest, run)
    return m - longest <= NEAR_CONSTANT


def flat_step(ids, values, similarity):
    flat = flat_rows(values, similarity)
    what = ("all-zero rows (no direction for the dot product)" if similarity == "dotproduct" else
            f"constant or near-constant rows (equal at all but {NEAR_CONSTANT} samples or fewer)")
    dropped = [i for i, f in zip(ids, flat) if f]
    keep = ~flat
    return ([i for i, f in zip(ids, flat) if not f], values[keep],
            Step("flat rows", f"left out {len(dropped)} {what}", dropped,
                 "all zero" if similarity == "dotproduct" else "constant or near-constant"))


def variance_step(ids, values, top):
    """Keeps the `top` rows of largest variance, in input order (ties: the earlier row)."""
    n = len(ids)
    if top is None:
        return ids, values, Step("variance filter", f"off (--all-genes): all {n} rows kept")
    if n <= top:
        return ids, values, Step("variance filter", f"{n} rows, not more than --top {top}: all kept")
    var = values.var(axis=1)
    order = np.argsort(-var, kind="stable")
    keep = np.zeros(n, dtype=bool)
    keep[order[:top]] = True
    floor = float(var[order[top - 1]])
    dropped = [i for i, k in zip(ids, keep) if not k]
    text = f"kept the {top} rows of largest variance (variance >= {floor:.4g}); left out {len(dropped)}"
    return ([i for i, k in zip(ids, keep) if k], values[keep],
            Step("variance filter", text, dropped, f"variance below the {top} largest"))


def centring_step(values, similarity):
    """For the dot product: a warning when the typical row's mean exceeds its spread."""
    if similarity != "dotproduct" or len(values) == 0:
        return None
    sd = values.std(axis=1)
    ratio = np.abs(values.mean(axis=1)) / np.where(sd > 0, sd, np.inf)
    typical = float(np.median(ratio))
    if typical <= 1.0:
        return Step("centring", f"profiles centred enough for the dot product (median |mean| / sd {typical:.3g})")
    return Step("centring", f"warning: --similarity dotproduct on profiles that are not centred (median "
                f"|row mean| / row sd {typical:.3g}): nearly every pair looks similar and few or no clusters "
                "are found; centre each row (subtract its mean) or use --similarity correlation", warning=True)


def preprocess(matrix, similarity="correlation", log="auto", top=DEFAULT_TOP, collapse=None):
    """Returns (Matrix of the rows to cluster, list of Steps). Raises InputError for a refusal."""
    check_samples(matrix)
    check_duplicates(matrix, collapse)
    ids, values = list(matrix.ids), matrix.values
    steps = []
    ids, values, step = log_step(ids, values, log)
    steps.append(step)
    if collapse is not None:
        ids, values, step = collapse_step(ids, values, collapse)
        steps.append(step)
    ids, values, step = flat_step(ids, values, similarity)
    steps.append(step)
    ids, values, step = variance_step(ids, values, top)
    steps.append(step)
    step = centring_step(values, similarity)
    if step is not None:
        steps.append(step)
    if not ids:
        raise InputError(matrix.path, 0, "no row is left after preprocessing (" +
                         "; ".join(f"{s.name}: {s.text}" for s in steps) + ")")
    return Matrix(matrix.path, ids, matrix.samples, values, []), steps


def add_arguments(p):
    g = p.add_argument_group("preprocessing (matrices only; every step is reported)")
    g.add_argument("--log", choices=LOG_CHOICES, default="auto",
                   help="take log2(x + 1): auto (default) when the values look raw by GEO2R's quantile rule")
    g.add_argument("--top", type=_positive, metavar="N", default=DEFAULT_TOP,
                   help=f"keep the N rows of largest variance (default {DEFAULT_TOP})")
    g.add_argument("--all-genes", action="store_true", help="no variance filter: keep every row")
    g.add_argument("--collapse", choices=COLLAPSE,
                   help="one row per duplicated id: the row of largest mean, or the mean of the rows "
                        "(without it duplicated ids are refused)")


def _positive(text):
    try:
        n = int(text)
    except ValueError:
        n = 0
    if n < 1:
        raise argparse.ArgumentTypeError(f"must be a whole number of at least 1, not {text!r}")
    return n


def options(args):
    return dict(log=args.log, top=None if args.all_genes else args.top, collapse=args.collapse)


STEPS_SUFFIX = ".preprocessing.tsv"


def write_steps(prog, prefix, missing, steps):
    """One line per step on standard error; PREFIX.dropped.txt (id, reason) and PREFIX.preprocessing.tsv
    (step, what it did) for the report."""
    lines = [f"{i}\tmissing value\n" for i in missing]
    for step in steps:
        print(f"{prog}: {step.name}: {step.text}", file=sys.stderr)
        lines += [f"{i}\t{step.reason}\n" for i in step.dropped]
    write_atomic(prefix + ".dropped.txt", "".join(lines))
    rows = [("missing values", f"left out {len(missing)} rows with a missing value")] if missing else []
    rows += [(s.name, s.text) for s in steps]
    write_atomic(prefix + STEPS_SUFFIX, "".join(f"{a}\t{b}\n" for a, b in rows))


def read_steps(prefix):
    """The (step, text) rows a vandrel-run wrote beside PREFIX, or None when there is none."""
    try:
        with open(prefix + STEPS_SUFFIX, encoding="utf-8") as f:
            return [tuple(line.rstrip("\n").split("\t", 1)) for line in f if "\t" in line]
    except OSError:
        return None
