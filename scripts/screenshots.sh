#!/usr/bin/env bash
# Takes PNG screenshots of the dialogs on a private X server (Xvfb), once with the
# built-in German texts and once per language file.
#   scripts/screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-"$ROOT/build-tests"}
OUT=${2:-"$BUILD/screenshots"}
TOOL="$BUILD/tests/qm_screenshots"

cmake --build "$BUILD" --target qm_screenshots >/dev/null
command -v Xvfb >/dev/null || { echo "screenshots: Xvfb is not installed (apt install xvfb)" >&2; exit 1; }

# Xvfb picks a free display number and reports it on the given descriptor.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
read -r -t 10 -u "$fd" display || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb

# A window manager draws the frames, where one is installed.
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" "$xvfb" 2>/dev/null || true' EXIT
  sleep 1
fi

mkdir -p "$OUT"
"$TOOL" "$OUT" "$BUILD/src"
for lng in "$BUILD"/src/*.lng; do
  [[ -e "$lng" ]] && "$TOOL" "$OUT" "$BUILD/src" "$(basename "$lng")"
done
