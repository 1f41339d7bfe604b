#!/bin/sh
# orvo-run --json -: the standard output holds the JSON document alone, no file named "-" is
# made, and a standard output that cannot be written (a full device) is exit 1 with the error.
#   json_to_standard_output.sh ORVO_RUN
run=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
out=$("$run" --seed 1 --until emul --json - 2>/dev/null) || { echo "exit $?"; exit 1; }
[ -z "$(ls -A)" ] || { echo "files made: $(ls -A)"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "more than the document: $out"; exit 1; }
case $out in
  '{"format":"orvo-run/1","version":"'*'","speed":7,"wagons":7,'*'}') ;;
  *) echo "not the document: $out"; exit 1 ;;
esac
err=$("$run" --seed 1 --until emul --json - 2>&1 >/dev/full)
code=$?
[ $code -eq 1 ] || { echo "exit $code with a full standard output"; exit 1; }
printf '%s\n' "$err" | grep -qx 'orvo-run: Cannot write file - (the standard output): No space left on device' ||
  { echo "stderr: $err"; exit 1; }
