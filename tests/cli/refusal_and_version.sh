#!/bin/sh
# orvo-run's refusal of a bad argument and its --version, as a user sees them.
run=$1
fail() { echo "FAILED: $*"; exit 1; }
work=$(mktemp -d /tmp/orvo-refusal-XXXXXX)
trap 'rm -rf "$work"' EXIT
for args in "--speed 61" "--speed=61"; do
  status=0
  # shellcheck disable=SC2086
  "$run" $args >"$work/out" 2>"$work/err" || status=$?
  [ $status -eq 2 ] || fail "$args: exit status $status, not 2"
  [ ! -s "$work/out" ] || fail "$args: wrote to stdout"
  printf 'orvo-run: --speed must be in 1..60, got 61\nsee orvo-run --help\n' >"$work/expected"
  cmp -s "$work/err" "$work/expected" || { cat "$work/err"; fail "$args: stderr is not the two lines"; }
done
"$run" --version >"$work/version" || fail "--version ended with $?"
grep -qxE 'orvo-run [0-9]+[.][0-9]+[.][0-9]+([+][0-9a-f]+([.]dirty)?)?' "$work/version" ||
  { cat "$work/version"; fail "--version does not print the program's version"; }
echo "refusal and version: as a user sees them"
