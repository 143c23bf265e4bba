"""vandrel-report: the HTML report of a vandrel run, from its parameters file and the files it names."""
import argparse
import sys

from .errors import InputError
from .report import load_run
from . import reportio

PROG = "vandrel-report"


def main(argv=None):
    p = argparse.ArgumentParser(prog=PROG, description="Write the HTML report of a vandrel run.")
    p.add_argument("params", metavar="PARAMETERS_FILE", help="the parameters file the run was started with")
    p.add_argument("-o", "--output", metavar="OUT.html",
                   help="report file (default: <output prefix>.report.html)")
    reportio.add_options(p)
    p.add_argument("--version", action="version", version=f"{PROG} 1.0.0")
    args = p.parse_args(argv)
    try:
        run = load_run(args.params)
        reportio.check_options(p, args, run.data_type == "SD")
        run.groups, sets = reportio.read_inputs(args, run.samples)
    except (InputError, OSError) as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 1
    reportio.describe(run.groups, PROG)
    out = args.output or run.output_prefix + ".report.html"
    try:
        written = reportio.write_report(run, sets, args.gene_sets, out, PROG)
    except OSError as e:
        print(f"{PROG}: cannot write {e.filename or out}: {e.strerror}", file=sys.stderr)
        return 1
    for path in written:
        print(f"wrote {path}")
    return 0
