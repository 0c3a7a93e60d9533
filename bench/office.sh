#!/usr/bin/env bash
# Times one quillmark call converting ten small .docx files to PDF against one
# `soffice --headless --convert-to pdf` call with the same ten files, each starting
# from a LibreOffice that is not running (cold). Not a test: it prints numbers only.
#
# Usage: bench/office.sh [N]     (N defaults to 10)
# The binary comes from $QUILLMARK, else build/src/quillmark. RUNS (default 3) timed
# runs of each side follow one warm-up run that creates each side's profile.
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

run_quillmark() {
  rm -rf "$WORK/out-qm"
  XDG_CONFIG_HOME="$WORK/config" "$QUILLMARK" -format=pdf -outdir="$WORK/out-qm" \
    "$WORK/in/*.docx" </dev/null >/dev/null
}
run_soffice() {
  rm -rf "$WORK/out-so"
  soffice --headless "-env:UserInstallation=$SOFFICE_PROFILE" --convert-to pdf \
    --outdir "$WORK/out-so" "$WORK"/in/*.docx >/dev/null 2>&1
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

# Warm-up: creates both profiles, so that the timed runs measure a cold office start,
# not a first start.
run_quillmark; no_office
run_soffice; no_office

best_qm=""
best_so=""
for ((r = 1; r <= RUNS; r++)); do
  t=$(seconds run_quillmark); no_office
  best_qm=$(awk -v t="$t" -v b="$best_qm" 'BEGIN { print (b == "" || t < b) ? t : b }')
  t=$(seconds run_soffice); no_office
  best_so=$(awk -v t="$t" -v b="$best_so" 'BEGIN { print (b == "" || t < b) ? t : b }')
done

made_qm=$(find "$WORK/out-qm" -name '*.pdf' | wc -l)
made_so=$(find "$WORK/out-so" -name '*.pdf' | wc -l)
printf 'documents:                 %d .docx, 2 pages each\n' "$N"
printf 'quillmark (one call):      %.2f s  (%d PDFs)\n' "$best_qm" "$made_qm"
printf 'soffice --convert-to pdf:  %.2f s  (%d PDFs)\n' "$best_so" "$made_so"
printf 'ratio quillmark / soffice: %.2f  (best of %d cold runs each)\n' \
  "$(awk -v a="$best_qm" -v b="$best_so" 'BEGIN { print a / b }')" "$RUNS"
