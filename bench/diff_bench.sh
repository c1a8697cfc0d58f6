#!/usr/bin/env bash
# Times imagewright-cli diff of two packages of the sample scaled to a system
# partition of about 1 GiB that differ in one file of the system partition,
# against unpacking one of them (unpack --depth kernel,product,data), and
# reports the peak memory of each. The second package is made with the
# reference tools: simg2img, debugfs -w (the file replaced), img2simg, and the
# container tools.
#
# Usage: bench/diff_bench.sh [BUILD_DIR] [SYSTEM_EXTRA_MB] [RUNS]   (defaults: build, 900, 3)
# Runs on demand only; needs a few GiB of free space in $TMPDIR.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
extra="${2:-900}"
runs="${3:-3}"
cli="$build/imagewright-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/iw-diffbench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
# A folder that holds res/ is taken as a workspace: run from the scratch folder.
cd "$work"

. "$top/bench/common.sh"

echo "building the sample with $extra MiB of extra system files..." >&2
"$cli" --workdir "$work/ws" sample "$work/a.img" --system-extra-mb "$extra" >/dev/null 2>&1
"$cli" package unpack "$work/a.img" "$work/l1" >/dev/null 2>&1
simg2img "$work/l1/system.PARTITION" "$work/system.raw"
printf 'ro.product.model=Benchmark\n' > "$work/build.prop"
debugfs -w -R "rm /build.prop" "$work/system.raw" >/dev/null 2>&1
debugfs -w -R "write $work/build.prop build.prop" "$work/system.raw" >/dev/null 2>&1
img2simg "$work/system.raw" "$work/l1/system.PARTITION"
rm -f "$work/system.raw"
"$cli" package pack "$work/l1/image.cfg" "$work/l1" "$work/b.img" >/dev/null 2>&1
rm -rf "$work/l1"

: > "$work/diff.txt"; : > "$work/unpack.txt"
for _ in $(seq "$runs"); do
  # diff exits 1: the packages differ.
  MEASURE_OK="0 1" measure "$cli" diff "$work/a.img" "$work/b.img" >> "$work/diff.txt"
  rm -rf "$work/un"
  measure "$cli" --workdir "$work/un" unpack "$work/a.img" --depth kernel,product,data >> "$work/unpack.txt"
done
t_diff=$(median < "$work/diff.txt"); m_diff=$(awk '{ if ($2 > m) m = $2 } END { print m }' "$work/diff.txt")
t_un=$(median < "$work/unpack.txt"); m_un=$(awk '{ if ($2 > m) m = $2 } END { print m }' "$work/unpack.txt")
printf 'sample package: %d MiB, %d runs, medians\n' $(( $(stat -c %s "$work/a.img") / 1048576 )) "$runs"
printf '%-44s %8s %8s\n' "" seconds "MiB peak"
printf '%-44s %8s %8s\n' "diff (one file of system differs)" "$t_diff" "$m_diff"
printf '%-44s %8s %8s\n' "unpack --depth kernel,product,data" "$t_un" "$m_un"
echo "diff / unpack: $(ratio "$t_diff" "$t_un")"
