# Shared start of the bench scripts, sourced by them.
# bench_start <default N> <what N counts> "$@" sets ROOT, N (the first argument or the
# default), QUILLMARK (from $QUILLMARK, else build/src/quillmark) and WORK, a fresh
# folder that is removed when the script ends.
bench_start() {
  local default=$1 what=$2
  shift 2
  ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  N=${1:-$default}
  QUILLMARK=${QUILLMARK:-$ROOT/build/src/quillmark}
  if ! [[ "$N" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [$what]" >&2
    exit 2
  fi
  if [[ ! -x "$QUILLMARK" ]]; then
    echo "bench: $QUILLMARK is not an executable; build first or set QUILLMARK." >&2
    exit 2
  fi
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
}
