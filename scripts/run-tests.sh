#!/usr/bin/env bash
# Builds Quillmark Pro with its tests in build-tests/ and runs them through CTest.
# Exits non-zero when the build or any test fails, or when no test exists.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build-tests"

bash "$ROOT/scripts/setup-debian.sh"
# The printer and picture tests use a running cupsd with two test queues.
bash "$ROOT/scripts/start-cups.sh"

# Widget tests (and their discovery, which runs at build time) need no display.
export QT_QPA_PLATFORM=offscreen
# Each test sets its own data folder; this one only catches a test that forgets,
# so that a run never touches the user's own settings.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

generator=()
if [[ ! -f "$BUILD/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=ON
cmake --build "$BUILD" -j"$(nproc)"
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j2

# Every fuzz target for a short time on its seeds: a crash a change brings in is
# caught here. QM_FUZZ_SECONDS=0 skips this.
if [[ "${QM_FUZZ_SECONDS:-20}" != 0 ]]; then
  bash "$ROOT/scripts/fuzz.sh" "${QM_FUZZ_SECONDS:-20}"
fi
