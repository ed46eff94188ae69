"""The front of das Ostrevan Haus by day for the launchers' pictures, as
content/disc/facts/house.py describes it: the brick, mortar and coping
stones, the upper floors with their windows, the gable's steps and
windows, the door in the middle of the ground floor under the lintel.

Prints the ImageMagick draw primitives (MVG) of the front in a box of
160 x 190 units from its top-left corner, one primitive a line; make-disc.sh
moves and scales it into each picture (translate/scale before it). The
proportions are the opening movie's house: the ground floor 4 m high, each
upper floor 3.5 m, the gable's steps 1 m high and 0.8 m in, 10 units a
metre.

Usage: front.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "disc", "facts"))
sys.path.insert(0, os.path.join(HERE, "..", "disc", "aspects"))
import backdrop  # noqa: E402 - the stepped gable's outline and coping stones
import house  # noqa: E402

SCALE = 10.0               # units a metre
CENTRE, FOOT = 80, 188     # the front's middle and the foot of its wall
HALF = 5.5                 # half the front's width, metres
GROUND, STOREY = 4.0, 3.5
STEP_UP, STEP_IN = 1.0, 0.8
FINIAL = 1.2

# The colours that are not the facts' own: the windows' dark panes (what
# tells a window), their lit glass and frames, the door's oak.
PANE = "#2c3440"
GLASS = "#9fb6c8"
FRAME = "#e8dcc0"
DOOR = "#3a2414"


def colour(rgb):
    return "#%02x%02x%02x" % tuple(rgb)


ELEVATION = backdrop.Elevation(CENTRE, FOOT, SCALE)
x, y, box = ELEVATION.x, ELEVATION.y, ELEVATION.box


def fill(value):
    return 'fill "%s"' % value


def window(left, bottom, width, height, stone):
    """A window: stone surround, dark pane, its lit upper glass and the
    cross of its frame."""
    return [fill(stone), box(left - 0.15, bottom - 0.15, left + width + 0.15, bottom + height + 0.15),
            fill(PANE), box(left, bottom, left + width, bottom + height),
            fill(GLASS), box(left + 0.1, bottom + height * 0.55, left + width - 0.1, bottom + height - 0.1),
            fill(FRAME), box(left + width / 2 - 0.06, bottom, left + width / 2 + 0.06, bottom + height),
            box(left, bottom + height * 0.55 - 0.06, left + width, bottom + height * 0.55 + 0.06)]


def mvg(look=None):
    """The front's MVG (a line a primitive) for LOOK (the facts' look by
    default)."""
    look = house.LOOK if look is None else look
    if look["door"] != "middle":
        raise ValueError("a door at %r is not drawn (content/disc/facts/house.py)" % look["door"])
    upper, steps = look["floors"], look["gable_steps"]
    eaves = GROUND + STOREY * upper
    top = eaves + STEP_UP * steps
    stone = colour(look["stone"])
    # The outline: up the left side, the gable's steps, down the right.
    points = backdrop.stepped_outline(HALF, eaves, steps, STEP_IN, STEP_UP)
    out = [fill(colour(look["brick"])), "polygon " + " ".join("%d,%d" % (x(px), y(py)) for px, py in points)]
    # The coping stones of the steps, the top one across the gable, the
    # finial; the cornices between the floors and at the eaves; the plinth.
    out.append(fill(stone))
    out += [box(*piece) for piece in backdrop.coping_stones(HALF, eaves, steps, STEP_IN, STEP_UP, 0.15, 0.05)]
    out.append("polygon %d,%d %d,%d %d,%d" % (x(-0.3), y(top), x(0.3), y(top), x(0), y(top + FINIAL)))
    for k in range(upper):
        out.append(box(-HALF - 0.1, GROUND + STOREY * k - 0.15, HALF + 0.1, GROUND + STOREY * k + 0.1))
    out.append(box(-HALF - 0.15, eaves - 0.15, HALF + 0.15, eaves + 0.1))
    out.append(box(-HALF - 0.2, -0.2, HALF + 0.2, 0.2))
    # The upper floors' windows, evenly along the front.
    count = look["windows_per_upper_floor"]
    pitch = 2 * HALF / count
    for floor in range(upper):
        for k in range(count):
            out += window(-HALF + pitch * (k + 0.5) - 0.65, GROUND + 0.6 + STOREY * floor, 1.3, 2.1, stone)
    # The gable's windows: the lower row, the rest above it.
    lower = (look["gable_windows"] + 1) // 2
    for number, bottom, width, height in ((lower, eaves + 1.0, 1.1, 1.6),
                                          (look["gable_windows"] - lower, eaves + 3.4, 0.9, 1.3)):
        for k in range(number):
            centre = (k - (number - 1) / 2) * 2.7
            out += window(centre - width / 2, bottom, width, height, stone)
    # The ground floor: the shop windows either side of the door.
    out += window(-HALF + 1.1, 0.9, 1.9, 2.3, stone) + window(HALF - 3.0, 0.9, 1.9, 2.3, stone)
    # The door in the middle: its stone frame and the lintel over it, its
    # two leaves, the handle.
    out += [fill(stone), box(-1.2, 0.2, 1.2, 3.1), box(-1.35, 3.1, 1.35, 3.75),
            fill(DOOR), box(-0.9, 0.2, 0.9, 3.1),
            fill(colour(look["roof"])), box(-0.05, 0.2, 0.05, 3.1),
            fill("#c8a040"), "circle %d,%d %d,%d" % (x(0.5), y(1.6), x(0.5), y(1.6) + 2)]
    return "\n".join(out)


def main():
    try:
        print(mvg())
    except ValueError as e:
        sys.exit("front.py: %s" % e)


if __name__ == "__main__":
    main()
