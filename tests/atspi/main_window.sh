#!/usr/bin/env bash
# Starts the real program without arguments on a private X server with its own
# accessibility bus and checks what a screen reader finds (main_window.py, run by
# the system Python, which has the pyatspi of python3-pyatspi).
#   tests/atspi/main_window.sh QUILLMARK_EXECUTABLE
set -euo pipefail
EXE=$1
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in Xvfb dbus-launch /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "atspi: $tool is missing; skipped"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "atspi: python3-pyatspi is missing; skipped"; exit 77; }

WORK=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n ${DBUS_SESSION_BUS_PID:-} ]] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 -u "$fd" display || { echo "atspi: Xvfb did not start"; exit 1; }
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset WAYLAND_DISPLAY
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 1

# English texts, and no first-start language question.
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/Quillmark Pro"
printf '[Allgemein]\r\nLgFile=english.lng\r\n' >"$XDG_CONFIG_HOME/Quillmark Pro/settings.ini"
"$EXE" >"$WORK/out.txt" 2>&1 &
pids+=($!)
status=0
/usr/bin/python3 "$HERE/main_window.py" || status=$?
kill "${pids[-1]}" 2>/dev/null || true
exit "$status"
