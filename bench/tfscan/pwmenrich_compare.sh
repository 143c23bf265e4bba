#!/usr/bin/env bash
# tfenrich-scan + tfenrich against Bioconductor's PWMEnrich on PWMEnrich's own
# example: 20 Drosophila enhancers bound by Tinman and the JASPAR insect motifs.
# Both use the same background: K dinucleotide-shuffled copies of each
# enhancer (written by tfenrich-scan --shuffled-background K --shuffled-fasta).
#   bench/tfscan/pwmenrich_compare.sh BUILD_DIR OUTDIR [K]
# Needs Debian's r-bioc-pwmenrich.  Writes OUTDIR/side_by_side.tsv.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
out=$2
k=${3:-10}
mkdir -p "$out"
extdata=$(Rscript -e 'cat(system.file("extdata", package = "PWMEnrich"))')
export TFSCAN=$build/tfscan/tfscan
/usr/bin/python3 "$root/tools/tfenrich-scan" --promoters "$extdata/tinman-early-top20.fa" \
  --motifs "$extdata/jaspar-insecta.jaspar" -o "$out/fingerprints.txt" \
  --shuffled-background "$k" --shuffled-fasta "$out/shuffled.fa"
grep '^>' "$extdata/tinman-early-top20.fa" | sed 's/^>//; s/[[:space:]].*//; s/$/\t1/' > "$out/targets.txt"
"$build/tfenrich/tfenrich" -fpFile "$out/fingerprints.txt" -tarFile "$out/targets.txt" \
  -outFile "$out/tfenrich_result.txt" -fix bonf -pval 1.01 -stdout "$out/tfenrich.log"
Rscript "$here/pwmenrich_compare.R" "$out/shuffled.fa" "$out/pwmenrich.tsv"
/usr/bin/python3 "$here/side_by_side.py" "$out/tfenrich_result.txt" "$out/tfenrich.log" "$out/pwmenrich.tsv" \
  > "$out/side_by_side.tsv"
head -n 21 "$out/side_by_side.tsv"
