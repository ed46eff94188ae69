#!/usr/bin/env python3
"""Checks the front of the house that the launchers' pictures draw
(content/launchers/front.py, drawn by content/launchers/make-disc.sh) against
the house's facts (content/disc/facts/house.py), by counting what the
drawing's MVG draws:
  - the gable's steps: the levels of the front's outline (its polygon of
    most points) above the eaves, the highest rectangle across the whole
    front;
  - the windows (rectangles in the dark of a window's pane): those above
    the eaves are the gable's, the row beside the door the ground floor's,
    each other row an upper floor;
  - the door (the rectangle in the door's oak) in the middle of the front,
    standing on its foot;
  - the outline in the brick of the facts.
Then draws the front of looks that differ from the facts in one count each
(a 4-step gable, ...) and checks that each is found.

Usage: check_launcher_front.py [--mvg FILE]
  --mvg  checks the drawing in FILE (MVG) against the facts instead, and
         nothing else
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "content", "launchers"))
import front  # noqa: E402  (it puts the facts' folder on the path)
import house  # noqa: E402  (content/disc/facts/house.py)

HOUSE_HOME = "content/disc/facts/house.py"

TOKEN = re.compile(r"""fill\s+(?:"([^"]*)"|'([^']*)'|(\S+))"""
                   r"|rectangle\s+(-?[\d.]+),(-?[\d.]+)\s+(-?[\d.]+),(-?[\d.]+)"
                   r"|polygon((?:\s+-?[\d.]+,-?[\d.]+)+)"
                   r"""|path\s+(?:"[^"]*"|'[^']*')""")


def shapes(mvg):
    """(fill, kind, numbers) of every rectangle and polygon of MVG, in its order."""
    colour, out = None, []
    for m in TOKEN.finditer(mvg):
        if m.group(0).startswith("fill"):
            colour = (m.group(1) or m.group(2) or m.group(3)).lower()
        elif m.group(4) is not None:
            x0, y0, x1, y1 = (float(m.group(k)) for k in range(4, 8))
            out.append((colour, "rectangle", (min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1))))
        elif m.group(8) is not None:
            out.append((colour, "polygon", [tuple(float(v) for v in p.split(","))
                                            for p in m.group(8).split()]))
    return out


def rows(boxes):
    """BOXES grouped into rows of overlapping height, from the top down."""
    out = []
    for b in sorted(boxes, key=lambda b: b[1]):
        if out and b[1] < max(r[3] for r in out[-1]):
            out[-1].append(b)
        else:
            out.append([b])
    return out


def problems(mvg, look):
    """What the front drawn by MVG says otherwise than LOOK (the facts' look)."""
    found = []
    drawn = shapes(mvg)
    polygons = [(c, pts) for c, kind, pts in drawn if kind == "polygon"]
    if not polygons:
        return ["the drawing has no outline of the front (no polygon)"]
    brick, outline = max(polygons, key=lambda p: len(p[1]))
    if brick != front.colour(look["brick"]):
        found.append("the front is drawn in %s, not in the brick of its look %s" % (brick, front.colour(look["brick"])))
    left, right = min(p[0] for p in outline), max(p[0] for p in outline)
    foot = max(p[1] for p in outline)
    middle = (left + right) / 2
    rectangles = [(c, b) for c, kind, b in drawn if kind == "rectangle"]
    across = [b for _, b in rectangles if b[0] <= left and b[2] >= right and b[3] < foot - 1]
    if not across:
        return found + ["the drawing has no cornice across the front at its eaves"]
    eaves = (min(across, key=lambda b: b[1])[1] + min(across, key=lambda b: b[1])[3]) / 2
    steps = len({round(p[1]) for p in outline if p[1] < eaves - 1})
    if steps != look["gable_steps"]:
        found.append("the gable has %d steps; the facts give %d" % (steps, look["gable_steps"]))
    windows = [b for c, b in rectangles if c == front.PANE.lower()]
    gable = [b for b in windows if b[3] < eaves]
    if len(gable) != look["gable_windows"]:
        found.append("the gable has %d windows; the facts give %d" % (len(gable), look["gable_windows"]))
    below = rows([b for b in windows if b[3] >= eaves])
    doors = [b for c, b in rectangles if c == front.DOOR.lower()]
    if doors:
        door = (min(b[0] for b in doors), min(b[1] for b in doors), max(b[2] for b in doors), max(b[3] for b in doors))
        if look["door"] == "middle" and abs((door[0] + door[2]) / 2 - middle) > 1:
            found.append("the door stands at x %g, not in the middle of the front (%g)" % ((door[0] + door[2]) / 2, middle))
        if door[3] < foot - 4:
            found.append("the door ends at y %g, above the front's foot (%g)" % (door[3], foot))
        below = [r for r in below if not any(b[1] < door[3] and b[3] > door[1] for b in r)]
    else:
        # the ground floor is then the lowest row
        found.append("the front has no door (a rectangle in %s)" % front.DOOR)
        below = below[:-1]
    return found + house.upper_floors_told(below, look)


# Looks that differ from the facts in one count each, and what the check
# must find in their drawing.
FAULTS = [
    ("a 4-step gable", dict(gable_steps=4), "the gable has 4 steps; the facts give 6"),
    ("three windows a floor", dict(windows_per_upper_floor=3), "upper floor 1 has 3 windows; the facts give 4"),
    ("one upper floor", dict(floors=1), "the front has 1 upper floors of windows; the facts give 2"),
    ("two windows in the gable", dict(gable_windows=2), "the gable has 2 windows; the facts give 3"),
    ("another brick", dict(brick=(122, 59, 40)), "the front is drawn in #7a3b28, not in the brick of its look"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mvg")
    args = parser.parse_args()
    failed = []
    if args.mvg:
        with open(args.mvg, encoding="utf-8") as f:
            failed += problems(f.read(), house.LOOK)
    else:
        failed += problems(front.mvg(), house.LOOK)
        for name, change, message in FAULTS:
            told = problems(front.mvg(dict(house.LOOK, **change)), house.LOOK)
            if not any(message in t for t in told):
                failed.append("the drawing of %s is not found out (expected %r; found %s)" % (name, message, told or "nothing"))
    for problem in failed:
        print("launchers' front: %s (%s)" % (problem, HOUSE_HOME), file=sys.stderr)
    if failed:
        sys.exit(1)
    print("launchers' front: as the house's facts give it")


if __name__ == "__main__":
    main()
