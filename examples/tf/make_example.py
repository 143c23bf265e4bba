#!/usr/bin/python3
"""The example of "From clusters to transcription factors": an expression matrix with three groups of
co-expressed genes and noise genes, their promoters, and motifs.

The promoters of group 1 carry sites of motif MX0001.1 (plantA), those of group 2 sites of MX0002.1
(plantB); group 3 and the noise genes carry none; six more motifs are decoys.  Fixed seed: the files
are the same on every run.

    make_example.py OUTDIR
writes OUTDIR/matrix.tsv, OUTDIR/promoters.fa, OUTDIR/motifs.jaspar and OUTDIR/truth.tsv."""
import os
import sys

import numpy as np

GROUP_SIZE = 25
NOISE = 45
SAMPLES = 12
LENGTH = 500
SITES = {1: "TGACGTCATCGA", 2: "CCGGAAGTGGCT"}  # consensus of the planted motifs


def motif_counts(rng, consensus, sites=30, strength=0.9):
    counts = np.zeros((4, len(consensus)), dtype=int)
    for j, base in enumerate(consensus):
        p = np.full(4, (1 - strength) / 3)
        p["ACGT".index(base)] = strength
        counts[:, j] = rng.multinomial(sites, p)
    return counts


def main(outdir):
    rng = np.random.default_rng(27)
    os.makedirs(outdir, exist_ok=True)
    groups = [1] * GROUP_SIZE + [2] * GROUP_SIZE + [3] * GROUP_SIZE + [0] * NOISE
    names = [f"gene{k + 1:03d}" for k in range(len(groups))]
    profiles = {g: rng.normal(0, 2, SAMPLES) for g in (1, 2, 3)}
    with open(os.path.join(outdir, "matrix.tsv"), "w") as f:
        f.write("id\t" + "\t".join(f"s{k + 1}" for k in range(SAMPLES)) + "\n")
        for name, g in zip(names, groups):
            row = (profiles[g] if g else 0) + rng.normal(0, 0.6 if g else 2, SAMPLES) + 8
            f.write(name + "\t" + "\t".join(f"{v:.3f}" for v in row) + "\n")
    with open(os.path.join(outdir, "truth.tsv"), "w") as f:
        f.write("id\tgroup\n" + "".join(f"{n}\t{g}\n" for n, g in zip(names, groups)))
    letters = np.array(list("ACGT"))
    with open(os.path.join(outdir, "promoters.fa"), "w") as f:
        for name, g in zip(names, groups):
            seq = letters[rng.choice(4, LENGTH, p=[0.3, 0.2, 0.2, 0.3])]
            if g in SITES:
                for _ in range(2):
                    site = np.array(list(SITES[g]))
                    if rng.random() < 0.5:  # on the minus strand
                        site = np.array([{"A": "T", "C": "G", "G": "C", "T": "A"}[b] for b in site[::-1]])
                    at = rng.integers(0, LENGTH - len(site))
                    seq[at:at + len(site)] = site
            if rng.random() < 0.2:
                at = rng.integers(0, LENGTH - 30)
                seq[at:at + 20] = "N"
            text = "".join(seq)
            f.write(f">{name}\n" + "".join(text[k:k + 60] + "\n" for k in range(0, LENGTH, 60)))
    motifs = [("MX0001.1", "plantA", SITES[1]), ("MX0002.1", "plantB", SITES[2])]
    for k in range(6):
        motifs.append((f"MX{k + 3:04d}.1", f"decoy{k + 1}", "".join(letters[rng.integers(0, 4, 10 + k)])))
    with open(os.path.join(outdir, "motifs.jaspar"), "w") as f:
        for motif_id, name, consensus in motifs:
            counts = motif_counts(rng, consensus)
            f.write(f">{motif_id} {name}\n")
            for b, row in zip("ACGT", counts):
                f.write(f"{b}  [ " + " ".join(f"{v:3d}" for v in row) + " ]\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
