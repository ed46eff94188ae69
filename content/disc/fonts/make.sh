#!/usr/bin/env bash
# The title's twelve picture fonts: glyphs at 500+i and their metrics at 520+i
# (the builder makes both from one line: an alpha strip and a FONT record; the
# title reads the strip of 500+i and the record of 520+i). Drawn from DejaVu
# Serif, DejaVu Sans and Liberation Serif through fontconfig and FreeType when the archive is
# built, so this stage only checks the faces and writes the fragment. Font 4
# is the exception: the strip's link text stands right-aligned at the end of
# the strip's bar with its shadow one pixel right of it, so its glyphs carry a
# blank right column (margin.py); the stage draws it with TOOL's builder, adds
# the column and gives the builder the two media to copy.
# Usage: make.sh OUTDIR TOOL
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: make.sh OUTDIR TOOL}"
tool="${2:?usage: make.sh OUTDIR TOOL}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[ -x "$tool" ] || { echo "fonts: ostrevan-tool not found at $tool" >&2; exit 1; }
tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"

# index face size style (style 1 = bold, 2 = italic, 3 = both)
fonts=(
  "0 DejaVu_Sans 10 0"    # small print
  "1 DejaVu_Sans 12 0"    # plain text
  "2 DejaVu_Serif 12 0"   # list items, headings of lists
  "3 DejaVu_Serif 14 1"   # event cards (drawn from the alpha strip)
  "4 DejaVu_Sans 11 0"    # the strip's link text and the storyline's date
                          # readout; one blank column right of each glyph
  "5 DejaVu_Serif 11 0"   # list rows, room overlay texts
  "6 DejaVu_Serif 12 3"   # headings ("<kopje>"), companion lists: bold
                          # italic, so that the list's items rolling through
                          # the hover bar, centred and faint, read as a
                          # reflection in it, set apart from the upright rows
  "7 Liberation_Serif 12 0" # closing panel text, chosen titles, the storyline's
                            # dates and date readout: narrow digits, so that "1942," fits the 30
                            # pixels of a band's year and "14." its 17 of the day
  "8 DejaVu_Serif 13 0"   # the strip's caption and status lines
  "9 DejaVu_Serif 18 0"   # large labels
  "10 DejaVu_Serif 11 0"  # running text of the tour's info page
  "11 DejaVu_Serif 12 1"  # overlay headings
)

# The faces come from the house's facts (content/disc/facts/house.py), which
# the credits name too: a face of the table above that is not one of them
# stops the stage.
command -v python3 >/dev/null || { echo "fonts: python3 not found: apt-get install python3" >&2; exit 1; }
mapfile -t faces < <(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import house; print("\n".join(house.FONTS))' \
  "$here/../facts") && [ "${#faces[@]}" -gt 0 ] ||
  { echo "fonts: reading the fonts of content/disc/facts/house.py failed" >&2; exit 1; }
for line in "${fonts[@]}"; do
  read -r _ face _ <<<"$line"
  known=0
  for f in "${faces[@]}"; do [ "${face//_/ }" = "$f" ] && known=1; done
  [ "$known" = 1 ] || { echo "fonts: the face \"${face//_/ }\" is not one of the fonts of content/disc/facts/house.py (${faces[*]})" >&2; exit 1; }
done
command -v fc-list >/dev/null || { echo "fonts: fc-list not found: apt-get install fontconfig" >&2; exit 1; }
for face in "${faces[@]}"; do
  if ! fc-list : family | grep -qx "$face\(,.*\)\?"; then
    echo "fonts: the face \"$face\" is not installed: apt-get install fonts-dejavu-core fonts-liberation" >&2
    exit 1
  fi
done

# Indexes whose glyphs get a blank right margin of this many columns.
declare -A margin=([4]=1)
# margined INDEX FACE SIZE STYLE: the font drawn by the builder alone, read
# back, widened by margin.py into font4-glyphs.mf and font4-metrics.mf.
margined() {
  local index=$1 face=$2 size=$3 style=$4 tmp="$out/draw$1"
  mkdir -p "$tmp"
  printf '%d -11 "%s" %d %d\n' "$((500 + index))" "$face" "$size" "$style" > "$tmp/font.txt"
  (cd "$tmp" && "$tool" archive build font.txt font.msf font.log >/dev/null && "$tool" archive extract font.msf x >/dev/null) ||
    { echo "fonts: drawing font $index with $tool failed (log $tmp/font.log)" >&2; exit 1; }
  python3 "$here/margin.py" "$tmp/x/Media$(printf %04d $((500 + index))).mf" \
    "$tmp/x/Media$(printf %04d $((500 + index)))_2.mf" "${margin[$index]}" \
    "$out/font$index-glyphs.mf" "$out/font$index-metrics.mf"
  rm -rf "$tmp"
}
{
  echo "// Picture fonts: glyph strips 500-511 and metrics 520-531 (content/disc/fonts)"
  echo "// Code 0 copies a font drawn by this stage: its glyph strip and its metrics"
  for row in "${fonts[@]}"; do
    read -r index face size style <<<"$row"
    face="${face//_/ }"
    if [ -n "${margin[$index]:-}" ]; then
      margined "$index" "$face" "$size" "$style"
      for id in $((500 + index)) $((520 + index)); do
        echo "$id 0 \"fonts/font$index-glyphs.mf\""
        echo "$id 0 \"fonts/font$index-metrics.mf\""
      done
      continue
    fi
    echo "$((500 + index)) -11 \"$face\" $size $style"
    echo "$((520 + index)) -11 \"$face\" $size $style"
  done
} > "$out/QV_GUI.build"
echo "fonts: 12 picture fonts in $out/QV_GUI.build"
