#!/usr/bin/env bash
# Starts the real program without arguments on a private X server with a window
# manager and the accessibility bus, and uses it as a person would (end_to_end.py):
# selects files with the mouse, combines them, cancels a run.
#   tests/atspi/end_to_end.sh QUILLMARK_EXECUTABLE SAMPLES_FOLDER
set -euo pipefail
EXE=$1
SAMPLES=$2
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in Xvfb openbox xdotool dbus-launch /usr/libexec/at-spi-bus-launcher pdftotext pdfimages; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing; skipped"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "e2e: python3-pyatspi is missing; skipped"; exit 77; }
lpstat -p QM-PS >/dev/null 2>&1 || { echo "e2e: no CUPS queue QM-PS; skipped"; exit 77; }
command -v soffice >/dev/null || { echo "e2e: no LibreOffice; skipped"; exit 77; }

export HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR
. "$HERE/desktop_session.sh"
start_desktop_session e2e 1280x1024
HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The inputs: named so that the list's order (by name) is not the selection order.
IN=$WORK/in OUT=$WORK/out
mkdir -p "$IN" "$OUT"
cp "$SAMPLES/letter.ps" "$IN/c-letter.ps"
cp "$SAMPLES/badge.png" "$IN/a-badge.png"
cp "$SAMPLES/report.docx" "$IN/b-report.docx"
for i in $(seq 1 20); do cp "$SAMPLES/report.docx" "$IN/d$i-report.docx"; done

# A user who has chosen English, the test queue and an output folder, with the
# input folder open in the tree and a window tall enough to show every file.
mkdir -p "$XDG_CONFIG_HOME/Quillmark Pro"
state=$(printf '%s' "$IN" | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
printf '[Allgemein]\r\nLgFile=english.lng\r\nPrinter=QM-PS\r\n[FormMain]\r\nLeft=0\r\nTop=0\r\nRight=1200\r\nBottom=1000\r\nMaximized=0\r\n[Ausgabe]\r\nOutputToInput=0\r\nHistCount=1\r\nHistory0=%s\r\n[LastPath]\r\n0=%s\r\n' \
  "$OUT" "$state" >"$XDG_CONFIG_HOME/Quillmark Pro/settings.ini"

"$EXE" >"$WORK/program.txt" 2>&1 &
pids+=($!)
status=0
WORK=$WORK IN=$IN OUT=$OUT /usr/bin/python3 "$HERE/end_to_end.py" || status=$?
if [[ $status != 0 ]]; then
  echo "e2e: the program's output:"
  cat "$WORK/program.txt"
  echo "e2e: the end of its log:"
  tail -n 80 "$XDG_CONFIG_HOME/Quillmark Pro/protokoll.txt" 2>/dev/null || true
fi
exit "$status"
