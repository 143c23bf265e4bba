"""Sample groups: which group (B- or T-lineage, treated or control, ...) each sample of a run belongs to.

Two kinds of file are read:

- a table with a header line, tab- or comma-separated (by the first line): the first column names
  the samples, the group is the column named by `column`, else the second column;
- a GEO series-matrix file (its name ends in _series_matrix.txt[.gz], or its first line starts
  with "!"): the samples are named by the !Sample_geo_accession line (or !Sample_title, whichever
  names more of the run's samples); the groups come from the !Sample_characteristics_ch1 lines,
  each value written "key: value".  `column` names the key; without it the first key whose values
  form between 2 and MAX_GROUPS groups is used.

Samples of the run that the file does not name (or names with an empty group) are "not given";
samples the file names but the run does not have are ignored.  Both are counted in the notes.  A file
naming none of the run's samples is refused.
"""
import csv

from .errors import InputError
from .matrix import input_kind
from .textfile import numbered_lines, open_text

MAX_GROUPS = 20
NOT_GIVEN = "not given"
# Colour-blind-safe first (Okabe-Ito), then Matplotlib's tab20 for longer lists.
PALETTE = ["#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#F0E442", "#000000",
           "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
           "#bcbd22", "#17becf", "#aec7e8", "#ffbb78"]
NOT_GIVEN_COLOUR = "#d9d9d9"


class SampleGroups:
    def __init__(self, source, column, samples, groups, extra):
        self.source = source
        self.column = column  # the column or characteristic the groups come from
        self.samples = list(samples)  # the run's samples, in run order
        self.groups = groups  # one per sample: the group's name, or None when not given
        self.levels = list(dict.fromkeys(g for g in groups if g is not None))  # in order of first sample
        if len(self.levels) > MAX_GROUPS:
            raise InputError(source, 0, f"the column {column!r} holds {len(self.levels)} groups, at most "
                             f"{MAX_GROUPS} can be shown; choose a column of groups with --sample-column")
        self.missing = [s for s, g in zip(self.samples, groups) if g is None]
        self.extra = extra  # number of samples named in the file that the run does not have

    def colour(self, group):
        return NOT_GIVEN_COLOUR if group is None else PALETTE[self.levels.index(group)]

    def order(self):
        """Sample indices by group (in level order, samples not given last), run order within a group."""
        rank = {g: k for k, g in enumerate(self.levels)}
        return sorted(range(len(self.samples)), key=lambda k: (rank.get(self.groups[k], len(rank)), k))

    def members(self, group):
        return [k for k, g in enumerate(self.groups) if g == group]

    def notes(self):
        out = []
        if self.missing:
            shown = ", ".join(self.missing[:5]) + (" ..." if len(self.missing) > 5 else "")
            out.append(f"{len(self.missing)} of the {len(self.samples)} samples have no group in "
                       f"{self.source} ({shown}); they are drawn as '{NOT_GIVEN}'")
        if self.extra:
            out.append(f"{self.extra} sample(s) named in {self.source} are not samples of the run (ignored)")
        return out


def read_sample_groups(path, samples, column=None):
    """The groups of the run's samples (names as in the run) from a table or a GEO series-matrix file."""
    if _is_series(path):
        names, groups, column = _series_groups(path, samples, column)
    else:
        names, groups, column = _table_groups(path, column)
    known = set(samples)
    found = {}
    for name, group in zip(names, groups):
        found.setdefault(name, group)
    hits = [s for s in samples if s in found]
    if not hits:
        raise InputError(path, 0, f"names none of the run's {len(samples)} samples (file: "
                         f"{', '.join(map(repr, names[:3]))}; run: {', '.join(map(repr, list(samples)[:3]))})")
    extra = sum(1 for n in found if n not in known)
    return SampleGroups(path, column, samples, [found.get(s) or None for s in samples], extra)


def _is_series(path):
    if input_kind(path) == "series":
        return True
    with open_text(path) as stream:
        for _, text in numbered_lines(path, stream):
            if text.strip():
                return text.startswith("!")
    raise InputError(path, 0, "is empty")


def _table_groups(path, column):
    with open_text(path) as stream:
        lines = [(n, t) for n, t in numbered_lines(path, stream) if t.strip()]
    delimiter = "\t" if "\t" in lines[0][1] else ","
    try:
        rows = list(csv.reader([t for _, t in lines], delimiter=delimiter, quotechar='"'))
    except csv.Error as e:
        raise InputError(path, 0, f"cannot be parsed ({e})") from None
    header = [h.strip() for h in rows[0]]
    if len(header) < 2:
        raise InputError(path, lines[0][0], "the header names no group column (sample, group, ... "
                         "separated by tabs or commas)", lines[0][1].rstrip("\r\n"))
    if column is None:
        at = 1
    elif column in header[1:]:
        at = header.index(column, 1)
    else:
        raise InputError(path, lines[0][0], f"no column {column!r} in the header (columns: "
                         f"{', '.join(header[1:])})")
    names, groups, seen = [], [], {}
    for (number, _), row in zip(lines[1:], rows[1:]):
        if len(row) != len(header):
            raise InputError(path, number, f"{len(row)} fields where the header has {len(header)}")
        name, group = row[0].strip(), row[at].strip()
        if name in seen and seen[name][0] != group:
            raise InputError(path, number, f"the sample is listed again with another group (first at line "
                             f"{seen[name][1]})", name)
        seen.setdefault(name, (group, number))
        names.append(name)
        groups.append(group)
    return names, groups, header[at]


def _series_groups(path, samples, column):
    ids = {}
    characteristics = []
    with open_text(path) as stream:
        for number, text in numbered_lines(path, stream):
            if text.startswith("!series_matrix_table_begin"):
                break
            if not text.startswith("!Sample_"):
                continue
            fields = next(csv.reader([text.rstrip("\r\n")], delimiter="\t", quotechar='"'))
            key, values = fields[0], [v.strip() for v in fields[1:]]
            if key in ("!Sample_geo_accession", "!Sample_title"):
                ids[key] = values
            elif key == "!Sample_characteristics_ch1":
                characteristics.append((number, values))
    known = set(samples)
    names = max(ids.values(), key=lambda v: sum(1 for s in v if s in known), default=None)
    if names is None:
        raise InputError(path, 0, "holds no !Sample_geo_accession or !Sample_title line")
    if not characteristics:
        raise InputError(path, 0, "holds no !Sample_characteristics_ch1 line to take groups from")
    # One line may mix keys (GEO fills a line per position, not per key): gather the values per key.
    by_key = {}
    for _, values in characteristics:
        for k, value in enumerate(values[:len(names)]):
            key, sep, rest = value.partition(":")
            if sep:
                by_key.setdefault(key.strip(), [None] * len(names))[k] = rest.strip()
    if column is not None:
        if column not in by_key:
            raise InputError(path, 0, f"no characteristic {column!r} (characteristics: {', '.join(by_key)})")
        chosen = column
    else:
        usable = [k for k, v in by_key.items() if 2 <= len({x for x in v if x}) <= MAX_GROUPS]
        if not usable:
            raise InputError(path, 0, "no characteristic splits the samples into 2 to "
                             f"{MAX_GROUPS} groups (characteristics: {', '.join(by_key) or 'none'})")
        chosen = usable[0]
    return names, [g or "" for g in by_key[chosen]], chosen
