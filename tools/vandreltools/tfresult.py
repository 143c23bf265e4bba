"""Reader of tfenrich's result file: a header line, then per TF and target-set
'set<TAB>TF<TAB>p<TAB>hits,coverage,size<TAB>hits,coverage,size[<TAB>members ]'."""
import re

from .errors import InputError
from .textfile import numbered_lines, open_text
from .values import parse_number

HEADER = "<target-set> <PWM> <p-value>"


class Pair:
    def __init__(self, target_set, tf, p, set_stats, bg_stats, members):
        self.target_set = target_set
        self.tf = tf
        self.p = p
        self.set_hits, self.set_coverage, self.set_size = set_stats
        self.bg_hits, self.bg_coverage, self.bg_size = bg_stats
        self.members = members  # listed only for pairs below the run's p-value threshold

    @property
    def enriched(self):
        return bool(self.members)

    @property
    def fold(self):
        """Share of the set's promoters with a hit over the same share in the background."""
        if self.set_size <= 0 or self.bg_size <= 0 or self.bg_coverage <= 0:
            return float("nan")
        return (self.set_coverage / self.set_size) / (self.bg_coverage / self.bg_size)


def _stats(path, number, text):
    parts = text.split(",")
    if len(parts) != 3 or not all(p.strip().lstrip("-").isdigit() for p in parts):
        raise InputError(path, number, "statistics are 'hits,coverage,size'", text)
    return tuple(int(p) for p in parts)


def read_result(path):
    pairs = []
    with open_text(path) as stream:
        header_seen = False
        for number, text in numbered_lines(path, stream):
            line = text.rstrip("\r\n")
            if not header_seen:
                if not line.startswith(HEADER):
                    raise InputError(path, number, "not a tfenrich result file (header line missing)",
                                     line[:60])
                header_seen = True
                continue
            if line.strip() == "":
                continue
            fields = line.split("\t")
            if len(fields) not in (5, 6) or not fields[0].strip().isdigit():
                raise InputError(path, number, "a result line has 5 or 6 tab-separated fields", line[:80])
            p = parse_number(fields[2])
            if p is None:
                raise InputError(path, number, "the p-value is not a number", fields[2])
            members = fields[5].split() if len(fields) == 6 else []
            pairs.append(Pair(int(fields[0]), fields[1].strip(), p, _stats(path, number, fields[3]),
                              _stats(path, number, fields[4]), members))
        if not header_seen:
            raise InputError(path, 0, "is empty; a tfenrich result file starts with a header line")
    return pairs


class RunLog:
    """What tfenrich's printed output (its standard output, or the file of -stdout) tells that the result
    file does not: the tests run, the correction, the threshold, and both p-values of the pairs printed."""

    def __init__(self, path, tests, fix, threshold, printed):
        self.path = path
        self.tests = tests  # subset of {"hg", "emp"}
        self.fix = fix  # "none" or "bonferroni"
        self.threshold = threshold
        self.printed = printed  # (target-set, TF) -> {"hg": p, "emp": p}, pairs below the threshold


_SETTING = re.compile(r"^(Enrichment tests|Scores multiple-tests fix method|Printing results with p-value below) \.+ ?(.*)$")
_PAIR = re.compile(r"^\s+TF (.+?) , Target-set (-?\d+):((?: (?:HG|Emp) = \S+ ;)+)\s*$")


def read_log(path):
    settings = {}
    printed = {}
    with open_text(path) as stream:
        for number, text in numbered_lines(path, stream):
            line = text.rstrip("\r\n")
            m = _SETTING.match(line)
            if m:
                settings[m.group(1)] = (number, m.group(2).strip())
                continue
            m = _PAIR.match(line)
            if m:
                values = {}
                for name, value in re.findall(r"(HG|Emp) = (\S+) ;", m.group(3)):
                    p = parse_number(value)
                    if p is None:
                        raise InputError(path, number, f"the {name} p-value is not a number", value)
                    values[name.lower()] = p
                printed[(int(m.group(2)), m.group(1).strip())] = values
    if "Enrichment tests" not in settings or "Scores multiple-tests fix method" not in settings:
        raise InputError(path, 0, "not tfenrich's printed output (no settings report with the enrichment "
                         "tests and the fix method)")
    tests = set(settings["Enrichment tests"][1].split())
    number, fix = settings["Scores multiple-tests fix method"]
    if fix not in ("none", "bonferroni"):
        raise InputError(path, number, "unknown fix method", fix)
    threshold = None
    if "Printing results with p-value below" in settings:
        threshold = parse_number(settings["Printing results with p-value below"][1])
    return RunLog(path, tests, fix, threshold, printed)
