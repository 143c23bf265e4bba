"""tfenrich-report: the HTML report of a tfenrich result file."""
import argparse

from .atomic import write_atomic
from .cli import guarded
from .tfreport import build_tf_report
from .tfresult import read_log, read_result

PROG = "tfenrich-report"


def main(argv=None):
    return guarded(PROG, _main, argv)


def _main(argv):
    p = argparse.ArgumentParser(prog=PROG, description="Write an HTML report of a tfenrich result file.")
    p.add_argument("result", metavar="RESULT", help="the file tfenrich wrote with -outFile")
    p.add_argument("-o", "--output", metavar="OUT.html", help="report file (default: RESULT.html)")
    p.add_argument("--pval", type=float, metavar="P",
                   help="list the pairs with a p-value below P (default: the pairs the run listed)")
    p.add_argument("--log", metavar="FILE",
                   help="the run's printed output (tfenrich's standard output or its -stdout file): the "
                   "tests run, the correction and the empirical p-values come from it")
    p.add_argument("--version", action="version", version=f"{PROG} 1.0.0")
    args = p.parse_args(argv)
    pairs = read_result(args.result)
    log = read_log(args.log) if args.log else None
    out = args.output or args.result + ".html"
    write_atomic(out, build_tf_report(pairs, args.result, args.pval, log))
    print(f"wrote {out}")
    return 0
