#!/usr/bin/env bash
# Takes PNG screenshots of the dialogs on a private X server (Xvfb), once with the
# built-in German texts and once per language file. Name patterns keep only the
# shots that match (for example 'options-*-deutsch.png' 'options-*-english.png').
#   scripts/screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER] [PATTERN...]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-"$ROOT/build-tests"}
OUT=${2:-"$BUILD/screenshots"}
PATTERNS=("${@:3}")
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

SHOTS=$(mktemp -d)
trap 'rm -rf "$SHOTS"; kill ${wm:-} "$xvfb" 2>/dev/null || true' EXIT
# The main window's run keeps its log and run folders away from the user's own.
export XDG_CONFIG_HOME="$SHOTS/config"
"$TOOL" "$SHOTS" "$BUILD/src" >/dev/null
for lng in "$BUILD"/src/*.lng; do
  [[ -e "$lng" ]] && "$TOOL" "$SHOTS" "$BUILD/src" "$(basename "$lng")" >/dev/null
done

mkdir -p "$OUT"
shopt -s nullglob
for shot in "$SHOTS"/*.png; do
  name=$(basename "$shot")
  keep=$((${#PATTERNS[@]} == 0))
  for pattern in "${PATTERNS[@]}"; do
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    [[ $name == $pattern ]] && keep=1
  done
  if ((keep)); then
    cp "$shot" "$OUT/"
    echo "$OUT/$name"
  fi
done
