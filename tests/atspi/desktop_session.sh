# Sourced by the AT-SPI scripts: a private X server of the given size with its own
# session bus and accessibility bus, all ended (and WORK removed) when the script
# exits. Sets WORK and DISPLAY; `pids` collects what to end.
#   start_desktop_session TAG WIDTHxHEIGHT
start_desktop_session() {
  local tag=$1 size=$2 fd display
  WORK=$(mktemp -d)
  pids=()
  trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
        [[ -n ${DBUS_SESSION_BUS_PID:-} ]] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
        rm -rf "$WORK"' EXIT
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 -u "$fd" display || { echo "$tag: Xvfb did not start"; exit 1; }
  export DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset WAYLAND_DISPLAY
  eval "$(dbus-launch --sh-syntax)"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
}
