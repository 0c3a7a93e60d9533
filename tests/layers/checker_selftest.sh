#!/usr/bin/env bash
# The layer check itself: a clean tree passes; an upward include, a sibling's
# include and a file outside every layer each fail it.
set -euo pipefail
CHECK="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check_layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/core/support" "$tree/core/run" "$tree/core/stages/office" "$tree/core/stages/pictures" "$tree/gui"
printf '#include "support/log.h"\n' >"$tree/core/run/converter.cpp"
printf '#include "job/stage.h"\n' >"$tree/core/stages/office/office.cpp"
printf '#include "job/host.h"\n#include "support/log.h"\n' >"$tree/gui/window.cpp"
bash "$CHECK" "$tree" || { echo "a clean tree failed the check"; exit 1; }

expect_failure() {
  local file=$1 include=$2 message=$3
  printf '#include "%s"\n' "$include" >>"$tree/$file"
  if out=$(bash "$CHECK" "$tree"); then
    echo "not caught: $file including $include"
    exit 1
  fi
  grep -qF "$message" <<<"$out" || { echo "unexpected report: $out"; exit 1; }
  sed -i '$d' "$tree/$file"
}
expect_failure core/support/log.cpp run/converter.h "from the layer above (run)"
expect_failure core/stages/office/office.cpp stages/pictures/picture.h "from its sibling stages/pictures"
expect_failure gui/window.cpp cli/headless_host.h "from its sibling cli"
printf '#include "support/log.h"\n' >"$tree/core/extra.cpp"
bash "$CHECK" "$tree" >/dev/null && { echo "a file outside every layer passed"; exit 1; }
echo "layer check self-test passed"
