#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or of a
# sibling on the same level (one stage of another, the window of the command line).
# The layers, bottom to top, are the folders of src/: support, system, settings,
# job, ghostscript, stages/*, run, cli and gui, app.
set -euo pipefail
SRC=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)}

# Prints "<rank> <unit>" for a path below src/ (a file or an include target).
layer_of() {
  case "$1" in
    core/support/* | support/*) echo "0 support" ;;
    core/system/* | system/*) echo "1 system" ;;
    core/settings/* | settings/*) echo "2 settings" ;;
    core/job/* | job/*) echo "3 job" ;;
    core/ghostscript/* | ghostscript/*) echo "4 ghostscript" ;;
    core/stages/*/* | stages/*/*)
      local rest=${1#core/}
      rest=${rest#stages/}
      echo "5 stages/${rest%%/*}" ;;
    office/*) echo "5 stages/office" ;;  # the UNO module speaks the office stage's interface
    core/run/* | run/*) echo "6 run" ;;
    core/cli/* | cli/*) echo "7 cli" ;;
    gui/*) echo "7 gui" ;;
    app/*) echo "8 app" ;;
    *) echo "? unknown" ;;
  esac
}

status=0
checked=0
while IFS= read -r file; do
  rel=${file#"$SRC"/}
  read -r rank unit < <(layer_of "$rel")
  if [[ $rank == "?" ]]; then
    echo "$rel: in no layer"
    status=1
    continue
  fi
  while IFS= read -r target; do
    read -r trank tunit < <(layer_of "$target")
    checked=$((checked + 1))
    if [[ $trank == "?" ]]; then
      [[ -e "$(dirname "$file")/$target" ]] && continue  # a header beside the file
      echo "$rel includes \"$target\", which is in no layer"
      status=1
    elif ((trank > rank)); then
      echo "$rel ($unit) includes \"$target\" from the layer above ($tunit)"
      status=1
    elif ((trank == rank)) && [[ $tunit != "$unit" ]]; then
      echo "$rel ($unit) includes \"$target\" from its sibling $tunit"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$SRC" -name '*.cpp' -o -name '*.h' | sort)

if ((checked == 0)); then
  echo "no includes found below $SRC"
  exit 1
fi
exit $status
