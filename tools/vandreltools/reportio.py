"""The report options shared by vandrel-run and vandrel-report (--samples, --sample-column,
--gene-sets), reading their files, and writing the report with its enrichment table."""
import sys

from .atomic import write_atomic
from .errors import InputError
from .genesets import Enrichment, read_gmts
from .samples import read_sample_groups


def add_options(parser):
    parser.add_argument("--samples", metavar="FILE",
                        help="sample groups for the report: a table 'sample, group' (tab- or comma-separated, "
                        "with a header) or a GEO series-matrix file (groups from its "
                        "!Sample_characteristics_ch1 lines)")
    parser.add_argument("--sample-column", metavar="NAME",
                        help="the column (GEO: the characteristic) holding the groups (default: the second "
                        "column; GEO: the first characteristic with 2 to 20 groups)")
    parser.add_argument("--gene-sets", metavar="FILE.gmt", action="append", default=[],
                        help="gene sets (GMT) to test each cluster for over-representation; may be given "
                        "several times")


def check_options(parser, args, similarity_data):
    if args.sample_column and not args.samples:
        parser.error("--sample-column goes with --samples")
    if args.samples and similarity_data:
        parser.error("--samples applies to expression profiles, not to similarity data")


def read_inputs(args, samples):
    """(sample groups or None, gene sets or None); InputError on a bad file."""
    groups = read_sample_groups(args.samples, samples, args.sample_column) if args.samples else None
    sets = read_gmts(args.gene_sets) if args.gene_sets else None
    if sets is not None and not sets:
        raise InputError(args.gene_sets[0], 0, "holds no gene set")
    return groups, sets


def enrichment_path(report_path):
    stem = report_path
    for ending in (".report.html", ".html"):
        if stem.endswith(ending):
            stem = stem[:-len(ending)]
            break
    return stem + ".enrichment.tsv"


def write_report(run, sets, gene_set_files, out, prog):
    """Writes the report (and beside it the enrichment table when gene sets are given); the paths written."""
    from .report import build_report  # Matplotlib: loaded only when a report is written
    written = []
    enrichment = None
    if sets is not None:
        enrichment = Enrichment(run.ids, run.clusters, sets)
        low = enrichment.low_match()
        if low:
            print(f"{prog}: warning: gene-set enrichment: {low}", file=sys.stderr)
        table = enrichment_path(out)
        write_atomic(table, enrichment.tsv())
        written.append(table)
    write_atomic(out, build_report(run, enrichment=enrichment, gene_set_files=gene_set_files))
    return written + [out]


def describe(groups, prog):
    if groups is not None:
        for note in groups.notes():
            print(f"{prog}: note: {note}", file=sys.stderr)


