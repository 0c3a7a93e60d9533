#!/usr/bin/env bash
# Builds the Debian package (a Release build in build-deb/), checks it with lintian and
# installs it into a fresh Debian 12 made with debootstrap, where it must start, show
# its manual page and convert the samples: PostScript files, then pictures (with cups
# and a queue of the chroot's own scheduler), then office documents (with what the
# package recommends).
#
#   scripts/check-deb.sh             everything
#   scripts/check-deb.sh --no-office leave out the office route (saves ~300 MB download)
#   scripts/check-deb.sh --base      only make the cached Debian 12 base
#
# Needs root (debootstrap, chroot, mounts) and deb.debian.org. The base is cached per day
# in $QM_DEB_CACHE (default /var/cache/quillmark-check-deb), downloaded packages across
# runs. Not run by CI: too slow and needs the network. Exits non-zero on any failure.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build-deb
CACHE=${QM_DEB_CACHE:-/var/cache/quillmark-check-deb}
MIRROR=${QM_DEB_MIRROR:-http://deb.debian.org/debian}
SUITE=bookworm
BASE=$CACHE/$SUITE-$(date +%Y%m%d)
TESTER=tester

office=1
base_only=0
for arg in "$@"; do
  case $arg in
    --no-office) office=0 ;;
    --base) base_only=1 ;;
    *) echo "usage: $0 [--no-office] [--base]" >&2; exit 2 ;;
  esac
done

say() { echo "check-deb: $*"; }
die() {
  step_note="FAILED: $*"
  summary
  say "FAILED: $*" >&2
  exit 1
}

SUMMARY=()
step_name=
step_start=$SECONDS
step() {
  # Closes the timing of the previous step and names the next.
  local now=$SECONDS
  if [[ -n $step_name ]]; then
    SUMMARY+=("$(printf '%-28s %4ds  %s' "$step_name" $((now - step_start)) "${step_note:-ok}")")
  fi
  step_name=$1 step_note=ok step_start=$now
  if [[ -n $step_name ]]; then say "== $step_name"; fi
}
summary() {
  step ""
  [[ ${#SUMMARY[@]} -gt 0 ]] || return 0
  say "summary (total $((SECONDS))s):"
  printf '  %s\n' "${SUMMARY[@]}"
}

[[ $(id -u) -eq 0 ]] || die "run as root (debootstrap, chroot and mounts need it)"

need=()
for pkg in lintian debootstrap dpkg-dev binutils gzip poppler-utils cmake ninja-build; do
  [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null) == ii* ]] || need+=("$pkg")
done
if [[ ${#need[@]} -gt 0 ]]; then
  say "installing ${need[*]}"
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

# Unmounts everything below a folder, deepest first; fails when something stays.
unmount_under() {
  local m
  while read -r m; do umount "$m" 2>/dev/null || umount -l "$m"; done \
    < <(findmnt -rn -o TARGET | grep -F "$1/" | sort -r)
  [[ -z $(findmnt -rn -o TARGET | grep -F "$1/") ]] || die "$1 still has mounts"
}

# --- the Debian 12 base, made once a day ---------------------------------------------
make_base() {
  [[ -f $BASE/.complete ]] && { say "base $BASE (cached)"; return; }
  mkdir -p "$CACHE"
  local tmp=$BASE.tmp
  rm -rf "$tmp"
  # man-db: a desktop installation has it, and `man quillmark` is checked.
  debootstrap --variant=minbase --include=man-db,ca-certificates "$SUITE" "$tmp" "$MIRROR" \
    >"$CACHE/debootstrap.log" 2>&1 || { tail -20 "$CACHE/debootstrap.log"; die "debootstrap"; }
  # debootstrap mounts /proc and /sys inside and may fail to unmount them at its end.
  unmount_under "$tmp"
  # As an installed system has them: the point releases and the security updates.
  cat >"$tmp/etc/apt/sources.list" <<EOF
deb $MIRROR $SUITE main
deb $MIRROR $SUITE-updates main
deb http://deb.debian.org/debian-security $SUITE-security main
EOF
  touch "$tmp/.complete"
  # Older bases are not used again.
  find "$CACHE" -maxdepth 1 -name "$SUITE-*" ! -name "$(basename "$BASE")*" -exec rm -rf {} +
  mv "$tmp" "$BASE"
  say "base $BASE made"
}

if [[ $base_only -eq 1 ]]; then
  make_base
  exit 0
fi

# --- build and package ------------------------------------------------------------------
step "build (Release)"
# Debian's hardening flags, as a package build would have them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
strip_g() { sed -E 's/(^| )-g( |$)/ /g' <<<"$*"; }
export CFLAGS CXXFLAGS LDFLAGS
CFLAGS=$(strip_g "$CPPFLAGS $CFLAGS")
CXXFLAGS=$(strip_g "$CPPFLAGS $CXXFLAGS")
generator=()
[[ -f $BUILD/CMakeCache.txt ]] || generator=(-G Ninja)
mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DQM_BUILD_TESTS=OFF >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log"; die "cmake configure"; }
cmake --build "$BUILD" -j"${QM_JOBS:-2}" || die "build"

step "cpack -G DEB"
rm -f "$BUILD"/quillmark_*.deb
(cd "$BUILD" && cpack -G DEB) >"$BUILD/cpack.log" 2>&1 || { cat "$BUILD/cpack.log"; die "cpack"; }
DEB=$(ls "$BUILD"/quillmark_*.deb)
say "$(basename "$DEB"): $(du -h "$DEB" | cut -f1)"
dpkg-deb -f "$DEB" Package Version Architecture Depends Recommends | sed 's/^/  /'
step_note=$(basename "$DEB")

step "lintian"
lintian_out=$(lintian --info --display-level '>=info' "$DEB" 2>&1 | grep -v 'running with root privileges') || true
[[ -n $lintian_out ]] && sed 's/^/  /' <<<"$lintian_out"
errors=$(grep -c '^E: ' <<<"$lintian_out" || true)
warnings=$(grep -c '^W: ' <<<"$lintian_out" || true)
step_note="$errors error(s), $warnings warning(s)"
[[ $errors -eq 0 ]] || die "lintian reports errors"

# --- the chroot --------------------------------------------------------------------------
step "debootstrap base"
make_base
step_note=$(basename "$BASE")

step "chroot set-up"
R=$(mktemp -d /var/tmp/quillmark-deb-chroot.XXXXXX)
MOUNTS=()
CUPSD_PID=
cleanup() {
  set +e
  if [[ -n $CUPSD_PID ]]; then kill "$CUPSD_PID" 2>/dev/null; wait "$CUPSD_PID" 2>/dev/null; fi
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount "${MOUNTS[i]}" || umount -l "${MOUNTS[i]}"; done
  # Removed only when nothing of the host is mounted inside any more.
  if [[ -z $(findmnt -rn -o TARGET | grep -F "$R/") ]]; then
    rm -rf "$R"
  else
    echo "check-deb: $R still has mounts; left in place" >&2
  fi
}
trap cleanup EXIT
bind() { mkdir -p "$R$2"; mount "${@:3}" "$1" "$R$2"; MOUNTS+=("$R$2"); }
unmount_under "$BASE"
cp -a --one-file-system "$BASE/." "$R/"
bind proc /proc -t proc
bind sysfs /sys -t sysfs
bind /dev /dev --bind
bind devpts /dev/pts -t devpts -o newinstance,ptmxmode=0666
bind tmpfs /dev/shm -t tmpfs
mkdir -p "$CACHE/archives/partial"
bind "$CACHE/archives" /var/cache/apt/archives --bind
cp /etc/resolv.conf "$R/etc/resolv.conf"
# Services are not started by package scripts; the scheduler is started by hand below.
printf '#!/bin/sh\nexit 101\n' >"$R/usr/sbin/policy-rc.d"
chmod 755 "$R/usr/sbin/policy-rc.d"
in_root() { chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
# The samples are converted by a plain user, as on a desktop; CUPS_SERVER keeps the
# programs on the chroot's own scheduler, never the host's.
as_user() { chroot --userspec=$TESTER:$TESTER "$R" env -i PATH=/usr/bin:/bin \
  HOME=/home/$TESTER USER=$TESTER LANG=C.UTF-8 CUPS_SERVER=/run/cups/cups.sock "$@"; }
in_root useradd -m -s /bin/bash $TESTER
mkdir -p "$R/home/$TESTER/samples"
cp "$ROOT"/samples/* "$R/home/$TESTER/samples/"
in_root chown -R $TESTER:$TESTER /home/$TESTER
in_root apt-get update -q >"$R/tmp/apt-update.log" 2>&1 || { cat "$R/tmp/apt-update.log"; die "apt-get update"; }

step "dpkg -i; apt-get -f install"
cp "$DEB" "$R/tmp/"
deb_in=/tmp/$(basename "$DEB")
# Without its dependencies dpkg leaves the package unconfigured; apt-get -f completes it.
in_root dpkg -i "$deb_in" >"$R/tmp/dpkg.log" 2>&1 || say "dpkg -i left dependencies open (expected)"
in_root apt-get -f install -y -q --no-install-recommends >"$R/tmp/apt-f.log" 2>&1 ||
  { tail -30 "$R/tmp/apt-f.log"; die "apt-get -f install"; }
[[ $(in_root dpkg-query -W -f='${db:Status-Abbrev}' quillmark) == ii* ]] ||
  { tail -30 "$R/tmp/apt-f.log"; die "quillmark is not installed after apt-get -f install"; }
step_note="$(grep -c '^Setting up' "$R/tmp/apt-f.log") package(s) set up"

step "quillmark --version"
version=$(as_user quillmark --version) || die "quillmark --version failed"
want=$(dpkg-deb -f "$DEB" Version)
say "quillmark --version: $version"
[[ $version == *" ${want%-*}" ]] || die "version '$version', the package is $want"
step_note=$version

step "man quillmark"
man_out=$(as_user env MANPAGER=cat MANWIDTH=80 man quillmark 2>&1) || die "man quillmark: $man_out"
grep -q 'SYNOPSIS' <<<"$man_out" && grep -q -- '-format' <<<"$man_out" ||
  die "man quillmark shows no synopsis and options: $man_out"
step_note="$(wc -l <<<"$man_out") lines"

step "installed files"
for f in /usr/share/applications/quillmark.desktop /usr/share/icons/hicolor/48x48/apps/quillmark.png \
  /usr/share/quillmark-pro/english.lng /usr/share/quillmark-pro/deutsch.lng \
  /usr/share/doc/quillmark/copyright /usr/share/man/man1/quillmark.1.gz; do
  [[ -f $R$f ]] || die "$f is missing"
done
step_note="$(in_root dpkg -L quillmark | wc -l) paths"

# Converts the samples matching the masks as the user into ~/out-<name> and checks
# that every input gave a PDF. Prints the PDFs with their page counts.
convert() {
  local name=$1
  shift
  local out=/home/$TESTER/out-$name inputs=() f
  for mask in "$@"; do
    for f in "$R/home/$TESTER/samples/"$mask; do [[ -f $f ]] && inputs+=("/home/$TESTER/samples/${f##*/}"); done
  done
  as_user mkdir -p "$out"
  local rc=0
  as_user quillmark -format=pdf -outdir="$out" "${inputs[@]}" || rc=$?
  local made=0 bad=0
  for f in "${inputs[@]}"; do
    local base=${f##*/}
    local pdf=$R$out/${base%.*}.pdf
    if [[ -f $pdf ]] && pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p') && [[ -n $pages ]]; then
      say "  $name: ${base} -> ${pdf##*/} ($pages page(s))"
      made=$((made + 1))
    else
      say "  $name: ${base} -> no PDF"
      bad=$((bad + 1))
    fi
  done
  step_note="$made of ${#inputs[@]} converted, result code $rc"
  if [[ $rc -ne 0 || $bad -ne 0 ]]; then
    local settings="$R/home/$TESTER/.config/Quillmark Pro/settings.ini"
    [[ -f $settings ]] && tr -d '\r' <"$settings" | awk '/^\[/ { s = ($0 == "[Error]") } s'
    return 1
  fi
}

step "PostScript samples"
convert ps '*.ps' || die "PostScript samples"

step "pictures (cups)"
in_root apt-get install -y -q --no-install-recommends cups >"$R/tmp/apt-cups.log" 2>&1 ||
  { tail -20 "$R/tmp/apt-cups.log"; die "apt-get install cups"; }
# Only the chroot's socket: the host's scheduler already has the port.
sed -i -E 's/^(Listen +localhost:631|Port +631)/# &/' "$R/etc/cups/cupsd.conf"
mkdir -p "$R/run/cups"
chroot "$R" /usr/sbin/cupsd -f &
CUPSD_PID=$!
for _ in $(seq 1 50); do
  in_root env CUPS_SERVER=/run/cups/cups.sock lpstat -r 2>/dev/null | grep -q "is running" && break
  sleep 0.2
done
in_root env CUPS_SERVER=/run/cups/cups.sock lpadmin -p QM-PS -E -v file:///dev/null \
  -m drv:///sample.drv/generic.ppd 2>&1 | grep -v 'drivers are deprecated' || true
in_root env CUPS_SERVER=/run/cups/cups.sock lpstat -p QM-PS >/dev/null 2>&1 ||
  die "no queue QM-PS on the chroot's scheduler"
in_root env CUPS_SERVER=/run/cups/cups.sock lpadmin -d QM-PS
convert pictures '*.png' '*.jpg' || die "picture samples"

if [[ $office -eq 1 ]]; then
  step "office documents"
  # Exactly what the package recommends, alternatives reduced to their first choice.
  recommends=$(in_root dpkg-query -W -f='${Recommends}' quillmark |
    sed -E 's/\([^)]*\)//g; s/\|[^,]*//g; s/,/ /g')
  say "installing the recommended packages: $(echo $recommends)"
  in_root apt-get install -y -q --no-install-recommends $recommends >"$R/tmp/apt-office.log" 2>&1 ||
    { tail -20 "$R/tmp/apt-office.log"; die "apt-get install of the recommended packages"; }
  convert office '*.docx' '*.xlsx' '*.pptx' || die "office samples"
fi

summary
say "all checks passed"
