#!/usr/bin/env bash
# The closing panel's two animations (75 frames each, 320 x 240, JPEG):
# 6200-6274, looping while the farewell text runs: the Ostrevan Haus at dusk,
# candles flickering in its windows; 6300-6374, played once at the end: the
# lights go out one by one and the picture fades to black. The facade is drawn
# once with ImageMagick from the house's facts (facade.py); each frame lights
# its windows through a mask.
# Between the two the closing panel plays 761, a church bell at dusk (sox).
# The language panel's pictures: its backdrop 6499 and, keyed on magenta,
# the Dutch and English flags waving (6510, 6500) and their selection
# animations (6511, 6501), multi-frame pictures merged from numbered frames.
# Usage: make.sh OUTDIR TOOL   (TOOL: ostrevan-tool, which decodes 761 as a
# check that the engine plays it)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: make.sh OUTDIR TOOL}"
tool="${2:?usage: make.sh OUTDIR TOOL}"
stage="$(basename "$here")"
mkdir -p "$out/loop" "$out/end" "$out/work" "$out/pic"
out="$(cd "$out" && pwd)"
command -v convert >/dev/null || { echo "$stage: convert not found: apt-get install imagemagick" >&2; exit 1; }
command -v sox >/dev/null || { echo "$stage: sox not found: apt-get install sox" >&2; exit 1; }
[ -x "$tool" ] || { echo "$stage: ostrevan-tool not found at $tool" >&2; exit 1; }
tool="$(realpath "$tool")"
export MAGICK_THREAD_LIMIT=1
cd "$out/work"

# The house as its facts give it (facade.py): the panes that light up, a line
# a window (left top right bottom) in the order they go dark at the end, and
# the front without its panes.
py=python3
command -v "$py" >/dev/null || { echo "$stage: python3 not found: apt-get install python3" >&2; exit 1; }
"$py" -B "$here/facade.py" windows > windows.txt || { echo "$stage: facade.py failed listing the windows" >&2; exit 1; }
front="$("$py" -B "$here/facade.py" mvg)" || { echo "$stage: facade.py failed drawing the front" >&2; exit 1; }
mapfile -t windows < windows.txt
count=${#windows[@]}

# The facade at dusk, windows dark.
sky="gradient:#0a1230-#454a78"
stars=""
for xy in 12,14 40,40 66,10 30,80 290,90 306,20 250,14 220,6 58,62 10,110 300,120 276,70; do
  stars+=" point $xy"
done
mullions=""
panes_dark=""
panes_lit=""
for w in "${windows[@]}"; do
  read -r l t r b <<<"$w"
  cx=$(((l + r) / 2)); cy=$(((t + b) / 2))
  panes_dark+=" rectangle $l,$t $r,$b"
  panes_lit+=" rectangle $l,$t $r,$b"
  mullions+=" rectangle $((cx - 1)),$t $cx,$b rectangle $l,$((cy - 1)) $r,$cy"
done
facade=(-draw "$front" -fill '#141420' -draw "$panes_dark")
convert -size 320x240 "$sky" -fill '#f4ecc8' -draw "$stars" \
  \( -size 320x240 xc:none -fill '#f4ecc860' -draw "circle 272,40 272,62" -blur 0x6 \) -composite \
  -fill '#f4ecc8' -draw "circle 272,40 272,52" -fill '#00000000' \
  "${facade[@]}" \
  -fill '#2e2a28' -draw "rectangle 0,207 320,240" -fill '#3c3734' \
  -draw "line 0,216 320,216 line 0,226 320,226 line 0,236 320,236" \
  -fill '#c9b795' -draw "$mullions" base.png
# Lit: warm panes, their glow spilling out, light on the street.
convert base.png \
  \( -size 320x240 xc:none -fill '#ffb84a' -draw "$panes_lit" -blur 0x5 \) -compose screen -composite -compose over \
  -fill '#ffd27a' -draw "$panes_lit" -fill '#8a5a20' -draw "$mullions" lit.png

jobs=jobs.txt
: > "$jobs"
# The loop: each window flickers on its own whole number of cycles per 75
# frames (the levels of all frames from one awk run, a line a frame).
# (The topmost window of the gable, the loft's, burns dimmer.)
mapfile -t loop_levels < <(awk -v n="$count" 'BEGIN { for (f = 0; f < 75; f++) { for (i = 0; i < n; i++) { c = 1 + i % 3; p = i * 0.9;
    v = 82 + 12 * sin(2 * 3.14159265 * c * f / 75 + p) + 5 * sin(2 * 3.14159265 * (c + 3) * f / 75 + 2 * p);
    printf "%d ", (i == 0 ? v * 0.6 : v) }; printf "\n" } }')
[ "${#loop_levels[@]}" -eq 75 ] || { echo "$stage: working out the loop's window levels failed" >&2; exit 1; }
for f in {0..74}; do
  printf -v n %03d $((f + 1))
  echo "source $here/frame.sh ../loop/frame$n.jpg ${loop_levels[f]}" >> "$jobs"
done
# The end: the windows go dark one after another in the order of their list
# (frames 8-52, each over four frames), then the picture fades to black.
for f in {0..74}; do
  levels=()
  for ((k = 0; k < count; k++)); do
    off=$((8 + k * 44 / (count > 1 ? count - 1 : 1)))
    if (( f < off )); then v=85; elif (( f < off + 4 )); then v=$((85 - (f - off) * 21)); else v=0; fi
    levels+=("$v")
  done
  fade=0
  (( f > 54 )) && fade=$(((f - 54) * 100 / 20))
  (( fade > 100 )) && fade=100
  printf -v n %03d $((f + 1))
  echo "source $here/frame.sh ../end/frame$n.jpg ${levels[*]} $fade" >> "$jobs"
done
# The language panel's flags: 8 frames of each waving flag (32 x 90, the pole
# 5 px from the left), 12 frames of each selection (128 x 96: the flag
# rises a little and a ring of light spreads from it). The poles stand where
# those of the backdrop's still flags stand.
# (The phase f / 8 written with three decimals.)
for f in {0..7}; do
  printf -v phase '%d.%03d' $((f / 8)) $((f % 8 * 125))
  printf -v n %02d $((f + 1))
  echo "source $here/flag.sh ../pic/nl$n.bmp nl 32 90 5 8 $phase" >> "$jobs"
  echo "source $here/flag.sh ../pic/en$n.bmp en 32 90 5 8 $phase" >> "$jobs"
done
for f in {0..11}; do
  printf -v phase '%d.%03d' $((f / 8)) $((f % 8 * 125))
  glow=$((f * 100 / 11))
  lift=$((f < 6 ? f : 6))
  printf -v n %02d $((f + 1))
  echo "source $here/flag.sh ../pic/nlsel$n.bmp nl 128 96 53 14 $phase $glow $lift" >> "$jobs"
  echo "source $here/flag.sh ../pic/ensel$n.bmp en 128 96 43 14 $phase $glow $lift" >> "$jobs"
done
# The two flags at rest, for the backdrop below.
echo "source $here/flag.sh still-nl.bmp nl 32 90 5 8 0" >> "$jobs"
echo "source $here/flag.sh still-en.bmp en 32 90 5 8 0" >> "$jobs"
# The jobs in one share per core (every n-th line), each share queued by
# sourcing frame.sh and flag.sh and drawn in one ImageMagick run.
source "$here/../lib/job-shares.sh"
run_job_shares "$stage" "$jobs" "$here/../lib/im-batch.sh" 'im_batch_run "frames of the closing and language panels"' || exit 1
# The language panel's backdrop (314 x 262, at 163, 79 of the screen): a
# panelled board in a brass frame with the question in both languages and
# the two flags at rest in a lighter niche, where the waving ones appear.
convert -size 314x262 xc:'#b08a3a' -fill '#3a2618' -draw "rectangle 6,6 307,255" \
  -fill '#4a3222' -draw "rectangle 12,12 301,249" -fill '#3a2618' -draw "rectangle 16,16 297,245" \
  -fill '#6a4a32' -draw "roundrectangle 82,40 178,150 10,10" -fill '#2a1a10' -draw "rectangle 84,140 176,146" \
  -font DejaVu-Serif-Bold -pointsize 15 -fill '#e1a858' -gravity north -annotate +0+14 "Kies uw taal" \
  -font DejaVu-Serif -pointsize 12 -fill '#c8a070' -annotate +0+196 "Choose your language" \
  -gravity northwest \( still-nl.bmp -transparent '#ff00ff' \) -geometry +97+49 -composite \
  \( still-en.bmp -transparent '#ff00ff' \) -geometry +127+49 -composite \
  BMP3:"$out/pic/6499.bmp" || { echo "$stage: drawing the backdrop 6499 failed" >&2; exit 1; }

# 761: a church bell at dusk, struck once, with a low hum under it (2 s).
# The closing panel shows black while it sounds, so it stays short. Its level
# is the closing music's and the items' (about -27 dBFS RMS), not louder.
sox -n -r 22050 -b 16 -c 1 bell.wav synth 2.0 sine 196 sine mix 392 sine mix 468 sine mix 587 sine mix 784 \
  sine mix 1046 fade p 0.004 2.0 1.9 || { echo "$stage: sound 761: sox synth failed" >&2; exit 1; }
sox -n -r 22050 -b 16 -c 1 hum.wav synth 2.0 sine 98 fade p 0.05 2.0 1.8 gain -14 \
  || { echo "$stage: sound 761: sox hum failed" >&2; exit 1; }
sox -m bell.wav hum.wav -r 22050 -b 16 -c 1 "$out/761.wav" reverb 35 gain -n -16 \
  || { echo "$stage: sound 761: sox mix failed" >&2; exit 1; }
"$tool" sound decode "$out/761.wav" check.wav >/dev/null \
  || { echo "$stage: ostrevan-tool cannot decode sound 761" >&2; exit 1; }

cd "$out"
rm -rf work
{
  echo "// Closing panel animations (content/disc/$stage): JPEG frames copied as they are"
  echo "-6200 0 \"$stage/loop/frame001.jpg\""
  echo "-6300 0 \"$stage/end/frame001.jpg\""
  echo "// Language panel (content/disc/$stage): backdrop; flags and selections merged from numbered"
  echo "// frames (flags 3), magenta transparent"
  echo "6499 10 \"$stage/pic/6499.bmp\" 2"
  echo "6500 10 \"$stage/pic/en01.bmp\" 3 0 0 2 255 0 255"
  echo "6501 10 \"$stage/pic/ensel01.bmp\" 3 0 0 2 255 0 255"
  echo "6510 10 \"$stage/pic/nl01.bmp\" 3 0 0 2 255 0 255"
  echo "6511 10 \"$stage/pic/nlsel01.bmp\" 3 0 0 2 255 0 255"
} > QV_extra.build
{
  echo "// Closing panel interlude (content/disc/$stage): WAVE 22050 Hz 16-bit mono"
  echo "761 0 \"$stage/761.wav\""
} > QV_GUI.build
echo "$stage: $(ls loop | wc -l) + $(ls end | wc -l) frames, $(ls pic | wc -l) language pictures, sound 761"
