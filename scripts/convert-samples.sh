#!/usr/bin/env bash
# Builds and installs Quillmark Pro inside the repository, then converts every file
# of samples/ to PDF in samples-out/.
#
# The run uses its own settings folder (out/config) so that your saved settings
# neither change this demonstration nor get changed by it. Its result section and
# log are in "out/config/Quillmark Pro/".
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"
PREFIX="$ROOT/out/install"
OUTDIR="$ROOT/samples-out"
CONFIG="$ROOT/out/config"

bash "$ROOT/scripts/setup-debian.sh"

# Keep the generator of an existing build folder; Ninja for a new one.
generator=()
if [[ ! -f "$BUILD/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
# The install prefix is compiled in (language files are looked up there), so it
# must match the prefix given to "cmake --install".
cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DQM_BUILD_TESTS=OFF
cmake --build "$BUILD" -j"$(nproc)"
cmake --install "$BUILD" --prefix "$PREFIX"

QUILLMARK="$PREFIX/bin/quillmark"
mapfile -d '' inputs < <(find "$ROOT/samples" -maxdepth 1 -type f -print0 | sort -z)
if [[ ${#inputs[@]} -eq 0 ]]; then
  echo "convert-samples: no files in $ROOT/samples" >&2
  exit 1
fi

mkdir -p "$OUTDIR" "$CONFIG"
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
sleep 1  # outputs must be strictly newer than the stamp, also on coarse clocks

echo "convert-samples: converting ${#inputs[@]} file(s) into $OUTDIR"
status=0
XDG_CONFIG_HOME="$CONFIG" "$QUILLMARK" -format=pdf -outdir="$OUTDIR" "${inputs[@]}" || status=$?

mapfile -d '' written < <(find "$OUTDIR" -maxdepth 1 -type f -name '*.pdf' -newer "$stamp" -print0 | sort -z)
if [[ ${#written[@]} -gt 0 ]]; then
  echo "PDF files written:"
  for pdf in "${written[@]}"; do
    pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    echo "  ${pdf#"$ROOT"/}${pages:+  ($pages page(s))}"
  done
fi

settings="$CONFIG/Quillmark Pro/settings.ini"
if [[ $status -ne 0 ]]; then
  echo "convert-samples: quillmark ended with result code $status." >&2
  if [[ -f "$settings" ]]; then
    tr -d '\r' <"$settings" | awk '/^\[/ { show = ($0 == "[Error]") } show' >&2
  fi
  echo "Log: $CONFIG/Quillmark Pro/protokoll.txt" >&2
  exit "$status"
fi
if [[ ${#written[@]} -eq 0 ]]; then
  echo "convert-samples: quillmark reported success but wrote no PDF." >&2
  exit 1
fi
echo "Result section and log: $CONFIG/Quillmark Pro/"
