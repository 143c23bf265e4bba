"""vandrel-run's step from clusters to transcription factors: the clusters as target-sets, a scan of
the promoters of every analyzed gene (the background), tfenrich with both tests and Bonferroni's fix."""
import gzip
import os
import re
import subprocess

from .atomic import write_atomic
from .errors import InputError
from .motifs import read_motifs
from .targets import DEFAULT_MIN_SIZE, promoter_names, read_id_map, target_sets, targets_text
from .tfscan import ScanFailed, find_program, scan

TF_PVAL = 0.05
SCAN_PVAL = 1e-4
# '   TF <name> , Target-set <id>: HG = <p> ; Emp = <p> ;' lines of tfenrich's screen output.
SCREEN_LINE = re.compile(r"^   TF (\S+) , Target-set (\d+):(?: HG = (\S+) ;)?(?: Emp = (\S+) ;)?\s*$")


class TFStepFailed(Exception):
    pass


def add_arguments(p):
    g = p.add_argument_group("transcription factors of the clusters (all three or none of the first two)")
    g.add_argument("--promoters", metavar="FASTA", help="promoter sequences named by gene (plain or .gz)")
    g.add_argument("--motifs", action="append", metavar="FILE",
                   help="motif collection (JASPAR, MEME minimal or TRANSFAC); may be given more than once")
    g.add_argument("--id-map", metavar="FILE", help="lines 'matrix_id promoter_name' when the matrix ids "
                   "are not the promoter names (probe sets, other id types)")
    g.add_argument("--min-cluster-size", type=int, default=DEFAULT_MIN_SIZE, metavar="N",
                   help=f"clusters of at least N genes are tested (default {DEFAULT_MIN_SIZE})")


class Plan:
    def __init__(self, promoters, motifs, id_map, min_size):
        self.promoters = promoters
        self.motifs = motifs
        self.id_map = id_map
        self.min_size = min_size


def prepare(args, error):
    """Reads the motifs and the id map before the clustering runs, so that bad inputs stop at once.
    None when the step was not asked for; `error` reports a misuse of the options."""
    if not args.promoters and not args.motifs:
        if args.id_map:
            error("--id-map needs --promoters and --motifs")
        return None
    if not (args.promoters and args.motifs):
        error("--promoters and --motifs go together")
    if args.min_cluster_size < 1:
        error("--min-cluster-size must be at least 1")
    if not os.path.isfile(args.promoters):
        raise InputError(args.promoters, 0, "cannot be read (no such file)")
    return Plan(args.promoters, read_motifs(args.motifs), read_id_map(args.id_map) if args.id_map else None,
                args.min_cluster_size)


def select_promoters(path, wanted, out_path):
    """Writes the records named in `wanted` (by the first word of their header) to out_path, headers
    unchanged; returns the names found.  Letters are checked later, by the scanner."""
    from Bio import SeqIO  # noqa: PLC0415 (imported where it is needed)

    found = set()
    parts = []
    opener = gzip.open if path.endswith(".gz") else open
    try:
        with opener(path, "rt", encoding="utf-8", errors="replace") as f:
            for record in SeqIO.parse(f, "fasta"):
                if record.id in wanted and record.id not in found:
                    found.add(record.id)
                    parts.append(f">{record.description}\n{record.seq}\n")
    except (OSError, EOFError, ValueError) as e:
        raise InputError(path, 0, f"cannot be read as FASTA ({e})") from None
    write_atomic(out_path, "".join(parts))
    return found


def read_screen_pvalues(path):
    """{(set id, TF): (HG p, empirical p)} of the pairs tfenrich listed on screen."""
    out = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = SCREEN_LINE.match(line.rstrip("\n"))
            if m:
                hg = float(m.group(3)) if m.group(3) else None
                emp = float(m.group(4)) if m.group(4) else None
                out[(int(m.group(2)), m.group(1))] = (hg, emp)
    return out


def run(plan, prefix, ids, clusters, log=print):
    """Writes PREFIX.targets.txt, PREFIX.promoters.fa, PREFIX.fingerprints.txt, PREFIX.tfenrich.txt and
    PREFIX.tfenrich.log; returns the files written.  Raises InputError, ScanFailed or TFStepFailed."""
    pairs = list(zip(ids, (int(c) for c in clusters)))
    sets = target_sets(pairs, plan.min_size, plan.id_map)
    written = []
    write_atomic(prefix + ".targets.txt", targets_text(sets))
    written.append(prefix + ".targets.txt")
    for stale in (".tfenrich.txt", ".tfenrich.log"):
        try:
            os.unlink(prefix + stale)
        except FileNotFoundError:
            pass
    wanted = {n for names in promoter_names(ids, plan.id_map) for n in names}
    found = select_promoters(plan.promoters, wanted, prefix + ".promoters.fa")
    written.append(prefix + ".promoters.fa")
    with_promoter = sum(1 for names in promoter_names(ids, plan.id_map) if any(n in found for n in names))
    log(f"transcription factors: {with_promoter} of {len(ids)} analyzed genes have a promoter in {plan.promoters}; "
        f"{len(sets)} cluster(s) of at least {plan.min_size} genes")
    if not found:
        raise InputError(plan.promoters, 0, "holds no promoter of an analyzed gene (compare its names with the "
                         "matrix ids, or give --id-map)")
    if not sets:
        log("transcription factors: no cluster is large enough to test")
        return written
    lines, warnings = scan(prefix + ".promoters.fa", plan.motifs, prefix + ".fingerprints.txt", pvalue=SCAN_PVAL)
    written.append(prefix + ".fingerprints.txt")
    for line in lines + warnings:
        log("tfenrich-scan: " + line)
    program = find_program("tfenrich", "TFENRICH")
    cmd = [program, "-fpFile", prefix + ".fingerprints.txt", "-tarFile", prefix + ".targets.txt",
           "-outFile", prefix + ".tfenrich.txt", "-tests", "all", "-fix", "bonf", "-pval", repr(TF_PVAL),
           "-stdout", prefix + ".tfenrich.log"]
    try:
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        raise TFStepFailed(f"cannot start tfenrich ({program}): {e.strerror}") from None
    if proc.returncode != 0:
        errors = [l for l in proc.stderr.decode("utf-8", "replace").splitlines() if l.startswith("ERROR")]
        raise TFStepFailed("tfenrich failed: " + ("; ".join(errors) or f"exit status {proc.returncode}"))
    written += [prefix + ".tfenrich.txt", prefix + ".tfenrich.log"]
    return written


__all__ = ["add_arguments", "prepare", "run", "read_screen_pvalues", "TFStepFailed", "ScanFailed"]
