"""The aspect screen's backdrop (13100): the front of das Ostrevan Haus at
dusk, as content/disc/facts/house.py describes it (its brick, mortar and
coping stones, the floors, the windows of each floor, the steps and windows
of the gable, the door in the middle under the lintel), between its dim
neighbours.

Prints the ImageMagick draw primitives (MVG) of the house and its
neighbours; make.sh draws them over the dusk sky with one `-draw` and adds
the lane in front. The front stands on y FOOT, 20 pixels a metre as long as
it fits, in the proportions of the opening movie's house: the ground floor
4 m high, each upper floor 3.5 m, the gable's steps 1 m high and 0.8 m in.
The colours are the facts' own, darkened for the dusk so that the light
titles moving over the picture stay readable.

Usage: backdrop.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "facts"))
import house  # noqa: E402

WIDTH, FOOT = 340, 392
HALF = 5.5                # half the front's width, metres
GROUND, STOREY = 4.0, 3.5
STEP_UP, STEP_IN = 1.0, 0.8
FINIAL = 1.2

LOOK = house.LOOK
UPPER = LOOK["floors"]
STEPS = LOOK["gable_steps"]
EAVES = GROUND + STOREY * UPPER
TOP = EAVES + STEP_UP * STEPS
SCALE = min(20.0, (FOOT - 24) / (TOP + FINIAL))
CENTRE = WIDTH / 2


class Elevation:
    """A drawing of the front in metres: across from its middle (CENTRE
    pixels), up from its foot (FOOT pixels), SCALE pixels a metre. The
    pictures that draw the front (this backdrop, the closing panel, the
    launchers' front) each place it so."""

    def __init__(self, centre, foot, scale):
        self.centre, self.foot, self.scale = centre, foot, scale

    def x(self, metres):
        return round(self.centre + metres * self.scale)

    def y(self, metres):
        return round(self.foot - metres * self.scale)

    def box(self, x0, y0, x1, y1):
        """A rectangle between two corners given in metres."""
        return "rectangle %d,%d %d,%d" % (self.x(x0), self.y(y1), self.x(x1), self.y(y0))


ELEVATION = Elevation(CENTRE, FOOT, SCALE)
x, y, box = ELEVATION.x, ELEVATION.y, ELEVATION.box


def dusk(colour, light):
    """COLOUR (sRGB 0-255) in the dusk's light: darker, a little toward the
    sky's blue."""
    r, g, b = (c * light for c in colour)
    return "rgb(%d,%d,%d)" % (round(r * 0.95), round(g * 0.97), round(min(255, b * 1.05 + 4)))


BRICK = dusk(LOOK["brick"], 0.62)
BRICK_DARK = dusk(LOOK["brick"], 0.52)
MORTAR = dusk(LOOK["mortar"], 0.36)
STONE = dusk(LOOK["stone"], 0.5)
ROOF = dusk(LOOK["roof"], 0.6)
LIT = "rgb(224,184,96)"
DARK_GLASS = "rgb(28,32,44)"
FRAME = dusk(LOOK["stone"], 0.42)
WOOD = "rgb(52,32,20)"


def window(left, bottom, width, height, lit):
    """A window on the front: stone surround, glass, a cross of its frame."""
    out = ["fill '%s'" % STONE, box(left - 0.12, bottom - 0.12, left + width + 0.12, bottom + height + 0.12),
           "fill '%s'" % (LIT if lit else DARK_GLASS), box(left, bottom, left + width, bottom + height),
           "fill '%s'" % FRAME, box(left + width / 2 - 0.04, bottom, left + width / 2 + 0.04, bottom + height),
           box(left, bottom + height * 0.62 - 0.04, left + width, bottom + height * 0.62 + 0.04)]
    return out


def stepped_outline(half, eaves, steps, step_in, step_up):
    """The outline of a front with a stepped gable, in metres from the
    middle of its foot: up the left side, the gable's steps, down the right.
    (The launchers' pictures draw their front with it too.)"""
    left = [(-half, 0.0), (-half, eaves)]
    for k in range(steps):
        inset = -half + step_in * k
        left += [(inset, eaves + step_up * (k + 1))]
        if k + 1 < steps:
            left += [(inset + step_in, eaves + step_up * (k + 1))]
    return left + [(-px, py) for px, py in reversed(left)]


def coping_stones(half, eaves, steps, step_in, step_up, below, above):
    """The coping stones of that gable as (x0, y0, x1, y1) in metres: one
    on each side of every step, the top one across the gable, each from
    `below` under its step's top to `above` over it."""
    stones = []
    for k in range(steps):
        inset = -half + step_in * k
        top = eaves + step_up * (k + 1)
        if k + 1 < steps:
            stones += [(inset - 0.1, top - below, inset + step_in + 0.05, top + above),
                       (-inset - step_in - 0.05, top - below, -inset + 0.1, top + above)]
        else:
            stones.append((inset - 0.1, top - below, -inset + 0.1, top + above))
    return stones


def outline():
    """The front's outline."""
    return " ".join("%d,%d" % (x(px), y(py)) for px, py in stepped_outline(HALF, EAVES, STEPS, STEP_IN, STEP_UP))


def neighbours():
    """The houses either side, set back and in shadow, a few windows lit."""
    plaster = [dusk((229, 219, 194), 0.28), dusk((199, 209, 189), 0.26)]
    out = []
    for side, (eaves, colour) in ((-1, (9.5, plaster[0])), (1, (8.5, plaster[1]))):
        inner, outer = side * (HALF + 0.1), side * (HALF + 9.0)
        out += ["fill '%s'" % colour, box(min(inner, outer), 0, max(inner, outer), eaves),
                "fill '%s'" % dusk(LOOK["roof"], 0.35),
                "polygon %d,%d %d,%d %d,%d" % (x(inner), y(eaves), x(outer), y(eaves), x(inner), y(eaves + 4.2))]
        for row, bottom in enumerate((1.4, 5.0)):
            for k in range(3):
                left = inner + side * (1.2 + 2.8 * k) - (1.1 if side < 0 else 0)
                lit = (row + k) % 3 == 1
                out += ["fill '%s'" % (dusk((224, 184, 96), 0.7) if lit else dusk((40, 44, 56), 1.0)),
                        box(left, bottom, left + 1.1, bottom + 1.7)]
    return out


def front():
    # The brick in its own graphic context: a fill pattern outlasts a later
    # fill colour.
    out = ["push graphic-context", "push pattern brick 0,0 20,8",
           "fill '%s'" % BRICK, "rectangle 0,0 19,7",
           "fill '%s'" % BRICK_DARK, "rectangle 11,0 19,2", "rectangle 0,4 4,6",
           "fill '%s'" % MORTAR, "rectangle 0,3 19,3", "rectangle 0,7 19,7",
           "rectangle 0,0 0,2", "rectangle 10,0 10,2", "rectangle 5,4 5,6", "rectangle 15,4 15,6",
           "pop pattern",
           "fill url(#brick)", "polygon " + outline(), "pop graphic-context"]
    # The coping stones on each step of the gable, the top one across it,
    # and the finial.
    out.append("fill '%s'" % STONE)
    out += [box(*stone) for stone in coping_stones(HALF, EAVES, STEPS, STEP_IN, STEP_UP, 0.12, 0.06)]
    out.append("polygon %d,%d %d,%d %d,%d" % (x(-0.3), y(TOP + 0.06), x(0.3), y(TOP + 0.06), x(0), y(TOP + FINIAL)))
    # The cornices between the floors and at the eaves.
    for k in range(UPPER):
        level = GROUND + STOREY * k
        out.append(box(-HALF - 0.1, level - 0.15, HALF + 0.1, level + 0.05))
    out.append(box(-HALF - 0.15, EAVES - 0.15, HALF + 0.15, EAVES + 0.05))
    # The upper floors' windows, evenly along the front; some lit.
    count = LOOK["windows_per_upper_floor"]
    pitch = (2 * HALF) / count
    for floor in range(UPPER):
        bottom = GROUND + 0.6 + STOREY * floor
        for k in range(count):
            out += window(-HALF + pitch * (k + 0.5) - 0.65, bottom, 1.3, 2.1, (floor * count + k) % 3 != 2)
    # The gable's windows: the lower row of two, the rest above them.
    lower = (LOOK["gable_windows"] + 1) // 2
    rows = [(lower, EAVES + 1.0, 1.1, 1.6), (LOOK["gable_windows"] - lower, EAVES + 3.4, 0.9, 1.3)]
    for row, (count, bottom, width, height) in enumerate(rows):
        for k in range(count):
            centre = (k - (count - 1) / 2) * 2.7
            out += window(centre - width / 2, bottom, width, height, row == 0 and k == 0)
    # The ground floor: the shop windows either side of the door, lit.
    out += window(-HALF + 1.1, 0.9, 1.9, 2.3, True) + window(HALF - 3.0, 0.9, 1.9, 2.3, True)
    # The door in the middle: two leaves in a stone frame, the lintel over
    # it, the step before it.
    out += ["fill '%s'" % WOOD, box(-0.9, 0.25, 0.9, 3.1),
            "fill 'rgb(14,10,8)'", box(-0.05, 0.25, 0.05, 3.1),
            "fill '%s'" % STONE, box(-1.2, 0.25, -0.9, 3.1), box(0.9, 0.25, 1.2, 3.1),
            box(-1.35, 3.1, 1.35, 3.75), box(-1.6, 0, 1.6, 0.25),
            "fill '%s'" % dusk((56, 46, 31), 1.0), box(-0.96, 3.3, 0.96, 3.52)]
    return out


def main():
    if LOOK["door"] != "middle":
        sys.exit("backdrop.py: a door at %r is not drawn (content/disc/facts/house.py)" % LOOK["door"])
    print(" ".join(["stroke none"] + neighbours() + front()))


if __name__ == "__main__":
    main()
