"""vandrel-report: the HTML report of a vandrel run, from its parameters file and the files it names."""
import argparse

from .cli import guarded
from .report import load_run
from . import reportio

PROG = "vandrel-report"


def main(argv=None):
    return guarded(PROG, _main, argv)


def _main(argv):
    p = argparse.ArgumentParser(prog=PROG, description="Write the HTML report of a vandrel run.")
    p.add_argument("params", metavar="PARAMETERS_FILE", help="the parameters file the run was started with")
    p.add_argument("-o", "--output", metavar="OUT.html",
                   help="report file (default: <output prefix>.report.html)")
    reportio.add_options(p)
    p.add_argument("--version", action="version", version=f"{PROG} 1.0.0")
    args = p.parse_args(argv)
    run = load_run(args.params)
    reportio.check_options(p, args, run.data_type == "SD")
    run.groups, sets = reportio.read_inputs(args, run.samples)
    reportio.describe(run.groups, PROG)
    out = args.output or run.output_prefix + ".report.html"
    for path in reportio.write_report(run, sets, args.gene_sets, out, PROG):
        print(f"wrote {path}")
    return 0
