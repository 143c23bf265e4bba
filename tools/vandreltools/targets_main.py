"""tfenrich-targets: a clustering (clusters.tsv of vandrel-run, or a .res.sol) as tfenrich's target-sets file."""
import argparse
import sys

from .atomic import write_atomic
from .errors import InputError
from .targets import DEFAULT_MIN_SIZE, read_clusters, read_id_map, target_sets, targets_text

PROG = "tfenrich-targets"


def main(argv=None):
    p = argparse.ArgumentParser(
        prog=PROG, description="Write the clusters of a clustering as a tfenrich target-sets file "
        "('promoter<TAB>set' lines; cluster c becomes set c; singletons, cluster 0, are left out).")
    p.add_argument("clusters", metavar="CLUSTERS", help="clusters.tsv written by vandrel-run, or a .res.sol file")
    p.add_argument("-o", "--output", required=True, metavar="TARGETS", help="target-sets file to write")
    p.add_argument("--min-size", type=int, default=DEFAULT_MIN_SIZE, metavar="N",
                   help=f"only clusters of at least N genes (default {DEFAULT_MIN_SIZE})")
    p.add_argument("--id-map", metavar="FILE",
                   help="lines 'matrix_id promoter_name': the promoter names of the clustered ids")
    p.add_argument("--version", action="version", version=f"{PROG} 1.0.0")
    args = p.parse_args(argv)
    if args.min_size < 1:
        p.error("--min-size must be at least 1")
    try:
        id_map = read_id_map(args.id_map) if args.id_map else None
        sets = target_sets(read_clusters(args.clusters), args.min_size, id_map)
    except InputError as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 1
    try:
        write_atomic(args.output, targets_text(sets))
    except OSError as e:
        print(f"{PROG}: cannot write {args.output}: {e.strerror}", file=sys.stderr)
        return 1
    promoters = sum(len(n) for _, n in sets)
    print(f"{len(sets)} target-set(s) of at least {args.min_size} genes, {promoters} promoters")
    print(f"wrote {args.output}")
    return 0
