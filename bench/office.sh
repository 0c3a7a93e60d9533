#!/usr/bin/env bash
# Times one quillmark call converting ten small .docx files to PDF against one
# `soffice --headless --convert-to pdf` call with the same ten files, each starting
# from a LibreOffice that is not running (cold); then the same for real documents:
# LibreOffice's own templates saved as .docx, .pptx and .xlsx. Not a test: it prints
# numbers only.
#
# Usage: bench/office.sh [N]     (N defaults to 10)
# The binary comes from $QUILLMARK, else build/src/quillmark. RUNS (default 3) timed
# runs of each side follow one warm-up run that creates each side's profile; the real
# documents get REAL_RUNS (default 1) timed runs, and REAL_RUNS=0 leaves them out.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start 10 "number of files" "$@"
RUNS=${RUNS:-3}

command -v soffice >/dev/null || { echo "bench: soffice not found" >&2; exit 2; }
mkdir -p "$WORK/in" "$WORK/src" "$WORK/config"
SOFFICE_PROFILE="file://$WORK/soffice-profile"

# N small two-page documents, made by LibreOffice from flat OpenDocument text.
for ((i = 1; i <= N; i++)); do
  cat >"$(printf '%s/src/doc-%02d.fodt' "$WORK" "$i")" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="B" style:family="paragraph">
<style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Document $i</text:h>
<text:p>A short report with a few sentences of text, number $i of $N.</text:p>
<text:p text:style-name="B">The second page of document $i.</text:p>
</office:text></office:body></office:document>
XML
done
(cd "$WORK/src" && soffice --headless "-env:UserInstallation=$SOFFICE_PROFILE" \
  --convert-to "docx:MS Word 2007 XML" --outdir "$WORK/in" ./*.fodt >/dev/null 2>&1)
count=$(find "$WORK/in" -name '*.docx' | wc -l)
[[ $count -eq $N ]] || { echo "bench: made $count of $N documents" >&2; exit 1; }

# Each side converts every file of $IN (default: the .docx files) into its own folder.
IN="$WORK/in"
MASKS=("*.docx")
run_quillmark() {
  rm -rf "$WORK/out-qm"
  local args=()
  for mask in "${MASKS[@]}"; do args+=("$IN/$mask"); done
  # A document that fails ends with a non-zero code; the count of PDFs tells.
  XDG_CONFIG_HOME="$WORK/config" "$QUILLMARK" -format=pdf -outdir="$WORK/out-qm" \
    "${args[@]}" </dev/null >/dev/null || true
}
run_soffice() {
  rm -rf "$WORK/out-so"
  local files=()
  shopt -s nullglob
  for mask in "${MASKS[@]}"; do files+=("$IN"/$mask); done
  shopt -u nullglob
  soffice --headless "-env:UserInstallation=$SOFFICE_PROFILE" --convert-to pdf \
    --outdir "$WORK/out-so" "${files[@]}" >/dev/null 2>&1
}
# Neither side may find an office of its own still running.
no_office() {
  while pgrep -f "$WORK/" >/dev/null; do sleep 0.1; done
}

seconds() { # command...: elapsed seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

median() { # numbers as arguments
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Sets best_qm and best_so: the median of $1 timed runs of each side, taken in turns.
time_both() {
  local runs=$1 r
  local qm=() so=()
  for ((r = 1; r <= runs; r++)); do
    qm+=("$(seconds run_quillmark)"); no_office
    so+=("$(seconds run_soffice)"); no_office
  done
  best_qm=$(median "${qm[@]}")
  best_so=$(median "${so[@]}")
}

# PDFs in folder $1, and how many of them hold a font (text that can be searched).
pdf_counts() {
  local made=0 text=0 pdf
  while IFS= read -r -d '' pdf; do
    made=$((made + 1))
    if [[ $(pdffonts "$pdf" 2>/dev/null | tail -n +3 | wc -l) -gt 0 ]]; then
      text=$((text + 1))
    fi
  done < <(find "$1" -name '*.pdf' -print0 2>/dev/null)
  printf '%d PDFs, %d with text' "$made" "$text"
}

report() { # what runs
  printf 'documents:                 %s\n' "$1"
  printf 'quillmark (one call):      %.2f s  (%s)\n' "$best_qm" "$(pdf_counts "$WORK/out-qm")"
  printf 'soffice --convert-to pdf:  %.2f s  (%s)\n' "$best_so" "$(pdf_counts "$WORK/out-so")"
  printf 'ratio quillmark / soffice: %.2f  (median of %d cold runs each)\n' \
    "$(awk -v a="$best_qm" -v b="$best_so" 'BEGIN { print a / b }')" "$2"
}

# Warm-up: creates both profiles, so that the timed runs measure a cold office start,
# not a first start.
run_quillmark; no_office
run_soffice; no_office
time_both "$RUNS"
report "$N .docx, 2 pages each" "$RUNS"

# The same documents with a kept office (-keepoffice): the first call starts it, the
# timed ones connect to it; soffice's figure is its cold one from above.
KEEP_ARGS=(-keepoffice=120)
run_quillmark_kept() {
  rm -rf "$WORK/out-qm"
  XDG_CONFIG_HOME="$WORK/config" "$QUILLMARK" "${KEEP_ARGS[@]}" -format=pdf \
    -outdir="$WORK/out-qm" "$IN"/*.docx </dev/null >/dev/null || true
}
run_quillmark_kept
kept=()
for ((r = 1; r <= RUNS; r++)); do kept+=("$(seconds run_quillmark_kept)"); done
kept_qm=$(median "${kept[@]}")
pkill -f "$WORK/config" 2>/dev/null || true
no_office
printf 'quillmark, kept office:    %.2f s  (%s)\n' "$kept_qm" "$(pdf_counts "$WORK/out-qm")"
printf 'ratio kept office / soffice cold: %.2f  (median of %d runs)\n' \
  "$(awk -v a="$kept_qm" -v b="$best_so" 'BEGIN { print a / b }')" "$RUNS"

REAL_RUNS=${REAL_RUNS:-1}
[[ $REAL_RUNS -gt 0 ]] || exit 0

# Real documents: the office's own templates (text documents, presentations with
# pictures and transparent backgrounds, spreadsheet styles) saved in Microsoft formats.
TEMPLATES=$(soffice_templates=$(readlink -f "$(command -v soffice)") &&
  cd "$(dirname "$soffice_templates")/../share/template/common" 2>/dev/null && pwd) || {
  echo "bench: LibreOffice's template folder not found" >&2
  exit 2
}
mkdir -p "$WORK/real"
convert_templates() { # filter, then templates
  local filter=$1
  shift
  [[ $# -gt 0 ]] || return 0
  soffice --headless "-env:UserInstallation=$SOFFICE_PROFILE" --convert-to "$filter" \
    --outdir "$WORK/real" "$@" >/dev/null 2>&1
}
shopt -s nullglob
convert_templates "docx:MS Word 2007 XML" "$TEMPLATES"/{officorr,offimisc,personal,styles}/*.ott \
  "$TEMPLATES"/wizard/letter/*.ott
convert_templates "pptx:Impress MS PowerPoint 2007 XML" "$TEMPLATES"/presnt/*.otp
convert_templates "xlsx:Calc MS Excel 2007 XML" "$TEMPLATES"/wizard/styles/*.ots
shopt -u nullglob
IN="$WORK/real"
MASKS=("*.docx" "*.pptx" "*.xlsx")
counts=""
for ext in docx pptx xlsx; do
  counts+="$(find "$IN" -name "*.$ext" | wc -l) .$ext  "
done
[[ -n $(find "$IN" -name '*.*x') ]] || { echo "bench: no templates converted" >&2; exit 1; }
time_both "$REAL_RUNS"
report "${counts% } (LibreOffice templates)" "$REAL_RUNS"
