#!/usr/bin/env bash
# The title's interface texts in German: the strip's status, caption and hover
# texts, the welcome line, the room overlay's button texts, the tour info
# page's heading and the closing panel's pages (18226). Sources are UTF-8
# (lines.txt: one text a line; long/: one file a text); the archive holds them in code page 1252, as the picture fonts map it.
# Usage: make.sh OUTDIR TOOL
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: make.sh OUTDIR TOOL}"
stage="$(basename "$here")"
mkdir -p "$out/txt"
command -v iconv >/dev/null || { echo "texts: iconv not found: apt-get install libc-bin" >&2; exit 1; }
# The texts are handled as bytes (UTF-8 in, code page 1252 out).
export LC_ALL=C

# The archive a text goes to (into REPLY): ids from 18000 up are the language
# archive's. (No subshells a text: each costs a fork.)
fragment() { if (( $1 >= 18000 || $1 < 50 )); then REPLY="$out/QV_DE.build"; else REPLY="$out/QV_GUI.build"; fi; }
: > "$out/QV_DE.build"
: > "$out/QV_GUI.build"

add() { # id file-in-out
  local id=$1 file=$2
  fragment "$id"
  echo "$id 40 \"$stage/txt/${file##*/}\" 0" >> "$REPLY"
}

# lines.txt is converted whole by one iconv run (a process a text costs more
# than the conversion) and cut into its texts as bytes; when that fails, the
# texts are converted one by one to name the one that cannot be.
n=0
converted="$out/lines.cp1252"
if ! iconv -f UTF-8 -t CP1252 "$here/lines.txt" > "$converted" 2>/dev/null; then
  while IFS= read -r line; do
    [[ -z "$line" || "$line" == \#* ]] && continue
    if ! printf '%s' "${line#* }" | iconv -f UTF-8 -t CP1252 >/dev/null 2>&1; then
      echo "texts: lines.txt: text ${line%% *} has characters outside code page 1252" >&2; exit 1
    fi
  done < "$here/lines.txt"
  echo "texts: lines.txt could not be converted to code page 1252" >&2; exit 1
fi
while IFS= read -r line; do
  [[ -z "$line" || "$line" == \#* ]] && continue
  id="${line%% *}"
  text="${line#* }"
  if ! [[ "$id" =~ ^[0-9]+$ ]]; then echo "texts: lines.txt: no id at the start of \"$line\"" >&2; exit 1; fi
  printf '%s' "$text" > "$out/txt/$id.txt"
  add "$id" "$out/txt/$id.txt"
  n=$((n + 1))
done < "$converted"
rm -f "$converted"

# The long texts with the house's facts filled in ("{house:fonts}" in the
# closing panel's pages), all in one run.
command -v python3 >/dev/null || { echo "texts: python3 not found: apt-get install python3" >&2; exit 1; }
mkdir -p "$out/filled"
python3 - "$here/../facts" "$out/filled" "$here"/long/*.txt <<'PY' || { echo "texts: filling in the house's facts failed" >&2; exit 1; }
import os
import sys
sys.path.insert(0, sys.argv[1])
import house
for src in sys.argv[3:]:
    with open(src, encoding="utf-8") as f:
        text = house.fill(f.read())
    with open(os.path.join(sys.argv[2], os.path.basename(src)), "w", encoding="utf-8") as f:
        f.write(text)
PY
for src in "$out"/filled/*.txt; do
  id="${src##*/}"
  id="${id%.txt}"
  # Lines end in CR LF as the title's text readers expect of Windows texts.
  if ! sed 's/$/\r/' "$src" | iconv -f UTF-8 -t CP1252 > "$out/txt/$id.txt"; then
    echo "texts: $src has characters outside code page 1252" >&2; exit 1
  fi
  add "$id" "$out/txt/$id.txt"
  n=$((n + 1))
done
echo "texts: $n texts in $out"
