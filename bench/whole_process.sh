#!/usr/bin/env bash
# Whole-process benchmark: orvo-run on the default train (speed 7, 7 wagons, both channels,
# through the diameter stage) as a process, beside the memory floor program built from the same
# sources (two threads, each writing one video of that size into fresh memory and reading it four
# times). Runs them in turn, RUNS times each after a warm-up, and prints the medians of wall time
# and peak memory, and the ratio of the medians (targets: at most 1.3 on 2 cores, 1.1 on 4).
#   bench/whole_process.sh [BUILD_DIR] [RUNS]      (default build/plain, 9 runs)
# ORVO_BENCH_CPUS (e.g. 0-3) pins both programs to those processors with taskset.
set -euo pipefail
export LC_ALL=C  # the shell's clock and awk read "." as the decimal point
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plain}/bin
runs=${2:-9}
for exe in orvo-run orvo-memory-floor; do
  [ -x "$bin/$exe" ] || { echo "whole_process: $bin/$exe is missing; build with -DORVO_BUILD_BENCH=ON" >&2; exit 2; }
done
pin=()
[ -n "${ORVO_BENCH_CPUS:-}" ] && pin=(taskset -c "$ORVO_BENCH_CPUS")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: "seconds peak_KiB", the wall time to the microsecond from the shell's clock (the
# time program's own is kept to hundredths), the peak from /usr/bin/time; the program's own
# output is kept aside.
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/time" "${pin[@]}" "$@" >"$work/out" 2>&1 ||
    { echo "whole_process: '$*' failed:" >&2; cat "$work/out" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $(cat "$work/time")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_cmd=("$bin/orvo-run" --seed 5)
floor_cmd=("$bin/orvo-memory-floor")
measure "${run_cmd[@]}" >/dev/null    # warm-up: caches, page tables of the binaries
measure "${floor_cmd[@]}" >/dev/null
: >"$work/run.t"; : >"$work/floor.t"
for _ in $(seq "$runs"); do
  measure "${run_cmd[@]}" >>"$work/run.t"
  measure "${floor_cmd[@]}" >>"$work/floor.t"
done
# The ratio pair by pair (each run beside the floor run after it), so that the machine's drift
# during the benchmark moves both sides of a ratio alike.
pair_ratio=$(paste -d' ' "$work/run.t" "$work/floor.t" | awk '{ print $1 / $3 }' | median)
run_s=$(cut -d' ' -f1 "$work/run.t" | median)
floor_s=$(cut -d' ' -f1 "$work/floor.t" | median)
run_mb=$(cut -d' ' -f2 "$work/run.t" | median)
floor_mb=$(cut -d' ' -f2 "$work/floor.t" | median)
awk -v r="$run_s" -v f="$floor_s" -v rm="$run_mb" -v fm="$floor_mb" -v n="$runs" -v cpus="${ORVO_BENCH_CPUS:-all}" \
    -v pr="$pair_ratio" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "whole process, default train, medians of %d runs (processors: %s; load average %s)\n", n, cpus, load
  printf "  orvo-run --seed 5      %7.3f s   peak %6.1f MiB\n", r, rm / 1024
  printf "  memory floor program   %7.3f s   peak %6.1f MiB\n", f, fm / 1024
  printf "  ratio                  %7.2f x   (targets: at most 1.3 x on 2 cores, 1.1 x on 4)\n", r / f
  printf "  ratio, pair by pair    %7.2f x   (median of the runs each over its floor run)\n", pr
}'
