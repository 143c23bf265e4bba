#!/usr/bin/python3
"""Random promoters and motifs for the scanner benchmark.

make_scan_data.py OUTDIR [--sequences 20000] [--length 1000] [--motifs 500] [--seed 1]
writes OUTDIR/promoters.fa (GC 42 %, a few N runs) and OUTDIR/motifs.jaspar
(widths 6 to 20, counts from 20 sites drawn around a random consensus)."""
import argparse
import os

import numpy as np


def main():
    p = argparse.ArgumentParser()
    p.add_argument("outdir")
    p.add_argument("--sequences", type=int, default=20000)
    p.add_argument("--length", type=int, default=1000)
    p.add_argument("--motifs", type=int, default=500)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    rng = np.random.default_rng(a.seed)
    os.makedirs(a.outdir, exist_ok=True)
    letters = np.frombuffer(b"ACGT", dtype=np.uint8)
    with open(os.path.join(a.outdir, "promoters.fa"), "w") as f:
        for i in range(a.sequences):
            seq = letters[rng.choice(4, size=a.length, p=[0.29, 0.21, 0.21, 0.29])]
            if rng.random() < 0.1:
                start = rng.integers(0, a.length - 50)
                seq[start:start + rng.integers(1, 50)] = ord("N")
            text = seq.tobytes().decode()
            f.write(f">gene{i + 1}\n")
            for k in range(0, len(text), 80):
                f.write(text[k:k + 80] + "\n")
    with open(os.path.join(a.outdir, "motifs.jaspar"), "w") as f:
        for m in range(a.motifs):
            width = int(rng.integers(6, 21))
            consensus = rng.integers(0, 4, size=width)
            counts = np.zeros((4, width), dtype=int)
            for j in range(width):
                strength = rng.uniform(0.4, 0.95)
                probs = np.full(4, (1 - strength) / 3)
                probs[consensus[j]] = strength
                counts[:, j] = rng.multinomial(20, probs)
            f.write(f">MB{m + 1:04d}.1 motif{m + 1}\n")
            for b, row in zip("ACGT", counts):
                f.write(f"{b}  [ " + " ".join(f"{v:3d}" for v in row) + " ]\n")


if __name__ == "__main__":
    main()
