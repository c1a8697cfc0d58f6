#!/usr/bin/env bash
# Times the unpack and pack pipelines of imagewright-cli on the sample package
# scaled to a system partition of about 1 GiB, against the reference tools
# doing the same image work one after the other:
#   unpack: simg2img + debugfs rdump (system and data), gzip -d + cpio -i
#           (boot and recovery ramdisks)
#   pack:   mke2fs -d + img2simg (system and data), cpio -o + gzip -9 (ramdisks)
# The pipelines also do work the reference tools have no part in (the package
# container, logos, the FAT media partition, apk decoding and signing), so the
# ratio is given for the depth whose work the reference covers (kernel,
# product, data) and the full depth is timed on its own.
#
# A pack carries over every image whose tree did not change since the unpack
# ("<name> unchanged, kept as is"), so right after an unpack it would build
# nothing. Before each timed pack one file of every tree the reference tools
# build from (system, data, the boot and recovery ramdisks) is touched, so
# the pack rebuilds each of those images as the reference tools do.
#
# The kernel,product,data unpack and pack and the reference tools run in
# ROUNDS rounds, each in turn; the figures are medians over the rounds.
#
# The full depth (unpack --depth all into a fresh workspace, then pack after
# touching the trees) is timed for ROUNDS rounds too. Given BASELINE_BUILD_DIR
# (a build of another commit, say the one before a change), its imagewright-cli
# does the same in turn with ours, round by round, and the ratios ours x
# baseline are taken round by round. Each of these timed runs starts after a
# sync (not timed): on a machine whose disk is much slower than its memory,
# the write-back of the previous run would otherwise land on the next one.
#
# Usage: bench/pipeline_bench.sh [BUILD_DIR] [SYSTEM_EXTRA_MB] [ROUNDS] [BASELINE_BUILD_DIR]
#        (defaults: build, 900, 3, none)
# Runs on demand only; needs a few GiB of free space in $TMPDIR.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
extra="${2:-900}"
rounds="${3:-3}"
baseline="${4:+$(cd "$4" && pwd)/imagewright-cli}"
cli="$build/imagewright-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/iw-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

. "$top/bench/common.sh"
total() { awk '{ s += $1; if ($2 > m) m = $2 } END { printf "%.2f %d\n", s, m }'; }

echo "building the sample with $extra MiB of extra system files..." >&2
"$cli" --workdir "$work/ws" sample "$work/sample.img" --system-extra-mb "$extra" >/dev/null 2>&1

# touch_trees WORKSPACE: marks one file of each rebuilt tree as edited.
touch_trees() {
  local d f
  for d in system data kernel/initrd recovery/initrd; do
    f="$(find "$1/tmp/level2/$d" -type f -print -quit)"
    [ -n "$f" ] || { echo "no file to touch in $1/tmp/level2/$d" >&2; exit 1; }
    touch "$f"
  done
}

depth=kernel,product,data
l1="$work/ws/tmp/level1"; l2="$work/ws/tmp/level2"; ref="$work/ref"
# The filesystem size a sparse image declares (block size times blocks), KiB.
fs_kib() { echo $(( $(od -An -tu4 -j12 -N4 "$1") * $(od -An -tu4 -j16 -N4 "$1") / 1024 )); }
: > "$work/rounds.txt"
for round in $(seq "$rounds"); do
  # Each round: our unpack and pack into a fresh workspace, then the
  # reference tools on the same first-level images and trees, so a machine
  # that changes speed moves both sides of a round alike.
  rm -rf "$work/ws" "$ref" "$work/out.img"; mkdir -p "$ref"
  read -r t_unpack m_unpack < <(measure "$cli" --workdir "$work/ws" unpack "$work/sample.img" --depth "$depth")
  touch_trees "$work/ws"
  read -r t_pack m_pack < <(measure "$cli" --workdir "$work/ws" pack "$work/out.img" --depth "$depth")
  sys_kib=$(fs_kib "$l1/system.PARTITION")
  dat_kib=$(fs_kib "$l1/data.PARTITION")
  {
    for p in system data; do
      measure simg2img "$l1/$p.PARTITION" "$ref/$p.raw"
      mkdir -p "$ref/$p.tree"
      measure debugfs -R "rdump / $ref/$p.tree" "$ref/$p.raw"
    done
    for k in kernel recovery; do
      measure gzip -dkf -S .img "$l2/$k/ramdisk.img"
      mkdir -p "$ref/$k.initrd"
      measure sh -c "cd '$ref/$k.initrd' && cpio -idm --quiet < '$l2/$k/ramdisk'"
    done
  } > "$work/ref-unpack.txt"
  {
    measure mke2fs -q -F -t ext4 -b 4096 -I 256 -m 0 -d "$l2/system" "$ref/s2.raw" "${sys_kib}k"
    measure img2simg "$ref/s2.raw" "$ref/s2.sparse"
    measure mke2fs -q -F -t ext4 -b 4096 -I 256 -m 0 -d "$l2/data" "$ref/d2.raw" "${dat_kib}k"
    measure img2simg "$ref/d2.raw" "$ref/d2.sparse"
    for k in kernel recovery; do
      measure sh -c "cd '$l2/$k/initrd' && find . | cpio -o -H newc --quiet > '$ref/$k.cpio'"
      measure gzip -9f "$ref/$k.cpio"
    done
  } > "$work/ref-pack.txt"
  read -r t_ref_unpack m_ref_unpack < <(total < "$work/ref-unpack.txt")
  read -r t_ref_pack m_ref_pack < <(total < "$work/ref-pack.txt")
  echo "$t_unpack $t_ref_unpack $(ratio "$t_unpack" "$t_ref_unpack") $t_pack $t_ref_pack $(ratio "$t_pack" "$t_ref_pack")" >> "$work/rounds.txt"
done
# Medians over the rounds: times, and the ratios taken round by round.
col() { awk -v c="$1" '{ print $c }' "$work/rounds.txt" | median; }
t_unpack=$(col 1); t_ref_unpack=$(col 2); r_unpack=$(col 3)
t_pack=$(col 4); t_ref_pack=$(col 5); r_pack=$(col 6)

# depth_all CLI NAME: the full depth into a fresh workspace, "unpack_s MiB pack_s MiB".
depth_all() {
  rm -rf "$work/$2" "$work/$2.img"
  sync
  local u p
  u=$(measure "$1" --workdir "$work/$2" unpack "$work/sample.img" --depth all)
  touch_trees "$work/$2"
  sync
  p=$(measure "$1" --workdir "$work/$2" pack "$work/$2.img" --depth all --media-size 0.0625)
  rm -rf "$work/$2" "$work/$2.img"
  echo "$u $p"
}
rm -rf "$work/ws" "$ref" "$work/out.img"
: > "$work/all.txt"
for round in $(seq "$rounds"); do
  read -r u m_all p m_all_pack < <(depth_all "$cli" ours)
  if [ -n "$baseline" ]; then
    read -r bu _ bp _ < <(depth_all "$baseline" base)
    echo "$u $p $bu $bp $(ratio "$u" "$bu") $(ratio "$p" "$bp")" >> "$work/all.txt"
  else
    echo "$u $p" >> "$work/all.txt"
  fi
done
acol() { awk -v c="$1" '{ print $c }' "$work/all.txt" | median; }
t_all=$(acol 1); t_all_pack=$(acol 2)

printf 'system partition: %d MiB, sample package: %d MiB; medians of %d rounds (ratios taken round by round)\n' $(( sys_kib / 1024 )) $(( $(stat -c %s "$work/sample.img") / 1048576 )) "$rounds"
printf '%-34s %8s %8s %10s\n' "" seconds "MiB peak" "x reference"
printf '%-34s %8s %8s %10s\n' "unpack --depth $depth" "$t_unpack" "$m_unpack" "$r_unpack"
printf '%-34s %8s %8s\n' "  reference tools (sum, max)" "$t_ref_unpack" "$m_ref_unpack"
printf '%-34s %8s %8s %10s\n' "pack --depth $depth" "$t_pack" "$m_pack" "$r_pack"
printf '%-34s %8s %8s\n' "  reference tools (sum, max)" "$t_ref_pack" "$m_ref_pack"
printf '%-34s %8s %8s\n' "unpack --depth all" "$t_all" "$m_all"
printf '%-34s %8s %8s\n' "pack --depth all (media 64 MiB)" "$t_all_pack" "$m_all_pack"
if [ -n "$baseline" ]; then
  printf '%-34s %8s %8s %10s\n' "" seconds "" "x baseline"
  printf '%-34s %8s %8s %10s\n' "  baseline unpack --depth all" "$(acol 3)" "" "$(acol 5)"
  printf '%-34s %8s %8s %10s\n' "  baseline pack --depth all" "$(acol 4)" "" "$(acol 6)"
fi
