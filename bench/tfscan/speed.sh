#!/usr/bin/env bash
# Speed of tfenrich-scan on the target size: 20,000 sequences x 1,000 bases
# x 500 motifs, both strands, p = 1e-4, 2 threads.
#   bench/tfscan/speed.sh BUILD_DIR WORKDIR
# Makes the data once (make_scan_data.py), then times the whole command
# (motif reading included) and prints wall time, CPU time and the load
# average before and after, since the machine may be shared.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
work=$2
mkdir -p "$work"
[ -f "$work/promoters.fa" ] || /usr/bin/python3 "$here/make_scan_data.py" "$work"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
TFSCAN=$build/tfscan/tfscan /usr/bin/time -f "wall %e s, user %U s, system %S s, max RSS %M kB" \
  /usr/bin/python3 "$root/tools/tfenrich-scan" --promoters "$work/promoters.fa" --motifs "$work/motifs.jaspar" \
  -o "$work/fingerprints.txt" --threads "${THREADS:-2}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
md5sum "$work/fingerprints.txt"
