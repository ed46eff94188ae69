#!/usr/bin/env python3
"""Texts of the two overlays over the tour: the room plan (13 room records,
their names, titles, texts and item texts) and the info panel's aspects of
the house (category table 9), in German, stored in Windows-1252.

Usage: overlays.py OUTDIR   writes OUTDIR/text/*.txt, OUTDIR/plan.txt (the
floor plan the picture 3600 is drawn from, and OUTDIR/plan-floors.txt, where
it names the floors) and the fragment lines
OUTDIR/overlay-gui.build and OUTDIR/overlay-de.build.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import house  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "facts"))
import people  # noqa: E402
import importlib.util  # noqa: E402

# The house's facts (content/disc/facts/house.py), under a name of their own:
# "house" here is the tour's plan.
_spec = importlib.util.spec_from_file_location(
    "house_facts", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "facts", "house.py"))
facts = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(facts)

# Marks a button placed from its room's box.
BOX = "box"

# The names of the tour's places, as the house's facts give them.
NAMES = {key: name for key, name, _ in facts.PLACES}

# The room table of the overlay: room -> (text offset, name, title, text,
# items [(title, text)], buttons [(keyword or item number, x, y)]). Button
# positions are pixels on the plan picture 3600: in the plan's free margins,
# or, written (keyword or number, BOX, dx, dy), from the top-left corner of
# the room's own box of plan_rectangles() where the plan draws the room
# (PLAN), below the room's name. The title lists each of its ten areas by
# the area's first room (rooms 0-5, 8, 9, 11 and 12; rooms 6, 7 and 10 lie
# above rooms 9, 5 and 4 and are reached by the floor buttons), so every
# place of the tour is one of those: the list names each.
# The overlay opens on the first room whose key (fixed in the program) is
# the kind of the screen below it: over the historical photographs (room
# 1), whose screen shows the salon's and the hall's prints, on the salon;
# over the aspects (room 3) on the bedroom; over the storyline screen and
# its event view (rooms 9 and 6) on the kitchen, whose hearth keeps the
# mark of the fire of 1721, and the maids' room above it; over the index
# (room 8) on the study, the carousel (rooms 5 and 7) on the hall and the
# room above it, the item viewer (room 2) on the garden, the info panel
# (room 12) on the attic; from the tour (room 11) and from the whole strip
# (room 0) on pages for the whole house.
ROOMS = [
    (78, "Das Haus", "Das Ostrevan Haus",
     facts.fill("Ein Kaufmannshaus von 1652 am Markt der kleinen Stadt Wenslar: {house:storeys}, ein hoher "
                "Dachboden und ein Garten hinter der Küche. Der Plan zeigt, wo dieser Raum liegt; zeigen Sie "
                "auf ein Zeichen, und hier steht, was es bedeutet. Das Kreuz oben rechts schließt den Plan."),
     [("Der Bauherr", "Hinrich Ostrevan, Tuch- und Weinhändler, ließ das Haus bauen; 1652 war es fertig.")],
     [(1, 10, 130), ("helpup.bmp", 10, 160)]),
    (87, NAMES["salon"], "Die Stube",
     "Die gute Stube mit dem Kamin, den Gemälden und dem Cembalo der Hausfrau.",
     [("Das Cembalo", "Margaretha Ostrevan spielte es an Sonntagen für Gäste."),
      ("Der Kamin", "Die Kacheln kamen aus Delft, mit dem Tuch auf demselben Schiff.")],
     [(1, BOX, 5, 17), (2, BOX, 25, 17), ("tobubbleup.bmp", BOX, 45, 17)]),
    (96, NAMES["garden"], "Der Garten",
     "Hinter dem Haus liegen Kräuterbeete, ein Brunnen und vier alte Linden.",
     [("Der Brunnen", "Der Brunnen ist älter als das Haus; sein Wasser galt als das beste der Gasse.")],
     [(1, BOX, 4, 17), ("tobubbleup.bmp", BOX, 24, 17)]),
    (109, NAMES["bedroom"], "Die Schlafkammer",
     "Das Himmelbett mit grünen Vorhängen stand in der Schlafkammer am Ende der Galerie im %s." % facts.UPPER,
     [("Das Himmelbett", "Die Vorhänge hielten im Winter die Wärme und im Sommer die Mücken fern.")],
     [(1, BOX, 5, 17), ("tobubbleup.bmp", BOX, 25, 17)]),
    (118, NAMES["staircase"], "Das Treppenhaus",
     "Eine steile Eichentreppe führt zur Galerie im %s und weiter ins %s, eine Leiter von dort zum Dachboden."
     % (facts.UPPER, facts.UPPER_2),
     [("Die Treppe", "Siebzehn Stufen aus Eichenholz, jede ein wenig anders ausgetreten.")],
     [(1, BOX, 5, 17), ("tobubbleup.bmp", BOX, 25, 17), ("pijlup.bmp", BOX, 51, 17)]),
    (131, NAMES["hall"], "Die Diele",
     "Hier empfing der Kaufmann seine Kunden, wog die Ware und schrieb die Rechnungen.",
     [("Die Waage", "Mit dieser Waage wurde jeder Ballen Tuch gewogen."),
      ("Das Bildnis", "Hinrich Ostrevan im schwarzen Rock mit weißer Krause.")],
     [(1, BOX, 5, 17), (2, BOX, 25, 17), ("tobubbleup.bmp", BOX, 45, 17), ("woordup.bmp", 10, 230)]),
    (140, "Mägdestube", "Die Mägdestube",
     "Im %s über der Küche, warm vom Rauchfang des Herdes, wohnten und schliefen die Mägde des Hauses."
     % facts.floor_of("Mägdestube"),
     [("Die Truhen", "Jede Magd hatte eine Truhe für ihre Kleider und ihren Lohn.")],
     [(1, BOX, 5, 17)]),
    (159, "Obere Kammer", "Die obere Kammer",
     "Die obere Kammer im %s über der Diele war für Lehrlinge und Gäste." % facts.floor_of("Obere Kammer"),
     [("Die Lehrlinge", "Zwei Lehrlinge lernten hier das Handwerk des Tuchhandels.")],
     [(1, BOX, 5, 17)]),
    (168, NAMES["study"], "Die Schreibstube",
     "In der Schreibstube führte der Kaufmann seine Bücher und Briefe an Handelspartner in Amsterdam und Danzig.",
     [("Das Schreibpult", "Auf dem Pult liegt das Kontobuch des Jahres 1672."),
      ("Die Bücher", "Rechenbücher, eine Bibel, ein Atlas und Reiseberichte.")],
     [(1, BOX, 4, 17), ("tobubbleup.bmp", BOX, 24, 17), (2, BOX, 50, 17)]),
    (181, NAMES["kitchen"], "Die Küche",
     "Am offenen Herd wurde gekocht, gebacken und im Winter gewärmt. Die Tür nach Westen führt in den Garten.",
     [("Der Herd", facts.fill("Der Rauchfang zieht durch alle {house:storeys} bis unter das Dach.")),
      ("Die Fässer", "Bier, Salzhering und Sauerkraut für den Winter.")],
     [(1, BOX, 5, 17), (2, BOX, 25, 17), ("tobubbleup.bmp", BOX, 45, 17)]),
    (198, "Galerie", "Die Galerie",
     "Von der Galerie gehen die Türen zur Schreibstube und zur Schlafkammer ab.",
     [("Die Leiter", "Die Leiter zum Dachboden wurde nachts hochgezogen.")],
     [(1, BOX, 5, 17), ("tobubbleup.bmp", BOX, 25, 17)]),
    (211, "Rundgang", "Der Rundgang",
     "Sie gehen durch das Haus: ein Klick auf eine Tür führt in den nächsten Raum. Der Plan zeigt alle Räume; "
     "die Liste der Räume und die Pfeile der Geschosse zeigen jeden auf dem Plan.",
     [("Die Türen", "Jede Tür des Hauses führt in beide Richtungen.")],
     [(1, 10, 130), ("voorkantoor_up.bmp", 10, 160)]),
    (218, NAMES["attic"], "Der Dachboden",
     "Unter dem Dach lagerten Tuchballen, Weinfässer und Getreide, bis sie verkauft wurden.",
     [("Die Säcke", "Roggen aus der Börde, gekauft im Herbst, verkauft im Frühjahr.")],
     [(1, BOX, 5, 17), ("gevondenvoorwerpenup.bmp", BOX, 25, 17)]),
]


# Picture bases of the navigation keywords (the overlay's own table).
KEYWORD_BASES = {
    "Wankel0": 3400, "Wankel1": 3410, "Wankel2": 3420, "Wankel3": 3430, "Wankel4": 3440,
    "backbubbleup.bmp": 3330, "tobubbleup.bmp": 3330, "pijlup.bmp": 3360, "woordup.bmp": 3390,
    "helpup.bmp": 3350, "exitup.bmp": 3340, "voorkantoor_up.bmp": 3460, "gevondenvoorwerpenup.bmp": 3450,
    "gotoroomup.bmp": 3470,
}

# Aspects of the house for the info panel: (title, text); table 9 entry n
# gives base 19500 + 10 (n - 1); TEXT base + 1 title, base + 2 text (19000-19124
# belong to the transitions BT011-BT014 and the detail photo DF001).
ASPECTS = [
    ("baugeschichte", facts.fill("Hinrich Ostrevan ließ das Haus {house:look} bauen; 1652 "
     "war es fertig. Beim Stadtbrand von 1721 brannte das Hinterhaus nieder. Um 1900 zog die Stadtbibliothek "
     "ein, seit 1985 ist das Haus ein Museum.")),
    ("Die Familie Ostrevan", people.fill(
        "Hinrich Ostrevan handelte mit Tuch und Wein; er starb {Hinrich Ostrevan:died}. Seine Frau Margaretha "
        "führte das Haus und die Bücher, wenn er auf Reisen war. Sein Enkel Cornelius baute nach dem Brand von 1721 "
        "das Hinterhaus wieder auf.")),
    ("Handel und Wandel", "Tuch aus England und den Niederlanden und Wein vom Rhein kamen über Bremen nach Wenslar; "
     "Getreide aus der Börde ging den umgekehrten Weg."),
    ("Küche und Tisch", "Gekocht wurde am offenen Feuer: Brei, Suppen, Fisch an Fasttagen und sonntags ein Braten."),
    ("Licht und Wärme", "Kerzen aus Talg, für Gäste aus Wachs; geheizt wurden nur Küche und Stube."),
    (facts.fill("Das Haus im Jahr {house:hall floor year}"),
     facts.fill("Gut zweihundert Jahre nach dem Bau gehörte das Haus einem Apotheker. Die Diele bekam "
                "{house:hall floor}, Tapeten und eine Öllampe.")),
    ("Der Garten", "Kräuter für Küche und Arznei, Kohl, Bohnen und ein Brunnen, der nie versiegte."),
    ("Zum Nachlesen", "Die Geschichte des Hauses und seiner Bewohner ist erfunden; das Haus ist ein Modell "
     "für diese Scheibe."),
]
ASPECT_BASE = 19500
ASPECT_STRIDE = 10


# The rooms the plan draws, in drawing order: (room of ROOMS, the room of
# house.ROOMS whose ground plan it has, or the left and right edge in plan
# pixels of a room that fills its floor's band: the attic under the whole
# roof, the garden outside the house). Each room is drawn on the floor the
# house's facts put it on. The rooms without a bubble lie over one that
# has: the Galerie is the staircase's landing on the first upper floor, the
# Obere Kammer and the Mägdestube lie over the hall and the kitchen on the
# second. Each box is labelled at its top with its room's name. The house
# (room 0) and the tour's own page (room 11, the room the overlay opens on
# from the tour, wherever one stands) are the whole plan, not a box of it;
# their buttons stand in the free column left of the upper floors. Each
# drawn room's box text (record + 5) gives its rectangle, for the disc
# check.
PLAN_LEFT = 58
PLAN_SCALE_X = 14.5
PLAN_SCALE_Y = 7.0
HOUSE_RIGHT = int(PLAN_LEFT + 17.0 * PLAN_SCALE_X)
GARDEN_EDGES = (4, 52)
PLAN = [
    (9, "kitchen"), (5, "hall"), (1, "salon"), (4, "staircase"), (2, GARDEN_EDGES),
    (8, "study"), (10, "staircase"), (3, "bedroom"), (7, "hall"), (6, "kitchen"),
    (12, (PLAN_LEFT, HOUSE_RIGHT)),
]
PLAN_BOX_OFFSET = 5
# The plan's scale (pixels a metre) and place: the house's west wall (x -5.0)
# at PLAN_LEFT. The scale across is wide enough that every room's name
# (DejaVu Sans, 9 pixels, as overlays.sh draws it) stands inside its box,
# clear of the edges (the disc check looks); the scale in depth makes a
# row of rooms (5.9 m) 41 pixels high, room for a row of buttons (22
# pixels high, 17 below the box's top) under the room's name.
# A label's left edge and baseline from its box's top-left corner.
LABEL_LEFT = 4
LABEL_TOP_BASELINE = 13

# The floors of the house (the facts' FLOORS) stand in bands one below the
# other in the 310 x 262 picture, the ground floor at the top, each under
# its name. A band shows the depth its rooms take up, its north edge at its
# top: the ground floor both rows of rooms, the first upper floor the north
# row, the second the south row; the roof's band (the attic, which has no
# ground plan) ROOF_HEIGHT pixels. The garden stands beside the ground
# floor, left of the house (west of the kitchen, whose door leads out to
# it).
PLAN_HEIGHT = 262
PLAN_TOP = 14
# From one band's bottom to the next one's top: the next floor's name
# stands between them, its baseline FLOOR_NAME_RISE above its band (the
# name's letters 7 pixels up from the baseline, its descenders 2 down).
FLOOR_GAP = 13
FLOOR_NAME_RISE = 4
ROOF_HEIGHT = 41
FLOOR_NAMES = facts.FLOORS


def floor_bands():
    """Each floor's band on the plan: floor -> (top, bottom, z of the north
    edge at the top; None for a band of rooms without a ground plan)."""
    bands, top = {}, PLAN_TOP
    for floor in FLOOR_NAMES:
        spans = [house.ROOMS[footprint]["box"] for room, footprint in PLAN
                 if isinstance(footprint, str) and facts.floor_of(ROOMS[room][1]) == floor]
        if spans:
            north = max(z1 for (_, _, _), (_, _, z1) in spans)
            south = min(z0 for (_, _, z0), _ in spans)
            bottom, edge = int(top + (north - south) * PLAN_SCALE_Y), north
        else:
            bottom, edge = top + ROOF_HEIGHT, None
        bands[floor] = (top, bottom, edge)
        top = bottom + FLOOR_GAP
    if max(bottom for _, bottom, _ in bands.values()) >= PLAN_HEIGHT:
        sys.exit("overlays.py: the plan's floors (%s) reach below its %d pixels"
                 % (", ".join("%s %d-%d" % (f, b[0], b[1]) for f, b in bands.items()), PLAN_HEIGHT))
    return bands


def plan_rectangles():
    """Rectangles of the floor plan in pixels: each floor below the one
    under it in the house, each room with its name. (x0, y0, x1, y1, label
    baseline, label, room)."""
    bands = floor_bands()
    rects = []
    for room, footprint in PLAN:
        floor = facts.floor_of(ROOMS[room][1])
        top, bottom, north = bands[facts.GROUND if floor == facts.OUTSIDE else floor]
        if isinstance(footprint, tuple):
            (px0, px1), py0, py1 = footprint, top, bottom
        else:
            (x0, _, z0), (x1, _, z1) = house.ROOMS[footprint]["box"]
            px0 = PLAN_LEFT + (x0 + 5.0) * PLAN_SCALE_X
            px1 = PLAN_LEFT + (x1 + 5.0) * PLAN_SCALE_X
            py0 = top + (north - z1) * PLAN_SCALE_Y
            py1 = top + (north - z0) * PLAN_SCALE_Y
        baseline = int(py0) + LABEL_TOP_BASELINE
        rects.append((int(px0), int(py0), int(px1), int(py1), baseline, ROOMS[room][1], room))
    return rects


def button_position(room, entry, boxes):
    """A button entry's key and its position on the plan: as written, or from
    the top-left corner of the room's box."""
    if len(entry) == 4:
        key, _, dx, dy = entry
        if room not in boxes:
            sys.exit("room %d: a button placed in a box the plan does not draw" % room)
        return key, boxes[room][0] + dx, boxes[room][1] + dy
    return entry


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: overlays.py OUTDIR")
    out = sys.argv[1]
    text_dir = os.path.join(out, "text")
    os.makedirs(text_dir, exist_ok=True)
    gui, de = [], []
    boxes = {r[6]: r[:2] for r in plan_rectangles()}
    for room, (offset, name, title, text, items, buttons) in enumerate(ROOMS):
        base = 18000 + offset
        assert len(items) <= 10
        buttons = [button_position(room, entry, boxes) for entry in buttons]
        entries = ["<Raum %d: %s>" % (room, name)]
        for b, x, y in buttons:
            entries.append("%s %d %d" % (b, x, y))
            if isinstance(b, str) and b not in KEYWORD_BASES:
                sys.exit("room %d: unknown button %s" % (room, b))
        house.write_text(os.path.join(text_dir, "room%02d.txt" % room), "\n".join(entries) + "\n")
        gui.append('%d 40 "tour/text/room%02d.txt"' % (3900 + 100 * room, room))
        texts = {base: name, base + 1: title, base + 2: text}
        for n, (it, ix) in enumerate(items, 1):
            texts[base + 1 + 2 * n] = it
            texts[base + 2 + 2 * n] = ix
        for mid, t in sorted(texts.items()):
            path = "room%02d-%d.txt" % (room, mid)
            house.write_text(os.path.join(text_dir, path), t)
            de.append('%d 40 "tour/text/%s"' % (mid, path))
    # Item numbers of every room, for the item buttons R + 10 n + 1..3.
    with open(os.path.join(out, "room-items.txt"), "w") as f:
        for room, (_, _, _, _, items, _) in enumerate(ROOMS):
            for n in range(1, len(items) + 1):
                f.write("%d %d\n" % (3900 + 100 * room + 10 * n, n))
    table = {}
    for n, (title, text) in enumerate(ASPECTS, 1):
        base = ASPECT_BASE + ASPECT_STRIDE * (n - 1)
        table[n] = base
        house.write_text(os.path.join(text_dir, "aspect%02d-title.txt" % n), title)
        house.write_text(os.path.join(text_dir, "aspect%02d.txt" % n), text)
        de.append('%d 40 "tour/text/aspect%02d-title.txt"' % (base + 1, n))
        de.append('%d 40 "tour/text/aspect%02d.txt"' % (base + 2, n))
    house.write_text(os.path.join(text_dir, "table09.txt"), house.category_table(table, house.TABLE_COMMENTS[9]))
    with open(os.path.join(out, "plan-floors.txt"), "w") as f:
        for name, (top, _, _) in floor_bands().items():
            f.write("%d %d %s\n" % (PLAN_LEFT, top - FLOOR_NAME_RISE, name))
    with open(os.path.join(out, "plan.txt"), "w") as f:
        boxed = set()
        for x0, y0, x1, y1, baseline, label, room in plan_rectangles():
            f.write("%d %d %d %d %d %s\n" % (x0, y0, x1, y1, baseline, label))
            path = "room%02d-box.txt" % room
            house.write_text(os.path.join(text_dir, path), "<%s> %d %d %d %d\n" % (label, x0, y0, x1, y1))
            gui.append('%d 40 "tour/text/%s"' % (3900 + 100 * room + PLAN_BOX_OFFSET, path))
            boxed.add(room)
        # A room the plan does not draw has a box text without a box, so the
        # title, which asks for every room's box, finds each one on the disc.
        for room in range(len(ROOMS)):
            if room not in boxed:
                path = "room%02d-box.txt" % room
                house.write_text(os.path.join(text_dir, path), "<not on the plan>\n")
                gui.append('%d 40 "tour/text/%s"' % (3900 + 100 * room + PLAN_BOX_OFFSET, path))
    with open(os.path.join(out, "overlay-gui.build"), "w") as f:
        f.write("// Room records of the room overlay (TEXT 3900 + 100 room)\n" + "\n".join(gui) + "\n")
    with open(os.path.join(out, "overlay-de.build"), "w") as f:
        f.write("// Room names, titles and texts; aspects of the info panel\n" + "\n".join(de) + "\n")


if __name__ == "__main__":
    main()
