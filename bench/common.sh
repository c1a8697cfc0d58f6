# Helpers the benchmark scripts share; sourced once $work (a scratch folder)
# is set.

# measure COMMAND...: runs it and prints its wall time in seconds and its
# peak resident memory in MiB, "s MiB". Another exit status than those in
# MEASURE_OK (default "0") ends the script with the command's error output.
measure() {
  local out="$work/time.txt" rc=0
  /usr/bin/time -f "%e %M" -o "$out" "$@" >/dev/null 2>"$work/last.err" || rc=$?
  case " ${MEASURE_OK:-0} " in
    *" $rc "*) ;;
    *) echo "failed: $*" >&2; cat "$work/last.err" >&2; exit 1 ;;
  esac
  # time writes a line before its figures when the command exits non-zero.
  tail -n 1 "$out" | awk '{ printf "%.2f %d\n", $1, $2 / 1024 }'
}

# The median of the first column of standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
