#!/usr/bin/env bash
# Times imagewright-cli ext-extract of a 1 GiB ext4 image (about 4,000 files,
# 240 MiB of data, one 256 MiB file that is mostly a hole, made with
# mke2fs -d) against two ways of getting the same tree:
#   cp -a of the source tree (the copy speed of this disk)
#   debugfs -R "rdump / DIR" of the same image (the reference extractor)
# Each pair runs in turn, RUNS times, and the medians are compared, so a
# machine that changes speed during the run moves both sides alike. Also
# prints the peak memory of the extraction.
#
# Usage: bench/ext_extract_bench.sh [BUILD_DIR] [RUNS]   (defaults: build, 7)
# Runs on demand only; needs about 2 GiB of free space in $TMPDIR.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
runs="${2:-7}"
cli="$build/imagewright-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/iw-extbench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
PATH="$PATH:/usr/sbin:/sbin"
. "$top/bench/common.sh"

echo "building the tree and the image..." >&2
python3 - "$work/tree" <<'EOF'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(34)
os.makedirs(root)
total = 0
for i in range(4060):
    d = os.path.join(root, "d%02d" % (i % 64), "s%d" % (i % 5))
    os.makedirs(d, exist_ok=True)
    size = rnd.choice([300, 2000, 5000, 12000, 40000, 70000, 150000, 210000])
    if total + size > 240 << 20:
        size = 100
    total += size
    with open(os.path.join(d, "f%04d.bin" % i), "wb") as f:
        f.write(rnd.randbytes(size))
for i in range(40):
    os.symlink("../s0/f%04d.bin" % i, os.path.join(root, "d%02d" % (i % 64), "s1", "l%02d" % i))
with open(os.path.join(root, "sparse.bin"), "wb") as f:
    f.write(rnd.randbytes(1 << 20))
    f.seek((256 << 20) - (1 << 20))
    f.write(rnd.randbytes(1 << 20))
EOF
mke2fs -q -F -t ext4 -b 4096 -I 256 -m 0 -d "$work/tree" "$work/fs.raw" 1G
ws="$work/ws"; mkdir -p "$ws"

# A scratch folder is removed before each run, outside the timing.
time_one() { # OUT CMD... -> seconds
  rm -rf "$work/out"
  sync
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

: > "$work/ours"; : > "$work/cp"; : > "$work/debugfs"
for ((i = 0; i < runs; ++i)); do
  time_one "$cli" --workdir "$ws" ext-extract "$work/fs.raw" "$work/out" >> "$work/ours"
  time_one cp -a "$work/tree" "$work/out" >> "$work/cp"
  time_one sh -c "mkdir '$work/out' && debugfs -R 'rdump / $work/out' '$work/fs.raw'" >> "$work/debugfs"
done
rm -rf "$work/out"
peak=$( /usr/bin/time -f "%M" -o "$work/peak" "$cli" --workdir "$ws" ext-extract "$work/fs.raw" "$work/out" >/dev/null 2>&1; cat "$work/peak")

ours=$(median < "$work/ours"); cpa=$(median < "$work/cp"); dbg=$(median < "$work/debugfs")
printf 'tree: %d files, %d MiB (apparent size, the sparse file included); medians of %d runs\n' "$(find "$work/tree" -type f | wc -l)" \
  "$(( $(du -sk --apparent-size "$work/tree" | cut -f1) / 1024 ))" "$runs"
printf '%-36s %8s\n' "ext-extract" "$ours"
printf '%-36s %8s   ext-extract / cp -a:   %s\n' "cp -a of the tree" "$cpa" "$(ratio "$ours" "$cpa")"
printf '%-36s %8s   ext-extract / debugfs: %s\n' "debugfs rdump" "$dbg" "$(ratio "$ours" "$dbg")"
printf 'peak memory of ext-extract: %d MiB\n' "$(( peak / 1024 ))"
