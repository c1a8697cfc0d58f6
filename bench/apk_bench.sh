#!/usr/bin/env bash
# Times the system apk stage of imagewright-cli on the sample package:
#   unpack --depth all
#   pack with no edit
#   pack with one default setting changed (the screen-off timeout)
# each against the same command with --apk-jobs 1: the apks one after the
# other and every apk rebuilt and re-signed, changed or not.
#
# The two commands of a case run in turn (new, old, new, old, ...), RUNS times
# each, so a drift of the machine's speed hits both alike; the ratio is taken
# pair by pair. Printed per case: the median seconds of each side, the median
# of the pairwise ratios, and the spread (min-max) of those ratios. On a
# machine shared with other work, a wide spread says the figures are noisy.
#
# Usage: bench/apk_bench.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
# Runs on demand only; needs Java and apktool, and a few hundred MiB in $TMPDIR.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
runs="${2:-5}"
cli="$build/imagewright-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/iw-apk-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# seconds COMMAND...: the wall time of one run.
seconds() {
  /usr/bin/time -f "%e" -o "$work/time.txt" "$@" >/dev/null 2>"$work/last.err" || {
    echo "failed: $*" >&2; cat "$work/last.err" >&2; exit 1; }
  cat "$work/time.txt"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The screen-off timeout the sample's settings apk declares, flipped between
# two values so that every pack of the "one change" case has an edit to carry.
settings_file() { echo "$1/tmp/level2/apk/SettingsProvider/res/values/integers.xml"; }
flip_setting() {
  local f; f="$(settings_file "$1")"
  if grep -q '"def_screen_off_timeout">600000<' "$f"; then
    sed -i 's/"def_screen_off_timeout">600000</"def_screen_off_timeout">300000</' "$f"
  else
    sed -i 's/"def_screen_off_timeout">[0-9]*</"def_screen_off_timeout">600000</' "$f"
  fi
}

echo "building the sample package..." >&2
"$cli" --workdir "$work/ws" sample "$work/sample.img" >/dev/null 2>&1
for ws in new old pack; do
  mkdir -p "$work/$ws"
  cp -a "$work/ws/." "$work/$ws/"
done
"$cli" --workdir "$work/pack" unpack "$work/sample.img" --depth all >/dev/null 2>&1
grep -q def_screen_off_timeout "$(settings_file "$work/pack")" || {
  echo "the sample's settings apk has no def_screen_off_timeout in $(settings_file "$work/pack")" >&2; exit 1; }

# case NAME PREPARE -- NEW... : RUNS pairs of NEW and NEW with --apk-jobs 1,
# PREPARE (a shell function taking the workspace) run before each command
# outside the timing.
results=()
pair_case() {
  local name="$1" prepare="$2" ws_new="$3" ws_old="$4"; shift 4
  : > "$work/new.txt"; : > "$work/old.txt"; : > "$work/ratio.txt"
  for ((i = 0; i < runs; i++)); do
    "$prepare" "$ws_new"
    local a; a="$(seconds "$cli" --workdir "$ws_new" "$@")"
    "$prepare" "$ws_old"
    local b; b="$(seconds "$cli" --workdir "$ws_old" "$@" --apk-jobs 1)"
    echo "$a" >> "$work/new.txt"; echo "$b" >> "$work/old.txt"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", a / b }' >> "$work/ratio.txt"
    echo "  $name run $((i + 1)): $a s vs $b s" >&2
  done
  results+=("$(printf '%-28s %8s %8s %8s %13s' "$name" "$(median < "$work/new.txt")" "$(median < "$work/old.txt")" \
    "$(median < "$work/ratio.txt")" "$(sort -g "$work/ratio.txt" | sed -n '1p;$p' | paste -sd-)")")
}
nothing() { :; }

pair_case "unpack --depth all" nothing "$work/new" "$work/old" unpack "$work/sample.img" --depth all
pair_case "pack, no edit" nothing "$work/pack" "$work/pack" pack "$work/out.img" --media-size 0.0625
pair_case "pack, one setting changed" flip_setting "$work/pack" "$work/pack" pack "$work/out.img" --media-size 0.0625

printf 'processors: %s, runs per side: %s\n' "$(nproc)" "$runs"
printf '%-28s %8s %8s %8s %13s\n' "" "new s" "old s" "ratio" "ratio spread"
printf '%s\n' "${results[@]}"
