#!/usr/bin/env bash
# Times the window on this machine, in this run: from the start of `quillmark`
# without arguments to its window on a private X server with the settings loaded,
# and the listing of a folder of N files in the window's file list.
# Not a test: it prints numbers only.
#
# Usage: bench/window.sh [N]      (files in the listed folder, default 20000)
# The binary comes from $QUILLMARK, else build/src/quillmark; RUNS timed runs of
# each (default 5) after one warm-up. Needs Xvfb (package xvfb).
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start 20000 "files in the listed folder" "$@"
RUNS=${RUNS:-5}
command -v Xvfb >/dev/null || { echo "bench: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }

# A private X server with no window manager; the window maps as soon as it asks.
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 -u "$fd" display || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# Settings of a user who has chosen a language already (else the first start asks).
mkdir -p "$WORK/config/Quillmark Pro" "$WORK/home" "$WORK/big"
printf '[Allgemein]\r\nLgFile=english.lng\r\n' >"$WORK/config/Quillmark Pro/settings.ini"
export XDG_CONFIG_HOME=$WORK/config HOME=$WORK/home

# N empty files of the kinds the list shows, so every one of them is a row.
echo "bench: making $N files ..."
(cd "$WORK/big" && python3 - "$N" <<'PY'
import sys
kinds = [".pdf", ".ps", ".jpg", ".png", ".gif", ".tif"]
for i in range(int(sys.argv[1])):
    open(f"file-{i:06d}{kinds[i % len(kinds)]}", "w").close()
PY
)

# The program, told by QM_BENCH_WINDOW to print "shown <time>" once its window is on
# the screen, and with a folder also "listed <time> <ms> ms, <rows> rows, longest
# stall <ms> ms" after listing it; then it quits without saving.
start_ms() {
  local t0 line
  t0=$(date +%s.%N)
  line=$(QM_BENCH_WINDOW=1 timeout 60 "$QUILLMARK" 2>/dev/null | grep '^shown ') || return 1
  awk -v a="$t0" -v b="${line#shown }" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}
list_line() {
  QM_BENCH_WINDOW=$WORK/big timeout 120 "$QUILLMARK" 2>/dev/null | grep '^listed ' | cut -d' ' -f3-
}

summary() {  # prints best, median and worst of the numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { printf "best %d ms, median %d ms, worst %d ms", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

start_ms >/dev/null || { echo "bench: the window did not come up" >&2; exit 1; }
starts=()
for ((r = 0; r < RUNS; r++)); do starts+=("$(start_ms)"); done
echo "start to window shown (settings loaded), $RUNS runs: $(printf '%s\n' "${starts[@]}" | summary)   goal < 500 ms"

list_line >/dev/null
lists=() stalls=()
for ((r = 0; r < RUNS; r++)); do
  line=$(list_line)
  [[ -n $line ]] || { echo "bench: the folder was not listed" >&2; exit 1; }
  read -r ms _ rows _ _ _ stall _ <<<"$line"
  rows=${rows%,}
  [[ $rows -eq $N ]] || echo "bench: the list shows $rows rows of $N files"
  lists+=("$ms")
  stalls+=("$stall")
done
echo "listing $N files, $RUNS runs: $(printf '%s\n' "${lists[@]}" | summary)"
echo "longest event-loop stall while listing: $(printf '%s\n' "${stalls[@]}" | summary)"
