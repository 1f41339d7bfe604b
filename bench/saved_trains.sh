#!/usr/bin/env bash
# Whole-process benchmark of saved trains: orvo-run saving the default train (--until emul
# --save-train, into a new folder each run) and opening it again with the whole chain
# (--load-train), as PNG frames and as TIFF pages, each beside the memory floor program (the
# targets: saving within 6 x its time as PNG and 4 x as TIFF, opening and the chain within 4 x)
# and beside a floor of its own: orvo-save-floor fills the same memory and writes files of the
# saved train's names and sizes (one syncfs, one rename), orvo-load-floor reads the saved train's
# files and fills and reads the videos as the memory floor does; neither compresses anything.
# Runs the three programs in turn, RUNS times each after a warm-up, and prints the medians of
# wall time and the ratios pair by pair (each run over the floor runs beside it).
#   bench/saved_trains.sh [BUILD_DIR] [RUNS]      (default build/plain, 9 runs)
# ORVO_BENCH_CPUS (e.g. 0-3) pins every program to those processors with taskset; the trains
# are written under TMPDIR (default /tmp).
set -euo pipefail
export LC_ALL=C  # the shell's clock and awk read "." as the decimal point
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plain}/bin
runs=${2:-9}
for exe in orvo-run orvo-memory-floor orvo-save-floor orvo-load-floor; do
  [ -x "$bin/$exe" ] || { echo "saved_trains: $bin/$exe is missing; build with -DORVO_BUILD_BENCH=ON" >&2; exit 2; }
done
pin=()
[ -n "${ORVO_BENCH_CPUS:-}" ] && pin=(taskset -c "$ORVO_BENCH_CPUS")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: its wall time in seconds, to the microsecond, from the shell's clock.
measure() {
  local start=$EPOCHREALTIME
  "${pin[@]}" "$@" >"$work/out" 2>&1 || { echo "saved_trains: '$*' failed:" >&2; cat "$work/out" >&2; exit 1; }
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { paste -d' ' "$1" "$2" | awk '{ print $1 / $2 }' | median; }

# The trains opened, and the list of their files (path and bytes) for the save floor.
for format in png tiff; do
  "$bin/orvo-run" --seed 5 --until emul --save-train "$work/$format" --train-format "$format" >/dev/null
  (cd "$work/$format" && find . -type f -printf '%P %s\n') >"$work/$format.list"
done

# RUNS rounds of: the figure (its command, with N for the round), the memory floor, its floor.
# Prints "figure floor-ratio own-floor-ratio seconds own-floor-seconds".
rounds() {
  local name=$1 figure=$2 floor=$3
  : >"$work/a.t"; : >"$work/m.t"; : >"$work/f.t"
  eval "measure $(printf "$figure" warm)" >/dev/null
  eval "measure $(printf "$floor" warm)" >/dev/null
  for n in $(seq "$runs"); do
    eval "measure $(printf "$figure" "$n")" >>"$work/a.t"
    measure "$bin/orvo-memory-floor" >>"$work/m.t"
    eval "measure $(printf "$floor" "$n")" >>"$work/f.t"
    rm -rf "$work"/new-* "$work"/.new-*
  done
  printf '%s %s %s %s %s\n' "$name" "$(ratio "$work/a.t" "$work/m.t")" "$(ratio "$work/a.t" "$work/f.t")" \
    "$(median <"$work/a.t")" "$(median <"$work/f.t")"
}

{
  for format in png tiff; do
    rounds "save-$format" "\"$bin/orvo-run\" --seed 5 --until emul --train-format $format --save-train \"$work/new-$format-%s\"" \
      "\"$bin/orvo-save-floor\" \"$work/$format.list\" \"$work/new-floor-%s\""
  done
  for format in png tiff; do
    rounds "load-$format" "\"$bin/orvo-run\" --load-train \"$work/$format\"" "\"$bin/orvo-load-floor\" \"$work/$format\""
  done
} >"$work/table"
floor_s=$( : >"$work/m2.t"; for _ in $(seq "$runs"); do measure "$bin/orvo-memory-floor" >>"$work/m2.t"; done; median <"$work/m2.t")
awk -v n="$runs" -v cpus="${ORVO_BENCH_CPUS:-all}" -v floor="$floor_s" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
BEGIN {
  printf "saved trains, default train, medians of %d runs (processors: %s; load average %s)\n", n, cpus, load
  printf "  memory floor program %.3f s\n", floor
  printf "  %-10s %9s %14s %15s %10s   %s\n", "figure", "seconds", "x memory floor", "its own floor", "x own", "target"
  target["save-png"] = "at most 6 x the memory floor"; target["save-tiff"] = "at most 4 x"
  target["load-png"] = "at most 4 x"; target["load-tiff"] = "at most 4 x"
}
{ printf "  %-10s %9.3f %12.2f x %13.3f s %8.2f x   %s\n", $1, $4, $2, $5, $3, target[$1] }' "$work/table"
