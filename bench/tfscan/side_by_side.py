#!/usr/bin/python3
"""Both rankings of the Tinman comparison side by side: rank, motif and p-values of tfenrich
(HG order, Bonferroni-corrected HG and empirical p-values) and of PWMEnrich (its group report order).

side_by_side.py TFENRICH_RESULT TFENRICH_LOG PWMENRICH_TSV > side_by_side.tsv"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from vandreltools.tfresult import read_result  # noqa: E402
from vandreltools.tfstep import read_screen_pvalues  # noqa: E402


def main(result, log, pwmenrich):
    pairs = read_result(result)
    screen = read_screen_pvalues(log)
    # tfenrich: order by HG p, then coverage in the set.
    ours = sorted(pairs, key=lambda p: (p.p, -p.set_coverage / p.set_size, p.tf))
    with open(pwmenrich) as f:
        next(f)
        theirs = [line.rstrip("\n").split("\t") for line in f]
    # PWMEnrich names a motif "ID name" (read with remove.acc = FALSE); the id is the first word.
    rank_of = {row[1].split()[0]: int(row[0]) for row in theirs}
    ours_rank = {p.tf.split("(")[0]: k + 1 for k, p in enumerate(ours)}
    print("rank\ttfenrich_motif\tHG_p_bonf\temp_p_bonf\thits_in_set\tcoverage_set\tcoverage_bg\trank_in_PWMEnrich"
          "\tPWMEnrich_motif\tPWMEnrich_p\trank_in_tfenrich")
    for k in range(max(len(ours), len(theirs))):
        left = ["", "", "", "", "", "", "", ""]
        if k < len(ours):
            p = ours[k]
            hg_emp = screen.get((p.target_set, p.tf), (None, None))
            left = [p.tf, f"{p.p:.2e}", "" if hg_emp[1] is None else f"{hg_emp[1]:.2e}", str(p.set_hits),
                    f"{p.set_coverage}/{p.set_size}", f"{p.bg_coverage}/{p.bg_size}",
                    str(rank_of.get(p.tf.split("(")[0], ""))]
            left = left[:7]
        right = ["", "", ""]
        if k < len(theirs):
            row = theirs[k]
            motif_id, _, name = row[1].partition(" ")
            right = [f"{motif_id}({name})", f"{float(row[4]):.2e}", str(ours_rank.get(motif_id, ""))]
        print("\t".join([str(k + 1)] + left + right))


if __name__ == "__main__":
    main(*sys.argv[1:4])
