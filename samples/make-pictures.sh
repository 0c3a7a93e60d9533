#!/usr/bin/env bash
# Renders the sample pictures (landscape.jpg, badge.png) with Ghostscript from the
# drawings below, so they can be made again without any outside image.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scene=$(mktemp --suffix=.ps)
badge=$(mktemp --suffix=.ps)
trap 'rm -f "$scene" "$badge"' EXIT

# A landscape: sky gradient, sun, two hills and a lake.
cat >"$scene" <<'PS'
%!PS
<< /PageSize [640 480] >> setpagedevice
0 1 479 { /y exch def
  0.35 y 480 div 0.45 mul add  0.55 y 480 div 0.35 mul add  0.95 setrgbcolor
  0 y 640 1.5 rectfill } for
1 0.85 0.3 setrgbcolor 470 360 45 0 360 arc fill
0.25 0.55 0.25 setrgbcolor
0 0 moveto 0 200 lineto 160 290 360 190 640 240 curveto 640 0 lineto closepath fill
0.15 0.42 0.2 setrgbcolor
0 0 moveto 0 120 lineto 220 200 420 90 640 150 curveto 640 0 lineto closepath fill
0.2 0.45 0.75 setrgbcolor 330 60 moveto 420 95 560 70 600 40 curveto 520 15 380 20 330 60 curveto fill
showpage
PS

# A round badge on a transparent background.
cat >"$badge" <<'PS'
%!PS
<< /PageSize [240 240] >> setpagedevice
0.85 0.2 0.2 setrgbcolor 120 120 110 0 360 arc fill
1 1 1 setrgbcolor 120 120 86 0 360 arc fill
0.2 0.3 0.7 setrgbcolor 120 120 70 0 360 arc fill
1 1 1 setrgbcolor /Helvetica-Bold findfont 44 scalefont setfont
120 (QM) stringwidth pop 2 div sub 104 moveto (QM) show
showpage
PS

gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=jpeg -dJPEGQ=85 -r72 -dTextAlphaBits=4 \
  -dGraphicsAlphaBits=4 -sOutputFile=landscape.jpg "$scene"
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pngalpha -r72 -dTextAlphaBits=4 \
  -dGraphicsAlphaBits=4 -sOutputFile=badge.png "$badge"
ls -l landscape.jpg badge.png
