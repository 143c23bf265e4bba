"""tfenrich-scan, tfenrich-targets and vandrel-run --promoters/--motifs: motif formats, clear errors,
the fingerprints file read back by tfenrich, and the way from clusters to enriched TFs."""
import os
import subprocess

import pytest

from conftest import EXAMPLES, ROOT, TFENRICH, run_tool
from vandreltools.errors import InputError
from vandreltools.motifs import read_motif_file, read_motifs
from vandreltools.tfresult import read_result

TFSCAN = os.environ.get("TFSCAN") or os.path.join(ROOT, "build", "tfscan", "tfscan")
ENV = {"TFSCAN": TFSCAN, "TFENRICH": TFENRICH}


def scan_tool(*args):
    return run_tool("tfenrich-scan", *args, env=ENV)


@pytest.fixture(scope="module")
def planted(tmp_path_factory):
    """The README example's data: groups 1 and 2 carry sites of MX0001.1 and MX0002.1."""
    d = tmp_path_factory.mktemp("planted")
    subprocess.run(["/usr/bin/python3", os.path.join(EXAMPLES, "tf", "make_example.py"), str(d)], check=True)
    groups = {}
    for line in (d / "truth.tsv").read_text().splitlines()[1:]:
        gene, group = line.split("\t")
        groups[gene] = int(group)
    return d, groups


MOTIF_CASES = [
    ("jaspar", ">MA1.1 first tf\nA [ 1 2 3 ]\nC [ 4 5 6 ]\nG [ 7 8 9 ]\nT [ 1 1 1 ]\n",
     "MA1.1", "first_tf", [[1, 2, 3], [4, 5, 6], [7, 8, 9], [1, 1, 1]]),
    ("raw pfm", ">MA2.1 second\n1 2\n3 4\n5 6\n7 8\n", "MA2.1", "second", [[1, 2], [3, 4], [5, 6], [7, 8]]),
    ("jaspar frequencies", ">MA3.1 f\nA [ 0.5 0.1 ]\nC [ 0.5 0.2 ]\nG [ 0 0.3 ]\nT [ 0 0.4 ]\n",
     "MA3.1", "f", [[50, 10], [50, 20], [0, 30], [0, 40]]),
    ("meme, only what the format requires",
     "MEME version 4\n\nMOTIF crp CRP_alt\nletter-probability matrix: alength= 4 w= 2\n"
     " 0.1 0.2 0.3 0.4\n 0.25 0.25 0.25 0.25\n", "crp", "CRP_alt", [[2, 5], [4, 5], [6, 5], [8, 5]]),
    ("meme, full header",
     "MEME version 5\n\nALPHABET= ACGT\n\nstrands: + -\n\nBackground letter frequencies\nA 0.3 C 0.2 G 0.2 T 0.3\n\n"
     "MOTIF m1\nletter-probability matrix: alength= 4 w= 1 nsites= 10 E= 1e-5\n 0.7 0.1 0.1 0.1\n",
     "m1", "m1", [[7], [1], [1], [1]]),
    ("transfac", "AC  M00001\nXX\nID  V$MYOD_01\nXX\nP0      A      C      G      T\n01      1      2      3      4\n"
     "02      0      0      9      1\nXX\n//\n", "M00001", "V$MYOD_01", [[1, 0], [2, 0], [3, 9], [4, 1]]),
]


@pytest.mark.parametrize("label,text,motif_id,name,counts", MOTIF_CASES, ids=[c[0] for c in MOTIF_CASES])
def test_motif_formats(tmp_path, label, text, motif_id, name, counts):
    path = tmp_path / "m.txt"
    path.write_text(text)
    [m] = read_motif_file(str(path))
    assert (m.id, m.name) == (motif_id, name)
    assert m.counts == [[float(v) for v in row] for row in counts]


BAD_MOTIFS = [
    ("jaspar letter in counts", ">MA1.1 a\nA [ 1 2 ]\nC [ 1 x ]\nG [ 1 2 ]\nT [ 1 2 ]\n", 3, "cannot read the JASPAR motif"),
    ("jaspar rows of unequal length", ">MA0.1 ok\nA [ 1 ]\nC [ 1 ]\nG [ 1 ]\nT [ 1 ]\n"
     ">MA1.1 a\nA [ 1 2 ]\nC [ 1 2 3 ]\nG [ 1 2 ]\nT [ 1 2 ]\n", 6, "cannot read the JASPAR motif here (data has inconsistent lengths)"),
    ("negative count", ">MA1.1 a\nA [ 1 -2 ]\nC [ 1 2 ]\nG [ 1 2 ]\nT [ 1 2 ]\n", 1, "counts must be numbers >= 0"),
    ("empty position", ">MA1.1 a\nA [ 1 0 ]\nC [ 1 0 ]\nG [ 1 0 ]\nT [ 1 0 ]\n", 1, "motif 'MA1.1': position 2 has no count"),
    ("meme bad matrix line", "MEME version 4\n\nMOTIF a\nletter-probability matrix: alength= 4 w= 2 nsites= 5\n"
     " 0.1 0.2 0.3 x\n 0.25 0.25 0.25 0.25\n", 5, "cannot read the MEME motif"),
    ("meme protein", "MEME version 4\n\nALPHABET= ACDEFGHIKLMNPQRSTVWY\n", 3, "only DNA motifs"),
    ("unknown format", "hello\nworld\n", 0, "cannot tell the motif format"),
]


@pytest.mark.parametrize("label,text,line,message", BAD_MOTIFS, ids=[c[0] for c in BAD_MOTIFS])
def test_malformed_motifs_name_file_and_line(tmp_path, planted, label, text, line, message):
    path = tmp_path / "bad.motifs"
    path.write_text(text)
    r = scan_tool("--promoters", planted[0] / "promoters.fa", "--motifs", path, "-o", tmp_path / "fp.txt")
    assert r.status == 1
    where = f"{path}, line {line}: " if line else f"{path}: "
    assert r.err.startswith(f"tfenrich-scan: {where}"), r.err
    assert message in r.err and "Traceback" not in r.err and len(r.err.splitlines()) == 1, r.err
    assert not (tmp_path / "fp.txt").exists()


def test_duplicated_motif_id_across_files(tmp_path):
    a, b = tmp_path / "a.jaspar", tmp_path / "b.jaspar"
    a.write_text(">MA1.1 x\n1\n1\n1\n1\n>MA2.1 y\n1\n1\n1\n1\n")
    b.write_text(">MA3.1 z\n1\n1\n1\n1\n>MA2.1 y\n2\n2\n2\n2\n")
    with pytest.raises(InputError, match=r"b.jaspar, line 6: motif id 'MA2.1' occurs twice \(first in .*a.jaspar, line 6\)"):
        read_motifs([str(a), str(b)])


BAD_FASTA = [
    ("letter", ">g1\nACGT\nACXT\n", "line 3: letter 'X' in 'g1' is not one of A, C, G, T, N"),
    ("empty record", ">g1\n>g2\nACGT\n", "line 1: record 'g1' holds no sequence"),
    ("duplicated name", ">g1\nACGT\n>g1\nACGT\n", "line 3: name 'g1' occurs twice"),
]


@pytest.mark.parametrize("label,text,message", BAD_FASTA, ids=[c[0] for c in BAD_FASTA])
def test_malformed_sequences_name_file_and_line(tmp_path, planted, label, text, message):
    fasta = tmp_path / "p.fa"
    fasta.write_text(text)
    r = scan_tool("--promoters", fasta, "--motifs", planted[0] / "motifs.jaspar", "-o", tmp_path / "fp.txt")
    assert r.status == 1 and r.err == f"tfenrich-scan: {fasta}, {message}\n", r.err
    assert not (tmp_path / "fp.txt").exists()


def run_tfenrich(*args):
    return subprocess.run([TFENRICH, *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def test_planted_tf_enriched_in_its_set_only(tmp_path, planted):
    d, groups = planted
    fp = tmp_path / "fp.txt"
    r = scan_tool("--promoters", d / "promoters.fa", "--motifs", d / "motifs.jaspar", "-o", fp)
    assert r.status == 0, r.err
    header = fp.read_text().splitlines()[:3]
    assert header == ["8 PWMs:", " MX0001.1 ; threshold: " + header[1].split("threshold: ")[1], header[2]]
    assert header[1].endswith(" ; species: plantA")
    targets = tmp_path / "targets.txt"
    targets.write_text("".join(f"{g}\t{s}\n" for g, s in groups.items() if s in (1, 2, 3)))
    out = tmp_path / "result.txt"
    proc = run_tfenrich("-fpFile", fp, "-tarFile", targets, "-outFile", out, "-fix", "bonf", "-pval", "0.05")
    assert proc.returncode == 0, proc.stderr
    enriched = {(p.target_set, p.tf) for p in read_result(str(out)) if p.p < 0.05}
    assert enriched == {(1, "MX0001.1(plantA)"), (2, "MX0002.1(plantB)")}
    # The empirical test agrees: the screen lists exactly these pairs.
    listed = {(int(l.split("Target-set ")[1].split(":")[0]), l.split()[1]) for l in proc.stdout.splitlines()
              if l.startswith("   TF ")}
    assert listed == enriched


def test_positions_tss_and_effective_length(tmp_path):
    """A site at a known place: hit positions are 1-based in the sequence, the TSS follows the last base
    (or is the base given by tss=), and effective lengths count the windows without N."""
    motif = tmp_path / "m.jaspar"
    motif.write_text(">MA9.1 nine\nA [ 20 0 0 0 0 20 ]\nC [ 0 20 0 0 20 0 ]\nG [ 0 0 20 0 0 0 ]\nT [ 0 0 0 20 0 0 ]\n")
    seq = "TTTTTTTTTT" + "ACGTCA" + "TTTTNNTTTT"  # 26 bases, the site at 11, an N run at 21-22
    fasta = tmp_path / "p.fa"
    fasta.write_text(f">p1\n{seq}\n>p2 tss=11\n{seq}\n")
    fp = tmp_path / "fp.txt"
    assert scan_tool("--promoters", fasta, "--motifs", motif, "-o", fp, "--pvalue", "0.001").status == 0
    records = fp.read_text().split("fingerprints:\n")[1].splitlines()
    words = {r.split()[0]: r.split() for r in records}
    # 21 windows of 6 bases, 6 of them touch the N run.
    assert "UpstreamEnd=26" in words["p1"] and words["p1"][-1] == "11/15"
    assert "UpstreamEnd=10" in words["p2"] and words["p2"][-1] == "11/15"
    # tfenrich counts the hit at -15 relative to p1's TSS (27), at 0 relative to p2's (11).
    targets = tmp_path / "t.txt"
    targets.write_text("p1 1\np2 2\n")
    proc = run_tfenrich("-fpFile", fp, "-tarFile", targets, "-outFile", tmp_path / "r.txt", "-hitsFrom", "-5",
                        "-hitsTo", "5", "-tests", "hg")
    assert proc.returncode == 0, proc.stderr
    stats = {p.target_set: p.set_hits for p in read_result(str(tmp_path / "r.txt"))}
    assert stats == {1: 0, 2: 1}


def test_shuffled_background_is_deterministic_and_thread_independent(tmp_path, planted):
    d, _ = planted
    out = {}
    for threads in (1, 2):
        fp = tmp_path / f"fp{threads}.txt"
        r = scan_tool("--promoters", d / "promoters.fa", "--motifs", d / "motifs.jaspar", "-o", fp,
                      "--shuffled-background", "2", "--threads", threads)
        assert r.status == 0, r.err
        out[threads] = fp.read_bytes()
    assert out[1] == out[2]
    text = out[1].decode()
    assert "360 fingerprints:" in text
    names = [line.split()[0] for line in text.split("fingerprints:\n")[1].splitlines()]
    assert names[:2] == ["gene001", "gene002"] and names[120:122] == ["gene001_shuf1", "gene001_shuf2"]
    other = tmp_path / "seed.txt"
    assert scan_tool("--promoters", d / "promoters.fa", "--motifs", d / "motifs.jaspar", "-o", other,
                     "--shuffled-background", "2", "--seed", "9").status == 0
    assert other.read_bytes() != out[1]


def test_clusters_to_targets(tmp_path):
    clusters = tmp_path / "c.tsv"
    clusters.write_text("id\tcluster\tsimilarity_to_cluster_mean\n" +
                        "".join(f"p{k}\t{c}\t\n" for k, c in enumerate([1, 1, 1, 0, 2, 2, 0, 3, 3, 3, 3])))
    out = tmp_path / "t.txt"
    r = run_tool("tfenrich-targets", clusters, "-o", out, "--min-size", "3")
    assert r.status == 0, r.err
    assert out.read_text() == "p0\t1\np1\t1\np2\t1\np7\t3\np8\t3\np9\t3\np10\t3\n"
    idmap = tmp_path / "map.txt"
    idmap.write_text("# probe set -> gene\np0 G1\np1 G1\np2 G2\np7 G3\np7 G4\n")
    r = run_tool("tfenrich-targets", clusters, "-o", out, "--min-size", "3", "--id-map", idmap)
    assert r.status == 0, r.err
    assert out.read_text() == "G1\t1\nG2\t1\nG3\t3\nG4\t3\n"
    clusters.write_text("id\tcluster\np1\tx\n")
    r = run_tool("tfenrich-targets", clusters, "-o", out)
    assert r.status == 1 and r.err == f"tfenrich-targets: {clusters}, line 2: the cluster is not a whole number: 'x'\n"


def test_vandrel_run_from_clusters_to_tfs(tmp_path, planted):
    d, groups = planted
    prefix = tmp_path / "run"
    r = run_tool("vandrel-run", d / "matrix.tsv", "-o", prefix, "--promoters", d / "promoters.fa",
                 "--motifs", d / "motifs.jaspar", env=ENV)
    assert r.status == 0, r.err
    clusters = dict(line.split("\t")[:2] for line in (tmp_path / "run.clusters.tsv").read_text().splitlines()[1:])
    # The planted groups come out as clusters; each one's TF is found there and nowhere else.
    set_of = {g: {int(clusters[gene]) for gene, grp in groups.items() if grp == g} for g in (1, 2)}
    assert all(len(s) == 1 and 0 not in s for s in set_of.values()), set_of
    expected = {(set_of[1].pop(), "MX0001.1(plantA)"), (set_of[2].pop(), "MX0002.1(plantB)")}
    pairs = read_result(str(tmp_path / "run.tfenrich.txt"))
    assert {(p.target_set, p.tf) for p in pairs if p.p < 0.05} == expected
    assert 0 not in {int(l.split("\t")[1]) for l in (tmp_path / "run.targets.txt").read_text().splitlines()}
    html = (tmp_path / "run.report.html").read_text()
    section = html[html.index("<h2>Transcription factors</h2>"):]
    for set_id, tf in expected:
        block = section[section.index(f"<h3>Cluster {set_id} "):]
        block = block[:block.index("</table>")]
        assert tf in block and block.count("<tr>") == 2, block
    # Other ids in the matrix than in the FASTA: the id map joins them (same prefix: vandrel's caches are reused).
    idmap, renamed = tmp_path / "map.txt", tmp_path / "renamed.fa"
    idmap.write_text("".join(f"{g}\tP_{g}\n" for g in groups))
    renamed.write_text((d / "promoters.fa").read_text().replace(">gene", ">P_gene"))
    r = run_tool("vandrel-run", d / "matrix.tsv", "-o", prefix, "--promoters", renamed, "--motifs",
                 d / "motifs.jaspar", "--id-map", idmap, "--no-report", env=ENV)
    assert r.status == 0, r.err
    assert all(l.startswith("P_gene") for l in (tmp_path / "run.targets.txt").read_text().splitlines())
    pairs = read_result(str(tmp_path / "run.tfenrich.txt"))
    assert {(p.target_set, p.tf) for p in pairs if p.p < 0.05} == expected
    # Misuse of the options stops before anything runs.
    r = run_tool("vandrel-run", d / "matrix.tsv", "-o", tmp_path / "x", "--promoters", d / "promoters.fa", env=ENV)
    assert r.status == 2 and "--promoters and --motifs go together" in r.err
    assert not (tmp_path / "x.res.sol").exists()
