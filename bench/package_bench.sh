#!/usr/bin/env bash
# Package pack, unpack and check against cat, in one run:
#   bench/package_bench.sh [SIZE_MIB] [WORK_DIR]
# Makes SIZE_MIB (default 2048) of random data in a few files of varied sizes,
# then times, best of three each, with the page cache warm:
#   pack    vs  cat of the listed files to one file
#   unpack  vs  cat of the package to a file
#   check   vs  cat of the package to /dev/null
# and prints each ratio (goal: at most 1.25) and the peak memory of each of our
# runs (goal: under 64 MiB). Everything it writes is removed at the end.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
size_mib="${1:-2048}"
work="$(mktemp -d "${2:-${TMPDIR:-/tmp}}/iw-package-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

src="$top/outside/orvimagepack"
g++ -std=c++20 -O2 -I"$top" -o "$work/pkgbench" "$top/bench/pkgbench.cpp" \
  "$src/crc32c.cpp" "$src/binfile.cpp" "$src/imagelistparse.cpp" "$src/packagereader.cpp" \
  "$src/packagewriter.cpp" "$src/orvimagepack.cpp" \
  "$top/imageformats/atomicoutput.cpp" "$top/imageformats/rangecopy.cpp" "$top/imageformats/safename.cpp"

# Half, a quarter, an eighth, ... of the total, plus a few small files.
mkdir -p "$work/level1"
list="$work/level1/image.cfg"
printf '[LIST_NORMAL]\r\n' > "$list"
remaining=$size_mib; part=0; files=()
while [ "$remaining" -gt 1 ]; do
  mib=$(( remaining / 2 ))
  name="part$part.PARTITION"
  head -c "$(( mib * 1048576 ))" /dev/urandom > "$work/level1/$name"
  printf 'file="%s" main_type="PARTITION" sub_type="part%d"\r\n' "$name" "$part" >> "$list"
  files+=("$work/level1/$name"); remaining=$(( remaining - mib )); part=$(( part + 1 ))
done
for small in 0 1 4097; do
  head -c "$small" /dev/urandom > "$work/level1/small$small.bin"
  printf 'file="small%d.bin" main_type="bin" sub_type="small%d"\r\n' "$small" "$small" >> "$list"
  files+=("$work/level1/small$small.bin")
done
cat "${files[@]}" > /dev/null

# best_of3 NAME COMMAND...: seconds of the fastest of three runs, and peak KiB.
best_of3() {
  local name="$1"; shift
  local best="" mem=0
  for _ in 1 2 3; do
    rm -rf "$work/out"; sync
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
    read -r secs kib < "$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    [ "$kib" -gt "$mem" ] && mem=$kib
  done
  echo "$name $best $mem"
}

results=()
results+=("$(best_of3 cat-pack sh -c 'cat "$@" > "'"$work"'/out"' sh "${files[@]}")")
# Every run writes to "$work/out", removed (untimed) before each run.
results+=("$(best_of3 pack "$work/pkgbench" pack "$list" "$work/level1" "$work/out")")
"$work/pkgbench" pack "$list" "$work/level1" "$work/package.img"
results+=("$(best_of3 cat-unpack sh -c 'cat "$1" > "'"$work"'/out"' sh "$work/package.img")")
results+=("$(best_of3 unpack "$work/pkgbench" unpack "$work/package.img" "$work/out")")
results+=("$(best_of3 cat-check sh -c 'cat "$1" > /dev/null' sh "$work/package.img")")
results+=("$(best_of3 check "$work/pkgbench" check "$work/package.img")")

printf '%s\n' "${results[@]}" | awk -v size="$size_mib" '
  { t[$1] = $2; m[$1] = $3 }
  END {
    printf "package of %d MiB (best of 3, page cache warm)\n", size
    n = split("pack unpack check", ops, " ")
    for (i = 1; i <= n; i++) {
      op = ops[i]; ref = t["cat-" op]
      printf "  %-7s %7.2f s   cat %7.2f s   ratio %5.2f   peak memory %6.1f MiB\n",
             op, t[op], ref, (ref > 0 ? t[op] / ref : 0), m[op] / 1024
    }
  }'
