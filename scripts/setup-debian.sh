#!/usr/bin/env bash
# Installs what Quillmark Pro needs to build, test and run on Debian 12.
# Quick when everything is present: apt is only touched for missing packages.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev nettle-dev libcups2-dev
  libjpeg-dev libpng-dev libgif-dev zlib1g-dev
  ghostscript qpdf poppler-utils file
  xvfb xauth fonts-dejavu-core
  at-spi2-core dbus-x11 python3-pyatspi openbox xdotool
  libreoffice-dev libreoffice-writer libreoffice-calc libreoffice-impress fonts-dejavu-core
  fonts-noto-core fonts-noto-cjk
  googletest libgtest-dev
  cups cups-client cups-bsd cups-filters
  libgcab-dev gcab cabextract xdg-utils desktop-file-utils
  clang libclang-rt-14-dev groff-base
  lintian
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null || true)
  # "ii " is installed; anything else (absent, half-installed, removed) needs apt.
  if [[ "$status" != ii* ]]; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all ${#PACKAGES[@]} packages are installed."
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "setup: missing packages (${missing[*]}) and neither root nor sudo available." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
