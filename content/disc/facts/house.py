"""The house of das Ostrevan Haus as the disc tells it, in one place.

Several texts and pictures of the disc tell the same facts of the house: how
its front looks (the info panel's texts, the opening film, the closing
panel, the launchers' pictures, the aspects backdrop and the old
photograph), its rooms and the floor each is on (the room overlay's plan and
list, the carousel's and the index's places), what of the house survives
(the relations records' traces, the info panel, the storyline) and the
fonts the disc's texts are drawn with (the picture fonts, the credits). The
stages that tell them take them from here and name this folder in their
depends.txt; the disc check (tests/content/check_disc.py) holds every text
of the built disc, and every narration the media stage speaks, to them.
"""
import re

# ---------------------------------------------------------------- the floors
# The floors of the house from the bottom up, as a museum's plan names them,
# and the garden outside it. UPPER is the first floor over the ground floor,
# UPPER_2 the second; UPPER_FLOORS are all the full floors between the
# ground floor and the roof, which the front shows as rows of windows
# (LOOK["floors"] is their number, so the pictures of the front and the
# room plan tell one house).
GROUND, UPPER, UPPER_2, ROOF, OUTSIDE = (
    "Erdgeschoss", "1. Obergeschoss", "2. Obergeschoss", "Dachgeschoss", "draußen")
UPPER_FLOORS = (UPPER, UPPER_2)
FLOORS = (GROUND,) + UPPER_FLOORS + (ROOF,)
# The floors under the roof (the ground floor and the upper ones), as the
# texts count them: "drei Geschosse".
STOREYS = (GROUND,) + UPPER_FLOORS
NUMBER_WORDS = {1: "ein", 2: "zwei", 3: "drei", 4: "vier", 5: "fünf"}
STOREYS_TOLD = "%s Geschosse" % NUMBER_WORDS[len(STOREYS)]

# ------------------------------------------------------------------ the look
# The front to the market: red brick with a high stepped gable, the upper
# floors under the gable (one row of windows each), the door in the middle
# of the ground floor with the year over it. Colours are sRGB 0-255 (the
# brick's face and its mortar, the coping stones of the steps, the roof's
# tiles).
LOOK = dict(
    material="roter Backstein",
    gable="Treppengiebel",
    floors=len(UPPER_FLOORS),
    gable_steps=6,
    windows_per_upper_floor=4,
    gable_windows=3,
    door="middle",
    lintel="ANNO 1652",
    brick=(140, 56, 36),
    mortar=(199, 189, 168),
    stone=(219, 209, 184),
    roof=(77, 41, 33),
)
# The words a text uses for the look; a text that calls the front something
# else (a half-timbered front, a plastered one) contradicts it.
LOOK_WORDS = ("Backstein", "Treppengiebel")
NOT_THE_LOOK = ("Fachwerk", "verputzt")

# ----------------------------------------------------------------- the rooms
# The places of the tour (its bubbles: tour/house.py's room keys) with the
# name the lists give them and the floor each is on.
PLACES = [
    ("hall", "Diele", GROUND),
    ("kitchen", "Küche", GROUND),
    ("salon", "Stube", GROUND),
    ("staircase", "Treppenhaus", GROUND),
    ("study", "Schreibstube", UPPER),
    ("bedroom", "Schlafkammer", UPPER),
    ("attic", "Dachboden", ROOF),
    ("garden", "Garten", OUTSIDE),
]

# Rooms the tour does not walk into, which only the room plan shows: (name,
# floor, the place they lie over or under). The Galerie is the staircase's
# landing on the first upper floor; the rooms over the hall and the kitchen
# are on the second.
OTHER_ROOMS = [
    ("Galerie", UPPER, "staircase"),
    ("Obere Kammer", UPPER_2, "hall"),
    ("Mägdestube", UPPER_2, "kitchen"),
]

# -------------------------------------------------------- what survives today
# The hall's floor: when the house was built the hall had a floor of tamped
# loam, where the bales were set down and weighed; after the fire of 1721
# Cornelius had the hall laid with sandstone slabs; in 1872 the apothecary
# had floorboards laid over the hall in their place, and those boards are
# the hall's floor today.
HALL_FLOOR_FIRST = "Lehmestrich"
HALL_FLOOR_BEFORE = "Sandsteinplatten"
HALL_FLOOR_BEFORE_YEAR = 1721
HALL_FLOOR = "Dielenbretter"
HALL_FLOOR_YEAR = 1872
# The hall's floors in their order: (the year from which the hall had it,
# the floor); a picture of the hall in a year shows the floor of that year
# (hall_floor).
HALL_FLOORS = [
    (1652, HALL_FLOOR_FIRST),
    (HALL_FLOOR_BEFORE_YEAR, HALL_FLOOR_BEFORE),
    (HALL_FLOOR_YEAR, HALL_FLOOR),
]

# What of the house's past can still be seen, and what is gone: (the words a
# text names it by, the year it came or went).
SURVIVES = [
    ("Jahreszahl 1722 im Dachstuhl", 1722),
    ("Geländer der Treppe", 1722),
    ("Dielenbretter der Diele", HALL_FLOOR_YEAR),
]
GONE = [
    # the loam went under the slabs
    (("Lehmestrich", "Lehmboden der Diele"), HALL_FLOOR_BEFORE_YEAR),
    # the slabs were taken up when the boards were laid
    (("Sandsteinplatten", "Sandsteinplatte", "Fliesen der Diele", "Steinplatten der Diele"), HALL_FLOOR_YEAR),
]

# ----------------------------------------------------------------- the fonts
# The faces the disc's picture fonts (and so its texts) are drawn from, and
# the Debian packages that hold them.
FONTS = ("DejaVu Serif", "DejaVu Sans", "Liberation Serif")
FONT_PACKAGES = ("fonts-dejavu-core", "fonts-liberation")
# How the credits name them: by their families.
FONT_FAMILIES = ("DejaVu", "Liberation")
FONTS_TOLD = "DejaVu und Liberation"

# How the texts tell the look: "ließ das Haus ... bauen".
LOOK_TOLD = "aus rotem Backstein mit hohem Treppengiebel"

FIELDS = {
    "look": lambda: LOOK_TOLD,
    "storeys": lambda: STOREYS_TOLD,
    "fonts": lambda: FONTS_TOLD,
    "hall floor": lambda: HALL_FLOOR,
    "hall floor year": lambda: "%d" % HALL_FLOOR_YEAR,
}


def upper_floors_told(upper, look=None, front="the front has", floor="upper floor"):
    """What the rows of windows of a drawn front's upper floors (UPPER, each
    a list of windows, from the top down) show otherwise than LOOK (the
    facts' own by default): how many floors (FRONT begins that line) and,
    counted from the lowest, each one's windows (FLOOR names it)."""
    look = LOOK if look is None else look
    found = []
    if len(upper) != look["floors"]:
        found.append("%s %d upper floors of windows; the facts give %d" % (front, len(upper), look["floors"]))
    for number, row in enumerate(reversed(upper), 1):
        if len(row) != look["windows_per_upper_floor"]:
            found.append("%s %d has %d windows; the facts give %d"
                         % (floor, number, len(row), look["windows_per_upper_floor"]))
    return found


def place(key):
    """(key, name, floor) of a place of the tour."""
    for p in PLACES:
        if p[0] == key:
            return p
    raise KeyError("no place %r in content/disc/facts/house.py" % key)


def hall_floor(year):
    """The floor the hall had in YEAR (one of HALL_FLOORS'); a ValueError
    for a year before the house."""
    floors = [floor for since, floor in HALL_FLOORS if since <= year]
    if not floors:
        raise ValueError("the hall had no floor in %d: the house was built in %d" % (year, HALL_FLOORS[0][0]))
    return floors[-1]


def floor_of(name):
    """The floor of a place or room by its name; a KeyError for none."""
    for _, n, floor in PLACES:
        if n == name:
            return floor
    for n, floor, _ in OTHER_ROOMS:
        if n == name:
            return floor
    raise KeyError("no room %r in content/disc/facts/house.py" % name)


def fill(text):
    """TEXT with each "{house:FIELD}" given the fact; an unknown field stops
    with a KeyError."""
    def one(match):
        field = match.group(1)
        if field not in FIELDS:
            raise KeyError("no field %r of the house (%s)" % (field, ", ".join(FIELDS)))
        return FIELDS[field]()
    return re.sub(r"\{house:([a-z ]+)\}", one, text)
