#!/usr/bin/env python3
"""The disc check finds the faults it is there for.

Takes the disc that content.SampleDisc built, makes one faulty archive per
case (one of the four archives: a line of its build script changed, removed
or added, or a source replaced) with ostrevan-tool, and runs the part of
check_disc.py that the fault concerns (check_disc.PARTS, with the parts it
needs) on a disc holding it: each case must fail with its message there,
and the untouched disc must pass every part a case names. The disc of a
case is a folder of links to the built disc's archives but the faulty one,
with a work folder only where the case gives a faulty work file of a stage
(the room plan's floors).
The checks run in this process (check_disc.main), one after another, so
that what does not change from disc to disc (the archives read, the texts'
measures, the findings of the picture checks whose media a case leaves as
they were) is worked out once.

A case's archive is built from the built one's media: each archive a case
edits is extracted once (ostrevan-tool archive extract), and every line of
a case's build script that is the same as a line of the built script, the
only one there naming its id, copies the media it made as extracted
(conversion code 0) instead of converting its source again; only the lines
the case changed or added, and those whose media cannot be told apart
(an id named twice, a numbered sequence, a table of variants), are
converted. Before the cases, each archive's script with every such line a
copy must build an archive byte for byte the same as the built one; where
it does not, that archive's cases convert every line, and the output says
so.

Usage: check_disc_faults.py --disc DIR --tool TOOL --parser PARSER [--partial]
"""

import argparse
import collections
import contextlib
import filecmp
import io
import math
import os
import random
import shutil
import re
import struct
import subprocess
import sys
import tempfile
import traceback
import types
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_disc  # noqa: E402

# (name, the part of check_disc.py the fault concerns, edit of the QV_DE
# build script, expected message[, the archive edited instead of QV_DE]).
# An edit is a list of (pattern, replacement) applied to the script's lines;
# "+" appends a line.
CASES = [
    ("hotspot text missing", "tour", [(r"^18408 .*$", "")],
     "BU001 hotspot BU002 text: 18408 (TEXT) missing from QV_DE"),
    ("transition frame of the wrong size", "tour", [(r'^18601 10 "tour/frames/BT001-0.jpg"', '18601 10 "tour/pano/BU001.jpg"')],
     "BT001 frame 0 (18601) is 2048 x 1024, not 640 x 480"),
    ("bubble script without a hit rectangle", "tour", [("+", 'SCRIPT BUBBLE { ID BU001 DEFAULTVIEWANGLE 0 0 INFO VI000 AMBIENT 1 '
                                                     'FOOTSTEPS 1 HOTSPOTS { HOTSPOT { ID BU002 INFO BT001 } } }')],
     "script TEXT 18400 does not read: hotspot BU002: missing HITRECT"),
    ("id in the wrong archive", "archives", [("+", '700 -20 "Schritt"')],
     "QV_DE holds 700 (TEXT), which the title reads from QV_GUI"),
    ("category table one entry short", "tables", [("+", "TABLE8")],
     "category table TEXT 8: entry 999 is not followed by a comma"),
    ("panorama not 2:1", "tour", [(r'^18421 0 "tour/pano/BU002.jpg"', '18421 0 "tour/detail/DF001.jpg"')],
     "BU002 panorama: 18421 is 640 x 480; a panorama is 2:1"),
    ("transition to a bubble the table lacks", "tour", [("+", "BT001 ENDBUBBLE BU002=>ENDBUBBLE BU099")],
     "BT001 names the bubble BU099, which category table 1 does not list"),
    ("walk without a sound", "tour", [("+", "BT001 SOUND 38=>SOUND 0")],
     "BT001: no step after the first names a sound, so the walk is silent"),
    ("walk starting in silence", "tour", [("+", "BT001 FADE 300 SOUND 38=>FADE 300 SOUND 0")],
     "BT001: its first step names no sound, so the walk starts in silence"),
    ("slide-show picture missing", "tour", [(r"^19625 .*$", "")],
     "SH002 sequence picture: 19625 (JPEG/RIX ) missing from QV_DE"),
    ("slide-show picture larger than its panel", "tour", [(r'^19626 0 "media/19626.jpg"', '19626 0 "tour/detail/DF001.jpg"')],
     "SH002 sequence picture 19626 is 640 x 480, larger than the index's 320 x 240 area"),
    ("two media under one id", "archives", [("+", '18601 40 "tour/text/BT001.txt"')],
     "QV_DE holds 18601 more than once (RIX, TEXT)"),
    ("one id twice with the same type", "archives", [("+", '18408 40 "tour/text/BT001.txt"')],
     "QV_DE holds 18408 more than once (TEXT, TEXT)"),
    ("index place whose bubble plays another item", "index places", [("+", "BU005 INFO VI003=>INFO VI000")],
     "index place 5 names VI003, but its bubble BU005 plays VI000"),
    ("aspect leaf opening a detail photo", "aspects", [("+", "AS023 INFO VI003=>INFO DF001")],
     "aspect AS023 opens DF001, which the aspect screen's item viewer cannot show"),
    # The slide show SH001's narration at 0.9 of full scale: with the clicks
    # that sound over it the mixer's sum reaches full scale.
    ("narration too loud to mix", "sound sums", [("+", "LOUD19604")],
     "sounds that play at once clip over an item: item 19604 (0.90)"),
    # The relations screen's sixth item with a name whose last word, on the
    # item button's name plate, runs onto the plate's rim (80 pixels of the
    # 84-pixel button: inside the button, not 2 pixels clear of its rim)
    # (QV_GUI).
    ("relations item name onto its button's rim", "text fit", [("+", "RELATIONS12102")],
     "relations screen, name plate of item button 12250: 'Stadtbibliothekar' is 80 pixels wide", "QV_GUI"),
    # The relations screen's second flying picture drawn whole where the
    # screen puts it: its vignette and label under the small house (QV_GUI).
    ("relations flying picture under the small house", "relations covered",
     [(r'^12120 10 "relations/pic/12120\.bmp" .*$', '12120 10 "relations/pic/12110.bmp" 2')],
     "relations screen: the flying picture 12120 (shown 235, 229 to 305, 283) lies under the small house", "QV_GUI"),
    # The storyline's travel tick as the 0.35 s noise swell it once was (0.14
    # of full scale): retriggered every millisecond its copies pile up.
    ("travel tick that piles up", "retriggered sounds", [("+", "SWELL618")],
     "the storyline's travel tick (sound 35) retriggered every 1 ms clips", "QV_GUI"),
    # The first room's record with an exit sign beside the plan again.
    ("exit sign on the room plan", "room plan signs", [("+", "EXIT3900")],
     "room overlay, room 0: its record places an exit sign (exitup.bmp)", "QV_GUI"),
    # The room that the overlay opens on over the historical photographs
    # named the bedroom, as the remapped records once had it (QV_DE).
    ("room overlay over the photographs on a room they do not show", "overlays",
     [("+", "TEXT tour/text/room01-18087.txt Stube=>Schlafkammer")],
     "room overlay over the historical photographs (screen kind 12) opens on room 1 (Schlafkammer)"),
    # The carousel's backdrop all dusk: the place's dark title on dark sky.
    ("carousel backdrop dark under its texts", "carousel plate", [("+", "DUSK3000")],
     "carousel screen: the backdrop 3000 under", "QV_GUI"),
    # The index model's frames in the order of the renders: the house's
    # near side moves right as the frames go up, against a hand that drags
    # to the left.
    ("index model turning against the hand", "index model", [("+", "REVERSED10400")],
     "index screen: the house model's near side moves", "QV_GUI"),
    # The index viewer strip's ground above a row keyed away, as it was: the
    # strip's buttons loose over the row before.
    ("index viewer strip without its ground", "index strip grounds", [("+", "LOOSE10018")],
     "index screen: the viewer strip's ground 10018 is keyed at 0, 0", "QV_GUI"),
    # The middle band's background as it was: its texts on a dark plaque set
    # into the parchment, which stands empty in the storyline view.
    ("storyline band texts on a plaque", "story band texts", [("+", "PLAQUE14002")],
     "storyline screen: the middle band's texts in 14002 stand on a dark box", "QV_GUI"),
    # The closing panel's music as the disc once had it: rendered to a peak of
    # -1.2 dBFS, 10 dB louder than every other screen (QV_extra).
    ("closing music louder than the other screens", "sound loudness", [("+", "LOUD6005")],
     "sound 6005 (closing): its loudness is", "QV_extra"),
    # A film that fades in from black from its first picture, as the films
    # once did: when it has ended the viewer shows a black rectangle
    # (QV_DE_VI).
    ("film opening on black", "film first pictures", [("+", "BLACK19721")],
     "movie 19721 opens on a black picture", "QV_DE_VI"),
    # The strip's link font drawn by the builder alone, without the blank
    # column right of each glyph: the room's name ends on the bar's last
    # column and its shadow one past it.
    ("strip font without its right margin", "strip texts", [(r'^(5[02]4) 0 "fonts/font4-glyphs\.mf"$', r'\1 -11 "DejaVu Sans" 11 0'),
                                             (r'^5[02]4 0 "fonts/font4-metrics\.mf"$', "")],
     "main interface, the collapsed strip: the link text 'Die Diele''s shadow covers x 571-619", "QV_GUI"),
    # The room overlay's background with a word painted on its header band
    # beside the close button, as it was: it reads as the button's label.
    ("word beside the room plan's close button", "room band", [("+", "WORD3301")],
     "room overlay: its background 3301 is painted at x 450-", "QV_GUI"),
    # The relations screen's first date picture as it was: a dark box in the
    # item buttons' brass rim.
    ("relations date picture framed like a button", "relation dates", [("+", "FRAMED12110")],
     "relations screen: the date picture 12110 is framed in the item buttons' rim colour", "QV_GUI"),
    # The upper band's left end as it was: a small plate in the middle of
    # the 66 x 116 pixels where its scroll arrow answers, the rest keyed.
    ("storyline arrow plate smaller than the arrow", "story arrow plates", [("+", "SMALL14010")],
     "storyline screen: the left end of band 0 14010 is keyed at", "QV_GUI"),
    # The first storyline's band icon at the card's 7 x 15 slot, as it was.
    ("storyline card icon too small to hit", "story card icons", [("+", "TINY19203")],
     "storyline screen: the card icon 19203 is 7 x 15, smaller than 10 x 18"),
    # The house index with the rooms' eight places only, as it was: the
    # carousel's twelve further places without a name (QV_GUI).
    ("carousel places without a name", "carousel places", [("+", "ROOMS10007")],
     "carousel screen: the house index (TEXT 10007) has 8 places for the ring's 20: places 9-20 have no name",
     "QV_GUI"),
    # The carousel's backdrop with its name plate a flat parchment box.
    ("carousel name plate a blank box", "carousel plate ornament", [("+", "BLANK3000")],
     "carousel screen: the name plate in 3000 is a blank box", "QV_GUI"),
    # The aspect screen's backdrop as it was: a half-timbered front of dark
    # beams and brown infill, not the house's red brick (QV_GUI).
    ("aspects backdrop not of the house's brick", "aspects backdrop", [("+", "TIMBERED13100")],
     "aspect screen: the backdrop 13100 shows the house's front (62, 172 to 278, 390) with 0% of it in the brick",
     "QV_GUI"),
    # Hinrich Ostrevan's death told otherwise than the people's table
    # has it, as the disc once told it: the relations record's life, the
    # info panel's sentence, the storyline's event.
    ("a person's life told otherwise", "person dates", [("+", "TEXT relations/18300.txt 1611-1672=>1611-1679")],
     "relations record 'Hinrich Ostrevan' (TEXT 18300) gives 'Lebensdaten: 1611-1679' of Hinrich Ostrevan, but "
     "content/disc/facts/people.py gives 1611-1672"),
    ("a person's death told otherwise", "person dates", [("+", "TEXT tour/text/aspect02.txt er starb 1672=>er starb 1679")],
     "TEXT 19512 (QV_DE) dates a death of Hinrich Ostrevan to 1679, but content/disc/facts/people.py gives 15.6.1672"),
    ("an event on a person's death dated otherwise", "person dates", [("+", "TEXT story/text/EV012.txt DATE 15 6 1672=>DATE 16 6 1672")],
     "EV012 (card TEXT 19423) dates a death of Hinrich Ostrevan to 16.6.1672, but content/disc/facts/people.py gives "
     "15.6.1672"),
    # The house told otherwise than its facts have it, as the disc once told
    # it: the hall's slabs among Cornelius's traces, the credits' fonts.
    ("a gone feature among the traces", "house facts", [("+", "TEXT relations/18303.txt Geländer der Treppe.=>Geländer der Treppe, "
                                               "die Sandsteinplatten der Diele.")],
     "TEXT 18303 (QV_DE) names 'Sandsteinplatten' among what survives, but content/disc/facts/house.py says it is "
     "gone since 1872"),
    # The restoration's narration as it once was: the hall's slabs (gone
    # since the boards of 1872) taken up and laid again.
    ("a gone feature relaid in a narration", "narrations",
     [("+", "NARRATION media/items/voice/sh003-6.txt Dielenbretter der Diele=>Fliesen der Diele")],
     "narration media/items/voice/sh003-6.txt names 'Fliesen der Diele' among what survives, but "
     "content/disc/facts/house.py says it is gone since 1872"),
    # The room plan with one upper floor, as it was drawn: its floors named
    # Erdgeschoss, Obergeschoss and Dachgeschoss, for a front of two upper
    # floors (the plan's work file plan-floors.txt; the archive as built).
    ("room plan with one upper floor", "plan floors",
     [("+", "WORK tour/plan-floors.txt 58 9 Erdgeschoss|58 111 Obergeschoss|58 213 Dachgeschoss")],
     "the room plan names the floors Erdgeschoss, Obergeschoss, Dachgeschoss from the top down; "
     "content/disc/facts/house.py gives Erdgeschoss, 1. Obergeschoss, 2. Obergeschoss, Dachgeschoss"),
    # A room the house does not have, as the disc once named it: the room
    # overlay's button text on the office (QV_DE), the film's narration on
    # the ground floor, a storyline event's card on a cellar (a compound
    # that names one).
    ("a disc text naming a room the house lacks", "room names",
     [("+", "TEXT texts/txt/18061.txt In der Schreibstube=>Im Kontor")],
     "TEXT 18061 (QV_DE) names the room 'Kontor', which the house does not have (content/disc/facts/house.py gives "),
    ("a narration naming a room the house lacks", "room names",
     [("+", "NARRATION media/voice/vi001-3.txt Diele, Küche und Stube=>die Diele und das Kontor")],
     "narration media/voice/vi001-3.txt names the room 'Kontor', which the house does not have"),
    ("a disc text naming a cellar in a compound", "room names",
     [("+", "TEXT story/text/EV010-text.txt Weinzoll=>Weinkeller")],
     "TEXT 19419 (QV_DE) names the room 'Weinkeller', which the house does not have"),
    ("credits naming other fonts", "house facts", [("+", "TEXT texts/txt/18226.txt DejaVu und Liberation=>DejaVu")],
     "TEXT 18226 (QV_DE) names the fonts DejaVu, but content/disc/facts/house.py draws the disc's texts from "
     "DejaVu Serif, DejaVu Sans, Liberation Serif"),
]

# Where each archive a case rebuilds lies on the disc.
ARCHIVE_PATHS = {"QV_DE": ("CD", "Media", "QV_DE.msf"), "QV_GUI": ("Media", "QV_GUI.msf"),
                 "QV_extra": ("CD", "Media", "QV_extra.msf"), "QV_DE_VI": ("CD", "Media", "QV_DE_VI.msf")}
# What a case writes into the disc's work folder (its build script, log and
# sources) is named "fault...": nothing the disc's build makes is.
CASE_FILE_PREFIX = "fault"
# The folder of the stages' narrations a case tells otherwise (in the work
# folder), which the check reads in place of content/disc.
CASE_SOURCES = CASE_FILE_PREFIX + "-sources"


def remove_case_files(work):
    """Removes what a case (of this run or an earlier one) wrote into the
    work folder."""
    for name in os.listdir(work):
        if name.startswith(CASE_FILE_PREFIX):
            path = os.path.join(work, name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)


def write_narrations(work, path, old, new):
    """The stages' narrations (the voice folders of content/disc) copied into
    the work folder's CASE_SOURCES, the one at PATH (relative to
    content/disc) with OLD replaced by NEW."""
    sources = os.path.join(check_disc.ROOT, "content", "disc")
    out = os.path.join(work, CASE_SOURCES)
    for folder, _, names in os.walk(sources):
        if os.path.basename(folder) == "voice":
            shutil.copytree(folder, os.path.join(out, os.path.relpath(folder, sources)))
    with open(os.path.join(out, path), encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise ValueError("%s does not hold %r" % (path, old))
    with open(os.path.join(out, path), "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))


def write_wav(path, samples):
    """SAMPLES (16-bit values) as 22050 Hz mono PCM."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", v) for v in samples))


def write_loud(path):
    """A second of a 440 Hz tone peaking at 0.9 of full scale."""
    write_wav(path, [round(0.9 * 32767 * math.sin(2 * math.pi * 440 * k / 22050)) for k in range(22050)])


def write_swell(path):
    """A swell of noise, 0.35 s, rising and falling, peaking at 0.14 of full
    scale: 22050 Hz mono PCM (the same noise every run)."""
    rng = random.Random(618)
    count = int(0.35 * 22050)
    values = [math.sin(math.pi * k / count) * rng.uniform(-1, 1) for k in range(count)]
    scale = 0.14 * 32767 / max(abs(v) for v in values)
    write_wav(path, [round(v * scale) for v in values])


def write_bmp(path, w, h, pixel):
    """A 24-bit BMP of W x H whose pixel at (x, y) is PIXEL(x, y) (r, g, b)."""
    pad = b"\0" * (-3 * w % 4)
    body = b"".join(b"".join(bytes(pixel(x, y)[::-1]) for x in range(w)) + pad for y in reversed(range(h)))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0))
        f.write(body)


def write_plaque(path):
    """The middle band's background (640 x 135) as light parchment in an oak
    rim, with a dark plaque in a brass line under the band's texts."""
    def pixel(x, y):
        if x < 5 or x > 634 or y < 4 or y > 130:
            return (60, 40, 22)
        if 42 <= x <= 190 and 58 <= y <= 120:
            edge = x in (42, 190) or y in (58, 120)
            return (140, 102, 35) if edge else (51, 37, 26)
        return (230, 231, 204)
    write_bmp(path, 640, 135, pixel)


def write_dusk(path):
    """The carousel's backdrop size (400 x 379) in one dark dusk colour."""
    write_bmp(path, 400, 379, lambda x, y: (0x2A, 0x3C, 0x55))


def write_loose(path):
    """The index viewer strip ground's size (54 x 20) all key colour."""
    write_bmp(path, 54, 20, lambda x, y: (255, 0, 255))


def write_old_closing(path):
    """The closing panel's music 6005 of the built disc at the level it was
    once rendered to: a peak of -1.2 dBFS, 22050 Hz mono PCM."""
    source = os.path.join(os.path.dirname(path), "media", "6005.wav")
    decoded = os.path.join(os.path.dirname(path), CASE_FILE_PREFIX + "-decoded.wav")
    subprocess.run([TOOL, "sound", "decode", source, decoded], check=True, capture_output=True)
    with wave.open(decoded, "rb") as w:
        values = struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))
    scale = 10 ** (-1.2 / 20) * 32767 / max(abs(v) for v in values)
    write_wav(path, [round(v * scale) for v in values])


def write_black_start(path):
    """The film 19721's first three seconds faded in from black over 0.6 s,
    its sound as it is (ffmpeg)."""
    source = os.path.join(os.path.dirname(path), "media", "19721.mpg")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-t", "3",
                    "-vf", "fade=t=in:st=0:d=0.6", "-c:v", "mpeg1video", "-b:v", "420k", "-maxrate", "700k",
                    "-bufsize", "640k", "-g", "15", "-bf", "2", "-c:a", "copy", "-f", "mpeg", path],
                   check=True, capture_output=True)


def write_word(path):
    """The room overlay's background size (528 x 355): parchment under a dark
    header band (y 0-22) with light strokes of a word at x 450-502."""
    def pixel(x, y):
        if y > 22:
            return (233, 220, 184)
        if 450 <= x <= 502 and 6 <= y <= 14 and x % 4 != 3:
            return (220, 220, 220)
        return (64, 32, 16)
    write_bmp(path, 528, 355, pixel)


def write_framed(path):
    """A date picture's size (70 x 54): a dark box in a brass rim 2 wide."""
    write_bmp(path, 70, 54, lambda x, y: (200, 160, 64) if min(x, y, 69 - x, 53 - y) < 2 else (52, 40, 28))


def write_small_plate(path):
    """The upper band's left end (110 x 116), all key colour but a brass
    plate of 42 x 36 in the middle of its arrow's 66 columns."""
    write_bmp(path, 110, 116, lambda x, y: (201, 163, 82) if 56 <= x <= 97 and 40 <= y <= 75 else (255, 0, 255))


def write_tiny(path):
    """A band card icon at the card's slot size, 7 x 15."""
    write_bmp(path, 7, 15, lambda x, y: (140, 102, 35) if min(x, y, 6 - x, 14 - y) < 1 else (150, 40, 40))


def write_blank(path):
    """The carousel's backdrop size (400 x 379): dusk with a flat parchment
    name plate (12, 20 to 162, 60)."""
    write_bmp(path, 400, 379, lambda x, y: (232, 217, 181) if 12 <= x <= 162 and 20 <= y <= 60 else (0x2A, 0x3C, 0x55))


def write_timbered(path):
    """The aspects backdrop's size (340 x 480): a front of brown infill
    between dark posts and rails under a dusk sky, a dark lane below."""
    def pixel(x, y):
        if y >= 392:
            return (12, 10, 8)
        if 56 <= x <= 284 and 150 <= y <= 400:
            beam = (x - 56) % 55 < 8 or (y - 150) % 85 < 8
            return (20, 14, 10) if beam else (82, 67, 47)
        return (22, 32, 46)
    write_bmp(path, 340, 480, pixel)


# Faults that replace one entry of the build script by a file the case
# writes: what writes the file, and the entry that reads it (the file's name
# the entry's quoted one).
FILE_FAULTS = {
    "LOUD19604": (write_loud, '19604 0 "fault-loud.wav"'),
    "SWELL618": (write_swell, '618 0 "fault-swell.wav"'),
    "DUSK3000": (write_dusk, '3000 10 "fault-dusk.bmp" 2'),
    "LOOSE10018": (write_loose, '10018 10 "fault-loose.bmp" 2 0 0 2 255 0 255'),
    "PLAQUE14002": (write_plaque, '14002 10 "fault-plaque.bmp" 2'),
    "LOUD6005": (write_old_closing, '6005 0 "fault-closing.wav"'),
    "BLACK19721": (write_black_start, '19721 0 "fault-film.mpg"'),
    "WORD3301": (write_word, '3301 10 "fault-word.bmp" 2 0 16'),
    "FRAMED12110": (write_framed, '12110 10 "fault-framed.bmp" 2'),
    "SMALL14010": (write_small_plate, '14010 10 "fault-plate.bmp" 2 0 0 2 255 0 255'),
    "TINY19203": (write_tiny, '19203 10 "fault-tiny.bmp" 2'),
    "BLANK3000": (write_blank, '3000 10 "fault-blank.bmp" 2'),
    "TIMBERED13100": (write_timbered, '13100 10 "fault-timbered.bmp" 2'),
}


def replace_entry(lines, entry):
    """The build script's LINES with the line of ENTRY's id replaced by
    ENTRY (added at the end)."""
    prefix = entry.split(" ", 1)[0] + " "
    return [line for line in lines if not line.startswith(prefix)] + [entry]


# An extracted medium: its 22-byte entry (id, type, name, offset, size; the
# id first, 16 bits little-endian, then the type's four characters) and its
# bytes. The media of one id are extracted as "MediaNNNN.mf",
# "MediaNNNN_2.mf" and so on in the archive's order (NNNN: the id's last
# four digits).
EXTRACTED_ENTRY_SIZE = 22
EXTRACTED_NAME = re.compile(r"^Media(\d{4})(?:_(\d+))?\.mf$")
# The type of an entry that holds a table of variants, whose entries give
# offsets in the archive: such a medium is no copy.
VARIANT_TABLE_TYPE = b"MSF "
# A media line whose id is a plain number (not a numbered sequence's
# negative one), followed by its conversion code and a quoted source.
COPYABLE_LINE = re.compile(r'^(\d{1,5})[ \t]+(-?\d+)[ \t]+"[^"]')
# The conversion codes of a font, whose line makes two media under its id
# (the glyphs, then the metrics); every other line with a plain id makes one.
FONT_CODES = (-11, -10)


def media_lines(lines):
    """For each of a build script's LINES whether the builder reads it as a
    media line: not empty, no option or comment, not inside a block comment
    (which runs from a line beginning "/*" to the next "*/")."""
    flags = []
    in_comment = False
    for line in lines:
        if in_comment:
            in_comment = "*/" not in line
            flags.append(False)
        elif line.startswith("/*"):
            in_comment = "*/" not in line[2:]
            flags.append(False)
        else:
            flags.append(bool(line) and not line.startswith("#") and not line.startswith("//"))
    return flags


def extract_archive(archive, folder):
    """ARCHIVE's media extracted into FOLDER, by id: the (file, type) of
    each, in the archive's order; None when the tool fails or wrote what it
    does not name so."""
    result = subprocess.run([TOOL, "archive", "extract", archive, folder], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    named = []
    for name in os.listdir(folder):
        match = EXTRACTED_NAME.match(name)
        if not match:
            return None
        named.append(((int(match.group(1)), int(match.group(2) or 1)), name))
    media = {}
    for _, name in sorted(named):
        with open(os.path.join(folder, name), "rb") as f:
            entry = f.read(EXTRACTED_ENTRY_SIZE)
        if len(entry) != EXTRACTED_ENTRY_SIZE:
            return None
        media.setdefault(struct.unpack("<H", entry[:2])[0], []).append((os.path.join(folder, name), entry[2:6]))
    return media


def copy_lines(lines, media):
    """The copies of a build script's LINES, by line: for each media line
    that alone in the script names its id, whose id the archive (its MEDIA,
    as extract_archive gives them) holds as often as the line makes media
    and never as a table of variants, the lines that copy those media as
    extracted, in the archive's order."""
    flags = media_lines(lines)
    ids = collections.Counter()
    for line, media_line in zip(lines, flags):
        match = COPYABLE_LINE.match(line) if media_line else None
        # A line of another shape makes media under ids of its own too.
        ids[int(match.group(1)) if match else None] += 1 if media_line else 0
    copies = {}
    for line, media_line in zip(lines, flags):
        match = COPYABLE_LINE.match(line) if media_line else None
        if not match:
            continue
        found = media.get(int(match.group(1)), [])
        made = 2 if int(match.group(2)) in FONT_CODES else 1
        if ids[int(match.group(1))] == 1 and len(found) == made and VARIANT_TABLE_TYPE not in (t for _, t in found):
            copies[line] = ['%d 0 "%s"' % (int(match.group(1)), path) for path, _ in found]
    return copies


def build_archive(work, lines, out, copies=None):
    """Builds OUT from the build script LINES (written into the work folder
    as fault.txt), each media line that is a key of COPIES replaced by its
    copy: whether it was built."""
    if copies:
        lines = [copy for line, media_line in zip(lines, media_lines(lines))
                 for copy in (copies.get(line, [line]) if media_line else [line])]
    script = os.path.join(work, "fault.txt")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    return subprocess.run([TOOL, "archive", "build", script, out, os.path.join(work, "fault.log")],
                          capture_output=True, text=True, cwd=work).returncode == 0


def prepare_copies(work, disc, archive, folder):
    """The copies (copy_lines) of ARCHIVE's build script, its media
    extracted into FOLDER, when the script with every line so copied builds
    the archive on DISC byte for byte; else None, and the output says why."""
    with open(os.path.join(work, archive + ".txt")) as f:
        lines = f.read().split("\n")
    media = extract_archive(os.path.join(disc, *ARCHIVE_PATHS[archive]), folder)
    if media is None:
        print("check_disc_faults: %s could not be extracted: its cases convert every line" % archive)
        return None
    copies = copy_lines(lines, media)
    rebuilt = folder + ".msf"
    if not build_archive(work, lines, rebuilt, copies) or \
            not filecmp.cmp(rebuilt, os.path.join(disc, *ARCHIVE_PATHS[archive]), shallow=False):
        print("check_disc_faults: %s built from its extracted media is not the built archive: "
              "its cases convert every line" % archive)
        return None
    os.remove(rebuilt)
    print("%s: %d of %d media lines copied as extracted" % (archive, len(copies), sum(media_lines(lines))))
    return copies


def build_case(work, edits, out, archive="QV_DE", copies=None):
    """Builds OUT, ARCHIVE with the case's EDITS, each line that is a key of
    COPIES (prepare_copies) copied: whether it was built."""
    with open(os.path.join(work, archive + ".txt")) as f:
        lines = f.read().split("\n")
    extra_sources = {}
    for pattern, replacement in edits:
        if pattern != "+":
            lines = [re.sub(pattern, replacement, line) for line in lines]
        elif replacement.startswith("SCRIPT "):
            extra_sources["fault-script.txt"] = replacement[len("SCRIPT "):]
            lines = replace_entry(lines, '18400 40 "fault-script.txt"')
        elif replacement == "TABLE8":
            with open(os.path.join(work, "tour/text/table08.txt"), encoding="cp1252") as f:
                text = f.read()
            extra_sources["fault-table.txt"] = text[:text.rstrip().rfind(",")]
            lines = replace_entry(lines, '8 40 "fault-table.txt"')
        elif replacement.startswith("BT001 "):
            # "BT001 OLD=>NEW": the first transition's script with OLD replaced.
            old, new = replacement[len("BT001 "):].split("=>")
            with open(os.path.join(work, "tour/text/BT001.txt")) as f:
                extra_sources["fault-bt.txt"] = f.read().replace(old, new)
            lines = replace_entry(lines, '18600 40 "fault-bt.txt"')
        elif replacement.startswith("BU005 "):
            # "BU005 OLD=>NEW": the study bubble's script with OLD replaced.
            old, new = replacement[len("BU005 "):].split("=>")
            with open(os.path.join(work, "tour/text/BU005.txt"), encoding="cp1252") as f:
                extra_sources["fault-bu.txt"] = f.read().replace(old, new)
            lines = replace_entry(lines, '18480 40 "fault-bu.txt"')
        elif replacement.startswith("AS023 "):
            # "AS023 OLD=>NEW": the aspect's script with OLD replaced.
            old, new = replacement[len("AS023 "):].split("=>")
            with open(os.path.join(work, "aspects/text/AS023.txt"), encoding="cp1252") as f:
                extra_sources["fault-aspect.txt"] = f.read().replace(old, new)
            lines = [re.sub(r'"aspects/text/AS023\.txt"', '"fault-aspect.txt"', line) for line in lines]
        elif replacement.startswith("TEXT "):
            # "TEXT PATH OLD=>NEW": the text the build reads from PATH (in
            # the work folder) with OLD replaced.
            path, edit = replacement[len("TEXT "):].split(" ", 1)
            old, new = edit.split("=>")
            with open(os.path.join(work, path), encoding="cp1252") as f:
                text = f.read()
            if old not in text:
                raise ValueError("%s does not hold %r" % (path, old))
            extra_sources["fault-text.txt"] = text.replace(old, new)
            lines = [line.replace('"%s"' % path, '"fault-text.txt"') for line in lines]
        elif replacement.startswith("WORK "):
            pass  # a work file of the case's disc (case_work_files); the archive as built
        elif replacement.startswith("NARRATION "):
            # "NARRATION PATH OLD=>NEW": the narration the media stage speaks
            # from PATH (in content/disc) with OLD replaced; the archive as
            # built.
            path, edit = replacement[len("NARRATION "):].split(" ", 1)
            write_narrations(work, path, *edit.split("=>"))
        elif replacement in FILE_FAULTS:
            write, entry = FILE_FAULTS[replacement]
            write(os.path.join(work, entry.split('"')[1]))
            lines = replace_entry(lines, entry)
        elif replacement == "ROOMS10007":
            with open(os.path.join(work, "index/10007.txt"), encoding="cp1252") as f:
                extra_sources["fault-10007.txt"] = "".join(f.read().splitlines(True)[:8])
            lines = replace_entry(lines, '10007 40 "fault-10007.txt" 0')
        elif replacement == "EXIT3900":
            with open(os.path.join(work, "tour/text/room00.txt"), encoding="cp1252") as f:
                extra_sources["fault-room00.txt"] = f.read() + " exitup.bmp 280 230"
            lines = replace_entry(lines, '3900 40 "fault-room00.txt"')
        elif replacement == "REVERSED10400":
            # The model's frames 10400-10440 (pictures, masks, highlights
            # alike) each given the picture of frame 40 - k.
            lines = [re.sub(r'^(10[456])(\d\d) 10 "index/pic/([fmh])(\d\d)\.(gif|bmp)"',
                            lambda m: '%s%s 10 "index/pic/%s%02d.%s"' % (m.group(1), m.group(2), m.group(3),
                                                                        40 - int(m.group(4)), m.group(5)), line)
                     for line in lines]
        elif replacement == "RELATIONS12102":
            with open(os.path.join(work, "relations/12102.txt"), encoding="cp1252") as f:
                extra_sources["fault-12102.txt"] = f.read().replace('"Der Bibliothekar"', '"Der Stadtbibliothekar"')
            lines = replace_entry(lines, '12102 40 "fault-12102.txt" 0')
        else:
            lines.append(replacement)
    for name, text in extra_sources.items():
        with open(os.path.join(work, name), "w", encoding="cp1252") as f:
            f.write(text)
    return build_archive(work, lines, out, copies)


def write_case_work_files(disc, edits):
    """The work folder of a case's disc (DISC/work) made anew, holding the
    files its "WORK PATH LINE|LINE..." edits give (the stages' work files the
    disc check reads, such as the room plan's tour/plan-floors.txt); without
    such an edit the case's disc has no work folder."""
    work = os.path.join(disc, "work")
    shutil.rmtree(work, ignore_errors=True)
    for pattern, replacement in edits:
        if pattern == "+" and replacement.startswith("WORK "):
            path, text = replacement[len("WORK "):].split(" ", 1)
            os.makedirs(os.path.dirname(os.path.join(work, path)), exist_ok=True)
            with open(os.path.join(work, path), "w", encoding="utf-8") as f:
                f.write(text.replace("|", "\n") + "\n")


def run_check(disc, args, parts, sources=None):
    """The PARTS of check_disc.py on DISC, in this process (reading the
    stages' sources from SOURCES, else content/disc): its status and what it
    printed (a check that raises fails, with its traceback as the output)."""
    argv = ["--disc", disc, "--parser", args.parser, "--tool", TOOL]
    if sources:
        argv += ["--sources", sources]
    if args.partial:
        argv.append("--partial")
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        try:
            status = check_disc.main(argv, parts)
        except Exception:  # noqa: BLE001 - a crash on a faulty disc is a failed check
            traceback.print_exc(file=out)
            status = 1
    return types.SimpleNamespace(returncode=status, stdout=out.getvalue())


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--disc", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--parser", required=True)
    parser.add_argument("--partial", action="store_true")
    args = parser.parse_args()
    TOOL = os.path.abspath(args.tool)
    args.parser = os.path.abspath(args.parser)
    # The builds run in the work folder: every path handed to them is whole.
    args.disc = os.path.abspath(args.disc)
    work = os.path.join(args.disc, "work")
    if not os.path.isfile(os.path.join(work, "QV_DE.txt")):
        print("check_disc_faults: no built disc in %s (content.SampleDisc builds it)" % args.disc)
        return 1
    unknown = sorted({part for _, part, *_ in CASES} - set(check_disc.PART_NAMES))
    if unknown:
        print("check_disc_faults: a case names a part check_disc.py does not have: %s" % ", ".join(unknown))
        return 1
    failures = 0
    good = run_check(args.disc, args, sorted({part for _, part, *_ in CASES}))
    if good.returncode != 0:
        print("check_disc_faults: the untouched disc does not pass:\n" + good.stdout)
        return 1
    with tempfile.TemporaryDirectory() as folder:
        tmp = os.path.join(folder, "disc")
        for parts in ARCHIVE_PATHS.values():
            os.makedirs(os.path.join(tmp, *parts[:-1]), exist_ok=True)
        remove_case_files(work)
        copies = {archive: prepare_copies(work, args.disc, archive, os.path.join(folder, "extracted", archive))
                  for archive in sorted({case[4] if len(case) > 4 else "QV_DE" for case in CASES})}
        for name, part, edits, expected, *archive in CASES:
            archive = archive[0] if archive else "QV_DE"
            target = os.path.join(tmp, *ARCHIVE_PATHS[archive])
            remove_case_files(work)
            # Every other archive as built, a link to the disc's: the last
            # case's faulty one goes. The case's own archive is no link, so
            # that its build cannot write through one into the built disc.
            for other, parts in ARCHIVE_PATHS.items():
                link = os.path.join(tmp, *parts)
                if os.path.lexists(link):
                    os.remove(link)
                if other != archive:
                    os.symlink(os.path.join(os.path.abspath(args.disc), *parts), link)
            if not build_case(work, edits, target, archive, copies[archive]):
                print("FAIL %s: the faulty archive could not be built" % name)
                failures += 1
                continue
            write_case_work_files(tmp, edits)
            sources = os.path.join(work, CASE_SOURCES)
            result = run_check(tmp, args, [part], sources if os.path.isdir(sources) else None)
            if result.returncode == 0 or expected not in result.stdout:
                print("FAIL %s: expected %r in:\n%s" % (name, expected, result.stdout[-2000:]))
                failures += 1
            else:
                print("ok   %s" % name)
        remove_case_files(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
