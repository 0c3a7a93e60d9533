#!/usr/bin/env bash
# Makes sure a CUPS scheduler runs and has the two test queues:
#   QM-PS   generic PostScript printer (the default when no default is set)
#   QM-PCL  generic PCL laser printer
# Both print to /dev/null; the program only reads their PPDs and filter chains.
# A scheduler that already runs is used as it is; one is started only as root.
# Outside CI it never fails the caller: without CUPS the tests that need it say
# so and skip. In CI (CI=true) an unreachable scheduler is an error.
set -uo pipefail
# cupsd and lpadmin live in sbin, which a plain user's PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"

say() { echo "start-cups: $*"; }
give_up() {
  say "$*"
  [[ "${CI:-}" == "true" ]] && exit 1
  exit 0
}

running() { lpstat -r 2>/dev/null | grep -q "is running"; }

if ! command -v lpstat >/dev/null 2>&1 || ! command -v cupsd >/dev/null 2>&1; then
  give_up "CUPS is not installed; printer tests will be skipped."
fi

if ! running; then
  if [[ $(id -u) -ne 0 ]]; then
    give_up "cupsd is not running and only root may start it; printer tests will be skipped."
  fi
  if [[ -d /run/systemd/system ]] && systemctl start cups >/dev/null 2>&1; then
    say "cups started through systemd"
  else
    mkdir -p /run/cups /var/spool/cups/tmp /var/cache/cups /var/log/cups
    # Runs in the background on its own (no systemd on CI machines).
    cupsd || say "cupsd did not start"
  fi
  for _ in $(seq 1 50); do
    running && break
    sleep 0.2
  done
fi

if ! running; then
  give_up "cupsd is not reachable; printer tests will be skipped."
fi

add_queue() {
  local name=$1 model=$2
  if lpstat -p "$name" >/dev/null 2>&1; then
    return 0
  fi
  # /dev/null is allowed as a file device without FileDevice in cups-files.conf.
  if lpadmin -p "$name" -E -v file:///dev/null -m "$model" 2>/dev/null; then
    say "queue $name added ($model)"
  else
    say "could not add queue $name (needs root or the lpadmin group)"
  fi
}

add_queue QM-PS drv:///sample.drv/generic.ppd
add_queue QM-PCL drv:///sample.drv/generpcl.ppd

if lpstat -d 2>/dev/null | grep -q "no system default"; then
  lpadmin -d QM-PS 2>/dev/null && say "QM-PS is the default printer"
fi
lpstat -p -d 2>/dev/null | sed 's/^/start-cups: /'
exit 0
