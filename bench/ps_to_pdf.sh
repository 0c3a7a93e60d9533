#!/usr/bin/env bash
# Times one quillmark call converting N PostScript files to PDF against a plain
# loop of gs runs with the same switches. Not a test: it prints numbers only.
#
# Usage: bench/ps_to_pdf.sh [N]     (N defaults to 20)
# The binary comes from $QUILLMARK, else build/src/quillmark.
# With hyperfine installed, RUNS (default 5) timed runs of each follow a warm-up.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start 20 "number of files" "$@"
RUNS=${RUNS:-5}

command -v gs >/dev/null || { echo "bench: gs not found" >&2; exit 2; }
mkdir -p "$WORK/in" "$WORK/out-qm" "$WORK/out-gs" "$WORK/config"

# Inputs: the samples in turn, under plain names.
mapfile -d '' samples < <(find "$ROOT/samples" -maxdepth 1 -type f -name '*.ps' -print0 | sort -z)
if [[ ${#samples[@]} -eq 0 ]]; then
  echo "bench: no samples/*.ps" >&2
  exit 2
fi
for ((i = 1; i <= N; i++)); do
  cp "${samples[(i - 1) % ${#samples[@]}]}" "$(printf '%s/in/doc-%03d.ps' "$WORK" "$i")"
done

# The switches quillmark writes for a PDF with its default settings
# (PDF 1.4, images downsampled to 120 dpi).
GS_SWITCHES=(
  -dCompatibilityLevel=1.4
  -dColorImageResolution=120 -dDownsampleColorImages=true
  -dDownsampleGrayImages=true -dGrayImageResolution=120
  -dDownsampleMonoImages=true -dMonoImageResolution=120
  -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite
)

# One script per contender, so that both are timed the same way.
cat >"$WORK/run-quillmark.sh" <<SCRIPT
#!/usr/bin/env bash
set -e
export XDG_CONFIG_HOME="$WORK/config"
# The mask is quoted: quillmark expands it itself.
"$QUILLMARK" -format=pdf -outdir="$WORK/out-qm" "$WORK/in/*.ps" </dev/null >/dev/null
SCRIPT
{
  echo '#!/usr/bin/env bash'
  echo 'set -e'
  echo "for f in \"$WORK\"/in/*.ps; do"
  echo "  b=\$(basename \"\$f\" .ps)"
  printf '  gs'
  printf ' %q' "${GS_SWITCHES[@]}"
  echo " \"-sOutputFile=$WORK/out-gs/\$b.pdf\" -c save pop -f \"\$f\" </dev/null"
  echo 'done'
} >"$WORK/run-gs.sh"

count_pdfs() { find "$1" -maxdepth 1 -name '*.pdf' | wc -l; }

check_outputs() {
  local qm gs
  qm=$(count_pdfs "$WORK/out-qm")
  gs=$(count_pdfs "$WORK/out-gs")
  if [[ $qm -ne $N || $gs -ne $N ]]; then
    echo "bench: expected $N PDF files each, got quillmark $qm, gs $gs" >&2
    exit 1
  fi
}

echo "bench: $N PostScript files, quillmark: $QUILLMARK, gs $(gs --version)"

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine --warmup 1 --runs "$RUNS" \
    -n "quillmark (one call)" "bash $WORK/run-quillmark.sh" \
    -n "gs loop" "bash $WORK/run-gs.sh"
  check_outputs
  exit 0
fi

# Without hyperfine: one warm-up run each (font cache, first settings file),
# then one timed run each.
bash "$WORK/run-quillmark.sh"
bash "$WORK/run-gs.sh"
check_outputs

time_run() {
  local start end
  start=$(date +%s.%N)
  bash "$1"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
t_qm=$(time_run "$WORK/run-quillmark.sh")
t_gs=$(time_run "$WORK/run-gs.sh")
check_outputs

printf 'quillmark, one call : %8.3f s\n' "$t_qm"
printf 'gs loop, %4d runs  : %8.3f s\n' "$N" "$t_gs"
awk -v q="$t_qm" -v g="$t_gs" 'BEGIN {
  if (g > 0) printf "ratio quillmark / gs: %8.2f\n", q / g
}'
