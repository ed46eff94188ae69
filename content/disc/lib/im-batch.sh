# Draws many small pictures in one ImageMagick process instead of one each:
# a process start costs more than drawing a button. Sourced by the stages'
# scripts (content/disc/lib is part of every stage's hash).
#
#   im_draw ARGS... OUT    queues one picture: the arguments as on a
#                          `convert ARGS... OUT` command line. Nothing is
#                          drawn yet, so nothing can fail here.
#   im_batch_run WHAT      draws every queued picture in one process (WHAT
#                          names them in the error message) and fails when
#                          any of them fails: the one place to check.
#
# Each picture is drawn in its own parentheses, and -respect-parentheses gives
# each the settings it would have had in a process of its own (fill, stroke,
# font, gravity, antialiasing start afresh). That option also keeps a setting
# made inside a picture's own inner parentheses from reaching past them: a
# command that draws on such a leak (a stroke set in one group and still on
# in the next) draws otherwise here than alone, so queue only commands that
# set what each group uses (the tour's, carousel's, panel's, strip's and
# storyline's pictures come out byte for byte as from separate runs). The
# pictures are drawn in the order queued: one may read a file that an
# earlier one wrote. The program is "${im[@]}" when the caller has set im
# (magick or convert), else convert.
im_batch_args=()
im_batch_count=0

im_draw() { # ARGS... OUT
  im_batch_args+=(\( "${@:1:$#-1}" -write "${@: -1}" +delete \))
  im_batch_count=$((im_batch_count + 1))
}

im_batch_run() { # WHAT
  local program=(convert)
  [ -n "${im[*]:-}" ] && program=("${im[@]}")
  [ "$im_batch_count" -gt 0 ] || return 0
  # null: is a placeholder image: the pictures are written by -write, and the
  # command's own output (null:) writes nothing.
  if ! command "${program[@]}" -respect-parentheses null: "${im_batch_args[@]}" null:; then
    echo "ImageMagick failed drawing ${1:-pictures} ($im_batch_count pictures in one run)" >&2
    return 1
  fi
  im_batch_args=()
  im_batch_count=0
}
