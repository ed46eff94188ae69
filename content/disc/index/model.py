#!/usr/bin/env python3
"""The index stage's pictures and texts, around the POV-Ray renders of
scene/model.pov.

Usage: model.py post RAW DEST     the renders of RAW (f00.png .. f40.png,
                                  m00.png .. m40.png) made into the model's
                                  frames (fNN.gif, 8-bit, own colour table),
                                  highlights (hNN.gif) and region masks
                                  (mNN.png, palette index = mask value)
       model.py finish MODEL OUT  the stage's media in OUT from the model's
                                  pictures in MODEL: masks as 8-bit BMP, the
                                  intro, the backdrop, frame bars, buttons,
                                  strips, TEXT 10007 and QV_GUI.build
       model.py key SCENE         the hash of what the renders and post
                                  depend on (the files of SCENE, post and
                                  its values), the key of prebuilt/
"""

import hashlib
import inspect
import os
import sys

from PIL import Image, ImageDraw, ImageFont

# The title's colour table 100 (the strip stage's), for the intro's frames.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "strip"))
import palette as table100  # noqa: E402
# The house's facts: the names of the tour's places.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "facts"))
import house as house_facts  # noqa: E402

FRAMES = 41
W, H = 320, 240
HIGHLIGHT = (255, 214, 120)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# The places in bubble order: bubble number, room, mask colour of the render,
# mask value, the bubble's item, the title used when the bubble has none (the
# name the house's facts give the room).
PLACES = [
    (bubble, room, colour, value, item, house_facts.place(room)[1])
    for bubble, room, colour, value, item in [
        (1, "hall", (255, 0, 0), 10, "SH001"),
        (2, "kitchen", (0, 255, 0), 20, "SH002"),
        (3, "salon", (0, 0, 255), 30, "VI001"),
        (4, "staircase", (255, 255, 0), 40, "VI003"),
        (5, "study", (255, 0, 255), 50, "VI003"),
        (6, "bedroom", (0, 255, 255), 60, "VI000"),
        (7, "attic", (255, 255, 255), 70, "SH003"),
        (8, "garden", (0, 0, 0), 80, "VI002"),
    ]
]
# Further views of the rooms (the tour's bubbles BU009 on, house.py's VIEWS):
# index rows after the rooms', each with its room's region, frame and item,
# so that the index and the carousel's twenty places name one view each.
# (bubble, room, title when the bubble gives none)
VIEW_PLACES = [
    (9, "hall", "Das Bildnis"),
    (10, "hall", "Die Haust\u00fcr"),
    (11, "hall", "Die Stubent\u00fcr"),
    (12, "kitchen", "Die Dielent\u00fcr"),
    (13, "kitchen", "Die Gartent\u00fcr"),
    (14, "salon", "Das Ostfenster"),
    (15, "salon", "Die Stra\u00dfenseite"),
    (16, "staircase", "Das Nordfenster"),
    (17, "study", "Das Westfenster"),
    (18, "bedroom", "Die Kammert\u00fcr"),
    (19, "attic", "Der Westgiebel"),
    (20, "garden", "Der Brunnen"),
]
SPIN = 254
KEY = (255, 0, 255)
# The bars that frame the model: size, and where they rest on the screen.
BARS = {10702: (376, 3), 10706: (381, 3), 10708: (3, 388), 10704: (3, 245)}
BAR_PLACES = {10702: (0, 69), 10706: (0, 312), 10708: (50, 0), 10704: (375, 69)}
# The chosen row's highlight as the index list draws it over its panel: the
# list's highlight colour as the edge, a shade of it over the panel's slate
# as the fill. The viewer strips' tabs take both.
STRIP_EDGE = (107, 173, 205)
STRIP_TAB = (49, 76, 90)


def post(raw, dest):
    os.makedirs(dest, exist_ok=True)
    palette = Image.new("P", (1, 1))
    colours = [p[2] for p in PLACES] + [(188, 188, 188)]
    flat = []
    for c in colours:
        flat.extend(c)
    flat.extend([0, 0, 0] * (256 - len(colours)))
    palette.putpalette(flat)
    values = [p[3] for p in PLACES] + [SPIN]
    grey = []
    for i in range(256):
        grey.extend((i, i, i))
    # The frame that shows each place largest is the one the model turns to.
    best = {value: (-1, 0) for value in values}
    for f in range(FRAMES):
        frame = Image.open(os.path.join(raw, "f%02d.png" % f)).convert("RGB")
        frame.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
            os.path.join(dest, "f%02d.gif" % f))
        mask = Image.open(os.path.join(raw, "m%02d.png" % f)).convert("RGB")
        nearest = mask.quantize(palette=palette, dither=Image.Dither.NONE)
        indexes = nearest.tobytes()
        region = Image.frombytes("P", (W, H), bytes(values[i] if i < len(values) else SPIN for i in indexes))
        region.putpalette(grey)
        region.save(os.path.join(dest, "m%02d.png" % f))
        counts = region.histogram()
        for value in values:
            if counts[value] > best[value][0]:
                best[value] = (counts[value], f)
        # The highlight: the frame lit warmly on the places; the spin area
        # (shown lit while the pointer is over it) stays as it is.
        lit = Image.blend(frame, Image.new("RGB", (W, H), HIGHLIGHT), 0.38)
        places = Image.frombytes("L", (W, H), bytes(0 if v == SPIN else 255 for v in region.tobytes()))
        lit = Image.composite(lit, frame, places)
        lit.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
            os.path.join(dest, "h%02d.gif" % f))
    with open(os.path.join(dest, "frames.txt"), "w") as frames:
        for value in values[:-1]:
            frames.write("%d %d\n" % (value, best[value][1]))


def render_key(scene):
    """The hash of everything the model's pictures in prebuilt/ are made
    from: the scene's files and post() with the values it reads. Changes to
    the rest of this file (finish, titles, items) keep the renders."""
    digest = hashlib.sha256()
    for root, dirs, files in os.walk(scene):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            digest.update(os.path.relpath(path, scene).encode() + b"\0")
            with open(path, "rb") as f:
                digest.update(f.read() + b"\0")
    digest.update(inspect.getsource(post).encode())
    digest.update(repr((FRAMES, W, H, HIGHLIGHT, SPIN, [(p[2], p[3]) for p in PLACES])).encode())
    return digest.hexdigest()


def render_of(frame):
    """The render shown as the model's frame (and the frame showing a
    render: the order is its own inverse)."""
    return FRAMES - 1 - frame


def font(size):
    try:
        return ImageFont.truetype(FONT, size)
    except OSError:
        sys.exit("index: font %s not found: apt-get install fonts-dejavu-core" % FONT)


def bmp(image, path):
    image.convert("RGB").save(path)


def button(w, h, face, edge, text_colour, label, icon=None):
    image = Image.new("RGB", (w, h), face)
    d = ImageDraw.Draw(image)
    d.rectangle((0, 0, w - 1, h - 1), outline=edge)
    if icon is not None:
        icon(d, text_colour)
    if label:
        f = font(11)
        tw = d.textlength(label, font=f)
        d.text(((w - tw) / 2, (h - 13) / 2), label, fill=text_colour, font=f)
    return image


def finish(model, out):
    pic = os.path.join(out, "pic")
    os.makedirs(pic, exist_ok=True)
    lines = []
    stage = os.path.basename(os.path.abspath(out))

    def add(media_id, name, params):
        lines.append('%d 10 "%s/pic/%s" %s' % (media_id, stage, name, params))

    # The model: frames and highlights as 8-bit pictures with their own
    # colour tables, region masks 8-bit with the value as palette index.
    # The screen turns the model toward its higher frames when the hand
    # drags to the left; in the renders the model turns the other way (the
    # house moves right from one render to the next), so the frames are the
    # renders in reverse order: the house follows the hand.
    for f in range(FRAMES):
        for kind, base in (("f", 10400), ("h", 10600)):
            src = os.path.join(model, "%s%02d.gif" % (kind, render_of(f)))
            dst = os.path.join(pic, "%s%02d.gif" % (kind, f))
            with open(src, "rb") as a, open(dst, "wb") as b:
                b.write(a.read())
            add(base + f, "%s%02d.gif" % (kind, f), "42 0 8")
        mask = Image.open(os.path.join(model, "m%02d.png" % render_of(f)))
        if mask.mode != "P" or mask.size != (W, H):
            sys.exit("index: region mask m%02d.png is not an 8-bit %dx%d picture" % (render_of(f), W, H))
        mask.save(os.path.join(pic, "m%02d.bmp" % f))
        add(10500 + f, "m%02d.bmp" % f, "34 0 8")

    # The intro: the model's first frame rising out of a drawn plan on the
    # renders' background colour.
    first = Image.open(os.path.join(model, "f%02d.gif" % render_of(0))).convert("RGB")
    background = first.getpixel((0, 0))
    plan = Image.new("RGB", (W, H), background)
    d = ImageDraw.Draw(plan)
    for i in range(0, W, 16):
        d.line((i, 0, i, H), fill=tuple(min(c + 14, 255) for c in background))
    for j in range(0, H, 16):
        d.line((0, j, W, j), fill=tuple(min(c + 14, 255) for c in background))
    d.rectangle((90, 120, 230, 190), outline=(200, 170, 100), width=2)
    d.line((160, 120, 160, 190), fill=(200, 170, 100), width=1)
    d.line((90, 155, 230, 155), fill=(200, 170, 100), width=1)
    for k in range(16):
        t = k / 15
        frame = Image.blend(plan, first, t * t * (3 - 2 * t))
        if k == 15:
            frame = first
        # Read at 8 bits by the title: on its colour table 100.
        table100.remap(frame).save(os.path.join(pic, "i%02d.gif" % k))
        add(10710 + k, "i%02d.gif" % k, "42 0 8")

    # The backdrop: dark slate, the model's area framed, the list's panel.
    backdrop = Image.new("RGB", (640, 480), (20, 24, 30))
    d = ImageDraw.Draw(backdrop)
    for y in range(480):
        shade = int(20 + 14 * y / 480)
        d.line((0, y, 639, y), fill=(shade, shade + 4, shade + 10))
    d.rectangle((53, 71, 372, 310), fill=background)
    d.rectangle((418, 24, 636, 412), fill=(30, 36, 46), outline=(96, 84, 60))
    f = font(15)
    d.text((56, 40), "Register des Hauses", fill=(214, 190, 130), font=f)
    # The hint under the model, within the model's area (x 53 to 373): the
    # list's panel begins at 418.
    for k, line in enumerate(("Nach links ziehen dreht das Modell,", "ein Raum zeigt seine Geschichte.")):
        if d.textlength(line, font=font(10)) > 373 - 56:
            sys.exit("index: the hint %r is wider than the model's area" % line)
        d.text((56, 322 + 14 * k), line, fill=(150, 150, 150), font=font(10))
    # The bars that frame the model's area stand behind the backdrop (the
    # screen builds them after it on the same layer): the backdrop is keyed
    # where they come to rest.
    for media_id, (x, y) in BAR_PLACES.items():
        w, h = BARS[media_id]
        d.rectangle((x, y, x + w - 1, y + h - 1), fill=KEY)
    bmp(backdrop, os.path.join(pic, "10001.bmp"))
    add(10001, "10001.bmp", "2 0 0 2 255 0 255")

    # The four bars that frame the model's area and slide in from the edges.
    gold, dark = (200, 160, 64), (96, 70, 30)
    bars = BARS
    for media_id, (w, h) in bars.items():
        bar = Image.new("RGB", (w, h), gold)
        d = ImageDraw.Draw(bar)
        if w > h:
            d.line((0, h - 1, w, h - 1), fill=dark)
        else:
            d.line((w - 1, 0, w - 1, h), fill=dark)
        bmp(bar, os.path.join(pic, "%d.bmp" % media_id))
        add(media_id, "%d.bmp" % media_id, "2")

    # The go-there buttons, 56 x 18: above a row (10010, lit 10012) the
    # button's foot rests on the row's highlight, below a row (10014, 10016)
    # its head reaches 2 pixels into it; a notch on the side of the row
    # points at it, the rest of that side keyed. They stand right of the
    # rows' titles, over the neighbouring row's empty end.
    face, lit_face, edge = (52, 80, 56), (84, 128, 80), (150, 200, 140)
    ink = (240, 240, 230)

    def go_button(colour, above):
        image = Image.new("RGB", (56, 18), KEY)
        d = ImageDraw.Draw(image)
        top = 0 if above else 4
        d.rectangle((0, top, 55, top + 13), fill=colour, outline=edge)
        if above:
            d.polygon([(6, 13), (18, 13), (12, 17)], fill=colour, outline=edge)
            d.line((7, 13, 17, 13), fill=colour)
        else:
            d.polygon([(6, 4), (18, 4), (12, 0)], fill=colour, outline=edge)
            d.line((7, 4, 17, 4), fill=colour)
        d.polygon([(44, top + 3), (50, top + 7), (44, top + 11)], fill=ink)
        d.text((20, top), "Hin", fill=ink, font=font(11))
        return image
    for media_id, colour, above in ((10010, face, True), (10012, lit_face, True), (10014, face, False),
                                    (10016, lit_face, False)):
        bmp(go_button(colour, above), os.path.join(pic, "%d.bmp" % media_id))
        add(media_id, "%d.bmp" % media_id, "2 0 0 2 255 0 255")

    # The strips' grounds: a tab of the chosen row's highlight (its fill and
    # its light edge), as wide as the strip's two buttons, that holds them.
    # The strip stands over the neighbouring row, which the list dims while a
    # place is open; as a tab of the highlight it reads as the chosen row's
    # own controls laid over that row, not as buttons strewn over its title.
    # Above a row the tab is 20 high, its open foot on the highlight's top
    # edge and its buttons 1 pixel down, leaving the chosen row free for the
    # click that closes the place. Below a row it reaches 2 pixels into the
    # highlight (its top two rows are the highlight's own, so that the tab
    # opens out of it) and holds its buttons 9 pixels down, as the strip
    # places them. A check of the disc refuses a ground that leaves the
    # buttons loose.
    for media_id, height, above in ((10018, 20, True), (10020, 28, False)):
        tab = Image.new("RGB", (54, height), STRIP_TAB)
        d = ImageDraw.Draw(tab)
        d.line((0, 0, 0, height - 1), fill=STRIP_EDGE)
        d.line((53, 0, 53, height - 1), fill=STRIP_EDGE)
        closed = 0 if above else height - 1  # the edge away from the highlight
        d.line((0, closed, 53, closed), fill=STRIP_EDGE)
        bmp(tab, os.path.join(pic, "%d.bmp" % media_id))
        add(media_id, "%d.bmp" % media_id, "2")

    # The strip's buttons: play 10021-10023, pause 10024-10026, back 10027-10029
    # (normal, pressed, under the pointer), 24 x 18.
    def play(d, c):
        d.polygon([(9, 4), (17, 9), (9, 14)], fill=c)

    def pause(d, c):
        d.rectangle((8, 4, 10, 14), fill=c)
        d.rectangle((14, 4, 16, 14), fill=c)

    def back(d, c):
        d.rectangle((6, 4, 7, 14), fill=c)
        d.polygon([(17, 4), (9, 9), (17, 14)], fill=c)
    looks = [((58, 70, 86), (200, 200, 190)), ((30, 36, 46), (160, 160, 150)), ((80, 100, 124), (255, 240, 200))]
    for first_id, icon in ((10021, play), (10024, pause), (10027, back)):
        for k, (face_colour, icon_colour) in enumerate(looks):
            image = button(24, 18, face_colour, (110, 120, 130), icon_colour, "", icon)
            bmp(image, os.path.join(pic, "%d.bmp" % (first_id + k)))
            add(first_id + k, "%d.bmp" % (first_id + k), "2")

    # TEXT 10007: position bubble mask-value frame item "title" (code page 1252).
    frame_of = {}
    with open(os.path.join(model, "frames.txt")) as frames:
        for line in frames:
            value, render = line.split()
            frame_of[int(value)] = render_of(int(render))
    rows = []
    for position, (bubble, _room, _colour, value, item, title) in enumerate(PLACES, start=1):
        rows.append('%d %d %d %d %s "%s"' % (position, bubble, value, frame_of[value], item, title))
    room_place = {p[1]: p for p in PLACES}
    for position, (bubble, room, title) in enumerate(VIEW_PLACES, start=len(PLACES) + 1):
        _, _, _, value, item, _ = room_place[room]
        rows.append('%d %d %d %d %s "%s"' % (position, bubble, value, frame_of[value], item, title))
    with open(os.path.join(out, "10007.txt"), "wb") as index:
        index.write(("\r\n".join(rows) + "\r\n").encode("cp1252"))
    lines.append('10007 40 "%s/10007.txt" 0' % stage)

    with open(os.path.join(out, "QV_GUI.build"), "w") as fragment:
        fragment.write("// The index stage: the house model, its intro and frames, the list's buttons\n")
        fragment.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "post":
        post(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "finish":
        finish(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "key":
        print(render_key(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
