"""vandrel-run: from an expression matrix or a table of similarities to a clustering and its report."""
import argparse
import os
import sys

from .atomic import make_folder, write_atomic
from .cli import guarded
from .errors import InputError
from .matrix import read_matrix
from .pairs import read_pair_list, read_sim
from . import preprocess, reportio, tfstep
from .homogeneity import (DEFAULT_FLOOR, auto_fell_short, choose_homogeneity, floor_arg,
                          floored, homogeneity_arg)
from .prefixlock import lock_prefix
from .run import RunFailed, clusters_table, find_vandrel, prepare_fp, prepare_sd, rename_solution, run_vandrel
from .vandrelfiles import model_path, params_text, read_distrib

PROG = "vandrel-run"


def parser():
    p = argparse.ArgumentParser(
        prog=PROG, description="Cluster the genes of an expression matrix (or of a table of pairwise "
        "similarities) with vandrel and write the clustering and an HTML report.")
    p.add_argument("input", metavar="INPUT", help="matrix (.tsv/.csv/.txt[.gz]), GEO ..._series_matrix.txt[.gz], "
                   ".orig, .sim, or with --pairs a list 'id_a id_b similarity'")
    p.add_argument("-o", "--output", metavar="PREFIX", required=True, help="path prefix of every file written")
    p.add_argument("--similarity", choices=["correlation", "dotproduct"], default=None,
                   help="similarity of two profiles (default: correlation)")
    p.add_argument("--homogeneity", type=homogeneity_arg, metavar="auto|none|H",
                   help="vandrel's HOMOGENEITY, 0 < H < 1: the similarity to a cluster's mean profile at which a "
                   "gene is adopted while kernels are found, and the pooled mean similarity between members the "
                   "last merge aims at; it does not bound each member's similarity (see --min-membership). "
                   "auto (the default): the 99th percentile of the pairwise similarities, within [0.3, 0.9]; none: "
                   "vandrel's own default (the mean of the fitted mates component)")
    p.add_argument("--min-membership", type=floor_arg, metavar="F", default=DEFAULT_FLOOR,
                   help="in PREFIX.clusters.tsv, a gene whose similarity to its cluster's mean profile is below F "
                   "is reported unassigned (cluster 0; vandrel's cluster stays in the last column; default: no floor)")
    p.add_argument("--pairs", action="store_true", help="INPUT is a three-column pair list (similarity data)")
    p.add_argument("--no-report", action="store_true", help="do not write PREFIX.report.html")
    preprocess.add_arguments(p)
    reportio.add_options(p)
    p.add_argument("--version", action="version", version=f"{PROG} 1.0.0")
    tfstep.add_arguments(p)
    return p


def main(argv=None):
    return guarded(PROG, _main, argv)


def _check_prefix(p, output):
    """A prefix names files, not a folder: '', 'dir/' and an existing folder are refused."""
    if output.strip() == "" or output.endswith(("/", os.sep)) or os.path.basename(output) in (".", ".."):
        p.error(f"-o {output!r} is not a path prefix (give one such as results/run)")
    if os.path.isdir(output):
        p.error(f"-o {output!r} is a folder; give a path prefix inside it, such as {os.path.join(output, 'run')}")


def _main(argv):
    p = parser()
    args = p.parse_args(argv)
    _check_prefix(p, args.output)
    similarity_data = args.pairs or args.input.endswith(".sim")
    if similarity_data and (args.similarity or args.homogeneity is not None):
        parser().error("--similarity and --homogeneity apply to expression profiles, not to similarity data")
    reportio.check_options(parser(), args, similarity_data)
    similarity = args.similarity or "correlation"
    prefix = os.path.abspath(args.output)
    try:
        program = find_vandrel()
    except RunFailed as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 1
    try:
        tf_plan = tfstep.prepare(args, parser().error)
        if similarity_data:
            data = read_pair_list(args.input) if args.pairs else read_sim(args.input)
            ids, left = data.names, data.dropped
            left_lines = [f"{a}\t{b}" for a, b in left]
            what = "pairs"
        else:
            data = read_matrix(args.input)
            ids, left = data.ids, data.dropped
            left_lines = list(left)
            what = "rows"
            if not ids:
                raise InputError(args.input, 0, "no row without missing values is left")
            data, steps = preprocess.preprocess(data, similarity, **preprocess.options(args))
            ids = data.ids
        target = prefix + (".sim" if similarity_data else ".orig")
        if os.path.exists(target) and os.path.samefile(args.input, target):
            # The converted input would replace the user's own file.
            raise InputError(args.input, 0, "the input is the file vandrel-run would write; choose another -o PREFIX")
        groups, sets = reportio.read_inputs(args, None if similarity_data else data.samples)
    except InputError as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 1
    if left:
        print(f"{PROG}: left out {len(left)} {what} with a missing value (listed in {prefix}.dropped.txt)",
              file=sys.stderr)
    make_folder(os.path.dirname(prefix))
    # The prefix is this run's from here to the report (the lock lasts as long as the process): a
    # second run on it stops at once.
    lock = lock_prefix(prefix)
    reportio.describe(groups, PROG)
    for stale in (".res.sol", ".clusters.tsv", ".report.html", ".enrichment.tsv", preprocess.STEPS_SUFFIX,
                  ".targets.txt", ".tfenrich.txt", ".tfenrich.log"):
        try:
            os.unlink(prefix + stale)
        except FileNotFoundError:
            pass
    if similarity_data:
        write_atomic(prefix + ".dropped.txt", "".join(line + "\n" for line in left_lines))
    else:
        preprocess.write_steps(PROG, prefix, left_lines, steps)
    homogeneity = args.homogeneity
    if similarity_data:
        names, params = prepare_sd(prefix, data)
    else:
        homogeneity = choose_homogeneity(PROG, homogeneity, data.values, similarity)
        names, params = prepare_fp(prefix, data, similarity, homogeneity)
    params_path = prefix + ".params.txt"
    write_atomic(params_path, params)
    try:
        run_vandrel(params_path, program, lock)
        clusters = rename_solution(prefix, names, ids)
        short = None if similarity_data else auto_fell_short(args.homogeneity, homogeneity, clusters)
        if short:
            print(f"{PROG}: homogeneity: auto: {homogeneity:g} {short}; running vandrel again with its own default "
                  "(the similarities and the model are reused; kernel finding runs again)", file=sys.stderr)
            homogeneity = None
            write_atomic(params_path, params_text("FP", prefix, prefix, similarity, None))
            run_vandrel(params_path, program, lock)
            clusters = rename_solution(prefix, names, ids)
    except (RunFailed, InputError) as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 1
    if similarity_data:
        write_atomic(prefix + ".clusters.tsv", clusters_table(ids, clusters))
    else:
        write_atomic(prefix + ".clusters.tsv", clusters_table(ids, clusters, data.values, similarity,
                                                              args.min_membership))
        if args.min_membership is not None:
            clusters = floored(data.values, similarity, clusters, args.min_membership)[0]
    written = [prefix + ext for ext in (".res.sol", ".anl", ".clusters.tsv")]
    if tf_plan:
        try:
            written += tfstep.run(tf_plan, prefix, ids, clusters)
        except (InputError, tfstep.ScanFailed, tfstep.TFStepFailed) as e:
            print(f"{PROG}: {e}", file=sys.stderr)
            return 1
    if not args.no_report:
        from .report import RunData  # Matplotlib: loaded only when a report is wanted
        dtype = "SD" if similarity_data else "FP"
        path = model_path(dtype, similarity, prefix, prefix)
        run = RunData(dtype, ids, clusters, similarity=None if similarity_data else similarity,
                      homogeneity=homogeneity, samples=None if similarity_data else data.samples,
                      values=None if similarity_data else data.values,
                      pairs=data if similarity_data else None, model=read_distrib(path) if path else None,
                      left_out=len(left) + (0 if similarity_data else sum(len(s.dropped) for s in steps)),
                      input_prefix=prefix, output_prefix=prefix, groups=groups)
        written += reportio.write_report(run, sets, args.gene_sets, prefix + ".report.html", PROG)
    for path in written:
        print(f"wrote {path}")
    return 0
