#!/usr/bin/env bash
# Installs the build into a temporary prefix (`cmake --install`) and checks that the
# desktop finds the program there: a valid menu entry whose command opens the
# window without arguments, and its icon in every size of the hicolor theme.
#   tests/install/check_install.sh BUILD_DIR
set -euo pipefail
BUILD=$1
SIZES=(16 24 32 48 64 128 256)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
status=0
fail() {
  echo "install: $*"
  status=1
}

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || {
  cat "$WORK/install.log"
  fail "cmake --install failed"
  exit 1
}

ENTRY=$PREFIX/share/applications/quillmark.desktop
[[ -f $ENTRY ]] || { fail "no share/applications/quillmark.desktop"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  # Hints are advice; errors and warnings fail.
  out=$(desktop-file-validate "$ENTRY" 2>&1 | grep -v ': hint: ' || true)
  [[ -z $out ]] || fail "desktop-file-validate: $out"
else
  echo "install: desktop-file-validate is missing (desktop-file-utils); entry not validated"
fi

key() { sed -n "s/^$1=//p" "$ENTRY" | head -1; }
exec_line=$(key Exec)
icon=$(key Icon)
[[ $exec_line == quillmark ]] || fail "Exec is '$exec_line', not the program without arguments"
[[ -x $PREFIX/bin/quillmark ]] || fail "bin/quillmark is not installed"
[[ -n $icon && $icon != */* ]] || fail "Icon '$icon' is not a theme icon name"

# Each size a PNG of that size with an alpha channel: the IHDR chunk follows the
# 8-byte signature (length, "IHDR", width, height, depth, colour type).
for size in "${SIZES[@]}"; do
  png=$PREFIX/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [[ ! -f $png ]]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  read -r sig <<<"$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
  read -r w h <<<"$(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')"
  colour=$(od -An -tu1 -j25 -N1 "$png" | tr -d ' ')
  [[ $sig == 89504e470d0a1a0a ]] || fail "${size}x${size}: not a PNG"
  [[ "$w $h" == "$size $size" ]] || fail "${size}x${size}: the picture is ${w}x${h}"
  [[ $colour == 6 ]] || fail "${size}x${size}: no alpha channel (colour type $colour)"
done
# The menu's command, run as the menu runs it (found on PATH, no arguments), opens
# the window; the invisible platform stands in for the display.
mkdir -p "$WORK/config" "$WORK/home"
out=$(cd "$WORK/home" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$PREFIX/bin:$PATH" \
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=offscreen \
  QM_BENCH_WINDOW=1 timeout 60 $exec_line 2>"$WORK/stderr") || {
  cat "$WORK/stderr"
  fail "'$exec_line' from the installed entry ended with an error"
}
[[ $out == shown\ * ]] || fail "'$exec_line' did not open the window (stdout: '$out')"

[[ $status -eq 0 ]] && echo "install: entry, command and ${#SIZES[@]} icon sizes in place"
exit $status
