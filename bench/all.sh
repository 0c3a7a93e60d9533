#!/usr/bin/env bash
# Runs every benchmark once after another and prints one table of what each measured
# against its peer (a gs loop, soffice --convert-to, img2pdf/ImageMagick), all in
# this one run, so that the ratios share the machine's state. Not a test.
#
# Usage: bench/all.sh            (QUILLMARK as for the single scripts; RUNS, default 3,
#                                 is passed on; QM_BENCH_SKIP="office window" skips some)
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export RUNS=${RUNS:-3}
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT

run() { # name, script and its arguments
  local name=$1
  shift
  if [[ " ${QM_BENCH_SKIP:-} " == *" $name "* ]]; then
    echo "bench: $name skipped"
    return
  fi
  echo "bench: $name ..."
  if ! bash "$@" >"$LOGS/$name.txt" 2>&1; then
    echo "bench: $name failed; its output:" >&2
    tail -n 20 "$LOGS/$name.txt" >&2
  fi
}

run postscript "$ROOT/bench/ps_to_pdf.sh" 20
run office "$ROOT/bench/office.sh" 10
run pictures "$ROOT/bench/pictures.sh"
run window "$ROOT/bench/window.sh"

echo
echo "What each benchmark measured (ratios: quillmark / peer, below 1 is faster):"
for name in postscript office pictures window; do
  [[ -s "$LOGS/$name.txt" ]] || continue
  echo
  echo "== $name"
  # Each script ends with its own summary: the ratio lines, and the pictures table.
  grep -E -i "ratio|^(set|jpeg|png|photo|picture)|start|list|freeze|stall|documents:" \
    "$LOGS/$name.txt" | sed 's/^/  /'
done
