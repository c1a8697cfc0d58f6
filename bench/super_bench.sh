#!/usr/bin/env bash
# Times unpack and pack of the system area on the dynamic-partitions sample
# (system, vendor and product inside a sparse super) against the same work on
# the plain sample (a sparse system partition), both with about 1 GiB of
# extra system files. Before each pack the model in build.prop is changed, so
# both pipelines make the system image again; the super pack also lays super
# out again and carries vendor and product over. Each pair runs ROUNDS times,
# alternating, and the ratio is super / plain of the sums.
#
# Usage: bench/super_bench.sh [BUILD_DIR] [SYSTEM_EXTRA_MB] [ROUNDS]   (defaults: build, 1024, 3)
# Runs on demand only; needs a few GiB of free space in $TMPDIR.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
extra="${2:-1024}"
rounds="${3:-3}"
cli="$build/imagewright-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/iw-superbench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

. "$top/bench/common.sh"

echo "building the samples with $extra MiB of extra system files..." >&2
"$cli" --workdir "$work/ws" sample "$work/plain.img" --system-extra-mb "$extra" >/dev/null 2>&1
"$cli" --workdir "$work/ws" sample "$work/super.img" --system-extra-mb "$extra" --dynamic-partitions >/dev/null 2>&1

declare -A unpack pack
for round in $(seq "$rounds"); do
  for kind in plain super; do
    ws="$work/$kind-$round"
    read -r t _ < <(measure "$cli" --workdir "$ws" unpack "$work/$kind.img" --depth product)
    unpack[$kind]=$(awk -v a="${unpack[$kind]:-0}" -v b="$t" 'BEGIN { print a + b }')
    sed -i 's/^ro.product.model=.*/ro.product.model=Bench Box/' "$ws/tmp/level2/system/build.prop"
    # The super sample carries vbmeta: the pack signs it again with the
    # sample's test keys (and makes system's hash tree again).
    keys=()
    [ "$kind" = super ] && keys=(--avb-key "vbmeta=$work/super.avb-keys/vbmeta.pem"
                                 --avb-key "vbmeta_system=$work/super.avb-keys/vbmeta_system.pem")
    read -r t _ < <(measure "$cli" --workdir "$ws" pack "$work/$kind-out.img" --depth product "${keys[@]}")
    pack[$kind]=$(awk -v a="${pack[$kind]:-0}" -v b="$t" 'BEGIN { print a + b }')
    rm -rf "$ws" "$work/$kind-out.img"
  done
done
printf 'system partition with %d MiB of extra files; seconds for %d runs each\n' "$extra" "$rounds"
printf '%-24s %8s %8s %8s\n' "" plain super ratio
for step in unpack pack; do
  declare -n s=$step
  printf '%-24s %8s %8s %8s\n' "$step --depth product" "${s[plain]}" "${s[super]}" \
    "$(awk -v a="${s[super]}" -v b="${s[plain]}" 'BEGIN { printf "%.2f", a / b }')"
done
