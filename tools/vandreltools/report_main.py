"""vandrel-report: the HTML report of a vandrel run, from its parameters file and the files it names."""
import argparse

from .atomic import write_atomic
from .cli import guarded
from .report import build_report, load_run

PROG = "vandrel-report"


def main(argv=None):
    return guarded(PROG, _main, argv)


def _main(argv):
    p = argparse.ArgumentParser(prog=PROG, description="Write the HTML report of a vandrel run.")
    p.add_argument("params", metavar="PARAMETERS_FILE", help="the parameters file the run was started with")
    p.add_argument("-o", "--output", metavar="OUT.html",
                   help="report file (default: <output prefix>.report.html)")
    p.add_argument("--version", action="version", version=f"{PROG} 1.0.0")
    args = p.parse_args(argv)
    run = load_run(args.params)
    out = args.output or run.output_prefix + ".report.html"
    write_atomic(out, build_report(run))
    print(f"wrote {out}")
    return 0
