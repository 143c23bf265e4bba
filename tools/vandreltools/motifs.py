"""Motif collections for the scanner: JASPAR (.jaspar, and raw PFM with '>ID name' headers), MEME
minimal motif format and TRANSFAC, as counts or frequencies, the format told from the file's text.
Biopython (Bio.motifs) parses; this module finds the format, names the line of a problem and checks
what the scanner needs (DNA, non-negative numbers, no empty column, unique ids)."""
import math
import re

from .errors import InputError
from .textfile import numbered_lines, open_text

# A matrix whose every column sums to 1 holds frequencies; it is taken as this many sites, so that the
# pseudocount weighs the same as for a count matrix of a typical size.
FREQUENCY_SITES = 100
# A MEME motif without nsites= is taken as this many sites.
MEME_DEFAULT_SITES = 20
TRANSFAC_TAGS = ("AC", "ID", "NA", "DE", "P0", "PO", "VV", "XX", "BF", "//")
MAX_NAME = 200


class Motif:
    def __init__(self, motif_id, name, counts, path, line):
        self.id = motif_id
        self.name = name
        self.counts = counts  # four lists (A, C, G, T) of one number per position
        self.path = path
        self.line = line

    @property
    def width(self):
        return len(self.counts[0])

    @property
    def label(self):
        """The name tfenrich shows: id(name)."""
        return f"{self.id}({self.name})"


class _Lines:
    """The lines handed to Biopython, counting how far it read, so that a failure names its line."""

    def __init__(self, lines, numbers):
        self._lines = lines
        self._numbers = numbers
        self.read = 0

    def __iter__(self):
        return self

    def __next__(self):
        if self.read >= len(self._lines):
            raise StopIteration
        self.read += 1
        return self._lines[self.read - 1]

    def readline(self):
        try:
            return next(self)
        except StopIteration:
            return ""

    def line_number(self):
        """The file line of the last line read (the last line of the file when all were read)."""
        if not self._numbers:
            return 0
        return self._numbers[min(max(self.read, 1), len(self._numbers)) - 1]


def _read_lines(path):
    with open_text(path) as stream:
        return [text.rstrip("\r\n") + "\n" for _, text in numbered_lines(path, stream)]


def detect_format(path, lines):
    for text in lines:
        s = text.strip()
        if not s or s.startswith("#"):
            continue
        if s.startswith("MEME version"):
            return "meme"
        if s.startswith(">"):
            return "jaspar"
        if s[:2] in TRANSFAC_TAGS and (len(s) == 2 or s[2] in " \t"):
            return "transfac"
        break
    raise InputError(path, 0, "cannot tell the motif format: expected JASPAR ('>ID name' headers), "
                     "MEME minimal ('MEME version ...') or TRANSFAC ('AC'/'ID'/'P0' lines)")


def _meme_lines(path, lines):
    """The file's lines with what Biopython's MEME reader insists on and the format leaves optional:
    an ALPHABET line, background frequencies, nsites= and E= on each matrix line."""
    out, numbers = [], []
    has_alphabet = any(l.startswith("ALPHABET") for l in lines)
    has_background = any(l.startswith("Background letter frequencies") for l in lines)
    for number, text in enumerate(lines, 1):
        if text.startswith("ALPHABET"):
            letters = text.split("=", 1)[1].split()[0] if "=" in text and text.split("=", 1)[1].split() else ""
            if letters not in ("ACGT", "ACGTN"):
                raise InputError(path, number, "only DNA motifs can be scanned (ALPHABET= ACGT)", text.strip())
            text = "ALPHABET= ACGT\n"
        if text.startswith("letter-probability matrix:"):
            if "nsites=" not in text:
                text = text.rstrip("\n") + f" nsites= {MEME_DEFAULT_SITES}\n"
            if "E=" not in text:
                text = text.rstrip("\n") + " E= 0\n"
        out.append(text)
        numbers.append(number)
        if text.startswith("MEME version"):
            if not has_alphabet:
                out.append("ALPHABET= ACGT\n")
                numbers.append(number)
            if not has_background:
                out += ["Background letter frequencies\n", "A 0.25 C 0.25 G 0.25 T 0.25\n"]
                numbers += [number, number]
    return out, numbers


def _header_lines(fmt, lines):
    """Per motif in file order: (line number, id, name) of its header line."""
    found = []
    if fmt == "jaspar":
        for number, text in enumerate(lines, 1):
            if text.startswith(">"):
                words = text[1:].split(None, 1)
                found.append((number, words[0] if words else "", words[1].strip() if len(words) > 1 else ""))
    elif fmt == "meme":
        for number, text in enumerate(lines, 1):
            if text.startswith("MOTIF"):
                words = text.split()
                found.append((number, words[1] if len(words) > 1 else "", " ".join(words[2:])))
    else:
        start = None
        for number, text in enumerate(lines, 1):
            if start is None and text.strip() and not text.startswith("//"):
                start = number
            if text.startswith("//"):
                if start is not None:
                    found.append((start, "", ""))
                start = None
        if start is not None:
            found.append((start, "", ""))
    return found


def _parse(path, fmt, lines):
    from Bio import motifs as biomotifs  # noqa: PLC0415 (imported where it is needed)

    if fmt == "meme":
        feed, numbers = _meme_lines(path, lines)
    else:
        feed, numbers = lines, list(range(1, len(lines) + 1))
    handle = _Lines(feed, numbers)
    try:
        if fmt == "transfac":
            parsed = list(biomotifs.parse(handle, "transfac", strict=False))
        elif fmt == "meme":
            parsed = list(biomotifs.parse(handle, "minimal"))
        else:
            parsed = list(biomotifs.parse(handle, "jaspar"))
    except Exception as e:  # noqa: BLE001 (Biopython raises plain Exception too)
        reason = str(e).strip().splitlines()[0] if str(e).strip() else type(e).__name__
        line = handle.line_number()
        # A matrix is checked when the reader has moved past it (to the next header or the end):
        # name the header of the motif it was reading then.
        starts = [n for n, _, _ in _header_lines(fmt, lines)]
        if line in starts[1:] or handle.read >= len(feed):
            before = [n for n in starts if n < line or (handle.read >= len(feed) and n <= line)]
            line = before[-1] if before else line
        raise InputError(path, line, f"cannot read the {fmt.upper()} motif here ({reason})") from None
    return parsed


def _counts(motif):
    try:
        return [[float(v) for v in motif.counts[b]] for b in "ACGT"]
    except (KeyError, TypeError, ValueError):
        return None


def read_motif_file(path):
    lines = _read_lines(path)
    fmt = detect_format(path, lines)
    parsed = _parse(path, fmt, lines)
    headers = _header_lines(fmt, lines)
    if not parsed:
        raise InputError(path, 0, f"holds no motif ({fmt.upper()} format)")
    out = []
    for k, m in enumerate(parsed):
        line, head_id, head_name = headers[k] if k < len(headers) else (0, "", "")
        if fmt == "jaspar":
            motif_id, name = m.matrix_id or head_id, head_name or m.name
        elif fmt == "meme":
            motif_id, name = m.name or head_id, head_name
        else:
            motif_id = m.get("AC") or m.get("ID") or ""
            name = m.get("ID") if m.get("AC") and m.get("ID") else (m.get("NA") or "")
        motif_id = str(motif_id or "").strip()
        if not motif_id:
            raise InputError(path, line, "motif without an id")
        counts = _counts(m)
        if counts is None or len({len(r) for r in counts}) != 1:
            raise InputError(path, line, f"motif {motif_id!r}: needs one row of numbers for each of A, C, G, T")
        if counts[0] == []:
            raise InputError(path, line, f"motif {motif_id!r} has no position")
        bad = [v for r in counts for v in r if not math.isfinite(v) or v < 0]
        if bad:
            raise InputError(path, line, f"motif {motif_id!r}: counts must be numbers >= 0", bad[0])
        totals = [sum(col) for col in zip(*counts)]
        if min(totals) <= 0:
            raise InputError(path, line, f"motif {motif_id!r}: position {totals.index(min(totals)) + 1} has no count")
        if all(abs(t - 1) < 1e-3 for t in totals):
            counts = [[v * FREQUENCY_SITES for v in r] for r in counts]
        name = re.sub(r"\s+", "_", str(name or "").strip()) or motif_id
        if len(motif_id) > MAX_NAME - 3:
            raise InputError(path, line, f"motif id longer than {MAX_NAME - 3} characters", motif_id[:40])
        name = name[:MAX_NAME - 2 - len(motif_id)]
        out.append(Motif(motif_id, name, counts, path, line))
    return out


def read_motifs(paths):
    """Every motif of the files, in order; an id given twice is an error at its second place."""
    seen = {}
    out = []
    for path in paths:
        for m in read_motif_file(path):
            if m.id in seen:
                first = seen[m.id]
                raise InputError(path, m.line, f"motif id {m.id!r} occurs twice (first in {first.path}, line {first.line})")
            seen[m.id] = m
            out.append(m)
    if not out:
        raise InputError(paths[0] if paths else "", 0, "no motif to scan for")
    return out


def motif_table(motifs):
    """The plain table the scanning core reads: 'motif id name width' and four rows of counts."""
    parts = []
    for m in motifs:
        parts.append(f"motif {m.id} {m.name} {m.width}\n")
        for row in m.counts:
            parts.append(" ".join(repr(float(v)) for v in row) + "\n")
    return "".join(parts)
