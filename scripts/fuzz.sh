#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz/ and runs them.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   run each target (default: all) for SECONDS
#                                           (default 60); stop at the first crash
#   scripts/fuzz.sh --reproduce FILE [TARGET]
#                                           run one input; TARGET defaults to the name
#                                           of the folder FILE lies in
#
# Each run starts from the checked-in seeds (tests/fuzz/corpus/<target>/) and keeps
# what it finds in build-fuzz/corpus/<target>/; crashes go to
# build-fuzz/findings/<target>/. A crash worth keeping becomes a regression input:
# copy it into tests/fuzz/corpus/<target>/ once it is fixed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build-fuzz"
SEEDS="$ROOT/tests/fuzz/corpus"
DICTS="$ROOT/tests/fuzz/dict"
ALL=(settings language command_line ps_tags date_pattern password bmp gif png jpeg)

build() {
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_FUZZ=ON -DQM_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j"$(nproc)" --target fuzz_all
}

binary() { echo "$BUILD/tests/fuzz/$1_fuzz"; }

known() {
  local t
  for t in "${ALL[@]}"; do [[ "$t" == "$1" ]] && return 0; done
  return 1
}

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

if [[ "${1:-}" == "--reproduce" ]]; then
  file=$(realpath "${2:?usage: fuzz.sh --reproduce FILE [TARGET]}")
  target=${3:-$(basename "$(dirname "$file")")}
  target=${target%_fuzz}
  known "$target" || { echo "fuzz: name the target (one of: ${ALL[*]})" >&2; exit 2; }
  build >/dev/null
  exec "$(binary "$target")" "$file"
fi

seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz: SECONDS must be a number" >&2; exit 2; }
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${ALL[@]}")
for t in "${targets[@]}"; do known "$t" || { echo "fuzz: unknown target $t" >&2; exit 2; }; done

build
for t in "${targets[@]}"; do
  work="$BUILD/corpus/$t"
  findings="$BUILD/findings/$t"
  mkdir -p "$work" "$findings"
  dict=()
  [[ -f "$DICTS/$t.dict" ]] && dict=(-dict="$DICTS/$t.dict")
  log="$BUILD/findings/$t.log"
  echo "fuzz: $t for ${seconds} s"
  if ! "$(binary "$t")" "$work" "$SEEDS/${t}_fuzz" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    crash=$(grep -o "Test unit written to .*" "$log" | sed 's/Test unit written to //' | tail -n 1)
    echo "fuzz: $t found a crash${crash:+: $crash}" >&2
    echo "fuzz: reproduce with: scripts/fuzz.sh --reproduce ${crash:-FILE} $t" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed "s/^/fuzz: $t /"
done
echo "fuzz: no finding."
