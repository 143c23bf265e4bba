"""Running the scanning core (the tfscan program) on promoters and motifs read here."""
import os
import subprocess
import sys
import tempfile

from .motifs import motif_table


class ScanFailed(Exception):
    pass


def find_program(name, env_var):
    """A C++ program of the suite: $ENV_VAR, else beside this command or in ../libexec/vandrel,
    else on PATH."""
    explicit = os.environ.get(env_var)
    if explicit:
        return explicit
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    for candidate in (os.path.join(here, name), os.path.join(here, "..", "libexec", "vandrel", name)):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return name


def scan(promoters, motifs, output, *, pvalue=1e-4, shuffles=0, background=None, pseudocount=1.0, seed=1,
         threads=2, shuffled_fasta=None):
    """Writes the fingerprints file `output` (complete or not at all); returns the core's report lines."""
    program = find_program("tfscan", "TFSCAN")
    folder = os.path.dirname(os.path.abspath(output))
    with tempfile.TemporaryDirectory(prefix=".tfscan.", dir=folder) as tmp:
        table = os.path.join(tmp, "motifs.txt")
        with open(table, "w", encoding="utf-8") as f:
            f.write(motif_table(motifs))
        result = os.path.join(tmp, "fingerprints.txt")
        cmd = [program, "--promoters", str(promoters), "--motif-table", table, "-o", result,
               "--pvalue", repr(float(pvalue)), "--shuffled-background", str(shuffles),
               "--pseudocount", repr(float(pseudocount)), "--seed", str(seed), "--threads", str(threads)]
        if background is not None:
            cmd += ["--background", ",".join(repr(float(v)) for v in background)]
        if shuffled_fasta:
            cmd += ["--shuffled-fasta", os.path.join(tmp, "shuffled.fa")]
        try:
            proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except OSError as e:
            raise ScanFailed(f"cannot start the scanner ({program}): {e.strerror}") from None
        err = [l for l in proc.stderr.decode("utf-8", "replace").splitlines() if l.strip()]
        if proc.returncode != 0:
            raise ScanFailed("; ".join(err) or f"the scanner ended with status {proc.returncode}")
        os.chmod(result, 0o644)
        os.replace(result, output)
        if shuffled_fasta:
            os.chmod(os.path.join(tmp, "shuffled.fa"), 0o644)
            os.replace(os.path.join(tmp, "shuffled.fa"), shuffled_fasta)
    lines = proc.stdout.decode("utf-8", "replace").splitlines()
    return lines, err
