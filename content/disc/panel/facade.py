#!/usr/bin/env python3
"""The closing panel's house at dusk (320 x 240), as content/disc/facts/house.py
describes its front: the brick, the upper floors with their windows, the
gable's steps and windows, the door in the middle of the ground floor under
the lintel with the year, between its dark neighbours.

  facade.py windows   the panes that light up, a line a window (left top
                      right bottom), in the order they go dark at the end:
                      the gable's from the top, then each floor from the
                      top down, in a row from its ends inwards
  facade.py mvg       the ImageMagick draw primitives (MVG) of the
                      neighbours and the front without its panes; make.sh
                      draws the panes over it from the windows' list

The proportions are the opening movie's house (the ground floor 4 m high,
each upper floor 3.5 m, the gable's steps 1 m high and 0.8 m in), the front
standing on the pavement at y FOOT, as large as the picture holds. The
colours are the facts' own, darkened for the dusk.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "facts"))
sys.path.insert(0, os.path.join(HERE, "..", "aspects"))
import backdrop  # noqa: E402 - the stepped gable's outline and coping stones
import house  # noqa: E402

WIDTH, HEIGHT = 320, 240
FOOT, CENTRE, SKY_TOP = 205, 160, 8
HALF = 5.5
GROUND, STOREY = 4.0, 3.5
STEP_UP, STEP_IN = 1.0, 0.8
BEAM = 1.0                 # the hoist beam over the gable's top step

LOOK = house.LOOK
UPPER = LOOK["floors"]
STEPS = LOOK["gable_steps"]
EAVES = GROUND + STOREY * UPPER
TOP = EAVES + STEP_UP * STEPS
SCALE = (FOOT - SKY_TOP) / (TOP + BEAM)


ELEVATION = backdrop.Elevation(CENTRE, FOOT, SCALE)
x, y, box = ELEVATION.x, ELEVATION.y, ELEVATION.box


def dusk(colour, light):
    return "#%02x%02x%02x" % tuple(round(c * light) for c in colour)


BRICK = dusk(LOOK["brick"], 0.79)
STONE = dusk(LOOK["stone"], 0.9)


def rows():
    """The windows in rows from the top down: (count, bottom, width,
    height) in metres, and the x of each window's left edge."""
    lower = (LOOK["gable_windows"] + 1) // 2
    gable = [(LOOK["gable_windows"] - lower, EAVES + 3.4, 0.9, 1.3), (lower, EAVES + 1.0, 1.1, 1.6)]
    out = []
    for count, bottom, width, height in gable:
        if count:
            out.append([(centre - width / 2, bottom, width, height)
                        for centre in ((k - (count - 1) / 2) * 2.7 for k in range(count))])
    pitch = 2 * HALF / LOOK["windows_per_upper_floor"]
    for floor in reversed(range(UPPER)):
        out.append([(-HALF + pitch * (k + 0.5) - 0.65, GROUND + 0.6 + STOREY * floor, 1.3, 2.1)
                    for k in range(LOOK["windows_per_upper_floor"])])
    # The ground floor: the shop windows either side of the door.
    out.append([(-HALF + 1.1, 0.9, 1.9, 2.3), (HALF - 3.0, 0.9, 1.9, 2.3)])
    return out


def from_the_ends(row):
    """ROW's windows from its ends inwards: left, right, second left..."""
    order, left, right = [], 0, len(row) - 1
    while left <= right:
        order.append(row[left])
        if right != left:
            order.append(row[right])
        left, right = left + 1, right - 1
    return order


def windows():
    """(left, top, right, bottom) in pixels of every pane, in the order
    they go dark."""
    return [(x(l), y(b + h), x(l + w), y(b)) for row in rows() for l, b, w, h in from_the_ends(row)]


def mvg():
    if LOOK["door"] != "middle":
        raise ValueError("a door at %r is not drawn (content/disc/facts/house.py)" % LOOK["door"])
    left, right = x(-HALF) - 2, x(HALF) + 2
    out = ["stroke none",
           # the neighbours, dark against the sky
           "fill '#1c1a24'", "polygon 0,120 30,120 30,96 60,96 60,120 %d,120 %d,%d 0,%d" % (left, left, HEIGHT, HEIGHT),
           "fill '#201c26'", "polygon %d,110 %d,90 %d,110 %d,100 %d,100 %d,%d %d,%d"
           % (right, right + 20, right + 40, right + 40, WIDTH, WIDTH, HEIGHT, right, HEIGHT),
           # the front
           "fill '%s'" % BRICK,
           "polygon " + " ".join("%d,%d" % (x(px), y(py)) for px, py in
                                 backdrop.stepped_outline(HALF, EAVES, STEPS, STEP_IN, STEP_UP)),
           "fill '%s'" % STONE]
    # The cornices between the floors and at the eaves, the coping stones.
    for k in range(UPPER):
        out.append(box(-HALF, GROUND + STOREY * k - 0.15, HALF, GROUND + STOREY * k + 0.15))
    out.append(box(-HALF - 0.15, EAVES - 0.15, HALF + 0.15, EAVES + 0.15))
    out.append(box(-HALF - 0.2, -0.2, HALF + 0.2, 0.1))
    out += [box(*stone) for stone in backdrop.coping_stones(HALF, EAVES, STEPS, STEP_IN, STEP_UP, 0.2, 0.15)]
    # The windows' stone surrounds (their panes are make.sh's).
    out += [box(l - 0.15, b - 0.15, l + w + 0.15, b + h + 0.15) for row in rows() for l, b, w, h in row]
    # The hoist beam over the top step, its rope.
    out += ["fill '#5a2a1c'", box(-0.3, TOP, 0.3, TOP + BEAM),
            "fill '#2a1a10'", box(-1.0, TOP + BEAM - 0.3, 1.0, TOP + BEAM),
            "line %d,%d %d,%d" % (x(0.8), y(TOP + BEAM - 0.3), x(0.8), y(TOP - 0.5))]
    # The door in the middle, arched, in its stone frame; the lintel with the
    # year over it; the name of the house over the eaves; the handle.
    radius = 0.9 * SCALE
    out += ["fill '%s'" % STONE, box(-1.2, 0.1, 1.2, 3.25),
            "fill '#3a2414'",
            "path 'M %d,%d L %d,%d A %g,%g 0 0,1 %d,%d L %d,%d Z'"
            % (x(-0.9), y(0.1), x(-0.9), y(3.1 - 0.9), radius, radius, x(0.9), y(3.1 - 0.9), x(0.9), y(0.1)),
            "fill '%s'" % STONE, box(-1.5, 3.25, 1.5, 3.8),
            "font 'DejaVu-Serif-Bold'", "font-size 8", "text-anchor middle",
            "fill '#4a3020'", "text %d,%d '%s'" % (x(0), y(3.3), LOOK["lintel"].split()[-1]),
            "fill '#e8d8b0'", "text %d,%d 'OSTREVAN'" % (x(0), y(EAVES + 0.3) - 1),
            "fill '#c8a040'", "circle %d,%d %d,%d" % (x(0.5), y(1.4), x(0.5), y(1.4) + 2)]
    return " ".join(out)


def main():
    what = sys.argv[1] if len(sys.argv) == 2 else ""
    try:
        if what == "windows":
            print("\n".join("%d %d %d %d" % w for w in windows()))
        elif what == "mvg":
            print(mvg())
        else:
            sys.exit("usage: facade.py windows|mvg")
    except ValueError as e:
        sys.exit("facade.py: %s" % e)


if __name__ == "__main__":
    main()
