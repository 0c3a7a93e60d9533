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

. "$HERE/desktop_session.sh"
start_desktop_session atspi 1024x768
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
