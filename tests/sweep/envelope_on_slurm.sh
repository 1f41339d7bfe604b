#!/bin/bash
# scripts/envelope --quick --slurm through stand-ins for sbatch, squeue and srun (every task run
# here by its job script) writes the same envelope.md as the local --quick run, apart from the
# lines that name how it was made.
#   envelope_on_slurm.sh SCRIPTS_ENVELOPE ORVO_RUN [SANITIZERS]
# With SANITIZERS (a sanitized build) it is skipped: exit 77.
set -u
[ -z "${3:-}" ] || { echo "skipped: orvo-run is built with -fsanitize=$3"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" --quick --jobs 2 --orvo-run "$2" --out "$work/local" >"$work/local.log" 2>&1 ||
  { cat "$work/local.log"; exit 1; }
PATH="$here/slurm-stand-in:$PATH" "$1" --quick --slurm --jobs 2 --orvo-run "$2" \
  --out "$work/slurm" >"$work/slurm.log" 2>&1 || { cat "$work/slurm.log"; exit 1; }
[ -f "$work/slurm/work/rates-precise/sweep-runs.tsv" ] || { echo "the sweeps did not go through Slurm"; exit 1; }
diff <(sed 1,6d "$work/local/envelope.md") <(sed 1,6d "$work/slurm/envelope.md") &&
  cmp "$work/local/alarm-roc.tsv" "$work/slurm/alarm-roc.tsv"
