#!/usr/bin/env bash
# Checks the same folders with two builds of bench_app_check and compares
# what the runs produced: every log line of every document's block (times,
# durations, paths and the timing-dependent progress lines normalised),
# every record, chapter row and finding, and every workbook row.
#
# Usage: bench/app/compare-outputs.sh OLD_BENCH NEW_BENCH [LATENCY_MS]
#   OLD_BENCH, NEW_BENCH  two bench_app_check executables (e.g. of main and
#                         of a branch, built with this bench source)
#   LATENCY_MS            the service's latency (default 100)
# Exits 1 when any folder's outputs differ, and prints the differences.
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 OLD_BENCH NEW_BENCH [LATENCY_MS]" >&2
  exit 2
fi
old=$1
new=$2
latency=${3:-100}
out=$(mktemp -d)
[[ -n "${KEEP:-}" ]] && echo "outputs kept in $out"
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$out"' EXIT
status=0
for folder in ones10 ones100 thirty10 mixed; do
  "$old" --folder "$folder" --latency "$latency" --workers 32 --dump "$out/$folder.old" >"$out/$folder.old.txt" 2>&1
  "$new" --folder "$folder" --latency "$latency" --workers 32 --dump "$out/$folder.new" >"$out/$folder.new.txt" 2>&1
  lines=$(wc -l <"$out/$folder.new")
  if diff -u "$out/$folder.old" "$out/$folder.new" >"$out/$folder.diff"; then
    echo "$folder: identical ($lines lines of log, records, findings and workbook rows)"
  else
    echo "$folder: DIFFERENT"
    head -n 60 "$out/$folder.diff"
    status=1
  fi
done
exit $status
