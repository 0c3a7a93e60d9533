#!/usr/bin/env bash
# Takes PNG screenshots of the dialogs on a private X server (Xvfb), once with the
# built-in German texts and once per language file. Name patterns keep only the
# shots that match (for example 'options-*-deutsch.png' 'options-*-english.png').
#   scripts/screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER] [PATTERN...]
# With --help-pictures first, it also renews the pictures of the manual in data/png/
# (from the English shots) and shows the manual and the FAQ in headless Chromium
# (apt install chromium) for docs/screenshots/help-*.png.
#   scripts/screenshots.sh --help-pictures [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail

HELP_PICTURES=0
if [[ ${1:-} == --help-pictures ]]; then
  HELP_PICTURES=1
  shift
fi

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

((HELP_PICTURES)) || exit 0

# The manual's pictures: which shot shows what its text explains.
declare -A PICTURES=(
  [1.png]=main-1-folder-english.png        # choosing files
  [2.png]=main-4-tools-menu-english.png    # format, encryption, combining
  [5.png]=main-3-running-english.png       # output folder and a run
  [H.png]=options-1-install-english.png    # Ghostscript, printer, log
  [I.png]=options-2-input-english.png      # placing pictures
  [L.png]=options-3-pdf-english.png        # the output pages
  [printerop2.png]=printer-test-english.png
  [M_2.png]=options-4-encryption-english.png
  [M_3.png]=password-english.png
)
mkdir -p "$ROOT/data/png"
for picture in "${!PICTURES[@]}"; do
  shot="$SHOTS/${PICTURES[$picture]}"
  [[ -s $shot ]] || { echo "screenshots: no $shot for $picture" >&2; exit 1; }
  cp "$shot" "$ROOT/data/png/$picture"
  echo "$ROOT/data/png/$picture"
done

# The pages as a browser shows them, with the pictures just taken.
browser=$(command -v chromium || command -v chromium-browser || true)
[[ -n $browser ]] || { echo "screenshots: chromium is not installed (apt install chromium)" >&2; exit 1; }
mkdir -p "$ROOT/docs/screenshots"
for lng in deutsch english; do
  mapfile -t pages < <("$TOOL" --help-pages "$ROOT/data" "$lng.lng")
  ((${#pages[@]} == 2)) || { echo "screenshots: help pages not written" >&2; exit 1; }
  targets=("$ROOT/docs/screenshots/help-manual-$lng.png")
  [[ $lng == english ]] && targets+=("$ROOT/docs/screenshots/help-faq-$lng.png")
  for i in "${!targets[@]}"; do
    # Taller than any page; the empty ground below it is cut off afterwards.
    "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run \
      --user-data-dir="$SHOTS/chromium" --window-size=1100,9000 \
      --screenshot="${targets[$i]}" "file://${pages[$i]// /%20}" >/dev/null 2>&1
    "$TOOL" --trim "${targets[$i]}"
    echo "${targets[$i]}"
  done
done
