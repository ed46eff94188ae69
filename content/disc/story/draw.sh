#!/usr/bin/env bash
# Drawing helpers of the story stage: dark oak, brass and parchment as on the
# strip, with ImageMagick. Sourced by make.sh's job shares, which run in the
# stage's output folder. Every picture is a 24-bit BMP (the builder reads no
# PNG); magenta is the key colour of the shaped ones. A helper queues its
# ImageMagick commands (../lib/im-batch.sh) and each share draws all its
# pictures in one run (im_batch_run): a process start costs more than
# drawing a button. A step that reads a file an earlier step wrote (a
# texture, a plate, the whole screen before it is cut) comes later in the
# same job. The helpers that make draw primitives answer in REPLY, not on
# standard output: a command substitution costs a fork.
set -euo pipefail
if command -v magick >/dev/null 2>&1; then im=(magick); else im=(convert); fi
source "${BASH_SOURCE[0]%/*}/../lib/im-batch.sh"
FONT_SERIF_BOLD=DejaVu-Serif-Bold
INK='#3a2412'
SHINE='#fbefc0'
KEY='#ff00ff'
BRASS='gradient:#f1d98e-#8c6623'
PLAQUE='#33251a'

# plaques [DX DY [readout]]: the dark plaques under the upper band's and
# the storyline panel's light date and title texts (window coordinates
# x 465-600, y 32-83, shifted by -DX, -DY), as draw primitives into REPLY;
# with "readout" the date readout's (400-579, 110-130) as well, which stands
# on the backdrop. The middle and lowest bands' texts need none: they stand
# on the board itself (screen).
plaques() {
  local dx=${1:-0} dy=${2:-0} r rects=("458 27 606 87")
  [ "${3:-}" = readout ] && rects+=("394 106 580 133")
  REPLY=""
  for r in "${rects[@]}"; do
    read -r x0 y0 x1 y1 <<<"$r"
    REPLY+="${REPLY:+$'\n'}roundrectangle $((x0 - dx)),$((y0 - dy)) $((x1 - dx)),$((y1 - dy)) 4,4"
  done
}

# save IN OUT: IN (any picture ImageMagick reads) as a 24-bit BMP.
save() { im_draw "$1" -alpha off -type truecolor "BMP3:$2"; }

# wood W H SEED OUT: dark oak with horizontal grain.
wood() {
  im_draw -size "$1x$2" xc:gray50 -seed "$3" +noise Gaussian -virtual-pixel tile \
    -motion-blur 0x40+0 -blur 0x0.6 -normalize -level 10%,90% -colorspace sRGB -type truecolor \
    +level-colors '#1e1208','#5a3c22' -alpha off -type truecolor "BMP3:$4"
}

# vwood W H SEED OUT: the same grain running down.
vwood() {
  im_draw -size "$2x$1" xc:gray50 -seed "$3" +noise Gaussian -virtual-pixel tile \
    -motion-blur 0x40+0 -blur 0x0.6 -normalize -level 10%,90% -colorspace sRGB -type truecolor \
    +level-colors '#1e1208','#5a3c22' -rotate 90 -alpha off -type truecolor "BMP3:$4"
}

# paper W H SEED DARK LIGHT OUT: a dark parchment panel, mottled.
paper() {
  im_draw -size "$1x$2" xc:gray50 -seed "$3" +noise Random -virtual-pixel tile -blur 0x6 -normalize \
    -level 20%,80% -colorspace sRGB -type truecolor +level-colors "$4","$5" -alpha off -type truecolor "BMP3:$6"
}

# The motifs of the three bands, light lines on the dark panels (ImageMagick
# draw primitives in the panel's coordinates, into REPLY).
motif_house() { # a stepped gable with its door and windows, at the right
  local x=$1 y=$2
  REPLY="polyline $x,$((y + 100)) $x,$((y + 40)) $((x + 8)),$((y + 40)) $((x + 8)),$((y + 28)) $((x + 16)),$((y + 28)) \
$((x + 16)),$((y + 16)) $((x + 24)),$((y + 16)) $((x + 24)),$((y + 4)) $((x + 36)),$((y + 4)) $((x + 36)),$((y + 16)) \
$((x + 44)),$((y + 16)) $((x + 44)),$((y + 28)) $((x + 52)),$((y + 28)) $((x + 52)),$((y + 40)) $((x + 60)),$((y + 40)) \
$((x + 60)),$((y + 100))
rectangle $((x + 25)),$((y + 78)) $((x + 35)),$((y + 100))
rectangle $((x + 9)),$((y + 50)) $((x + 19)),$((y + 64)) rectangle $((x + 41)),$((y + 50)) $((x + 51)),$((y + 64))
rectangle $((x + 25)),$((y + 50)) $((x + 35)),$((y + 64)) rectangle $((x + 25)),$((y + 24)) $((x + 35)),$((y + 36))
rectangle $((x + 9)),$((y + 78)) $((x + 19)),$((y + 92)) rectangle $((x + 41)),$((y + 78)) $((x + 51)),$((y + 92))"
}
motif_town() { # roofs and the church tower of Wenslar along the bottom
  local x=$1 y=$2
  REPLY="polyline $x,$((y + 60)) $((x + 20)),$((y + 40)) $((x + 40)),$((y + 60)) $((x + 40)),$((y + 44)) \
$((x + 58)),$((y + 26)) $((x + 76)),$((y + 44)) $((x + 76)),$((y + 60)) $((x + 90)),$((y + 60)) $((x + 90)),$((y + 20)) \
$((x + 100)),$((y - 20)) $((x + 110)),$((y + 20)) $((x + 110)),$((y + 60)) $((x + 124)),$((y + 60)) $((x + 142)),$((y + 36)) \
$((x + 160)),$((y + 60)) $((x + 178)),$((y + 42)) $((x + 196)),$((y + 60)) $((x + 230)),$((y + 60))
line $((x + 100)),$((y - 20)) $((x + 100)),$((y - 32)) line $((x + 95)),$((y - 27)) $((x + 105)),$((y - 27))
rectangle $((x + 97)),$((y + 24)) $((x + 103)),$((y + 34))"
}
motif_world() { # a globe with its meridians and a compass line
  local x=$1 y=$2 r=$3
  REPLY="circle $x,$y $((x + r)),$y ellipse $x,$y $((r / 2)),$r 0,360 line $x,$((y - r)) $x,$((y + r))
line $((x - r)),$y $((x + r)),$y ellipse $x,$((y - r / 2)) $((r * 86 / 100)),$((r / 8)) 0,360
ellipse $x,$((y + r / 2)) $((r * 86 / 100)),$((r / 8)) 0,360
line $((x - r - 20)),$((y + r + 10)) $((x + r + 20)),$((y - r - 10))"
}

# plate W H TEXT OUT [POINTSIZE]: a brass plate with an engraved label, on
# the key colour.
plate() {
  local w=$1 h=$2 text=$3 out=$4 size=${5:-13}
  im_draw -size "${w}x${h}" xc:"$KEY" \
    \( -size "${w}x${h}" "$BRASS" \
       -fill none -stroke '#2a1a08' -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 4,4" \
       -stroke '#ffffff70' -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) 4,4" \
       -stroke none -font "$FONT_SERIF_BOLD" -pointsize "$size" -gravity center \
       -fill "$SHINE" -annotate +1+1 "$text" -fill "$INK" -annotate +0+0 "$text" \) \
    \( -size "${w}x${h}" xc:black +antialias -fill white -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 4,4" -threshold 50% \) \
    -composite -alpha off -type truecolor "BMP3:$out"
}

# screen OUT0 OUT1 OUT2: the storyline screen's background, 640 x 480, cut
# into the three bands (heights 138, 135, 207): an oak board with a light
# parchment panel per band, on which the cards' black titles read, its motif
# in faint lines and a brass plate with its name. The bands' dates and
# titles are light. The upper band's (and the storyline panel's) stand on a
# dark plaque at the right. The middle band's (x 48-183, y 201-253) and the
# lowest band's (17-152, 280-331) stand on the board itself: their panels
# leave it free there (the middle one's lower left corner, the lowest one's
# upper left), one stretch of oak between the two bands at the left. The
# storyline view hides the bands and their texts: a plaque there would stand
# empty, the board does not. The lowest band's plate sits above the strip's
# module selector (window y 390), below y 390 the strip would cover it but
# for a sliver beside the selector; the middle band's is short, left of
# where the storyline view's film stands (from x 82).
screen() {
  wood 640 480 21 screen.wood.bmp
  paper 628 128 31 '#d6c49c' '#eee2c4' screen.p0.bmp
  paper 628 125 32 '#cdcfac' '#e6e7cc' screen.p1.bmp
  paper 628 197 33 '#c3ccd2' '#e1e7ea' screen.p2.bmp
  plate 150 17 "Das Haus" screen.l0.bmp 11
  plate 72 20 "Die Stadt" screen.l1.bmp 11
  plate 150 24 "Die Welt" screen.l2.bmp
  local house town world
  motif_house 540 6; house=$REPLY
  motif_town 400 40; town=$REPLY
  motif_world 540 120 60; world=$REPLY
  plaques
  # The board's stretch at the left between the middle and the lowest
  # panels (window x 5-192, y 195-277 and 5-160, 277-338): oak again over
  # the panels' corners, and each panel's brass edge running round it.
  im_draw screen.wood.bmp \
    \( screen.p0.bmp -fill none -stroke '#b9a57c' -strokewidth 1.5 -draw "$house" \) -geometry +6+5 -composite \
    \( screen.p1.bmp -fill none -stroke '#aeb08a' -strokewidth 1.5 -draw "$town" \) -geometry +6+143 -composite \
    \( screen.p2.bmp -fill none -stroke '#a2b0bc' -strokewidth 1.5 -draw "$world" \) -geometry +6+278 -composite \
    \( screen.wood.bmp -crop 188x83+5+195 +repage \) -geometry +5+195 -composite \
    \( screen.wood.bmp -crop 156x62+5+277 +repage \) -geometry +5+277 -composite \
    -fill none -stroke '#8c6623' -strokewidth 2 \
    -draw "rectangle 5,4 634,133" -draw "polygon 5,142 634,142 634,268 192,268 192,195 5,195" \
    -draw "polygon 160,277 634,277 634,475 5,475 5,338 160,338" \
    -stroke '#f1d98e' -strokewidth 1 \
    -draw "rectangle 6,5 633,132" -draw "polygon 6,143 633,143 633,267 193,267 193,196 6,196" \
    -draw "polygon 161,278 633,278 633,474 6,474 6,339 161,339" \
    -fill "$PLAQUE" -stroke '#8c6623' -draw "$REPLY" -stroke none \
    screen.whole.bmp
  im_draw screen.whole.bmp \( screen.l0.bmp -transparent "$KEY" \) -geometry +60+6 -composite \
    \( screen.l1.bmp -transparent "$KEY" \) -geometry +7+149 -composite \
    \( screen.l2.bmp -transparent "$KEY" \) -geometry +18+356 -composite screen.bmp
  save 'screen.bmp[640x138+0+0]' "$1"
  save 'screen.bmp[640x135+0+138]' "$2"
  save 'screen.bmp[640x207+0+273]' "$3"
}

# backdrop OUT: the house as an old engraving, 360 x 281, behind the three
# bands (at window 221,17). The bands' rulers, posts, arrows and cards run
# over almost all of it, so it is light parchment with the engraving only a
# shade darker: calm under the bands, with the cards' black titles reading
# over it; the dark plaques of the screen lie under the upper band's texts
# and the date readout, which stand on it. "ANNO 1652" stands in the one
# row the bands leave free, between the middle band's ruler and the lower
# band's (window y 254-273, rows 237-256 here).
backdrop() {
  local w=360 h=281
  local house
  paper "$w" "$h" 41 '#d8c8a2' '#ece0c2' "$1.p.bmp"
  motif_house 0 0; house=$REPLY
  plaques 221 17 readout
  im_draw "$1.p.bmp" -fill none -stroke '#bfa97f' -strokewidth 1 \
    -draw "translate 60,30 scale 2,1.9 $house" \
    -stroke none -fill '#6e5638' -font "$FONT_SERIF_BOLD" -pointsize 11 -gravity North -annotate +0+241 "ANNO 1652" \
    -gravity NorthWest -fill "$PLAQUE" -stroke '#8c6623' -draw "$REPLY" \
    -fill none -stroke '#6e5638' -strokewidth 2 -draw "rectangle 1,1 $((w - 2)),$((h - 2))" \
    -alpha off -type truecolor "BMP3:$1"
}

# ribbon OUT: the fly-in picture, 345 x 285: a strip of parchment under a
# band's scale (its top 20 rows); the rest is the key colour.
ribbon() {
  im_draw -size 345x285 xc:"$KEY" \
    \( -size 345x20 gradient:'#a88c64-#dccca8' -fill '#8c6623' -draw "rectangle 0,0 344,1" -draw "rectangle 0,18 344,19" \) \
    -geometry +0+0 -composite -alpha off -type truecolor "BMP3:$1"
}

# scale W H OUT: a brass rule with tick marks every 23 pixels (ten days on a
# band), longer ones every 69 (about a month); vertical when H > W.
scale() {
  local w=$1 h=$2 out=$3 draw="" i len
  if [ "$w" -ge "$h" ]; then
    for ((i = 0; i < w; i += 23)); do
      len=4; (( i % 69 == 0 )) && len=8
      draw+="line $i,$((h - 1)) $i,$((h - len)) "
    done
    im_draw -size "${w}x${h}" gradient:'#f1d98e-#6a4a1c' -stroke '#2a1a08' -draw "$draw" \
      -stroke '#fff3c2' -draw "line 0,0 $((w - 1)),0" -alpha off -type truecolor "BMP3:$out"
  else
    for ((i = 0; i < h; i += 26)); do
      len=4; (( i % 78 == 0 )) && len=8
      draw+="line 0,$i $((len - 1)),$i "
    done
    im_draw -size "${h}x${w}" gradient:'#f1d98e-#6a4a1c' -rotate 90 -stroke '#2a1a08' -draw "$draw" \
      -stroke '#fff3c2' -draw "line $((w - 1)),0 $((w - 1)),$((h - 1))" -alpha off -type truecolor "BMP3:$out"
  fi
}

# rod W H OUT: the brass bar of the storyline view, 12 x 300.
rod() {
  im_draw -size "$2x$1" gradient:'#fff3c2-#6a4a1c' -rotate 90 -fill '#2a1a08' \
    -draw "rectangle 0,0 $(($1 - 1)),1" -draw "rectangle 0,$(($2 - 2)) $(($1 - 1)),$(($2 - 1))" \
    -alpha off -type truecolor "BMP3:$3"
}

# chevron X Y DIR: a double arrow head around (X, Y), pointing DIR
# (left, right, up, down), as draw primitives into REPLY.
chevron() {
  local x=$1 y=$2
  case "$3" in
    left) REPLY="polygon $((x - 8)),$y $((x + 2)),$((y - 10)) $((x + 2)),$((y - 5)) $((x - 3)),$y $((x + 2)),$((y + 5)) $((x + 2)),$((y + 10)) polygon $x,$y $((x + 10)),$((y - 10)) $((x + 10)),$((y - 5)) $((x + 5)),$y $((x + 10)),$((y + 5)) $((x + 10)),$((y + 10))" ;;
    right) REPLY="polygon $((x + 8)),$y $((x - 2)),$((y - 10)) $((x - 2)),$((y - 5)) $((x + 3)),$y $((x - 2)),$((y + 5)) $((x - 2)),$((y + 10)) polygon $x,$y $((x - 10)),$((y - 10)) $((x - 10)),$((y - 5)) $((x - 5)),$y $((x - 10)),$((y + 5)) $((x - 10)),$((y + 10))" ;;
    up) REPLY="polygon $x,$((y - 8)) $((x - 10)),$((y + 2)) $((x - 5)),$((y + 2)) $x,$((y - 3)) $((x + 5)),$((y + 2)) $((x + 10)),$((y + 2)) polygon $x,$y $((x - 10)),$((y + 10)) $((x - 5)),$((y + 10)) $x,$((y + 5)) $((x + 5)),$((y + 10)) $((x + 10)),$((y + 10))" ;;
    down) REPLY="polygon $x,$((y + 8)) $((x - 10)),$((y - 2)) $((x - 5)),$((y - 2)) $x,$((y + 3)) $((x + 5)),$((y - 2)) $((x + 10)),$((y - 2)) polygon $x,$y $((x - 10)),$((y - 10)) $((x - 5)),$((y - 10)) $x,$((y - 5)) $((x + 5)),$((y - 10)) $((x + 10)),$((y - 10))" ;;
  esac
}

# band_end W H SIDE OUT: the end of a band. Its scroll arrow answers over the
# 66 columns at its inner side (towards the scale), the band's whole height:
# there a brass plate of that whole size with a double arrow pointing
# outwards (SIDE left: to the left), so that what answers looks as large as
# it is and the cards and the scale that it covers go under it; beside it,
# further out, a turned oak roller; the rest is the key colour. ROLLER (default H) is
# the roller's length from the top: the upper band's right end stops its
# roller above the date readout, whose year begins under it.
band_end() {
  local w=$1 h=$2 side=$3 out=$4 rh=${5:-$2} rx px dir
  if [ "$side" = left ]; then px=$((w - 66)); rx=$((px - 18)); dir=left; else px=0; rx=66; dir=right; fi
  vwood 18 "$rh" 51 "$out.roller.bmp"
  chevron $((px + 33)) $((h / 2)) $dir
  im_draw -size "${w}x${h}" xc:"$KEY" \
    \( "$out.roller.bmp" \( -size "${rh}x18" gradient:'#ffffff-#000000' -rotate 90 -function sinusoid 1,-90,0.35,0.65 \) \
       -compose multiply -composite -compose over \) -geometry "+$rx+0" -composite \
    -fill '#8c6623' -draw "rectangle $rx,0 $((rx + 17)),5" -draw "rectangle $rx,$((rh - 6)) $((rx + 17)),$((rh - 1))" \
    -fill '#f1d98e' -draw "rectangle $rx,1 $((rx + 17)),2" -draw "rectangle $rx,$((rh - 5)) $((rx + 17)),$((rh - 4))" \
    +antialias -fill '#2a1a08' -draw "roundrectangle $px,0 $((px + 65)),$((h - 1)) 6,6" \
    -fill '#c9a352' -draw "roundrectangle $((px + 1)),1 $((px + 64)),$((h - 2)) 6,6" \
    -fill none -stroke '#8c6623' -draw "roundrectangle $((px + 4)),4 $((px + 61)),$((h - 5)) 4,4" -stroke none \
    -antialias -fill "$SHINE" -draw "translate 1,1 $REPLY" \
    -fill "$INK" -draw "$REPLY" \
    -alpha off -type truecolor "BMP3:$out"
}

# panel_end W H SIDE OUT: the upper or lower end of the storyline panel. Its
# arrow answers over the 66 rows at its inner side, the panel's whole width:
# there the plate of that whole size, pointing up (top) or down; the roller
# lies across the outer edge.
panel_end() {
  local w=$1 h=$2 side=$3 out=$4 ry py dir
  if [ "$side" = top ]; then py=$((h - 66)); ry=0; dir=up; else py=0; ry=$((h - 18)); dir=down; fi
  wood "$w" 18 52 "$out.roller.bmp"
  chevron $((w / 2)) $((py + 33)) $dir
  im_draw -size "${w}x${h}" xc:"$KEY" \
    \( "$out.roller.bmp" \( -size "${w}x18" gradient:'#ffffff-#000000' -function sinusoid 1,-90,0.35,0.65 \) \
       -compose multiply -composite -compose over \) -geometry "+0+$ry" -composite \
    -fill '#8c6623' -draw "rectangle 0,$ry 5,$((ry + 17))" -draw "rectangle $((w - 6)),$ry $((w - 1)),$((ry + 17))" \
    +antialias -fill '#2a1a08' -draw "roundrectangle 0,$py $((w - 1)),$((py + 65)) 6,6" \
    -fill '#c9a352' -draw "roundrectangle 1,$((py + 1)) $((w - 2)),$((py + 64)) 6,6" \
    -fill none -stroke '#8c6623' -draw "roundrectangle 4,$((py + 4)) $((w - 5)),$((py + 61)) 4,4" -stroke none \
    -antialias -fill "$SHINE" -draw "translate 1,1 $REPLY" \
    -fill "$INK" -draw "$REPLY" \
    -alpha off -type truecolor "BMP3:$out"
}

# arrow W H LIT OUT: the scroll arrow's own picture, laid over the end's
# plate, which it covers whole. The same picture serves both directions (the
# cursor tells which): at rest only four brass corner studs; under the
# pointer (LIT 1) a warm ring of light along the plate's edge as well.
arrow() {
  local w=$1 h=$2 lit=$3 out=$4 draw
  draw="circle 8,8 8,10 circle $((w - 9)),8 $((w - 9)),10 circle 8,$((h - 9)) 8,$((h - 7)) circle $((w - 9)),$((h - 9)) $((w - 9)),$((h - 7))"
  if [ "$lit" = 1 ]; then
    im_draw -size "${w}x${h}" xc:"$KEY" +antialias -fill none -stroke '#ffd66a' -strokewidth 3 \
      -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) 6,6" \
      -stroke '#fff3c2' -strokewidth 1 -draw "roundrectangle 4,4 $((w - 5)),$((h - 5)) 4,4" \
      -stroke none -fill '#6a4a1c' -draw "$draw" -alpha off -type truecolor "BMP3:$out"
  else
    im_draw -size "${w}x${h}" xc:"$KEY" +antialias -fill '#6a4a1c' -draw "$draw" -alpha off -type truecolor "BMP3:$out"
  fi
}

# board OUT: the small oak board behind the next and previous buttons,
# 171 x 131, rounded, with a brass edge, drawn in its top left 54 x 74 only
# (window x 455-508, y 96-169), the rest the key colour: the storyline
# panel's cards run from x 510 on, and the item viewer's side bar begins at
# y 179. The mask's rounded edge is stroked as well as filled, one pixel
# wider than the fill alone.
board() {
  wood 171 131 61 "$1.wood.bmp"
  im_draw -size 171x131 xc:"$KEY" \
    \( "$1.wood.bmp" -fill none -stroke '#8c6623' -strokewidth 2 -draw "roundrectangle 1,1 52,72 8,8" \
       -stroke '#f1d98e' -strokewidth 1 -draw "roundrectangle 3,3 50,70 7,7" \) \
    \( -size 171x131 xc:black +antialias -fill white -stroke white -strokewidth 1 -draw "roundrectangle 0,0 53,73 8,8" \
       -threshold 50% \) \
    -composite -alpha off -type truecolor "BMP3:$1"
}

# step_button W H DIR STATE OUT: a brass button with a chevron (up: next, a
# later event; down: previous) in the states normal, pressed, hover, disabled.
step_button() {
  local w=$1 h=$2 dir=$3 state=$4 out=$5 fill ink=$INK shine=$SHINE dx=0 y1 y2 y3
  case "$state" in
    normal) fill='gradient:#f1d98e-#8c6623' ;;
    hover) fill='gradient:#fff3c2-#b8913c' ;;
    pressed) fill='gradient:#7d5b1f-#d9b866'; dx=1 ;;
    disabled) fill='gradient:#b9b2a3-#77705f'; ink='#6d675c'; shine='#cfc9bb' ;;
  esac
  local cx=$((w / 2 + dx)) cy=$((h / 2 + dx))
  if [ "$dir" = up ]; then y1=$((cy - 4)); y2=$((cy + 3)); else y1=$((cy + 4)); y2=$((cy - 3)); fi
  y3=$y2
  local icon="polygon $cx,$y1 $((cx - 7)),$y2 $((cx + 7)),$y3"
  im_draw -size "${w}x${h}" xc:"$KEY" \
    \( -size "${w}x${h}" "$fill" -fill none -stroke '#2a1a08' -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 4,4" \
       -stroke '#ffffff70' -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) 4,4" -stroke none \
       -fill "$shine" -draw "translate 1,1 $icon" -fill "$ink" -draw "$icon" \) \
    \( -size "${w}x${h}" xc:black +antialias -fill white -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 4,4" -threshold 50% \) \
    -composite -alpha off -type truecolor "BMP3:$out"
}

# The symbols of the storylines, around (0, 0), about 30 pixels across (into
# REPLY).
symbol() {
  case "$1" in
    gable) REPLY="polygon -12,14 -12,-2 -8,-2 -8,-6 -4,-6 -4,-10 4,-10 4,-6 8,-6 8,-2 12,-2 12,14 3,14 3,6 -3,6 -3,14" ;;
    key) REPLY="circle -7,0 -7,7 rectangle -1,-2 14,2 rectangle 8,2 10,8 rectangle 12,2 14,6" ;;
    scales) REPLY="rectangle -1,-12 1,12 rectangle -13,-9 13,-7 polygon -13,-7 -17,3 -9,3 polygon 13,-7 9,3 17,3 rectangle -7,11 7,13" ;;
    flame) REPLY="path 'M 2,-15 C 4,-6 12,-4 10,6 C 9,12 -9,12 -10,6 C -11,0 -8,-3 -6,-8 C -5,-3 -3,-2 -2,-1 C -1,-6 0,-10 2,-15 Z' fill '#00000060' path 'M 0,0 C 3,3 5,5 3,9 C 2,11 -3,11 -4,9 C -5,6 -2,4 0,0 Z'" ;;
    people) REPLY="circle -6,-7 -6,-3 circle 6,-7 6,-3 ellipse -6,11 6,10 180,360 ellipse 6,11 6,10 180,360" ;;
    hammer) REPLY="polygon -12,-10 4,-10 6,-6 4,-2 -12,-2 rectangle -5,-2 -1,14" ;;
    swords) REPLY="polygon -12,-13 -9,-13 10,9 8,11 polygon 12,-13 9,-13 -10,9 -8,11 rectangle -12,8 -6,10 rectangle 6,8 12,10" ;;
  esac
}

# medallion COLOUR SYMBOL OUT: the storyline's picture, 51 x 51: a brass ring
# round a field of the storyline's colour with its symbol engraved, on oak.
medallion() {
  local colour=$1 sym=$2 out=$3
  wood 51 51 71 "$out.wood.bmp"
  symbol "$sym"
  im_draw "$out.wood.bmp" -fill '#00000070' -draw "circle 26,27 26,49" \
    -fill '#5e4516' -draw "circle 25,25 25,48" -fill '#d9b866' -draw "circle 25,25 25,47" \
    -fill "$colour" -draw "circle 25,25 25,43" -fill '#ffffff30' -draw "ellipse 19,16 10,5 0,360" \
    -fill '#00000080' -draw "translate 26,26 $REPLY" \
    -fill "$SHINE" -draw "translate 25,25 $REPLY" \
    -alpha off -type truecolor "BMP3:$out"
}

# marker W H COLOUR STATE OUT: an event card's icon, a small enamel tab of
# the storyline's colour in a brass rim: normal, pressed (darker), hover
# (lighter) and highlight (the event the band or panel stands at: lit, with a
# white core).
marker() {
  local w=$1 h=$2 colour=$3 state=$4 out=$5 face rim='#8c6623'
  case "$state" in
    normal) face=$colour ;;
    pressed) face="$colour"; rim='#3a260c' ;;
    hover) face="$colour" ;;
    highlight) face="$colour"; rim='#fff3c2' ;;
  esac
  local mod=100
  case "$state" in pressed) mod=70 ;; hover) mod=140 ;; highlight) mod=160 ;; esac
  local lit=()
  [ "$state" = highlight ] && lit=(-fill '#ffffff' -draw "rectangle $(((w - 1) / 2 - 1)),$(((h - 1) / 2 - 1)) $(((w - 1) / 2 + 1)),$(((h - 1) / 2 + 1))")
  im_draw -size "${w}x${h}" xc:"$rim" \
    \( -size "$((w - 2))x$((h - 2))" xc:"$face" -modulate "$mod" \) -geometry +1+1 -composite "${lit[@]}" \
    -alpha off -type truecolor "BMP3:$out"
}
