#!/usr/bin/env bash
# Converts 20 JPEG photos and 20 PNG pictures to PDF with quillmark, img2pdf and
# ImageMagick's convert on this machine, in this run, and prints time, output
# size and peak memory of each, with quillmark's figures as ratios to the others.
# Not a test: it prints numbers only.
#
# Usage: bench/pictures.sh [N]      (N pictures of each kind, default 20)
# The binary comes from $QUILLMARK, else build/src/quillmark. img2pdf,
# ImageMagick and GNU time are installed when missing (root or sudo needed).
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start 20 "pictures of each kind" "$@"
# The contenders and the measuring tool. /usr/bin/convert is checked by package:
# some machines carry a stand-in of that name.
need=()
command -v img2pdf >/dev/null 2>&1 || need+=(img2pdf)
dpkg-query -W -f='${db:Status-Abbrev}' imagemagick 2>/dev/null | grep -q '^ii' || need+=(imagemagick)
[[ -x /usr/bin/time ]] || need+=(time)
command -v bc >/dev/null 2>&1 || need+=(bc)
if [[ ${#need[@]} -gt 0 ]]; then
  echo "bench: installing ${need[*]}"
  SUDO=()
  [[ $(id -u) -eq 0 ]] || SUDO=(sudo)
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi
CONVERT=/usr/bin/convert
mkdir -p "$WORK/in" "$WORK/config/Quillmark Pro" "$WORK/magick"

# ImageMagick on Debian refuses to write PDF by its system security policy, which
# no user setting can relax. As root, convert runs in a private mount namespace
# that puts a permissive policy over the system one for that process only;
# nothing on the machine changes.
cat >"$WORK/magick/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="2GiB"/>
  <policy domain="resource" name="map" value="4GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="8GiB"/>
</policymap>
XML
SYSTEM_POLICY=$(ls /etc/ImageMagick-*/policy.xml 2>/dev/null | head -1)
CONVERT_PDF=("$CONVERT")
if [[ -n "$SYSTEM_POLICY" && $(id -u) -eq 0 ]] && command -v unshare >/dev/null 2>&1; then
  cat >"$WORK/convert-pdf.sh" <<SCRIPT
#!/bin/sh
mount --bind "$WORK/magick/policy.xml" "$SYSTEM_POLICY" && exec "$CONVERT" "\$@"
SCRIPT
  chmod +x "$WORK/convert-pdf.sh"
  CONVERT_PDF=(unshare -m "$WORK/convert-pdf.sh")
else
  echo "bench: not root: ImageMagick may refuse to write PDF by its security policy"
fi

echo "bench: making $N photos and $N PNG pictures ..."
for ((i = 1; i <= N; i++)); do
  # Photo-like: a fractal plasma (sky, texture), blurred, with sensor noise;
  # 6 and 5 megapixels, landscape and portrait.
  if ((i % 2)); then size=3000x2000; else size=1944x2592; fi
  "$CONVERT" -seed "$i" -size "$size" plasma:fractal -blur 0x2 -attenuate 0.4 +noise Gaussian \
    -quality 88 "$(printf '%s/in/photo-%02d.jpg' "$WORK" "$i")"
  # Screenshot- and diagram-like PNGs: flat areas, gradients, shapes and lines.
  # Opaque and 8 bits: img2pdf refuses pictures with transparency.
  png=$(printf '%s/in/picture-%02d.png' "$WORK" "$i")
  draw=()
  for ((k = 0; k < 40; k++)); do
    x=$(( (i * 97 + k * 131) % 1800 )); y=$(( (i * 53 + k * 71) % 1100 ))
    colour=$(printf '#%02x%02x%02x' $(( (k * 37 + i * 11) % 256 )) $(( (k * 91) % 256 )) $(( (i * 29 + k * 7) % 256 )))
    draw+=(-fill "$colour" -draw "rectangle $x,$y $((x + 120 + k % 5 * 40)),$((y + 60 + k % 3 * 30))")
    draw+=(-stroke black -draw "line $x,$y $((1920 - y)),$((x % 1200))" -stroke none)
  done
  "$CONVERT" -size 1920x1200 gradient:'#f4f6fb-#c9d6ea' "${draw[@]}" -depth 8 "PNG24:$png"
done
du -sh "$WORK/in" | sed 's/^/bench: inputs /'

# Runs a command under GNU time; adds its wall time and keeps the largest peak RSS
# (of the process or any child it waited for, such as gs for quillmark).
declare -A SECONDS_SUM PEAK_KB
measure() {
  local name=$1
  shift
  local stats
  stats=$(mktemp)
  if ! /usr/bin/time -f '%e %M' -o "$stats" "$@" </dev/null >/dev/null 2>>"$WORK/errors.txt"; then
    echo "bench: $name: $* failed" >>"$WORK/errors.txt"
    sed -i '/^Command exited/d' "$stats"
  fi
  read -r secs kb <"$stats"
  rm -f "$stats"
  SECONDS_SUM[$name]=$(echo "${SECONDS_SUM[$name]:-0} + $secs" | bc -l)
  if ((kb > ${PEAK_KB[$name]:-0})); then PEAK_KB[$name]=$kb; fi
}

run_set() {
  local kind=$1 pattern=$2
  local files=("$WORK"/in/$pattern)
  for tool in quillmark img2pdf convert; do
    rm -rf "$WORK/out-$kind-$tool"
    mkdir -p "$WORK/out-$kind-$tool"
  done
  # quillmark: one unattended call for the whole set, images kept at full
  # resolution (Grafikqu=0) as img2pdf and convert keep them.
  printf '[Allgemein]\r\nGrafikqu=0\r\nCreateProt=0\r\n' >"$WORK/config/Quillmark Pro/settings.ini"
  XDG_CONFIG_HOME="$WORK/config" measure "quillmark-$kind" \
    "$QUILLMARK" -format=pdf -outdir="$WORK/out-$kind-quillmark" "${files[@]}"
  # img2pdf and convert: one call per picture, each on an A4 page as quillmark
  # prints on a page (img2pdf fits into it; convert makes a page of the picture).
  for f in "${files[@]}"; do
    b=$(basename "${f%.*}")
    measure "img2pdf-$kind" img2pdf --pagesize A4 --fit into -o "$WORK/out-$kind-img2pdf/$b.pdf" "$f"
    measure "convert-$kind" "${CONVERT_PDF[@]}" "$f" "$WORK/out-$kind-convert/$b.pdf"
  done
}

echo "bench: converting ..."
run_set jpeg 'photo-*.jpg'
run_set png 'picture-*.png'

size_of() { du -sb "$1" | cut -f1; }
count_of() { find "$1" -name '*.pdf' -size +0 | wc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

echo
printf '%-6s %-10s %5s %9s %12s %12s\n' set tool pdfs seconds "size (KiB)" "peak (MiB)"
for kind in jpeg png; do
  for tool in quillmark img2pdf convert; do
    out="$WORK/out-$kind-$tool"
    printf '%-6s %-10s %5d %9.2f %12d %12d\n' "$kind" "$tool" "$(count_of "$out")" \
      "${SECONDS_SUM[$tool-$kind]}" $(($(size_of "$out") / 1024)) $((PEAK_KB[$tool-$kind] / 1024))
  done
done
echo
echo "quillmark as a ratio to the others (below 1: quillmark is faster, smaller, leaner):"
printf '%-6s %-10s %8s %8s %8s\n' set vs time size memory
for kind in jpeg png; do
  q="$WORK/out-$kind-quillmark"
  for tool in img2pdf convert; do
    o="$WORK/out-$kind-$tool"
    printf '%-6s %-10s %8s %8s %8s\n' "$kind" "$tool" \
      "$(ratio "${SECONDS_SUM[quillmark-$kind]}" "${SECONDS_SUM[$tool-$kind]}")" \
      "$(ratio "$(size_of "$q")" "$(size_of "$o")")" \
      "$(ratio "${PEAK_KB[quillmark-$kind]}" "${PEAK_KB[$tool-$kind]}")"
  done
done
if [[ -s "$WORK/errors.txt" ]]; then
  echo
  echo "bench: messages from the tools (first lines):"
  head -5 "$WORK/errors.txt"
fi
