"""tfenrich-scan: promoter sequences and motif collections in, the fingerprints file of tfenrich out."""
import argparse
import os
import sys

from .errors import InputError
from .motifs import read_motifs
from .tfscan import ScanFailed, scan

PROG = "tfenrich-scan"


def _background(text):
    parts = text.split(",")
    try:
        values = [float(v) for v in parts]
    except ValueError:
        values = []
    if len(values) != 4 or any(not v >= 0 for v in values) or sum(values) <= 0:
        raise argparse.ArgumentTypeError("give four numbers A,C,G,T, e.g. 0.3,0.2,0.2,0.3")
    return values


def _pvalue(text):
    try:
        v = float(text)
    except ValueError:
        v = -1
    if not 0 < v <= 1:
        raise argparse.ArgumentTypeError("a p-value in (0, 1]")
    return v


def parser():
    p = argparse.ArgumentParser(
        prog=PROG, description="Scan promoter sequences for motif hits on both strands and write the "
        "fingerprints file that tfenrich reads (-fpFile).",
        epilog="Motif formats (told from the text): JASPAR (.jaspar, or raw PFM with '>ID name' headers), "
        "MEME minimal motif format, TRANSFAC; counts or frequencies. TFs are written as ID with the motif "
        "name as species, so tfenrich prints them as ID(name). FASTA headers may carry 'tss=N' (the TSS is "
        "base N); by default a sequence ends just before its TSS.")
    p.add_argument("--promoters", required=True, metavar="FASTA", help="promoter sequences (plain or .gz)")
    p.add_argument("--motifs", required=True, action="append", metavar="FILE",
                   help="motif collection; give it again for more files")
    p.add_argument("-o", "--output", required=True, metavar="FINGERPRINTS", help="fingerprints file to write")
    p.add_argument("--pvalue", type=_pvalue, default=1e-4, metavar="P",
                   help="a hit is a window whose score is at most this likely on background sequence (default 1e-4)")
    p.add_argument("--shuffled-background", type=int, default=0, metavar="K",
                   help="also write K dinucleotide-shuffled copies of each sequence as promoters NAME_shufI")
    p.add_argument("--shuffled-fasta", metavar="FILE", help="also write the shuffled copies to this FASTA file")
    p.add_argument("--background", type=_background, metavar="A,C,G,T",
                   help="base frequencies for the scores (default: those of the sequences); made equal on "
                   "both strands")
    p.add_argument("--pseudocount", type=float, default=1.0, metavar="X",
                   help="added to each position's counts, spread by the background (default 1)")
    p.add_argument("--seed", type=int, default=1, help="seed of the shuffles (default 1)")
    p.add_argument("--threads", type=int, default=2, help="scanning threads (default 2); output does not depend on it")
    p.add_argument("--version", action="version", version=f"{PROG} 1.0.0")
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    if args.shuffled_background < 0 or args.threads < 1 or args.pseudocount < 0 or args.seed < 0:
        parser().error("--shuffled-background, --pseudocount and --seed take numbers >= 0, --threads >= 1")
    if args.shuffled_fasta and not args.shuffled_background:
        parser().error("--shuffled-fasta needs --shuffled-background K")
    try:
        motifs = read_motifs(args.motifs)
        lines, warnings = scan(args.promoters, motifs, args.output, pvalue=args.pvalue,
                               shuffles=args.shuffled_background, background=args.background,
                               pseudocount=args.pseudocount, seed=args.seed, threads=args.threads,
                               shuffled_fasta=args.shuffled_fasta)
    except (InputError, ScanFailed) as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"{PROG}: {e.filename or args.output}: {e.strerror}", file=sys.stderr)
        return 1
    for line in lines:
        print(line)
    for line in warnings:
        print(f"{PROG}: {line}", file=sys.stderr)
    print(f"wrote {os.path.abspath(args.output)}")
    return 0
