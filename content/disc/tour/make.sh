#!/usr/bin/env bash
# The tour of das Ostrevan Haus: eight panoramas rendered by POV-Ray from the
# plan in house.py and the scenes in scenes/, the alternate hall (6010), the
# frames of the walks from room to room, the bubble and transition scripts
# with their German texts, the category tables, the tour's sounds (made with
# sox) and the small pictures of the tour screen.
#
# Usage: make.sh OUTDIR [TOOL]     (run by content/make-disc.sh)
#
# Renders are slow, so the JPEGs of the last rendering are kept in renders/
# beside a hash of the scene text that made each one (renders/hashes.txt); a
# render whose scene did not change is taken from there, any other is rendered
# afresh (POV-Ray needed). content/disc/tour/render.sh refreshes renders/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: make.sh OUTDIR [TOOL]}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
jobs="$(nproc 2>/dev/null || echo 4)"

fail() {
  echo "tour: $*" >&2
  exit 1
}
need() { # program package
  command -v "$1" >/dev/null 2>&1 || fail "$1 not found: apt-get install $2"
}
need python3 python3
need convert imagemagick
need sox sox
need sha256sum coreutils
if command -v magick >/dev/null 2>&1; then im=(magick); else im=(convert); fi

step() { echo "tour: $*"; }

# ------------------------------------------------------------------ scenes
step "scenes from house.py"
python3 "$here/house.py" scenes "$out/scenes" || fail "house.py could not write the scenes (source content/disc/tour/house.py)"
cp "$here/scenes"/*.inc "$out/scenes/"

# The quality settings are part of every render's hash: panoramas are
# antialiased, the small frames of the walks (shown for a fraction of a
# second each) are not.
pov_options() { # width
  if [ "$1" -ge 2048 ]; then echo "-D +FN +Q9 +A0.3 +AM2 +R2 -GA"; else echo "-D +FN +Q9 -A -GA"; fi
}
# The hash of each render of renders.txt ("HASH NAME" a line, in its order),
# all in one Python run: the sha256 of "OPTIONS WIDTH HEIGHT" and a newline,
# then lib.inc, furniture.inc and house.inc, the scene's further includes in
# their order, and the scene's text.
render_hashes() {
  python3 - "$out/scenes" "$(pov_options 2048)" "$(pov_options 0)" <<'PY'
import hashlib, os, re, sys
scenes, wide, narrow = sys.argv[1:4]
common = ("lib.inc", "furniture.inc", "house.inc")
def read(name):
    with open(os.path.join(scenes, name), "rb") as f:
        return f.read()
with open(os.path.join(scenes, "renders.txt")) as f:
    for line in f:
        if not line.strip():
            continue
        name, width, height = line.split(None, 2)
        height = height.strip()
        digest = hashlib.sha256()
        # pov_options: panoramas (2048 wide and more) are antialiased
        digest.update(("%s %s %s\n" % (wide if int(width) >= 2048 else narrow, width, height)).encode())
        for inc in common:
            digest.update(read(inc))
        scene = read(name + ".pov")
        for inc in re.findall(rb'^#include "([^"]*)"', scene, re.M):
            if inc.decode() not in common:
                digest.update(read(inc.decode()))
        digest.update(scene)
        print(digest.hexdigest(), name, width, height)
PY
}

# Renders are JPEGs, except the flat-coloured masks, which must stay exact.
ext_of() { case "$1" in *-mask) echo png ;; *) echo jpg ;; esac; }

mkdir -p "$out/renders"
todo=()
kept=()
declare -A known=()
if [ -f "$here/renders/hashes.txt" ]; then
  while IFS= read -r line; do known[$line]=1; done <"$here/renders/hashes.txt"
fi
hashes="$(render_hashes)" || fail "the renders' hashes could not be worked out (scenes from house.py)"
while read -r hash name width height; do
  [ -n "$name" ] || continue
  echo "$hash $name" >>"$out/renders/hashes.txt"
  case "$name" in *-mask) ext=png ;; *) ext=jpg ;; esac
  if [ -f "$here/renders/$name.$ext" ] && [ -n "${known["$hash $name"]:-}" ]; then
    kept+=("$here/renders/$name.$ext")
  else
    todo+=("$name $width $height")
  fi
done <<<"$hashes"
[ ${#kept[@]} -eq 0 ] || cp "${kept[@]}" "$out/renders/"
step "${#kept[@]} renders kept from content/disc/tour/renders, ${#todo[@]} to render"

if [ ${#todo[@]} -gt 0 ]; then
  need povray povray
  # Panoramas first (the longest), every render on two threads.
  for line in "${todo[@]}"; do
    read -r _ width _ <<<"$line"
    echo "$line $(pov_options "$width")"
  done | sort -k2,2nr | (
    cd "$out/scenes"
    xargs -P "$(((jobs + 1) / 2))" -L 1 sh -c '
      name=$1 width=$2 height=$3
      shift 3
      if ! povray +I"$name.pov" +O"$name.png" +W"$width" +H"$height" "$@" +WT2 >"$name.log" 2>&1; then
        echo "tour: POV-Ray failed on content/disc/tour scene $name (house.py, scenes/*.inc); its log:" >&2
        grep -A2 -i "error" "$name.log" | head -n 12 >&2
        exit 255
      fi
      case "$name" in
        *-mask) convert "$name.png" -strip "../renders/$name.png" || exit 255 ;;
        *) convert "$name.png" -strip -quality 88 -sampling-factor 2x2 -interlace none "../renders/$name.jpg" || exit 255 ;;
      esac
      echo "tour: rendered $name"
    ' sh
  ) || fail "rendering failed"
  if [ "${TOUR_KEEP_RENDERS:-0}" = 1 ]; then
    for line in "${todo[@]}"; do
      name="${line%% *}"
      cp "$out/renders/$name.$(ext_of "$name")" "$here/renders/"
    done
    cp "$out/renders/hashes.txt" "$here/renders/hashes.txt"
    step "renders/ refreshed"
  fi
fi

# ------------------------------------------------------------------ pictures
mkdir -p "$out/pano" "$out/frames" "$out/gui"
step "panoramas, cards and frames"
for jpg in "$out/renders"/BU*.jpg; do
  name="$(basename "$jpg" .jpg)"
  code="${name%%-*}"
  cp "$jpg" "$out/pano/$code.jpg"
done
cp "$out/renders"/alt6010-*.jpg "$out/pano/alt6010.jpg"
mv "$out/renders"/BT*.jpg "$out/frames/"

# The detail photo DF001: the photograph, its highlighted version and its
# 8-bit mask, whose values are the region numbers (palette grey i at index i).
mkdir -p "$out/detail"
cp "$out/renders/DF001-desk.jpg" "$out/detail/DF001.jpg"
"${im[@]}" "$out/detail/DF001.jpg" -modulate 130,130 -fill '#ffd070' -colorize 20% -type truecolor \
  "BMP3:$out/detail/DF001-lit.bmp"
# Region 3 is the window behind the desk: the box around its green glass in
# the photograph's upper half, with the frame around it.
"${im[@]}" "$out/detail/DF001.jpg" -depth 8 "rgb:$out/detail/DF001-photo.rgb" ||
  fail "the detail photo could not be read (renders/DF001-desk.jpg)"
"${im[@]}" "$out/renders/DF001-mask.png" -depth 8 rgb:- | python3 -c '
import struct, sys
width, height = 640, 480
rgb = sys.stdin.buffer.read()
if len(rgb) != width * height * 3:
    sys.exit("tour: the detail mask render is not 640 x 480")
# red: region 1, green: region 2, black: none
values = bytearray(1 if r > 40 and r > g else 2 if g > 40 else 0 for r, g in zip(rgb[0::3], rgb[1::3]))
with open(sys.argv[1], "rb") as f:
    photo = f.read()
if len(photo) != width * height * 3:
    sys.exit("tour: the detail photo is not 640 x 480")
glass = [(i % width, i // width) for i in range(width * height // 2)
         if photo[3 * i + 1] > photo[3 * i] + 12 and photo[3 * i + 1] > photo[3 * i + 2] + 25]
if len(glass) < 2000:
    sys.exit("tour: no window in the upper half of the detail photo")
frame = 24
left, right = max(min(x for x, _ in glass) - frame, 0), min(max(x for x, _ in glass) + frame, width - 1)
top, bottom = max(min(y for _, y in glass) - frame, 0), min(max(y for _, y in glass) + frame, height - 1)
for y in range(top, bottom + 1):
    for x in range(left, right + 1):
        if values[y * width + x] == 0:
            values[y * width + x] = 3
rows = b"".join(bytes(values[y * width:(y + 1) * width]) for y in range(height - 1, -1, -1))
palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
offset = 14 + 40 + len(palette)
header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 256)
sys.stdout.buffer.write(header + info + palette + rows)
' "$out/detail/DF001-photo.rgb" >"$out/detail/DF001-mask.bmp" ||
  fail "the mask of the detail photo could not be made (renders/DF001-mask.png, renders/DF001-desk.jpg)"
rm -f "$out/detail/DF001-photo.rgb"

# Carousel cards of each bubble (76 x 60): the default view, plain and lit.
# These and the small pictures below are drawn in one ImageMagick run.
source "$here/../lib/im-batch.sh"
python3 "$here/house.py" media "$out" || fail "house.py could not write the scripts and texts"
# The left edge of each card's cut (one Python run for all views): 456
# columns of the 2048 around the default yaw.
mapfile -t card_x < <(python3 -c '
import math, sys
for line in open(sys.argv[1]):
    yaw = float(line.split()[2])
    print(int((yaw / (2 * math.pi)) * 2048 - 228) % 2048)' "$out/views.txt")
view=0
while read -r code room yaw pitch pano; do
  x=${card_x[view]:?"no card position for view $code"}
  view=$((view + 1))
  im_draw "$out/pano/$pano.jpg" \( +clone \) +append -crop 456x360+"$x"+332 +repage -resize 76x60! \
    -type truecolor "BMP3:$out/pano/$code-card.bmp"
  im_draw "$out/pano/$code-card.bmp" -modulate 125,110 -bordercolor '#e8c060' -border 0 \
    -fill none -stroke '#e8c060' -strokewidth 2 -draw 'rectangle 1,1 74,58' \
    -type truecolor "BMP3:$out/pano/$code-card-lit.bmp"
done <"$out/views.txt"

# Direction indicator (198): 24 x 24, frames 0..8 arrows in the look
# directions of a 3 x 3 grid (4 the centre), 9 empty, 10 the hotspot sign.
# Magenta is the key colour.
# The arrows' corners for the frames 0..8, from one Python run.
mapfile -t arrow_points < <(python3 -c "
import math
for frame in range(9):
    h, v = frame % 3 - 1, frame // 3 - 1
    a = math.atan2(v, h)
    pts = [(9, 0), (-3, -7), (-3, 7)]
    print(' '.join('%.1f,%.1f' % (12 + x * math.cos(a) - y * math.sin(a), 12 + x * math.sin(a) + y * math.cos(a)) for x, y in pts))")
for frame in {0..10}; do
  printf -v file '%s/gui/ind%03d.bmp' "$out" "$frame"
  draw=()
  if [ "$frame" -eq 4 ]; then
    draw=(-fill '#f0e0b0' -stroke '#402010' -draw 'circle 12,12 12,8')
  elif [ "$frame" -eq 10 ]; then
    draw=(-fill '#e8c060' -stroke '#402010' -strokewidth 2 -draw 'circle 12,12 12,3' -fill '#402010' -stroke none
          -draw 'rectangle 11,9 13,17' -draw 'rectangle 11,6 13,7')
  elif [ "$frame" -ne 9 ]; then
    # an arrow from the centre towards (frame % 3 - 1, frame / 3 - 1), y
    # growing downwards
    points=${arrow_points[frame]:?"no arrow for frame $frame"}
    draw=(-fill '#f0e0b0' -stroke '#402010' -draw "polygon $points")
  fi
  im_draw -size 24x24 xc:magenta +antialias "${draw[@]}" -type truecolor "BMP3:$file"
done

# New-item animation (400): a label that flashes "Neu!" over ten frames.
for frame in {0..9}; do
  glow=$((40 + frame * 6))
  printf -v file '%s/gui/new%03d.bmp' "$out" "$frame"
  im_draw -size 99x40 xc:magenta +antialias -fill "rgb($((150 + glow)),$((110 + glow)),40)" -stroke '#402010' \
    -draw 'roundrectangle 2,2 96,37 8,8' -fill '#402010' -stroke none -font DejaVu-Sans-Bold -pointsize 20 \
    -gravity center -annotate +0+0 'Neu!' -type truecolor "BMP3:$file"
done
im_batch_run "the cards, the direction indicator and the new-item label" ||
  fail "ImageMagick could not draw the cards, the direction indicator or the new-item label (the label needs fonts-dejavu-core)"

# The overlays over the tour: room records and texts, the info panel's
# aspects (table 9) and the pictures of both.
step "overlays"
python3 "$here/overlays.py" "$out" || fail "overlays.py could not write the overlay texts"
bash "$here/overlays.sh" "$out" || fail "overlays.sh could not draw the overlay pictures"

# ------------------------------------------------------------------ sounds
step "sounds"
mkdir -p "$out/snd"
snd() { # file, sox arguments after the output
  local file="$out/snd/$1"
  shift
  sox -n -r 22050 -b 16 -c 1 -e signed-integer "$file" "$@" 2>"$file.err" ||
    fail "sox failed on $(basename "$file"): $(cat "$file.err")"
  rm -f "$file.err"
}
mix() { # out in... : mixes WAVE files into one, faded in and out over 30 ms
  # so that the loop meets itself at silence and a sound that runs out ends
  # without a click
  local file="$out/snd/$1"
  shift
  sox -m "$@" -r 22050 -b 16 -c 1 "$file" norm -18 fade q 0.03 -0 0.03 2>"$file.err" ||
    fail "sox failed mixing $(basename "$file"): $(cat "$file.err")"
  rm -f "$file.err"
}
# The tour's sounds are levelled against the loudest set that plays at once:
# a room's ambience (-18 dB peak), a random sound (at most -14 dB), a step
# (at most -22 dB) and two interface sounds (-17 dB each) add up to about
# 0.69 of full scale, so the mixer's sum never reaches it. Their loudness
# (RMS over the sound) lies with the rest of the disc's, between about -22
# and -42 dBFS: a bird's call over a room is no louder than a click.
# Parts of the ambiences.
snd tone-room.wav synth 8 brownnoise vol 0.25 lowpass 300
snd tone-wind.wav synth 8 brownnoise vol 0.6 lowpass 500 tremolo 0.3 60
snd tone-leaves.wav synth 8 pinknoise vol 0.25 highpass 1500 lowpass 6000 tremolo 0.5 40
snd tone-fire.wav synth 8 brownnoise vol 0.5 lowpass 900 tremolo 7 80
snd tone-crackle.wav synth 8 whitenoise vol 0.4 highpass 2000 tremolo 13 100 tremolo 3.7 100
snd tick.wav synth 0.02 sine 2200 fade 0 0.02 0.015 pad 0 0.98 repeat 7 vol 0.5
snd tock.wav synth 0.02 sine 1500 fade 0 0.02 0.015 pad 0.5 0.48 repeat 7 vol 0.4
snd tone-birds.wav synth 0.12 sine 3200-4200 fade 0 0.12 0.05 pad 0.3 1.58 repeat 3 vol 0.4
snd tone-quill.wav synth 0.3 pinknoise highpass 3000 vol 0.3 tremolo 30 100 pad 0.4 1.3 repeat 3
mix amb651.wav "$out/snd/tone-room.wav" "$out/snd/tick.wav" "$out/snd/tock.wav"
mix amb652.wav "$out/snd/tone-fire.wav" "$out/snd/tone-crackle.wav"
mix amb653.wav "$out/snd/tone-room.wav" "$out/snd/tick.wav" "$out/snd/tone-crackle.wav"
mix amb654.wav "$out/snd/tone-room.wav" "$out/snd/tone-wind.wav"
mix amb655.wav "$out/snd/tone-room.wav" "$out/snd/tone-quill.wav"
mix amb656.wav "$out/snd/tone-room.wav" "$out/snd/tone-leaves.wav"
mix amb657.wav "$out/snd/tone-wind.wav" "$out/snd/tone-leaves.wav"
mix amb658.wav "$out/snd/tone-leaves.wav" "$out/snd/tone-birds.wav" "$out/snd/tone-wind.wav"
# Footsteps: four steps each on wood (701-704), stone (705-708), gravel (709-712).
# They sit with the rooms' ambiences (about -32 dB RMS): peaks of -22 to -26
# dB, their energy in the knock of a sole (mostly above 250 Hz), not a low
# thud that drowns the room.
for k in 0 1 2 3; do
  snd "step$((701 + k)).wav" synth 0.09 pinknoise highpass $((200 + 20 * k)) lowpass $((1800 + 150 * k)) fade 0.001 0.09 0.085 pad 0.02 0.1 norm -22
  snd "step$((705 + k)).wav" synth 0.05 whitenoise lowpass $((2500 + 200 * k)) highpass 300 fade 0.001 0.05 0.04 pad 0.02 0.1 norm -24
  snd "step$((709 + k)).wav" synth 0.18 whitenoise highpass 1200 tremolo $((40 + 5 * k)) 90 fade 0.005 0.18 0.1 pad 0.02 0.1 norm -26
done
# Random sounds: bird calls (751, 752), a creaking board (753), a far church bell (754).
snd rnd751.wav synth 0.15 sine 2800-4600 synth 0.15 sine 4600-3000 fade 0 0.15 0.05 repeat 2 pad 0 0.3 norm -17
snd rnd752.wav synth 0.4 sine 1800-2600 tremolo 18 70 fade 0.02 0.4 0.1 pad 0 0.3 norm -14
snd rnd753.wav synth 0.5 sawtooth 70-110 lowpass 900 tremolo 23 80 fade 0.05 0.5 0.2 norm -16
snd rnd754.wav synth 3 sine 392 sine 784 sine 1176 fade 0 3 2.8 pad 0 0.5 repeat 2 norm -18
rm -f "$out/snd"/tone-*.wav "$out/snd/tick.wav" "$out/snd/tock.wav"

# ------------------------------------------------------------------ fragments
step "builder fragments"
cat "$out/de-lines.build" "$out/overlay-de.build" >"$out/QV_DE.build"
{
  echo "// The tour screen: direction indicator (11 frames) and new-item label (10 frames)."
  echo '198 10 "tour/gui/ind000.bmp" 3 0 0 2 255 0 255'
  echo '400 10 "tour/gui/new000.bmp" 3 0 0 2 255 0 255'
  echo "// Ambiences of the rooms (AMBIENT n -> 650 + n)"
  for id in {651..658}; do echo "$id 0 \"tour/snd/amb$id.wav\""; done
  echo "// Footsteps (FOOTSTEPS n -> 700 + n .. 703 + n): wood 1, stone 5, gravel 9"
  for id in {701..712}; do echo "$id 0 \"tour/snd/step$id.wav\""; done
  echo "// Random sounds (RANDOMk n -> 750 + n)"
  for id in 751 752 753 754; do echo "$id 0 \"tour/snd/rnd$id.wav\""; done
  cat "$out/overlay-gui.build"
} >"$out/QV_GUI.build"
{
  echo "// The alternate hall: the Diele in 1872, lit by an oil lamp."
  echo '6010 0 "tour/pano/alt6010.jpg"'
} >"$out/QV_extra.build"
rm -rf "$out/scenes" "$out/renders"
# plan.txt and plan-floors.txt stay: the disc check holds the plan as drawn against the rooms' boxes and
# names, and each place against the floor the house's facts put it on.
rm -f "$out/views.txt" "$out/room-items.txt" "$out"/*-lines.build "$out"/overlay-*.build
step "done"
