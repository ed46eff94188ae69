#!/usr/bin/env python3
"""Checks the sample disc that content/make-disc.sh builds.

Reads the four Devid Uvedud archives with a reader of its own (not the
engine's) and verifies:
  - each archive is well formed (sorted table, data inside the file) and
    holds only ids that the title's routing sends to it ("MPG " movies only in
    the video archive);
  - the category tables TEXT 1-12: exactly 1000 numbers, each followed by a
    comma;
  - everything the tables and the tour scripts name exists in the archive the
    routing picks, with the right type: bubbles (script, panorama JPEG 2:1 of at
    least 2048 x 1024, title, hotspot texts, cards), transitions (script and
    640 x 480 frames), picture sequences and films (their texts and movies),
    ambient, footstep and random sounds;
  - every BUBBLE and BUBBLETRANSITION script reads with the title's own
    tokenizer (through the disc-script-parse helper), and agrees with the
    tables: ids, start and end bubbles, frame counts;
  - the media that the screens need have the sizes, frame counts and palettes
    those screens expect (fonts, strip, selector and its 8-bit masks, viewer,
    movies, closing panel, tour pictures);
  - the room overlay's plan: each room's box lies on the plan picture, no two
    overlap, every box the plan draws is a room's box and bears that room's
    name, room names differ, the rooms the tour opens the overlay on (at the
    start and after a walk, wherever one stands) are not one box of the plan,
    and no room's button lies in another room's box; over the historical
    photographs the overlay opens on a room they show;
  - each room's name stands inside its box on the plan, clear of its edges;
    no room record places an exit sign on the plan (a click there does
    nothing; the close button is the way out);
  - with --tool: the carousel's backdrop gives the chosen place's dark title
    and visit count, at the screen's top left, enough contrast;
  - pictures drawn with a key colour have no pixel blended with the key (a
    fringe the key does not take out);
  - the aspect screen's backdrop shows the house's front in the brick of
    its look (content/disc/facts/house.py);
  - with --tool: the closing panel's end animation shows the house's front
    as the look gives it: the gable's steps (the brick's widths over the
    eaves), its windows (lit in the first frame, dark in the last before
    the fade, as the tool decodes them) in the gable and on each upper
    floor; every stage that draws the front names the facts in its
    depends.txt;
  - the launcher disc's texts (content/launchers: its readme, order form
    and upgrade offer), every TEXT medium of the disc and every narration
    the media stage speaks name only the house's places and other rooms
    (content/disc/facts/house.py), whole words of any case, and no compound
    that names a room the house lacks ("Weinkeller");
  - every sound the title plays lies in one loudness range (RMS over its
    active part) and peaks at most -1 dBFS; every movie opens on a visible
    picture (a film that has ended shows its first picture);
  - the loudest sounds that can play at once (in the tour, over an item) add
    up to less than full scale, so that the mixer's sum never clips; so does
    a sound that a screen triggers again before it ends (the storyline's
    travel tick), its copies added at the fastest rate it comes;
  - with --tool: every text the disc gives a screen with a field of known
    size (list rows of the relations, index, carousel and aspect screens
    and the tour's info panel,
    the relations' item buttons, text headings and panel lines, the room
    overlay's names, titles and plan labels, the storyline's event texts
    and dates, the main interface's caption line) fits that field in the
    font the screen uses, measured by the title's own code (ostrevan-tool
    text measure); the relations' item buttons and panel lines lie clear of
    the places where its three flying pictures stay;
  - the strip's texts (the room's name right-aligned at its end, the welcome
    line at its start) and their shadows lie on its bar, in the layouts that
    show them there, drawn with the disc's own glyphs;
  - every random ImageMagick operator in the stages' scripts (+noise,
    plasma: ...) is seeded, so that each build makes the same pictures;
  - every date of a person that a text of the disc gives (a relations
    record's life or years in the house, a sentence on a death or a birth,
    a storyline event's card on one) is the one of content/disc/facts/people.py;
  - every text of the disc agrees with the house's facts
    (content/disc/facts/house.py): none names a feature the facts say is
    gone among what survives, nor does a narration the media stage speaks
    (read from its voice folders); the credits name the fonts the picture
    fonts are drawn from, and each picture font is drawn from one of the facts'
    fonts; each place of the tour that the carousel and the index show is
    one of the facts' places, the room overlay's list names it, and the plan
    draws it on its floor (the garden outside the house), each room's buttons
    in its own box or the plan's margin; the plan names the facts' floors in
    their order, as many upper floors as the front shows, each name clear
    above its floor's boxes, and draws each room the tour does not walk
    into on the floor the facts give it;
  - a label at the start of a relations record's line ("Im Haus:") is set
    in the label font like every other.

Usage: check_disc.py --disc DIR [--build] [--tool TOOL] [--parser PARSER] [--partial] [--sources DIR]
  --build    first runs content/make-disc.sh DIR TOOL (cached: quick when nothing changed)
  --sources  the stages' sources whose scripts and narrations are read (default content/disc)
  --tool     ostrevan-tool: builds the disc (--build) and measures its texts
  --partial  media that no stage of this checkout makes are reported, not failed
             (the disc is made by several stages; a checkout may hold only some)
"""

import argparse
import collections
import colorsys
import concurrent.futures
import functools
import hashlib
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The people of the house and their dates, as the disc's stages take them.
sys.path.insert(0, os.path.join(ROOT, "content", "disc", "facts"))
import people  # noqa: E402
# The house's facts: its look, rooms and floors, what survives of it, the
# fonts of the disc's texts.
import house as house_facts  # noqa: E402

ARCHIVES = {
    "QV_GUI": "Media/QV_GUI.msf",
    "QV_extra": "CD/Media/QV_extra.msf",
    "QV_DE": "CD/Media/QV_DE.msf",
    "QV_DE_VI": "CD/Media/QV_DE_VI.msf",
}

# The title plays interface sounds by index into a table of this many media.
TITLE_SOUND_INDEXES = 66

CATEGORIES = ["", "BU", "BH", "DF", "EV", "SH", "VI", "BT", "HP", "AS", "PE", "ST", "TL"]


def route(media_id):
    """The archive the title reads a media id from."""
    if media_id < 50 or media_id >= 18000:
        return "QV_DE"
    if 6000 <= media_id <= 7000:
        return "QV_extra"
    return "QV_GUI"


# What the tour stage (content/disc/tour) makes; a partial check is strict there.
TOUR_RANGES = [(1, 12), (198, 198), (400, 400), (650, 760), (3300, 5299), (6010, 6010), (16000, 16299),
               (18078, 18222), (18400, 19599)]


def tour_makes(mid):
    return any(a <= mid <= b for a, b in TOUR_RANGES)


class Problems:
    def __init__(self, partial):
        self.errors = []
        self.missing = []
        self.partial = partial

    def error(self, text):
        if text not in self.errors:
            self.errors.append(text)

    def absent(self, text, mid):
        """A medium that is not there: an error unless the check is partial
        and another stage than the tour's makes it."""
        if self.partial and not tour_makes(mid):
            self.note_missing(text)
        else:
            self.error(text)

    def note_missing(self, text):
        if text not in self.missing:
            self.missing.append(text)

    def take(self, other):
        """What another check's Problems found, as if found here."""
        for text in other.errors:
            self.error(text)
        for text in other.missing:
            self.note_missing(text)


# ---------------------------------------------------------------- archives
# Archives read so far, by name and content: (entries, the problems found).
# A process that checks several discs (check_disc_faults.py, where most
# archives are the same from disc to disc) takes each apart once.
ARCHIVES_READ = {}
# The key in ARCHIVES_READ of each archive file read so far, by the file's
# identity (device, inode, size, time of change): a disc whose archive is a
# link to one read before (check_disc_faults.py) is not read again.
ARCHIVE_FILES_READ = {}


# The findings of the checks that look at nothing but some media of the
# archives (through Archive.get), by check, with the media each read: a
# process that checks several discs (check_disc_faults.py, where a case
# changes a medium or two) works a check out again only when a medium it
# read is not the same.
FINDINGS = collections.defaultdict(list)


class ReadsNoted:
    """An archive that notes each medium read from it in READS: (archive
    name, id, type, bytes or None)."""

    def __init__(self, archive, reads):
        self.archive, self.reads = archive, reads

    def get(self, mid, mtype):
        payload = self.archive.get(mid, mtype)
        self.reads.append((self.archive.name, mid, mtype, payload))
        return payload


def findings_by_media(check):
    """Makes a check (disc, problems) that reads the disc only through its
    archives' get (and this file's constants) report what it found before
    whenever every medium it read then is the same now, without looking
    again."""
    @functools.wraps(check)
    def cached(disc, problems):
        kept = FINDINGS[(check.__name__, problems.partial)]
        for reads, found in kept:
            if all(disc.archives[name].get(mid, mtype) == payload for name, mid, mtype, payload in reads):
                break
        else:
            reads = []
            noted = Disc.__new__(Disc)
            noted.archives = {name: ReadsNoted(archive, reads) for name, archive in disc.archives.items()}
            found = Problems(problems.partial)
            check(noted, found)
            kept.append((reads, found))
        problems.take(found)
    return cached


class Archive:
    def __init__(self, name, path, problems):
        self.name = name
        info = os.stat(path)
        identity = (name, info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns, info.st_ctime_ns)
        key = ARCHIVE_FILES_READ.get(identity)
        if key is None:
            with open(path, "rb") as f:
                data = f.read()
            key = (name, hashlib.sha256(data).digest())
            if key not in ARCHIVES_READ:
                found = Problems(False)
                self.read(data, found)
                ARCHIVES_READ[key] = (self.entries, found.errors)
            ARCHIVE_FILES_READ[identity] = key
        self.entries, errors = ARCHIVES_READ[key]
        for text in errors:
            problems.error(text)

    def read(self, data, problems):
        name = self.name
        self.entries = {}  # id -> list of (type, bytes)
        if len(data) < 8:
            problems.error("%s: shorter than its header" % name)
            return
        _, count, _ = struct.unpack_from("<HhI", data, 0)
        count = max(count, 0)
        if 8 + 22 * count > len(data):
            problems.error("%s: entry table runs past the end of the file" % name)
            return
        last = -1
        for i in range(count):
            mid, mtype, _, offset, size = struct.unpack_from("<H4s8sII", data, 8 + 22 * i)
            mtype = mtype.decode("latin-1")
            if mid < last:
                problems.error("%s: entry table not sorted at id %d" % (name, mid))
            last = mid
            if offset + size > len(data) or offset < 8 + 22 * count:
                problems.error("%s: medium %d lies outside the file" % (name, mid))
                continue
            self.entries.setdefault(mid, []).append((mtype, data[offset:offset + size]))
        # One medium an id. The only pair that shares one is a picture font's
        # glyph strip (RAX or RIX) and its FONT record, which the builder makes
        # from a single line; anything else under one id hides one medium
        # behind the other wherever the title looks an id up.
        for mid, found in sorted(self.entries.items()):
            types = sorted(t for t, _ in found)
            if len(types) > 1 and not (len(types) == 2 and types[0] == "FONT" and types[1] in ("RAX ", "RIX ")):
                problems.error("%s holds %d more than once (%s)" % (name, mid, ", ".join(t.strip() for t in types)))

    def get(self, mid, mtype):
        for t, payload in self.entries.get(mid, []):
            if t == mtype:
                return payload
        return None

    def types(self, mid):
        return [t for t, _ in self.entries.get(mid, [])]


class Disc:
    def __init__(self, directory, problems):
        self.problems = problems
        self.archives = {}
        for name, rel in ARCHIVES.items():
            path = os.path.join(directory, rel)
            if not os.path.isfile(path):
                problems.error("archive %s missing at %s" % (name, path))
                self.archives[name] = Archive.__new__(Archive)
                self.archives[name].name, self.archives[name].entries = name, {}
                continue
            self.archives[name] = Archive(name, path, problems)

    def need(self, mid, mtypes, what, archive=None):
        """The payload of medium mid of one of the types, from the archive the
        routing picks (or the one given); None and a problem when absent."""
        if isinstance(mtypes, str):
            mtypes = [mtypes]
        name = archive or route(mid)
        a = self.archives[name]
        for t in mtypes:
            payload = a.get(mid, t)
            if payload is not None:
                return t, payload
        if a.entries.get(mid):
            self.problems.error("%s: %d in %s is %s, not %s" % (what, mid, name, "/".join(a.types(mid)), "/".join(mtypes)))
        else:
            self.problems.absent("%s: %d (%s) missing from %s" % (what, mid, "/".join(mtypes), name), mid)
        return None, None

    def text(self, mid, what):
        _, payload = self.need(mid, "TEXT", what)
        if payload is None:
            return None
        if not payload.endswith(b"\0"):
            self.problems.error("%s: TEXT %d has no closing zero byte" % (what, mid))
        return payload.rstrip(b"\0").decode("cp1252", "replace")


# ---------------------------------------------------------------- formats
def jpeg_size(data):
    """(width, height, baseline) of a JPEG, or None."""
    if data[:2] != b"\xff\xd8":
        return None
    i = 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            return None
        marker = data[i + 1]
        length = struct.unpack_from(">H", data, i + 2)[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack_from(">HH", data, i + 5)
            return width, height, marker != 0xC2
        i += 2 + length
    return None


def rix_info(data):
    """Frames, width, height, depth and colour table of a raw image."""
    if len(data) < 58:
        return None
    frames, width, height, ox, oy, _, depth = struct.unpack_from("<hhhhhhh", data, 0)
    table_count, table_offset = struct.unpack_from("<ii", data, 38)
    stacked = struct.unpack_from("<h", data, 52)[0]
    palette = None
    if table_count > 0 and table_offset + table_count <= len(data):
        n = struct.unpack_from("<h", data, table_offset)[0]
        raw = data[table_offset + 2:table_offset + 2 + 3 * n]
        palette = [tuple(raw[3 * k:3 * k + 3]) for k in range(n)]
    # The overall size is the union of the frames' rectangles.
    right = bottom = 0
    for k in range(max(frames, 1)):
        if len(data) < 58 * (k + 1):
            break
        _, w, h, x, y = struct.unpack_from("<hhhhh", data, 58 * k)
        right, bottom = max(right, x + w), max(bottom, y + abs(h))
    pixel_count, pixel_offset = struct.unpack_from("<ii", data, 14)
    pixels = data[pixel_offset:pixel_offset + pixel_count] if pixel_offset > 0 else b""
    return dict(frames=frames, width=right, height=bottom, depth=depth, palette=palette, stacked=stacked,
                frame_width=width, frame_height=abs(height), pixels=pixels)


def wave_info(data):
    """The format of a WAVE file and its duration in seconds (from the fact
    chunk's frame count where there is one, as ADPCM has, else from the data
    chunk's size and the byte rate)."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    info, frames, data_size = None, None, None
    i = 12
    while i + 8 <= len(data):
        cid, size = data[i:i + 4], struct.unpack_from("<I", data, i + 4)[0]
        if cid == b"fmt " and i + 24 <= len(data):
            fmt, channels, rate, byte_rate, _, bits = struct.unpack_from("<HHIIHH", data, i + 8)
            info = dict(format=fmt, channels=channels, rate=rate, bits=bits, byte_rate=byte_rate)
        elif cid == b"fact" and i + 12 <= len(data):
            frames = struct.unpack_from("<I", data, i + 8)[0]
        elif cid == b"data":
            data_size = min(size, len(data) - i - 8)
        i += 8 + size + (size & 1)
    if info is None:
        return None
    if frames is not None and info["rate"]:
        info["seconds"] = frames / info["rate"]
    elif data_size is not None and info["byte_rate"]:
        info["seconds"] = data_size / info["byte_rate"]
    return info


def mpeg_size(data):
    at = data.find(b"\x00\x00\x01\xb3")
    if at < 0 or at + 7 > len(data):
        return None
    b = data[at + 4:at + 7]
    return (b[0] << 4) | (b[1] >> 4), ((b[1] & 15) << 8) | b[2]


LAYER2_KBITS = [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384]


def mpeg_audio_kbits_per_channel(data):
    """The bit rate per channel (kbit/s) of the first MPEG-1 Layer II audio
    frame in a system stream, or None. Below 56 kbit/s a channel at 44.1 or
    48 kHz codes only its lowest 8 or 12 subbands, so the sound ends at about
    5.5 or 8 kHz."""
    packet = data.find(b"\x00\x00\x01\xc0")
    while packet >= 0:
        at = packet + 4
        while at + 3 < len(data) and not (data[at] == 0xFF and (data[at + 1] & 0xFE) == 0xFC):
            at += 1
        if at + 3 < len(data):
            index = data[at + 2] >> 4
            channels = 1 if data[at + 3] >> 6 == 3 else 2
            return LAYER2_KBITS[index] // channels if 0 < index < len(LAYER2_KBITS) else None
        packet = data.find(b"\x00\x00\x01\xc0", packet + 4)
    return None


def check_film_sound(movie, what, problems):
    kbits = mpeg_audio_kbits_per_channel(movie)
    if kbits is not None and kbits < 56:
        problems.error("%s: its sound has %d kbit/s a channel, which cuts it above about 5.5 kHz "
                       "(56 or more keeps the whole band)" % (what, kbits))


def table_numbers(text):
    """The category table's numbers as the title's table reader takes them:
    tokens after white space and <...> comments; numbers and commas only."""
    text = re.sub(r"<[^>]*>", " ", text)
    tokens = re.findall(r"-?\d+(?:\.\d*)?|\.\d+|,|\S", text)
    values = []
    i = 0
    while len(values) < 1000:
        if i >= len(tokens) or tokens[i] == ",":
            return None, "entry %d is not a number" % len(values)
        try:
            values.append(int(float(tokens[i])))
        except ValueError:
            return None, "entry %d is %r, not a number" % (len(values), tokens[i])
        if i + 1 >= len(tokens) or tokens[i + 1] != ",":
            return None, "entry %d is not followed by a comma" % (len(values) - 1)
        i += 2
    return values, None


# ---------------------------------------------------------------- the checks
def check_routing(disc, problems):
    for name, archive in disc.archives.items():
        for mid, entries in archive.entries.items():
            for mtype, _ in entries:
                if name == "QV_DE_VI":
                    if mtype != "MPG ":
                        problems.error("QV_DE_VI holds %d of type %s; only movies belong there" % (mid, mtype))
                elif mtype == "MPG ":
                    problems.error("%s holds the movie %d; movies belong in QV_DE_VI" % (name, mid))
                elif route(mid) != name:
                    problems.error("%s holds %d (%s), which the title reads from %s" % (name, mid, mtype, route(mid)))


def check_tables(disc, problems):
    tables = {}
    for t in range(1, 13):
        text = disc.text(t, "category table")
        if text is None:
            continue
        values, error = table_numbers(text)
        if error:
            problems.error("category table TEXT %d: %s" % (t, error))
        else:
            tables[t] = values
    return tables


def parse_scripts(disc, parser, scripts, problems):
    """Runs the tokenizer helper over {media id: text}; {id: fields}."""
    results = {}
    if not scripts:
        return results
    with tempfile.TemporaryDirectory() as tmp:
        paths = {}
        for mid, text in scripts.items():
            path = os.path.join(tmp, "%d.txt" % mid)
            with open(path, "wb") as f:
                f.write(text.encode("cp1252"))
            paths[path] = mid
        run = subprocess.run([parser] + list(paths), capture_output=True, text=True)
        for line in run.stdout.splitlines():
            path, status, *rest = line.split(" ")
            mid = paths.get(path)
            if status != "ok":
                problems.error("script TEXT %d does not read: %s" % (mid, " ".join(rest)))
            else:
                results[mid] = rest
        if run.returncode not in (0, 1):
            problems.error("disc-script-parse failed (status %d): %s" % (run.returncode, run.stderr.strip()))
    return results


def check_item(disc, tables, code, what, problems, seen_bubbles):
    """An item named by a script: its table entry and the media it needs."""
    category = CATEGORIES.index(code[:2]) if code[:2] in CATEGORIES else 0
    number = int(code[2:])
    table_of = {1: 1, 3: 4, 4: 3, 5: 6, 6: 7, 7: 8, 8: 5, 9: 10}
    if category == 6 and number == 0:
        return  # "VI000": no item
    if category not in table_of:
        problems.error("%s names %s, a category the tour cannot open" % (what, code))
        return
    table = tables.get(table_of[category])
    if table is None:
        return
    base = table[number]
    if base <= 0:
        problems.error("%s names %s, which category table %d does not list" % (what, code, table_of[category]))
        return
    if category == 1:
        seen_bubbles.add(number)
    elif category == 5:  # picture sequence
        sequence = disc.text(base, "%s sequence" % code)
        if sequence is not None:
            check_sequence(disc, code, base, sequence, problems)
        disc.need(base + 2, "TEXT", "%s caption" % code)
        link = disc.text(base + 3, "%s link" % code)
        if link is not None and not re.fullmatch(r"\s*BU\d{3}\s*", link):
            problems.error("%s link TEXT %d is %r, not a bubble code" % (code, base + 3, link))
    elif category == 6:  # film
        _, movie = disc.need(base + 1, "MPG ", "%s film" % code, archive="QV_DE_VI")
        if movie is not None and mpeg_size(movie) != (320, 240):
            problems.error("%s film %d is %s, not 320 x 240" % (code, base + 1, mpeg_size(movie)))
        if movie is not None:
            check_film_sound(movie, "%s film %d" % (code, base + 1), problems)
            PLAYED_TOGETHER.setdefault("item", set()).add(base + 1)
        disc.need(base + 2, "TEXT", "%s caption" % code)
        link = disc.text(base + 3, "%s link" % code)
        if link is not None and not re.fullmatch(r"\s*BU\d{3}\s*", link):
            problems.error("%s link TEXT %d is %r, not a bubble code" % (code, base + 3, link))
    elif category == 3:  # detail photo, shown over the tour at 640 x 480
        check_detail_photo(disc, tables, code, base, problems, seen_bubbles)
    elif category in (4, 8, 9):
        disc.need(base, "TEXT", "%s record" % code)


# The helper that reads a sequence as the title does, writes it and reads it
# back (--sequences), or None.
SEQUENCE_TOOL = None
# The sequences waiting for it: (code, base, text).
PENDING_SEQUENCES = []


def check_sequence_round_trip(code, base, text, problems):
    """Queues the sequence for the helper, which reads every queued one in
    a single run (run_sequence_round_trips): one start of the helper, not
    one a sequence."""
    if (code, base, text) not in PENDING_SEQUENCES:
        PENDING_SEQUENCES.append((code, base, text))


def run_sequence_round_trips(problems):
    """The helper over every queued sequence; a problem for each that does
    not read, write and read back the same."""
    pending = PENDING_SEQUENCES[:]
    del PENDING_SEQUENCES[:]
    if not pending or not SEQUENCE_TOOL:
        return
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for k, (_, base, text) in enumerate(pending):
            paths.append(os.path.join(tmp, "%d-%d.txt" % (k, base)))
            with open(paths[-1], "wb") as f:
                f.write(text.encode("cp1252"))
        run = subprocess.run([SEQUENCE_TOOL] + paths, capture_output=True, text=True)
        answers = {}
        for line in run.stdout.splitlines():
            words = line.split()
            if words and words[0] in paths:
                answers[words[0]] = words[1:]
        for path, (code, base, _) in zip(paths, pending):
            words = answers.get(path, [])
            if not words or words[0] != "ok":
                problems.error("%s sequence TEXT %d does not read, write and read back the same: %s"
                               % (code, base, " ".join(words[1:]) or run.stderr.strip()))


def check_sequence(disc, code, base, text, problems):
    """A slide show's sequence: it reads, writes and reads back as the same
    document, the media its picture and sound items name exist, the pictures
    fit the index's 320 x 240 area (the smaller of the two places a slide show plays in), the sounds are playable."""
    if SEQUENCE_TOOL:
        check_sequence_round_trip(code, base, text, problems)
    items = re.findall(r"item\s*(picture|sound)\s*\{([^}]*)\}", text)
    if not any(kind == "picture" for kind, _ in items):
        problems.error("%s sequence TEXT %d holds no picture item" % (code, base))
    for kind, fields in items:
        resid = re.search(r"resid\s+(-?\d+)", fields)
        if resid is None:
            continue  # a file item: not on the disc
        mid = int(resid.group(1))
        if kind == "sound":
            check_sound(disc, mid, "%s sequence sound" % code, problems)
            PLAYED_TOGETHER.setdefault("item", set()).add(mid)
            continue
        t, data = disc.need(mid, ["JPEG", "RIX "], "%s sequence picture" % code)
        if t == "JPEG":
            size = jpeg_size(data)
            if size is None:
                problems.error("%s sequence picture %d is not a JPEG" % (code, mid))
            elif size[0] > 320 or size[1] > 240:
                problems.error("%s sequence picture %d is %d x %d, larger than the index's 320 x 240 area"
                               % (code, mid, size[0], size[1]))
            elif not size[2]:
                problems.error("%s sequence picture %d is a progressive JPEG" % (code, mid))


def check_detail_photo(disc, tables, code, base, problems, seen_bubbles):
    # The record holds its HOTSPOTS block after the ID; a record without one
    # takes it from TEXT base + 4 (else the photo's own text).
    hotspot_block = r"HOTSPOTS\s*\{((?:\s*HOTSPOT\s*\{\s*MASKINDEX\s+\d+\s+INFO\s+[A-Z]{2}\d{3}\s*\})*)\s*\}"
    record = disc.text(base, "%s record" % code)
    regions = []
    inner = None
    if record is not None:
        body = re.sub(r"<[^>]*>", " ", record)
        m = re.fullmatch(r"\s*DETAILPHOTO\s*\{\s*ID\s+%s\s*(?:%s)?\s*\}\s*" % (code, hotspot_block), body, re.I)
        if not m:
            problems.error("%s record TEXT %d is %r, not DETAILPHOTO { ID %s [HOTSPOTS {...}] }"
                           % (code, base, record, code))
        else:
            inner = m.group(1)
    if inner is None and record is not None:
        hotspots = disc.text(base + 4, "%s hotspots" % code)
        if hotspots is not None:
            body = re.sub(r"<[^>]*>", " ", hotspots)
            m = re.fullmatch(r"\s*%s\s*" % hotspot_block, body, re.I)
            if not m:
                problems.error("%s TEXT %d is not a HOTSPOTS block" % (code, base + 4))
            else:
                inner = m.group(1)
    else:
        disc.need(base + 4, "TEXT", "%s text" % code)
    if inner is not None:
        regions = re.findall(r"MASKINDEX\s+(\d+)\s+INFO\s+([A-Z]{2}\d{3})", inner, re.I)
    for i, (index, item) in enumerate(regions, 1):
        disc.need(base + 4 + i, "TEXT", "%s region %d text" % (code, i))
        if not item.upper().startswith("DF"):
            check_item(disc, tables, item.upper(), "%s region %s" % (code, index), problems, seen_bubbles)
    sizes = []
    for mid, what in ((base + 1, "photograph"), (base + 2, "highlight picture"), (base + 3, "mask")):
        _, data = disc.need(mid, "RIX ", "%s %s" % (code, what))
        info = rix_info(data) if data else None
        if info:
            sizes.append((info["width"], info["height"]))
            if (info["width"], info["height"]) != (640, 480):
                problems.error("%s %s %d is %d x %d, not 640 x 480" % (code, what, mid, info["width"], info["height"]))
            if what == "mask":
                values = set(info["pixels"])
                wanted = {int(index) for index, _ in regions}
                if info["depth"] != 8 or not wanted <= values or values - wanted - {0}:
                    problems.error("%s mask %d: %d-bit with values %s, not the regions %s"
                                   % (code, mid, info["depth"], sorted(values), sorted(wanted)))


def check_panorama(disc, mid, what, problems, archive=None):
    _, data = disc.need(mid, "JPEG", what, archive)
    if data is None:
        return
    size = jpeg_size(data)
    if size is None:
        problems.error("%s: %d is not a JPEG" % (what, mid))
        return
    w, h, baseline = size
    if w != 2 * h or w < 2048 or w & (w - 1):
        problems.error("%s: %d is %d x %d; a panorama is 2:1, at least 2048 wide, a power of two" % (what, mid, w, h))
    if not baseline:
        problems.error("%s: %d is a progressive JPEG" % (what, mid))


def check_sound(disc, mid, what, problems, longest=None):
    """A sound the title plays; `longest`: the most seconds it may last."""
    t, data = disc.need(mid, ["WAVE", "RSX "], what)
    if t == "WAVE":
        info = wave_info(data)
        if not info or info["format"] not in (1, 2) or info["rate"] != 22050 or info["channels"] != 1:
            problems.error("%s: %d is not a 22050 Hz mono PCM or ADPCM WAVE (%s)" % (what, mid, info))
        elif longest is not None and info.get("seconds", 0) > longest:
            problems.error("%s: %d lasts %.1f s, longer than %.1f s" % (what, mid, info["seconds"], longest))


def pcm16_values(data, mono):
    """The samples of a 16-bit PCM WAVE (mono only when asked) as integers,
    or None."""
    info = wave_info(data)
    if not info or info["format"] != 1 or info["bits"] != 16 or (mono and info["channels"] != 1):
        return None
    i = 12
    while i + 8 <= len(data):
        cid, size = data[i:i + 4], struct.unpack_from("<I", data, i + 4)[0]
        if cid == b"data":
            body = data[i + 8:i + 8 + min(size, len(data) - i - 8)]
            return struct.unpack_from("<%dh" % (len(body) // 2), body)
        i += 8 + size + (size & 1)
    return None


def pcm_samples(data):
    """The samples of a 16-bit mono PCM WAVE as floats in -1..1, or None."""
    values = pcm16_values(data, mono=True)
    return None if values is None else [v / 32768.0 for v in values]


# The sounds the title plays, by how they come together (filled by the checks
# that find them): "ambience", "footsteps", "random sound" (the tour's
# bubbles), "interface" (the title's sound table), "item" (slide shows'
# sounds, films, the opening movie), "closing" (the closing panel).
PLAYED_TOGETHER = {}

# What can sound at once. The mixer adds the channels and clamps the sum at
# full scale, so a set whose peaks add up to full scale clips.
#  - In the tour: the room's ambience and a random sound (its two loops), a
#    step of a walk and two interface sounds (a hotspot's and a strip
#    button's).
#  - Over an item (a narration, a film, the opening movie: the tour is
#    suspended and its loops stopped): three interface sounds (a row's click,
#    the step of the turning model, the tone of a region entered).
#  - The closing panel: its two pieces of music and the interlude play one
#    after another on one channel, alone.
SOUND_SETS = [
    ("in the tour", [("ambience", 1), ("random sound", 1), ("footsteps", 1), ("interface", 2)]),
    ("over an item", [("item", 1), ("interface", 3)]),
    ("on the closing panel", [("closing", 1)]),
]
FULL_SCALE = 32767 / 32768.0


def mpeg_audio_stream(data):
    """The audio elementary stream (stream 0xC0) of an MPEG-1 system stream:
    the payloads of its packets, one after another."""
    out = bytearray()
    at = data.find(b"\x00\x00\x01")
    while 0 <= at and at + 4 <= len(data):
        code = data[at + 3]
        if code == 0xBA:  # pack header: 12 bytes in MPEG-1
            at = data.find(b"\x00\x00\x01", at + 12)
            continue
        if code < 0xBB or at + 6 > len(data):
            at = data.find(b"\x00\x00\x01", at + 4)
            continue
        length = struct.unpack_from(">H", data, at + 4)[0]
        end = min(at + 6 + length, len(data))
        if code == 0xC0:
            p = at + 6
            while p < end and data[p] == 0xFF:  # stuffing
                p += 1
            if p < end and data[p] & 0xC0 == 0x40:  # STD buffer size
                p += 2
            if p < end and data[p] & 0xF0 == 0x20:  # PTS
                p += 5
            elif p < end and data[p] & 0xF0 == 0x30:  # PTS and DTS
                p += 10
            elif p < end and data[p] == 0x0F:
                p += 1
            out += data[p:end]
        at = end
    return bytes(out)


def sound_peak(disc, mid, tool):
    """The highest level (0..1) a sound reaches as the engine decodes it:
    PCM read here, ADPCM and a movie's MPEG audio decoded by ostrevan-tool.
    None when it cannot be measured (no tool, not on the disc)."""
    levels = sound_levels(disc, mid, tool)
    return None if levels is None else levels[0]


# Decoded sounds' levels by the hash of what was decoded: the same sound on
# another copy of the disc (check_disc_faults.py), and in another check, is
# not decoded again.
SOUNDS_MEASURED = {}


def sound_levels(disc, mid, tool):
    """(peak 0..1, loudness(...) of its samples) of a sound or a movie's
    sound as the engine decodes it, or None when it cannot be measured."""
    for archive in disc.archives.values():
        for mtype in ("WAVE", "MPG "):
            data = archive.get(mid, mtype)
            if data is None:
                continue
            key = (bool(tool), hashlib.sha1(data).digest())
            if key not in SOUNDS_MEASURED:
                SOUNDS_MEASURED[key] = measured_levels(data, mtype, tool)
            return SOUNDS_MEASURED[key]
    return None


def measured_levels(data, mtype, tool):
    """sound_levels' figures of DATA, a WAVE or (MTYPE "MPG ") a movie:
    a 16-bit PCM WAVE read here, any other decoded by ostrevan-tool."""
    decoded, values = data, (pcm16_values(data, mono=False) if mtype == "WAVE" else None)
    if values is None and tool:
        stream = data if mtype == "WAVE" else mpeg_audio_stream(data)
        decoded = decoded_wave(tool, stream) if stream else None
        values = pcm16_values(decoded, mono=False) if decoded else None
    if values is None:
        return None
    info = wave_info(decoded)
    return max((abs(v) for v in values), default=0) / 32768.0, loudness(values, info["channels"], info["rate"])


def decoded_wave(tool, data):
    """A sound (a WAVE or an MPEG audio stream) decoded by ostrevan-tool to a
    PCM WAVE, or None."""
    with tempfile.TemporaryDirectory() as tmp:
        source, decoded = os.path.join(tmp, "in.snd"), os.path.join(tmp, "out.wav")
        with open(source, "wb") as f:
            f.write(data)
        if subprocess.run([tool, "sound", "decode", source, decoded], capture_output=True).returncode != 0:
            return None
        with open(decoded, "rb") as f:
            return f.read()


def check_sound_sums(disc, tool, problems):
    """The loudest sounds of each set that can play at once, added as the
    mixer adds them, stay below full scale."""
    # The decoder runs side by side, one a sound.
    wanted = sorted({(kind, mid) for kind, mids in PLAYED_TOGETHER.items() for mid in mids})
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        measured = list(pool.map(lambda part: sound_peak(disc, part[1], tool), wanted))
    peaks = {}
    for (kind, mid), peak in zip(wanted, measured):
        if peak is not None:
            peaks.setdefault(kind, []).append((peak, mid))
    for where, parts in SOUND_SETS:
        total, terms = 0.0, []
        for kind, count in parts:
            if not peaks.get(kind):
                continue
            peak, mid = max(peaks[kind])
            total += count * peak
            terms.append("%s%s %d (%.2f)" % ("%d x " % count if count > 1 else "", kind, mid, peak))
        if total >= FULL_SCALE:
            problems.error("sounds that play at once clip %s: %s add up to %.2f of full scale"
                           % (where, " + ".join(terms), total))


# Sounds that one screen plays again and again, each time on a new channel,
# so that their copies pile up: (what, medium, the shortest time between two
# triggers in milliseconds, what else can sound with them). The storyline's
# travel tick (sound 35) is played at every travel step that passes 250
# hours; at the fastest travel every step does, and steps come at most once
# a millisecond (the travel's clock counts milliseconds, and a step of 0 ms
# moves nothing). The pointer's sounds over the arrows and the travel's end
# sound (two interface sounds) can come at the same time.
RETRIGGERED = [
    ("the storyline's travel tick (sound 35)", 618, 1.0, [("interface", 2)]),
]
# The mixer adds channels block by block: a channel queued during a block
# starts at the next block's first sample, so every copy triggered within
# one block period sounds from the same sample on, and the copies add
# sample for sample. Its block: 1024 frames at 22050 Hz.
MIXER_BLOCK_SECONDS = 1024 / 22050.0


def retriggered_peak(samples, rate, interval_ms):
    """The highest level (0..1) that copies of SAMPLES (at RATE) reach
    when one is triggered every INTERVAL_MS and the mixer starts them at its
    blocks: the copies of one block period start together, and a sound longer
    than a block overlaps the groups of the blocks before."""
    per_block = math.ceil(MIXER_BLOCK_SECONDS * 1000.0 / interval_ms - 1e-9)
    block = max(1, int(round(MIXER_BLOCK_SECONDS * rate)))
    peak = 0.0
    for t in range(min(block, len(samples))):
        peak = max(peak, abs(sum(samples[t::block])))
    return per_block * peak, per_block


def sound_samples(disc, mid, tool):
    """A sound's samples (floats, mono) and rate as the engine decodes it, or
    (None, 0)."""
    for archive in disc.archives.values():
        data = archive.get(mid, "WAVE")
        if data is None:
            continue
        info = wave_info(data) or {}
        samples = pcm_samples(data)
        decoded = decoded_wave(tool, data) if samples is None and tool else None
        if decoded is not None:
            info = wave_info(decoded) or info
            samples = pcm_samples(decoded)
        return samples, info.get("rate", 0)
    return None, 0


def check_retriggered_sounds(disc, tool, problems):
    """A sound that is triggered again before it ends, its copies added as the
    mixer adds them at the fastest rate it comes, with the loudest of what
    else sounds then, stays below full scale."""
    for what, mid, interval_ms, others in RETRIGGERED:
        samples, rate = sound_samples(disc, mid, tool)
        if not samples or rate <= 0:
            continue
        total, copies = retriggered_peak(samples, rate, interval_ms)
        terms = ["%d copies of %d (%.3f each, %.2f together)" % (copies, mid, max(abs(v) for v in samples), total)]
        for kind, count in others:
            peaks = [sound_peak(disc, other, tool) for other in sorted(PLAYED_TOGETHER.get(kind, ())) if other != mid]
            peaks = [p for p in peaks if p is not None]
            if peaks:
                total += count * max(peaks)
                terms.append("%d x %s (%.2f)" % (count, kind, max(peaks)))
        if total >= FULL_SCALE:
            problems.error("%s retriggered every %g ms clips: %s add up to %.2f of full scale"
                           % (what, interval_ms, " + ".join(terms), total))


# ---------------------------------------------------------------- loudness
# Every sound the title plays lies in one loudness range, so that no screen
# sounds much louder or quieter than the others, and none peaks above
# LOUDNESS_PEAK_DB. Its loudness: the RMS level over its active part, the
# LOUDNESS_WINDOW windows (all channels) whose level lies within
# LOUDNESS_GATE_DB of its loudest window, so that a narration's pauses, the
# silence around a tick and a fade's tail do not count. The films' and
# slide shows' sound (music under a narration) lies at about -27 dBFS, the
# rooms' ambiences at -24 to -33, footsteps at -35 to -42, the interface's
# clicks and tones at -21 to -35: the range takes them all, and the
# storyline's travel tick (about -51: it sounds in dozens of copies at
# once). Music at the loudness of a film's loudest moments all through (the
# closing panel's once lay at -17.5) lies above it.
LOUDNESS_WINDOW_SECONDS = 0.05
LOUDNESS_GATE_DB = 30.0
LOUDNESS_RANGE_DB = (-55.0, -20.0)
LOUDNESS_PEAK_DB = -1.0


def loudness(values, channels, rate):
    """(RMS level over the active part, peak level), both in dBFS, of 16-bit
    VALUES (CHANNELS interleaved, at RATE); None for a silent sound."""
    size = max(1, int(rate * LOUDNESS_WINDOW_SECONDS)) * channels
    windows = []
    for at in range(0, len(values), size):
        part = values[at:at + size]
        windows.append((sum(v * v for v in part), len(part)))
    loudest = max((energy / count for energy, count in windows), default=0)
    peak = max((abs(v) for v in values), default=0)
    if loudest <= 0 or peak <= 0:
        return None
    gate = loudest * 10 ** (-LOUDNESS_GATE_DB / 10)
    active = [(energy, count) for energy, count in windows if energy / count >= gate]
    mean_square = sum(e for e, _ in active) / sum(c for _, c in active) / 32768.0 ** 2
    return 10 * math.log10(mean_square), 20 * math.log10(peak / 32768.0)


def check_sound_loudness(disc, tool, problems):
    """Each sound the title plays (PLAYED_TOGETHER's) lies in the disc's
    loudness range and peaks at most LOUDNESS_PEAK_DB."""
    wanted = sorted({(mid, kind) for kind, mids in PLAYED_TOGETHER.items() for mid in mids})
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        measured = list(pool.map(lambda part: sound_levels(disc, part[0], tool), wanted))
    low, high = LOUDNESS_RANGE_DB
    for (mid, kind), levels in zip(wanted, measured):
        if levels is None or levels[1] is None:
            continue
        level, peak = levels[1]
        if not low <= level <= high:
            problems.error("sound %d (%s): its loudness is %.1f dBFS (RMS over its active part), outside the disc's "
                           "range %.0f to %.0f dBFS" % (mid, kind, level, low, high))
        if peak > LOUDNESS_PEAK_DB + 0.05:
            problems.error("sound %d (%s) peaks at %.1f dBFS, above %.0f dBFS" % (mid, kind, peak, LOUDNESS_PEAK_DB))


# ---------------------------------------------------------------- films' first pictures
# A film that has ended is rewound and shows its first picture, in the item
# viewer and in the index, until it is played again: that picture must show
# something, not a black rectangle. Its mean brightness (0-255, the
# engine's decoding of the movie's first pictures) is at least this.
FILM_FIRST_PICTURE_BRIGHTNESS = 32
# The movie's first bytes, enough for its first group of pictures.
FILM_FIRST_BYTES = 96 * 1024
FIRST_PICTURES_MEASURED = {}


def first_picture_brightness(tool, movie):
    """The mean brightness of a movie's first picture as ostrevan-tool
    decodes it, or None."""
    key = hashlib.sha1(movie[:FILM_FIRST_BYTES]).digest()
    if key in FIRST_PICTURES_MEASURED:
        return FIRST_PICTURES_MEASURED[key]
    brightness = None
    with tempfile.TemporaryDirectory() as tmp:
        source, frames = os.path.join(tmp, "first.mpg"), os.path.join(tmp, "frames")
        os.mkdir(frames)
        with open(source, "wb") as f:
            f.write(movie[:FILM_FIRST_BYTES])
        subprocess.run([tool, "movie", "frames", source, frames], capture_output=True)
        path = os.path.join(frames, "frame-00001.ppm")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                ppm = f.read()
            fields = ppm.split(maxsplit=4)
            if len(fields) == 5 and fields[0] == b"P6":
                w, h = int(fields[1]), int(fields[2])
                pixels = fields[4][-3 * w * h:]
                brightness = (0.299 * sum(pixels[0::3]) + 0.587 * sum(pixels[1::3])
                              + 0.114 * sum(pixels[2::3])) / (w * h)
    FIRST_PICTURES_MEASURED[key] = brightness
    return brightness


def check_film_first_pictures(disc, tool, problems):
    """Every movie of the video archive opens on a visible picture."""
    if not tool:
        return
    archive = disc.archives["QV_DE_VI"]
    for mid in sorted(archive.entries):
        movie = archive.get(mid, "MPG ")
        if movie is None:
            continue
        brightness = first_picture_brightness(tool, movie)
        if brightness is None:
            problems.error("movie %d: ostrevan-tool decodes no first picture from its first %d KB"
                           % (mid, FILM_FIRST_BYTES // 1024))
        elif brightness < FILM_FIRST_PICTURE_BRIGHTNESS:
            problems.error("movie %d opens on a black picture (mean brightness %.0f of 255, below %d): a film that "
                           "has ended shows it" % (mid, brightness, FILM_FIRST_PICTURE_BRIGHTNESS))


# A footstep sits with the rooms' ambiences (about 0.025 RMS): its peak stays
# below this, and no more than this share of its energy lies below 300 Hz
# (a low thud covers the room's sound).
FOOTSTEP_PEAK = 0.25
FOOTSTEP_LOW_SHARE = 0.6


def check_footstep(disc, mid, what, problems):
    t, data = disc.need(mid, ["WAVE", "RSX "], what)
    samples = pcm_samples(data) if t == "WAVE" else None
    if not samples:
        return
    peak = max(abs(v) for v in samples)
    if peak > FOOTSTEP_PEAK:
        problems.error("%s: %d peaks at %.2f of full scale, above %.2f: it drowns the room's ambience"
                       % (what, mid, peak, FOOTSTEP_PEAK))
    # Two one-pole low passes at 300 Hz (22050 Hz) keep what lies below.
    a = math.exp(-2 * math.pi * 300 / 22050)
    y1 = y2 = 0.0
    low = total = 0.0
    for v in samples:
        y1 = (1 - a) * v + a * y1
        y2 = (1 - a) * y1 + a * y2
        low += y2 * y2
        total += v * v
    if total > 0 and low / total > FOOTSTEP_LOW_SHARE:
        problems.error("%s: %d has %.0f %% of its energy below 300 Hz (a thud), more than %.0f %%"
                       % (what, mid, 100 * low / total, 100 * FOOTSTEP_LOW_SHARE))


# The texts of the tour's hotspots, by bubble and hotspot (check_tour).
HOTSPOT_TEXTS = {}
# Each bubble's INFO item, by bubble number (check_tour fills it).
BUBBLE_INFO = {}


def same_panorama(disc, base_a, base_b):
    """Whether the bubbles of two bases show the same panorama (the same
    JPEG data at base + 1)."""
    if base_a is None or base_b is None:
        return False
    a = disc.archives[route(base_a + 1)].get(base_a + 1, "JPEG")
    b = disc.archives[route(base_b + 1)].get(base_b + 1, "JPEG")
    return a is not None and a == b


def check_tour(disc, tables, parser, problems):
    bubbles = {n: b for n, b in enumerate(tables.get(1, [])) if b > 0}
    transitions = {n: b for n, b in enumerate(tables.get(8, [])) if b > 0}
    if 1 not in bubbles:
        problems.error("category table 1 has no start bubble BU001")
    scripts = {}
    for n, base in list(bubbles.items()) + list(transitions.items()):
        text = disc.text(base, "script of %s%03d" % ("BU" if base in bubbles.values() else "BT", n))
        if text is not None:
            scripts[base] = text
    parsed = parse_scripts(disc, parser, scripts, problems)
    seen = set()
    sound_uses = set()
    for n, base in bubbles.items():
        code = "BU%03d" % n
        check_panorama(disc, base + 1, "%s panorama" % code, problems)
        title = disc.text(base + 2, "%s title" % code)
        if title is not None and not title.strip():
            problems.error("%s title TEXT %d is empty" % (code, base + 2))
        for card in (base + 3, base + 5):
            if disc.archives["QV_DE"].entries.get(card):
                _, data = disc.need(card, "RIX ", "%s card" % code)
                info = rix_info(data) if data else None
                if info and not (60 <= info["width"] <= 100 and 45 <= info["height"] <= 80):
                    problems.error("%s card %d is %d x %d, not about 76 x 60" % (code, card, info["width"], info["height"]))
        fields = parsed.get(base)
        if not fields:
            continue
        if fields[0] != "BUBBLE" or fields[1] != code:
            problems.error("script TEXT %d of %s is %s %s" % (base, code, fields[0], fields[1]))
            continue
        info, ambient, footsteps = fields[2], int(fields[3]), int(fields[4])
        randoms = [int(v) for v in fields[5:10]]
        check_item(disc, tables, info, "%s INFO" % code, problems, seen)
        BUBBLE_INFO[n] = info
        if ambient:
            sound_uses.add((650 + ambient, "%s ambience" % code))
        if footsteps:
            for k in range(4):
                sound_uses.add((700 + footsteps + k, "%s footsteps" % code))
        for r in randoms:
            if r:
                sound_uses.add((750 + r, "%s random sound" % code))
        hotspots = fields[12:]
        numbers = {}
        for h in range(0, len(hotspots), 6):
            hid, target = hotspots[h], hotspots[h + 1]
            left, top, right, bottom = (float(v) for v in hotspots[h + 2:h + 6])
            if not (0 <= left < 2 * math.pi and left < right <= left + 2 * math.pi
                    and -math.pi / 2 <= top < bottom <= math.pi / 2):
                problems.error("%s hotspot %s: HITRECT %g %g %g %g is not a rectangle in the panorama"
                               % (code, hid, left, top, right, bottom))
            number = int(hid[2:])
            if number in numbers and numbers[number] != hid:
                problems.error("%s hotspots %s and %s share the text %d" % (code, numbers[number], hid, base + 6 + number))
            numbers[number] = hid
            if 6 + number >= 20:
                problems.error("%s hotspot %s: its text %d lies in the next bubble's ids" % (code, hid, base + 6 + number))
            text = disc.text(base + 6 + number, "%s hotspot %s text" % (code, hid))
            if text is not None:
                HOTSPOT_TEXTS[(code, hid)] = text.strip()
            if text is not None and not text.strip():
                problems.error("%s hotspot %s: text %d is empty" % (code, hid, base + 6 + number))
            if target.startswith("BT"):
                tn = int(target[2:])
                if tn not in transitions:
                    problems.error("%s hotspot %s names %s, which category table 8 does not list" % (code, hid, target))
                    continue
                tf = parsed.get(transitions[tn])
                # A further view of a room (a bubble on the room's panorama)
                # starts the room's walks: they begin where it stands.
                if tf and tf[2] != code and not same_panorama(disc, bubbles.get(int(tf[2][2:])), base):
                    problems.error("%s starts in %s, but its hotspot is in %s" % (target, tf[2], code))
            else:
                check_item(disc, tables, target, "%s hotspot %s" % (code, hid), problems, seen)
    for n, base in transitions.items():
        code = "BT%03d" % n
        fields = parsed.get(base)
        if not fields:
            continue
        if fields[0] != "BUBBLETRANSITION" or fields[1] != code:
            problems.error("script TEXT %d of %s is %s %s" % (base, code, fields[0], fields[1]))
            continue
        for b in (fields[2], fields[3]):
            if int(b[2:]) not in bubbles:
                problems.error("%s names the bubble %s, which category table 1 does not list" % (code, b))
        # The steps after the first are the ones whose sounds the walk acquires
        # and plays: a walk where none of them names a sound crosses the door
        # in silence. The first step's sound is not acquired for itself: it
        # sounds when a later step names the same. The click on the door has
        # stopped the room's sound; a first step without a sound of its own
        # leaves the walk silent until its second picture.
        first_sound = int(fields[5]) if len(fields) > 5 else 0
        step_sounds = [int(v) for v in fields[6:]]
        if not any(step_sounds):
            problems.error("%s: no step after the first names a sound, so the walk is silent" % code)
        elif first_sound == 0:
            problems.error("%s: its first step names no sound, so the walk starts in silence" % code)
        elif first_sound not in step_sounds:
            problems.error("%s: its first step's sound %d is none of the later steps', which the walk acquires: "
                           "the walk starts in silence" % (code, first_sound))
        for sound in [first_sound] + step_sounds:
            if not 0 <= sound < TITLE_SOUND_INDEXES:
                problems.error("%s: step sound %d is not one of the title's sound indexes 0-%d"
                               % (code, sound, TITLE_SOUND_INDEXES - 1))
        # Pictures T + 1 .. T + N for the N steps after the first.
        for i in range(int(fields[4]) - 1):
            mtype, data = disc.need(base + 1 + i, ["RIX ", "JPEG"], "%s frame %d" % (code, i))
            size = None
            if mtype == "RIX ":
                info = rix_info(data)
                size = (info["width"], info["height"]) if info else None
            elif mtype == "JPEG":
                size = (jpeg_size(data) or (0, 0))[:2]
            if size and size != (640, 480):
                problems.error("%s frame %d (%d) is %d x %d, not 640 x 480" % (code, i, base + 1 + i, size[0], size[1]))
    for b in seen:
        if b not in bubbles:
            problems.error("a script names BU%03d, which category table 1 does not list" % b)
    for mid, what in sorted(sound_uses):
        check_sound(disc, mid, what, problems)
        for kind in ("ambience", "footsteps", "random sound"):
            if kind in what:
                PLAYED_TOGETHER.setdefault(kind, set()).add(mid)
        if "footsteps" in what:
            check_footstep(disc, mid, what, problems)
    for n, base in enumerate(tables.get(6, [])):
        if base > 0:
            check_item(disc, tables, "SH%03d" % n, "category table 6", problems, seen)
    for n, base in enumerate(tables.get(7, [])):
        if base > 0:
            check_item(disc, tables, "VI%03d" % n, "category table 7", problems, seen)
    check_panorama(disc, 6010, "alternate bubble", problems)


# The carousel's ring has twenty places, one for each of the first twenty
# places of the house index (TEXT 10007), in the order of its records.
CAROUSEL_PLACES = 20


def check_carousel_places(disc, tables, problems):
    """Every place on the carousel's ring can be pointed at and chosen: each
    must be one of the index's places (a place past the index's end shows a
    default picture, an empty caption and a details panel without a title),
    with a title (its bubble's own, else the index's) and a bubble that
    category table 1 lists, whose cards the ring shows and to which the
    panel's go buttons lead."""
    _, index = disc.need(10007, "TEXT", "house index")
    bubbles = tables.get(1, [])
    if index is None or not bubbles:
        return
    places = []
    for line in index.rstrip(b"\0").decode("cp1252", "replace").splitlines():
        m = re.match(r'\s*-?\d+\s+(\d+)\s+-?\d+\s+-?\d+\s+\S+\s+"((?:[^"]|"")*)"', line)
        # A record with an empty quoted title makes no place.
        if m and m.group(2):
            places.append((int(m.group(1)), m.group(2).replace('""', '"')))
    if len(places) < CAROUSEL_PLACES:
        problems.error("carousel screen: the house index (TEXT 10007) has %d places for the ring's %d: places %d-%d "
                       "have no name" % (len(places), CAROUSEL_PLACES, len(places) + 1, CAROUSEL_PLACES))
    for i, (number, quoted) in enumerate(places[:CAROUSEL_PLACES]):
        base = bubbles[number] if number < len(bubbles) else 0
        if base <= 0:
            problems.error("carousel place %d: its bubble BU%03d is not in category table 1, so the ring shows a "
                           "default picture and the go buttons lead nowhere" % (i + 1, number))
            continue
        own = disc.text(base + 2, "carousel place %d: BU%03d title" % (i + 1, number))
        if not (own or "").strip() and not quoted.strip():
            problems.error("carousel place %d: BU%03d has no title of its own and the index gives none" % (i + 1, number))
        for card in (base + 3, base + 5):
            disc.need(card, "RIX ", "carousel place %d: BU%03d card" % (i + 1, number))


def check_index_places(disc, problems):
    """The index screen plays a place's bubble INFO item: the item each row
    of the index's record (TEXT 10007) names must be that one, or the disc
    promises a film the screen does not play."""
    index = disc.archives["QV_GUI"].get(10007, "TEXT")
    for line in (index or b"").rstrip(b"\0").decode("cp1252", "replace").splitlines():
        m = re.match(r"\s*(-?\d+)\s+(\d+)\s+-?\d+\s+-?\d+\s+(\S+)\s+\"", line)
        if not m:
            continue
        position, bubble, item = int(m.group(1)), int(m.group(2)), m.group(3)
        info = BUBBLE_INFO.get(bubble)
        if info is not None and info != item:
            problems.error("index place %d names %s, but its bubble BU%03d plays %s" % (position, item, bubble, info))


def picture_grey_rows(info):
    """An 8-bit raw image's rows as grey levels (the sum of its colour
    table's three values), top row first; None for other pictures."""
    w, h, pixels, palette = info["frame_width"], info["frame_height"], info["pixels"], info["palette"]
    if info["depth"] != 8 or not palette or w < 1 or h < 1 or len(pixels) < w * h:
        return None
    grey = [sum(c) for c in palette] + [0] * (256 - len(palette))
    stride = len(pixels) // h
    return [[grey[pixels[y * stride + x]] for x in range(w)] for y in range(h)]


def horizontal_shift(a, b, rows, reach=12):
    """The shift (pixels, + to the right, up to REACH) that best carries the
    ROWS of A onto those of B."""
    w = len(a[0])
    best = None
    for dx in range(-reach, reach + 1):
        cost = 0
        for y in rows:
            ra, rb = a[y], b[y]
            cost += sum(abs(ra[x - dx] - rb[x]) for x in range(reach, w - reach))
        if best is None or cost < best[0]:
            best = (cost, dx)
    return best[1]


@findings_by_media
def check_index_model_turn(disc, problems):
    """The index screen turns its house model toward the higher frames
    when the hand drags to the left, so from one frame to the next the
    model's near side (the lower half of the picture) must move to the
    left: drawn the other way the house turns against the hand."""
    archive = disc.archives["QV_GUI"]
    if archive.get(10400, "RIX ") is None:
        return
    frames = []
    for k in range(0, 41, 4):
        data = archive.get(10400 + k, "RIX ")
        info = rix_info(data) if data else None
        frames.append(picture_grey_rows(info) if info else None)
    if any(f is None for f in frames) or len({(len(f), len(f[0])) for f in frames}) != 1:
        return
    h = len(frames[0])
    lower = range(h // 2, h, 4)
    moved = sum(horizontal_shift(a, b, lower) for a, b in zip(frames, frames[1:]))
    if moved >= 0:
        problems.error("index screen: the house model's near side moves %d pixels to the right over its frames "
                       "10400-10440 (a drag to the left turns the model toward its higher frames, so the "
                       "house turns against the hand)" % moved)


def check_screen_media(disc, problems):
    """What the screens need of the interface, language and extra archives."""
    def picture(mid, what, width=None, height=None, frames=None, mask=0):
        # A picture loaded by id is read as a raw image, or through the
        # picture readers when the archive holds it in another format (JPEG).
        mtype, data = disc.need(mid, ["RIX ", "JPEG"], what)
        if mtype == "JPEG" and not mask:
            size = jpeg_size(data)
            if not size:
                problems.error("%s %d is not a JPEG" % (what, mid))
            elif width and size[:2] != (width, height):
                problems.error("%s %d is %d x %d, not %s x %s" % (what, mid, size[0], size[1], width, height))
            return None
        info = rix_info(data) if mtype == "RIX " else None
        if not info:
            if mtype:
                problems.error("%s %d: a mask must be an 8-bit raw image, not %s" % (what, mid, mtype))
            return None
        # A merged sequence is one image of its frames stacked downwards.
        frame_height = info["height"] // max(info["stacked"], 1)
        if width and info["width"] != width or height and frame_height != height:
            problems.error("%s %d is %d x %d, not %s x %s" % (what, mid, info["width"], frame_height, width, height))
        if frames and info["frames"] != frames and info["stacked"] != frames:
            problems.error("%s %d has %d frames, not %d" % (what, mid, info["frames"], frames))
        if mask:
            # The mask's pixel values are the region numbers: 8-bit, a stored
            # palette keeping black at 0 and white at 255, values 0..regions.
            palette = info["palette"]
            if info["depth"] != 8:
                problems.error("%s %d is %d-bit, not an 8-bit mask" % (what, mid, info["depth"]))
            elif palette and (len(palette) < 256 or palette[0] != (0, 0, 0) or palette[255] != (255, 255, 255)):
                problems.error("%s %d: palette index 0 must be black and 255 white" % (what, mid))
            else:
                values = set(info["pixels"])
                if not set(range(1, mask + 1)) <= values or values - set(range(mask + 1)):
                    problems.error("%s %d holds the values %s, not the regions 0..%d" % (what, mid, sorted(values), mask))
        return info

    picture(198, "tour direction indicator", 24, 24, frames=11)
    picture(400, "tour new-item animation")
    picture(3301, "room overlay background", 528, 355)
    picture(3600, "room overlay plan")
    picture(3500, "room overlay rooms list backdrop", 189)
    picture(3510, "room overlay rooms list edge", 189)
    # The floor buttons lie side by side at x 211 and 218.
    for mid in (3310, 3311, 3312, 3313, 3320, 3321, 3322, 3323):
        picture(mid, "room overlay floor button", 7)
    picture(16000, "info panel page", 267, 353)
    for mid in range(16010, 16022):
        picture(mid, "info panel unfolding frame", 267, 353)
    for mid in (16030, 16040, 16050, 16051, 16070, 16090, 16091, 16095, 16096, 16100, 16101, 16102, 16201, 16202,
                16210, 16211, 16212, 16220, 16221, 16222, 3601, 3602, 3610, 3611, 3612, 3620, 3621, 3622, 3700, 3701,
                3702, 3800, 3801, 3802, 3310, 3311, 3312, 3313, 3320, 3321, 3322, 3323):
        picture(mid, "overlay picture")
    for i in range(12):
        disc.need(500 + i, ["RIX ", "RAX "], "picture font %d glyphs" % i)
        disc.need(520 + i, ["FONT", "RDX "], "picture font %d metrics" % i)
    for mid in list(range(600, 603)) + list(range(604, 625)):
        check_sound(disc, mid, "interface sound", problems)
        PLAYED_TOGETHER.setdefault("interface", set()).add(mid)
    check_footstep(disc, 621, "the walks' footstep", problems)
    strip = [200, 201, 203, 204, 250, 252, 253, 207, 209, 210, 240, 299]
    strip += [b + k for b in (218, 223, 228, 233) for k in range(4)]
    for mid in strip:
        picture(mid, "strip picture")
    info = disc.archives["QV_GUI"].get(200, "RIX ")
    if info and rix_info(info)["width"] < 684:
        problems.error("strip bar 200 is narrower than 684")
    sizes = {}
    for k in range(4):
        a = picture(300 + k, "selector strip")
        b = picture(304 + k, "selector strip mask")
        if a and b and (a["width"], a["height"]) != (b["width"], b["height"]):
            problems.error("selector strip %d and its mask %d differ in size" % (300 + k, 304 + k))
        sizes[k] = a
    for k in range(4):
        m = picture(308 + k, "selector region mask", mask=4)
        strip = sizes.get(k)
        if m and strip:
            frame = (strip["width"], strip["height"] // max(strip["stacked"], 1))
            if (m["width"], m["height"]) != frame:
                problems.error("selector region mask %d is %d x %d, its strip's frames %d x %d"
                               % (308 + k, m["width"], m["height"], frame[0], frame[1]))
    for mid in range(320, 325):
        picture(mid, "selector disabled picture")
    for mid in (1100, 1102, 1104, 1106, 1130, 1132, 1134, 1136, 1140, 1142, 1144, 1146, 1150, 1160, 1170, 1180,
                1185, 1190, 1200, 1210, 1220, 1221, 1222):
        picture(mid, "viewer picture")
    for mid in list(range(18014, 18018)) + list(range(18019, 18023)) + list(range(18024, 18028)) + \
            list(range(18031, 18049)) + [18223]:
        disc.need(mid, "TEXT", "strip and welcome text")
    _, movie = disc.need(18000, "MPG ", "opening movie", archive="QV_DE_VI")
    if movie is not None and mpeg_size(movie) != (384, 224):
        problems.error("opening movie 18000 is %s, not 384 x 224" % (mpeg_size(movie),))
    if movie is not None:
        check_film_sound(movie, "opening movie 18000", problems)
        PLAYED_TOGETHER.setdefault("item", set()).add(18000)
    # The closing panel shows a black picture while the interlude 761 sounds,
    # and ends only when 6006 has played: 6006 goes with the last animation
    # (75 frames of 75 ms, ending in black), so neither may keep a person
    # looking at a black screen for more than a few seconds.
    check_sound(disc, 6005, "closing-panel music", problems)
    check_sound(disc, 6006, "closing-panel music", problems, longest=75 * 0.075 + 1.5)
    for first in (6200, 6300):
        for mid in range(first, first + 75):
            picture(mid, "closing-panel frame", 320, 240)
    check_sound(disc, 761, "closing-panel interlude", problems, longest=3.0)
    PLAYED_TOGETHER.setdefault("closing", set()).update((6005, 6006, 761))
    picture(6499, "language-panel backdrop")
    for mid in (6500, 6510):
        picture(mid, "language-panel flag", 32, 90, frames=8)
    for mid in (6501, 6511):
        picture(mid, "language-panel selection", 128, 96, frames=12)


# The room overlay's fixed table: text offset of each room (base 18000 + offset).
ROOM_TEXT_OFFSETS = [78, 87, 96, 109, 118, 131, 140, 159, 168, 181, 198, 211, 218]
ROOM_KEYWORDS = {
    "Wankel0": 3400, "Wankel1": 3410, "Wankel2": 3420, "Wankel3": 3430, "Wankel4": 3440,
    "backbubbleup.bmp": 3330, "tobubbleup.bmp": 3330, "pijlup.bmp": 3360, "taalup.bmp": 0, "woordup.bmp": 3390,
    "helpup.bmp": 3350, "exitup.bmp": 3340, "voorkantoor_up.bmp": 3460, "gevondenvoorwerpenup.bmp": 3450,
    "gotoroomup.bmp": 3470,
}

# The key of each room in the overlay's fixed table: the overlay opens on the
# first room whose key is the kind of the screen below it, or the strip's
# status code, which is 13 in the tour once it has walked.
ROOM_KEYS = [-1, 12, 14, 0, 1, 8, 5, 9, 3, 2, 4, 13, 6]
# The strip's status codes in the tour: none at the start, 13 after a walk.
TOUR_ROOM_KEYS = (-1, 13)
# A room's box on the plan: TEXT record + 5.
ROOM_BOX_OFFSET = 5
# Screens the room overlay opens over that show places of the house: the
# screen's kind, what it is, and the rooms (by name) it shows. The
# historical photographs' screen shows the hall and the salon (the
# photographs of about 1890 and 1900, and the two prints beside them).
SCREEN_PLACES = [(12, "the historical photographs", ("Diele", "Stube"))]


def check_screen_rooms(names, problems):
    """Over a screen that shows places of the house the room overlay opens on
    one of them: its first room with the screen's kind as its key (the
    table is the program's, the rooms' records the disc's)."""
    for kind, screen, places in SCREEN_PLACES:
        room = ROOM_KEYS.index(kind) if kind in ROOM_KEYS else 0
        if names.get(room) not in places:
            problems.error("room overlay over %s (screen kind %d) opens on room %d (%s), which that screen does not "
                           "show (it shows %s)" % (screen, kind, room, names.get(room), ", ".join(places)))


def check_room_plan(disc, names, plan_lines, problems):
    """The rooms' boxes on the plan picture 3600 (a box text that holds only a
    comment: the room is not on the plan), and the plan as drawn
    (plan_lines: the tour stage's plan.txt, x0 y0 x1 y1 baseline name, when
    at hand): every box drawn is its room's box and bears its room's name,
    the rooms the tour opens the overlay on stand for the whole house (F1
    opens them in every bubble: a box would name one room wherever one
    stands), no room's button lies in another room's box, and no two rooms
    share a name, so that the list and the plan tell them apart."""
    _, plan = disc.need(3600, "RIX ", "room overlay plan")
    info = rix_info(plan) if plan else None
    width, height = (info["width"], info["height"]) if info else (0, 0)
    boxes = {}
    for room in range(len(ROOM_TEXT_OFFSETS)):
        mid = 3900 + 100 * room + ROOM_BOX_OFFSET
        payload = disc.archives[route(mid)].get(mid, "TEXT")
        if payload is None:
            continue
        text = re.sub(r"<[^>]*>", " ", payload.rstrip(b"\0").decode("cp1252", "replace"))
        if not text.split():
            continue  # a room the plan does not draw: a box text with no box
        numbers = [abs(int(t)) if re.fullmatch(r"-?\d+", t) else 0 for t in text.split()[:4]]
        if len(numbers) < 4 or numbers[0] >= numbers[2] or numbers[1] >= numbers[3]:
            problems.error("room %d: box TEXT %d holds no box (%r)" % (room, mid, text.strip()))
            continue
        if info and (numbers[2] > width or numbers[3] > height):
            problems.error("room %d: box %s reaches out of the %d x %d plan" % (room, numbers, width, height))
        boxes[room] = tuple(numbers)
    for a in boxes:
        for b in boxes:
            if a < b and boxes[a][0] < boxes[b][2] and boxes[b][0] < boxes[a][2] and \
                    boxes[a][1] < boxes[b][3] and boxes[b][1] < boxes[a][3]:
                problems.error("rooms %d and %d: their boxes on the plan overlap" % (a, b))
    for key in TOUR_ROOM_KEYS:
        tour_room = ROOM_KEYS.index(key)
        if tour_room in boxes:
            problems.error("room %d (%s), which F1 opens in every bubble of the tour, has a box on the plan"
                           % (tour_room, names.get(tour_room)))
    for room in range(len(ROOM_TEXT_OFFSETS)):
        mid = 3900 + 100 * room
        payload = disc.archives[route(mid)].get(mid, "TEXT")
        if payload is None:
            continue
        tokens = re.sub(r"<[^>]*>", " ", payload.rstrip(b"\0").decode("cp1252", "replace")).split()
        for i in range(0, len(tokens) - 2, 3):
            x, y = (abs(int(t)) if re.fullmatch(r"-?\d+", t) else 0 for t in tokens[i + 1:i + 3])
            for other, (x0, y0, x1, y1) in boxes.items():
                if other != room and x0 <= x < x1 and y0 <= y < y1:
                    problems.error("room %d: its button %s at %d,%d lies in the box of room %d (%s)"
                                   % (room, tokens[i], x, y, other, names.get(other)))
    seen = {}
    for room, name in sorted(names.items()):
        if name in seen:
            problems.error("rooms %d and %d have the same name %r" % (seen[name], room, name))
        seen[name] = room
    if plan_lines is None:
        return
    drawn = set()
    for line in plan_lines:
        fields = line.split(None, 5)
        if len(fields) < 5 or not all(re.fullmatch(r"-?\d+", v) for v in fields[:4]):
            continue
        # The label's baseline may stand before the name.
        label = fields[5] if len(fields) == 6 and re.fullmatch(r"-?\d+", fields[4]) else " ".join(fields[4:])
        box, label = tuple(int(v) for v in fields[:4]), label.strip()
        rooms = [r for r, b in boxes.items() if b == box]
        if not rooms:
            problems.error("the plan draws %r at %s, which is no room's box" % (label, box))
        elif names.get(rooms[0]) != label:
            problems.error("the plan names room %d %r, the room is %r" % (rooms[0], label, names.get(rooms[0])))
        else:
            drawn.add(rooms[0])
    for room in sorted(set(boxes) - drawn):
        problems.error("room %d (%s) has a box that the plan does not draw" % (room, names.get(room)))


def rix_frames_rgb(data, keyed_only=False):
    """Each frame of a 15-, 16-, 24- or 32-bit raw image: (key colour or
    None, rows of (r, g, b)). Other depths are left out, and with keyed_only
    the frames without a key colour too (their pixels are not decoded)."""
    frames = []
    for k in range(max(struct.unpack_from("<h", data, 0)[0], 1) if len(data) >= 58 else 0):
        if len(data) < 58 * (k + 1):
            break
        _, w, h, _, _, _, depth, count, offset = struct.unpack_from("<hhhhhhhii", data, 58 * k)
        fmt = struct.unpack_from("<H", data, 58 * k + 54)[0]
        key = tuple(data[58 * k + 49:58 * k + 52]) if data[58 * k + 46] & 2 else None
        if keyed_only and key is None:
            continue
        size = {15: 2, 16: 2, 24: 3, 32: 4}.get(depth, 0)
        if not size or w < 1 or h == 0 or count < abs(h) * w * size:
            continue
        pixels, stride = data[offset:offset + count], count // abs(h)
        if size == 2:
            # Words of 5-6-5 (format 4) or 5-5-5 (3) bits, little-endian with
            # 0x8000 added to the format; the top bits widened to 8.
            green = 6 if fmt & 0x7FFF == 4 else 5
            rows = []
            for y in range(abs(h)):
                row = []
                for x in range(w):
                    at = y * stride + 2 * x
                    v = pixels[at] | pixels[at + 1] << 8 if fmt & 0x8000 else pixels[at] << 8 | pixels[at + 1]
                    r, g, b5 = v >> (5 + green) & 31, v >> 5 & (1 << green) - 1, v & 31
                    row.append((r * 255 // 31, g * 255 // ((1 << green) - 1), b5 * 255 // 31))
                rows.append(row)
            frames.append((key, rows[::-1] if h < 0 else rows))
            continue
        # Byte order: red first (5, 7), blue first (6, 8, the default), or
        # an unused byte first (9 red, 10 blue).
        lead = 1 if fmt in (9, 10) else 0
        order = (0, 1, 2) if fmt in (5, 7, 9) else (2, 1, 0)
        rows = [[tuple(pixels[y * stride + x * size + lead + c] for c in order) for x in range(w)]
                for y in range(abs(h))]
        frames.append((key, rows[::-1] if h < 0 else rows))
    return frames


def check_key_fringes(disc, problems):
    """Pictures drawn with a key colour: every pixel is either exactly the key
    or a colour of the picture's own. A pixel close to the key, or one beside
    the key that lies between the key and a neighbour's colour (an
    antialiased edge blended towards the key), is not keyed out and shows as
    a fringe of the key's colour around the shape."""
    for name, archive in sorted(disc.archives.items()):
        for mid, found in sorted(archive.entries.items()):
            for mtype, data in found:
                if mtype != "RIX ":
                    continue
                if data not in FRINGES:
                    FRINGES[data] = [(key, fringe_pixel(key, rows)) for key, rows in rix_frames_rgb(data, keyed_only=True)]
                for key, bad in FRINGES[data]:
                    if bad:
                        problems.error("%s %d: pixel %d,%d %s blends with the key colour %s"
                                       % (name, mid, bad[0], bad[1], bad[2], key))


# The findings of check_key_fringes by picture (its bytes): a process that
# checks several discs (check_disc_faults.py) looks at each picture once.
FRINGES = {}


def fringe_pixel(key, rows):
    """The first pixel (x, y, colour) that leans to the key, or None."""
    height, width = len(rows), len(rows[0])
    for y in range(height):
        for x in range(width):
            p = rows[y][x]
            if p == key:
                continue
            d = [p[c] - key[c] for c in range(3)]
            if sum(v * v for v in d) < 40 * 40:
                return x, y, p
            around = [rows[y + dy][x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                      if 0 <= y + dy < height and 0 <= x + dx < width]
            if key not in around:
                continue
            for q in around:
                e = [q[c] - key[c] for c in range(3)]
                length = sum(v * v for v in e)
                if q in (key, p) or not length:
                    continue
                s = sum(d[c] * e[c] for c in range(3)) / length
                off = sum((d[c] - s * e[c]) ** 2 for c in range(3))
                if 0.02 < s < 0.9 and off <= 6 * 6:
                    return x, y, p
    return None


def check_plan_labels(disc, plan_lines, problems):
    """Each room's name stands whole inside its box on the plan picture 3600,
    clear of the box's edges: within the box, the two rings of pixels inside
    the ring next to the border (which the border's antialiasing shades) hold
    no ink, and the box holds a label at all. A pixel is ink where it is
    darker than the box's most common colour by more than the stored
    picture's dithering (a sum of channels 60 below)."""
    _, plan = disc.need(3600, "RIX ", "room overlay plan")
    frames = rix_frames_rgb(plan) if plan else []
    if not frames or plan_lines is None:
        return
    rows = frames[0][1]
    for line in plan_lines:
        fields = line.split(None, 5)
        if len(fields) < 6:
            continue
        x0, y0, x1, y1 = (int(v) for v in fields[:4])
        if not (0 <= x0 and x1 < len(rows[0]) and 0 <= y0 and y1 < len(rows) and x1 - x0 > 6 and y1 - y0 > 6):
            continue
        inside = [rows[y][x] for y in range(y0 + 2, y1 - 1) for x in range(x0 + 2, x1 - 1)]
        fill = sum(max(set(inside), key=inside.count))
        ring = [(x, y) for y in range(y0 + 2, y1 - 1) for x in range(x0 + 2, x1 - 1)
                if min(x - x0, x1 - x, y - y0, y1 - y) <= 3]
        touching = [(x, y) for x, y in ring if sum(rows[y][x]) < fill - 60]
        if touching:
            problems.error("plan: the label %r of the box %d,%d-%d,%d reaches within 3 pixels of its edge at %d,%d"
                           % (fields[5], x0, y0, x1, y1, touching[0][0], touching[0][1]))
        elif all(sum(p) >= fill - 60 for p in inside):
            problems.error("plan: the box %d,%d-%d,%d shows no label %r" % (x0, y0, x1, y1, fields[5]))


def check_aspects(disc, tables, problems):
    """The aspect tree (table 10): every leaf opens an item that the aspect
    screen's item viewer shows, a slide show (SH) or a film (VI) listed in
    its category table; anything else opens an empty panel."""
    seen = set()
    for n, base in enumerate(tables.get(10, [])):
        if base <= 0:
            continue
        script = disc.text(base, "aspect AS%03d script" % n)
        if script is None:
            continue
        info = re.search(r"\bINFO\s+([A-Z]{2}\d{3})", script)
        if info is None:
            continue
        code = info.group(1)
        if code[:2] not in ("SH", "VI") or code == "VI000":
            problems.error("aspect AS%03d opens %s, which the aspect screen's item viewer cannot show" % (n, code))
            continue
        check_item(disc, tables, code, "aspect AS%03d INFO" % n, problems, seen)


def check_overlays(disc, tables, problems, plan_lines=None):
    """The info panel's aspects (table 9), the room overlay's records and
    its plan."""
    for n, base in enumerate(tables.get(9, [])):
        if base > 0:
            for mid in (base + 1, base + 2):
                text = disc.text(mid, "info panel aspect %d" % n)
                if text is not None and not text.strip():
                    problems.error("info panel aspect %d: TEXT %d is empty" % (n, mid))
    names = {}
    for room, offset in enumerate(ROOM_TEXT_OFFSETS):
        base = 18000 + offset
        for mid in (base, base + 1, base + 2):
            disc.need(mid, "TEXT", "room %d text" % room)
        name = disc.text(base, "room %d name" % room)
        if name is not None:
            names[room] = name.strip()
        record = disc.text(3900 + 100 * room, "room %d record" % room)
        if record is None:
            continue
        tokens = re.sub(r"<[^>]*>", " ", record).split()
        if len(tokens) % 3:
            problems.error("room record %d: %d tokens, not entries of three" % (3900 + 100 * room, len(tokens)))
            continue
        for k in range(0, len(tokens), 3):
            key = tokens[k]
            if re.fullmatch(r"\d+", key):
                n = int(key)
                if not 1 <= n <= 10:
                    problems.error("room record %d: item %d outside 1..10" % (3900 + 100 * room, n))
                    continue
                for mid in (base + 1 + 2 * n, base + 2 + 2 * n):
                    disc.need(mid, "TEXT", "room %d item %d text" % (room, n))
                for k2 in (1, 2, 3):
                    disc.need(3900 + 100 * room + 10 * n + k2, "RIX ", "room %d item %d button" % (room, n))
            elif key in ROOM_KEYWORDS:
                if ROOM_KEYWORDS[key]:
                    for k2 in (1, 2, 3):
                        disc.need(ROOM_KEYWORDS[key] + k2, "RIX ", "room %d %s button" % (room, key))
            else:
                problems.error("room record %d: unknown button %r" % (3900 + 100 * room, key))
    check_room_plan(disc, names, plan_lines, problems)
    check_screen_rooms(names, problems)
    check_plan_labels(disc, plan_lines, problems)


# ---------------------------------------------------------------- text fits
# TextMeasure's measures: {(font and wrap, text): (width, height)}.
MEASURED = {}


class TextMeasure:
    """The title's own measure of texts: ostrevan-tool text measure, in a
    system face (FACE,SIZE[,bold]) as the disc's stages draw texts into
    pictures, or in one of the disc's picture fonts (index 0..11: glyphs
    500 + i, metrics 520 + i in QV_GUI) as the screens draw texts."""

    def __init__(self, tool, disc_dir, problems, disc=None):
        self.tool = tool
        self.gui = os.path.join(disc_dir, ARCHIVES["QV_GUI"])
        self.problems = problems
        # Measures by font, wrap and text, kept for the process (a process
        # may check several discs): a picture font is known by its glyphs'
        # and metrics' bytes, so a disc with other fonts is measured afresh.
        self.cache = MEASURED
        self.disc = disc
        self.fonts = {}

    def font_key(self, face, picture):
        if face:
            return face
        if picture not in self.fonts:
            digest = hashlib.sha256()
            gui = self.disc.archives["QV_GUI"] if self.disc else None
            if gui is None:
                digest.update(self.gui.encode())  # no disc at hand: the archive's path
            else:
                for mid in (500 + picture, 520 + picture):
                    for mtype, data in gui.entries.get(mid, []):
                        digest.update(mtype.encode() + struct.pack("<I", len(data)) + data)
            self.fonts[picture] = "picture font %d %s" % (picture, digest.hexdigest())
        return self.fonts[picture]

    def widths(self, texts, face=None, picture=None, wrap=None):
        """{text: (width, height)} in the face or the picture font, on one
        line or broken into lines of the wrap width; {} when the tool does
        not answer (a problem)."""
        key = self.font_key(face, picture) + (" wrapped at %d" % wrap if wrap else "")
        todo = sorted({t for t in texts if (key, t) not in self.cache})
        if todo:
            option = ["--font", face] if face else ["--picture-font", "%s,%d,%d" % (self.gui, 500 + picture, 520 + picture)]
            option += ["--wrap", str(wrap)] if wrap else []
            with tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "texts.txt")
                # One text a line: a line break within a text is a space on
                # one line, a <br> where the text is broken into lines.
                with open(path, "wb") as f:
                    for t in todo:
                        one = re.sub(r"\r\n|\r|\n", "<br>" if wrap else " ", t)
                        f.write((one + "\n").encode("cp1252", "replace"))
                run = subprocess.run([self.tool, "text", "measure", path] + option, capture_output=True, text=True)
            lines = run.stdout.split("\n")
            if run.returncode != 0 or len(lines) < len(todo):
                self.problems.error("ostrevan-tool text measure failed in %s (status %d): %s"
                                    % (key, run.returncode, run.stderr.strip()))
                return {}
            for text, line in zip(todo, lines):
                w, h = line.split()
                self.cache[(key, text)] = (int(w), int(h))
        return {t: self.cache[(key, t)] for t in texts if (key, t) in self.cache}

    def fit_lines(self, screen, field, texts, width, height, face=None, picture=None):
        """Each text, broken into lines of the field's width, no taller than
        the field."""
        font = face.replace(",", " ") if face else "picture font %d" % picture
        for text, (_, h) in sorted(self.widths(texts, face, picture, wrap=width).items()):
            if h > height:
                self.problems.error("%s, %s: %r is %d pixels high in %s in lines of %d, its field %d"
                                    % (screen, field, text, h, font, width, height))

    def fit(self, screen, field, texts, width, face=None, picture=None):
        """Each text no wider than the field's width in the font; a problem
        line naming the screen, the field, the text and the two widths."""
        font = face.replace(",", " ") if face else "picture font %d" % picture
        for text, (w, _) in sorted(self.widths(texts, face, picture).items()):
            if w > width:
                self.problems.error("%s, %s: %r is %d pixels wide in %s, its field %d"
                                    % (screen, field, text, w, font, width))


# The relations screen: the list (190 wide, rows 10 in from its left) in
# picture fonts 5 (rows) and 7 (marked rows); the item buttons' name plates
# (the last word of the name, DejaVu Serif 9, 2 pixels in from each side of
# the button picture); the open text's heading picture (at 173, 38 on the
# screen: the text panel at 45, 35, its title picture at 128, 3), the name in
# DejaVu Serif bold 16 from 8 in, and left of the list at x 425; the panel
# 12100 at 41, 15 with its inner frame 6 in, the main interface's module
# selector from y 390 on the screen.
RELATIONS_LIST = (190 - 10, (5, 7))
RELATIONS_PLATE = ("DejaVu Serif,9", 4)
RELATIONS_HEADING = ("DejaVu Serif,16,bold", 8, 173, 38, 425)
RELATIONS_PANEL = (41, 15, 6, 390)
# The relations screen's three flying pictures (id, where they stay while
# the screen is open); they stand in front of the panel and the item
# buttons, so neither a panel text nor a button may lie under them.
RELATIONS_FLYING = ((12110, 109, 19), (12120, 235, 229), (12130, 59, 239))
# The relations screen's small house (14966 at 127, 143, 178 x 134), in
# front of the flying pictures and the item buttons: what of them shows
# must lie clear of it.
RELATIONS_HOUSE = (127, 143, 127 + 178, 143 + 134)
# The index screen's list: 210 wide, rows 10 in, picture font 5.
INDEX_LIST = (210 - 10, 5)
# The aspect screen's list: 237 wide, rows 10 in, picture font 5; the
# aspects' titles are TEXT base + 1 of category table 10.
ASPECT_LIST = (237 - 10, 5)
# The carousel screen: the chosen place's title in picture font 6 (300 wide),
# the list of a place's details (its hotspots' texts) 250 wide, rows 10 in,
# picture font 5; its list of places is the index screen's (same width).
CAROUSEL_TITLE = (300, 6)
CAROUSEL_DETAILS = (250 - 10, 5)
# The room overlay: the room's name in the header (200 wide, picture font
# 11); the room's and its items' titles in picture font 5, 170 x 30.
ROOM_NAME = (200, 11)
ROOM_TITLE = (170, 30, 5)
# The storyline screen's texts of the event under the pointer, in picture
# font 7: its text (TEXT base + 1 of category table 3) in lines of 135 in
# 135 x 32, the year with its comma in 30, the day with its point in 17, the
# month's name (TEXT 18001-18012) in 80.
STORY_TITLE = (135, 32, 7)
STORY_YEAR, STORY_DAY, STORY_MONTH, STORY_FONT = 30, 17, 80, 7
# The storyline screen's date readout, in picture font 4: the year with its
# comma in 48, the day with its point in 26, the month's name in 100. The
# date travels through every day between the events' years.
READOUT_YEAR, READOUT_DAY, READOUT_MONTH, READOUT_FONT = 48, 26, 100, 4
# The tour's info panel: the list of the aspects of the house (TEXT base + 1
# of category table 9), 190 wide, rows 10 in, picture font 2.
INFO_LIST = (190 - 10, 2)
# The main interface's caption line: from x 96 on one line in picture font
# 8, the box picture 240 after it, within the 640 of the window. It shows
# the texts of what the pointer is on: hotspots, places, aspects, relations
# items (the first place's title, " / ", the name), historical photographs
# (TEXT base + 4 of category table 5).
CAPTION = (96, 240, 640, 8)
# The room overlay's plan 3600: each room's name drawn in DejaVu Sans 9 from
# 3 in from its box's left edge, inside the box's right edge.
PLAN_LABEL = ("DejaVu Sans,9", 3 + 1)


# A record of the relations screen (TEXT 12102): the places it links to
# (bubble numbers), its item button's picture and where the button stands,
# its heading picture and its name.
RelationsRecord = collections.namedtuple("RelationsRecord", "places button heading x y name")


def relations_records(disc):
    """The relations screen's records from TEXT 12102."""
    text = disc.archives["QV_GUI"].get(12102, "TEXT")
    records = []
    for line in (text or b"").rstrip(b"\0").decode("cp1252", "replace").splitlines():
        m = re.match(r"\s*\d+\s+(\d+)\s+((?:\d+\s+)*?)(\d+)\s+(\d+)\s+(-?\d+)\s+(-?\d+)\s+\"([^\"]*)\"", line)
        if m and len(m.group(2).split()) == int(m.group(1)):
            records.append(RelationsRecord([int(v) for v in m.group(2).split()], int(m.group(3)), int(m.group(4)),
                                           int(m.group(5)), int(m.group(6)), m.group(7)))
    return records


def relations_first_places(disc):
    """The first place (a bubble number) and the name of each record of TEXT
    12102 that links to a place."""
    return [(r.places[0], r.name) for r in relations_records(disc) if r.places]


def shown_box(data, left, top):
    """The box (left, top, right, bottom) of what a picture placed at left,
    top shows: all of it, less the rows and columns that are wholly its key
    colour."""
    info = rix_info(data or b"")
    if not info:
        return None
    frames = rix_frames_rgb(data, keyed_only=True)
    if not frames:
        return (left, top, left + info["width"], top + info["height"])
    key, rows = frames[0]
    xs = [x for row in rows for x, p in enumerate(row) if p != key]
    ys = [y for y, row in enumerate(rows) if any(p != key for p in row)]
    if not xs:
        return None
    return (left + min(xs), top + min(ys), left + max(xs) + 1, top + max(ys) + 1)


PEOPLE_HOME = "content/disc/facts/people.py"
# The words of a sentence or an event card that date a person's death or
# birth.
DEATH_WORDS = re.compile(r"\b(starb|stirbt|gestorben|verstarb|Tod|Todes)\b")
BIRTH_WORDS = re.compile(r"\b(geboren|Geburt)\b")
# A relations record's span of years at the head of its text.
RECORD_SPAN = re.compile(r"^\s*(Lebensdaten|Im Haus):\s*(\d{3,4})\s*-\s*(\d{3,4})")


def person_forms(person):
    return re.compile(r"\b(%s)\b" % "|".join(re.escape(f) for f in (person.name,) + person.forms))


def person_before(text, end):
    """The person of the home named last in TEXT before END, or None."""
    best, at = None, -1
    for person in people.PEOPLE:
        for found in person_forms(person).finditer(text, 0, end):
            if found.start() > at:
                best, at = person, found.start()
    return best


def same_date(date, home):
    """Whether DATE (day, month, year) is the home's (whose day and month
    may be None: the year alone is known)."""
    return date[2] == home[2] and (home[0] is None or tuple(date[:2]) == tuple(home[:2]))


def told_date(date):
    return "%d" % date[2] if date[0] is None else "%d.%d.%d" % date


def disc_texts(disc):
    """Every TEXT medium of the disc as its reader reads it: (archive, id,
    text), the mark-up of the text panels taken out (a line break for each
    break)."""
    for name, archive in disc.archives.items():
        for mid, found in sorted(archive.entries.items()):
            for mtype, payload in found:
                if mtype == "TEXT":
                    text = payload.rstrip(b"\0").decode("cp1252", "replace")
                    text = re.sub(r"<br\s*/?>", "\n", text, flags=re.I)
                    yield name, mid, re.sub(r"</?(html|body|font|kopje|b|i|p)\b[^>]*>", "", text, flags=re.I)


def check_dated_words(what, text, date, problems):
    """A death or birth that TEXT tells is dated as the home dates it for
    the person TEXT names last before the word (or else anywhere). DATE is
    the (day, month, year) the text stands for (an event's), or None: then
    the text's own year, the first after the word or else the last before
    it, and only the year counts."""
    for words, field, told in ((DEATH_WORDS, "died", "a death"), (BIRTH_WORDS, "born", "a birth")):
        for word in words.finditer(text):
            person = person_before(text, word.end()) or person_before(text, len(text))
            home = getattr(person, field) if person else None
            if not home:
                continue
            when = date
            if when is None:
                after = re.search(r"\b1[0-9]{3}\b", text[word.end():])
                before = re.findall(r"\b1[0-9]{3}\b", text[:word.start()])
                if not after and not before:
                    continue
                when = (None, None, int(after.group(0) if after else before[-1]))
            if not (same_date(when, home) if when[0] is not None else when[2] == home[2]):
                problems.error("%s dates %s of %s to %s, but %s gives %s" % (what, told, person.name, told_date(when),
                                                                            PEOPLE_HOME, told_date(home)))


def check_person_dates(disc, problems):
    """Every date of a person that a text of the disc gives agrees with the
    people's one home (PEOPLE_HOME): a relations record's "Lebensdaten" or
    "Im Haus" years, a sentence that dates a death or a birth, a storyline
    event's card that names one (its DATE, and its line in the series'
    scripts)."""
    by_text = {}
    for line in (disc.archives["QV_GUI"].get(12102, "TEXT") or b"").rstrip(b"\0").decode("cp1252", "replace").splitlines():
        record = re.search(r'"([^"]*)"\s+(\d+)\s*$', line)
        if record:
            by_text[int(record.group(2))] = record.group(1)
    event_texts = {}
    for name, mid, text in disc_texts(disc):
        if mid in by_text:
            span = RECORD_SPAN.match(text)
            if span:
                kind, years = span.group(1), (int(span.group(2)), int(span.group(3)))
                record = by_text[mid]
                person = next((p for p in people.PEOPLE if p.name == record), None) if kind == "Lebensdaten" \
                    else person_before(text, len(text))
                home = None
                if person:
                    home = (person.born[2], person.died[2]) if kind == "Lebensdaten" and person.born and person.died \
                        else (person.came, person.left) if kind == "Im Haus" and person.came else None
                if home is None:
                    problems.error("relations record '%s' (TEXT %d) gives '%s: %d-%d' of a person %s does not date"
                                   % (record, mid, kind, years[0], years[1], PEOPLE_HOME))
                elif years != home:
                    problems.error("relations record '%s' (TEXT %d) gives '%s: %d-%d' of %s, but %s gives %d-%d"
                                   % (record, mid, kind, years[0], years[1], person.name, PEOPLE_HOME, home[0], home[1]))
        for sentence in re.split(r"(?<=[.!?])\s+|[\r\n]+", text):
            check_dated_words("TEXT %d (%s)" % (mid, name), sentence, None, problems)
        for line in re.finditer(r"INFO\s+(EV\d+)\s*<\s*(\d+)\.(\d+)\.(\d+)\s+([^>]*)>", text):
            check_dated_words("%s's line in TEXT %d" % (line.group(1), mid), line.group(5),
                              tuple(int(line.group(k)) for k in (2, 3, 4)), problems)
        event = re.search(r"\bEVENT\s*\{.*?\bID\s+(EV\d+).*?\bDATE\s+(\d+)\s+(\d+)\s+(\d+)", text, re.S)
        if event:
            event_texts[mid] = (event.group(1), tuple(int(event.group(k)) for k in (2, 3, 4)))
    for mid, (code, date) in event_texts.items():
        card = disc.archives[route(mid + 1)].get(mid + 1, "TEXT")
        if card:
            check_dated_words("%s (card TEXT %d)" % (code, mid + 1), card.rstrip(b"\0").decode("cp1252", "replace"), date,
                              problems)


HOUSE_HOME = "content/disc/facts/house.py"
# The title's room table (its areas, fixed in the program): room -> (area,
# floor within the area). The room list names each area by its room on the
# area's floor 1; the floor buttons reach the others.
ROOM_AREAS = [(0, 1), (2, 1), (8, 1), (3, 1), (4, 1), (7, 1), (6, 2), (7, 2), (5, 1), (6, 1), (4, 2), (1, 1), (9, 1)]
# The words that tell of something as still there: a relations record's
# "Spuren:" (traces) line, or a sentence that says it survived.
SURVIVAL_WORDS = re.compile(r"\b(Spuren|erhalten|überdauert\w*|überstand\w*|noch heute|heute noch|bis heute|wieder verlegt)\b")
# Families of fonts a text may name.
FONT_FAMILY_WORDS = ("DejaVu", "Liberation", "Times", "Arial", "Helvetica", "Courier", "Verdana", "Georgia",
                     "Tahoma", "Noto", "Bitstream", "Garamond", "Palatino", "Lucida")
# The picture fonts' records (FONT 520-531): each holds the face it is drawn
# from.
PICTURE_FONT_RECORDS = range(520, 532)


def listed_rooms(names):
    """The rooms the room overlay's list names: each area's room on its
    floor 1."""
    listed = {}
    for room, (area, floor) in enumerate(ROOM_AREAS):
        if floor == 1 and area not in listed:
            listed[area] = room
    return {room: names.get(room) for room in listed.values()}


def room_boxes(disc):
    """Each room's box on the plan (TEXT record + 5), where it has one."""
    boxes = {}
    for room in range(len(ROOM_AREAS)):
        mid = 3900 + 100 * room + ROOM_BOX_OFFSET
        payload = disc.archives[route(mid)].get(mid, "TEXT")
        text = re.sub(r"<[^>]*>", " ", (payload or b"").rstrip(b"\0").decode("cp1252", "replace")).split()
        if len(text) >= 4 and all(re.fullmatch(r"-?\d+", t) for t in text[:4]):
            boxes[room] = tuple(int(t) for t in text[:4])
    return boxes


def room_buttons(disc, room):
    """The buttons a room's record places on the plan: (key, x, y)."""
    payload = disc.archives["QV_GUI"].get(3900 + 100 * room, "TEXT")
    tokens = re.sub(r"<[^>]*>", " ", (payload or b"").rstrip(b"\0").decode("cp1252", "replace")).split()
    buttons = []
    for i in range(0, len(tokens) - 2, 3):
        if re.fullmatch(r"-?\d+", tokens[i + 1]) and re.fullmatch(r"-?\d+", tokens[i + 2]):
            buttons.append((tokens[i], int(tokens[i + 1]), int(tokens[i + 2])))
    return buttons


def shown_place_titles(disc, tables):
    """The tour's places as the carousel and the index show them: (bubble,
    title) of the index's rows for the bubbles of the house's places (BU001
    on, in the order of the facts' places), the bubble's own title, else the
    index's."""
    index = disc.archives["QV_GUI"].get(10007, "TEXT")
    bubbles = tables.get(1, [])
    shown = []
    for line in (index or b"").rstrip(b"\0").decode("cp1252", "replace").splitlines():
        m = re.match(r'\s*-?\d+\s+(\d+)\s+-?\d+\s+-?\d+\s+\S+\s+"((?:[^"]|"")*)"', line)
        if not m or not 1 <= int(m.group(1)) <= len(house_facts.PLACES):
            continue
        number = int(m.group(1))
        base = bubbles[number] if number < len(bubbles) else 0
        own = disc.archives[route(base + 2)].get(base + 2, "TEXT") if base > 0 else None
        own = (own or b"").rstrip(b"\0").decode("cp1252", "replace").strip()
        shown.append((number, own or m.group(2).replace('""', '"')))
    return shown


def plan_floors(floor_lines):
    """The plan's floors as plan-floors.txt names them (x baseline name), from
    the top of the plan down: (baseline, name)."""
    floors = []
    for line in floor_lines:
        fields = line.split(None, 2)
        if len(fields) == 3 and all(re.fullmatch(r"-?\d+", v) for v in fields[:2]):
            floors.append((int(fields[1]), fields[2].strip()))
    return sorted(floors)


def plan_floor_of_box(floors, box):
    """The floor a box of the plan is drawn on: the last one named above its
    top, or None."""
    above = [name for baseline, name in floors if baseline < box[1]]
    return above[-1] if above else None


def room_names(disc):
    """The room overlay's rooms by their names (TEXT 18000 + offset)."""
    names = {}
    for room, offset in enumerate(ROOM_TEXT_OFFSETS):
        payload = disc.archives[route(18000 + offset)].get(18000 + offset, "TEXT")
        if payload is not None:
            names[room] = payload.rstrip(b"\0").decode("cp1252", "replace").strip()
    return names


# A floor's name on the plan, in DejaVu Sans 9 pixels high: its letters reach
# 7 pixels above its baseline (the capitals, the digits, b, h), its
# descenders 2 below (the g of "geschoss").
PLAN_FLOOR_NAME_RISE, PLAN_FLOOR_NAME_DROP = 7, 2


def check_plan_floors(disc, floor_lines, problems):
    """The room plan's floors (floor_lines: the tour stage's plan-floors.txt,
    x baseline name) are the house's (HOUSE_HOME): the plan names the facts'
    FLOORS, in their order from its top down, so it shows as many upper
    floors as the front has (LOOK["floors"]); each floor's name stands clear
    of every room's box (between the bands of the floors, above its own);
    and each room that only the plan shows (the facts' OTHER_ROOMS) is drawn
    on the floor the facts give it (the tour's places are held to theirs
    with the places on the plan)."""
    if floor_lines is None:
        return  # no tour stage on this disc: nothing of the plan to hold
    floors = plan_floors(floor_lines)
    named = [name for _, name in floors]
    if named != list(house_facts.FLOORS):
        problems.error("the room plan names the floors %s from the top down; %s gives %s"
                       % (", ".join(named) or "none", HOUSE_HOME, ", ".join(house_facts.FLOORS)))
    upper = [name for name in named if name not in (house_facts.GROUND, house_facts.ROOF)]
    if len(upper) != house_facts.LOOK["floors"]:
        problems.error("the room plan shows %d upper floors (%s), but the house's front has %d (%s, LOOK floors)"
                       % (len(upper), ", ".join(upper) or "none", house_facts.LOOK["floors"], HOUSE_HOME))
    names = room_names(disc)
    boxes = room_boxes(disc)
    for baseline, floor in floors:
        top, bottom = baseline - PLAN_FLOOR_NAME_RISE, baseline + PLAN_FLOOR_NAME_DROP
        for room, box in sorted(boxes.items()):
            if box[1] <= bottom and top <= box[3]:
                problems.error("the room plan's floor name %r (rows %d-%d) runs into the box of room %d (%s) at %s"
                               % (floor, top, bottom, room, names.get(room), box))
    for name, fact_floor, _ in house_facts.OTHER_ROOMS:
        rooms = [room for room, n in names.items() if n == name and room in boxes]
        if not rooms:
            problems.error("the room plan draws no box for the room %r, which %s puts on the %s"
                           % (name, HOUSE_HOME, fact_floor))
            continue
        drawn = plan_floor_of_box(floors, boxes[rooms[0]])
        if drawn != fact_floor:
            problems.error("the plan draws %r at %s on the %s, but %s puts it on the %s"
                           % (name, boxes[rooms[0]], drawn or "plan above its floors' names", HOUSE_HOME, fact_floor))


def check_places_on_plan(disc, tables, floor_lines, problems):
    """Each place of the tour that the carousel and the index show is a place
    of the house's facts (HOUSE_HOME), the room overlay's list names it, and
    the plan draws its box on the floor the facts put it on (the floors as
    the plan names them: floor_lines, the tour stage's plan-floors.txt, x
    baseline name) or, for the garden, outside the house. A button of a room
    stands in the room's own box or in the plan's margin, not in a floor's
    part of the plan."""
    names = room_names(disc)
    if not names or floor_lines is None:
        return  # no tour stage on this disc: nothing of the plan to hold
    listed = listed_rooms(names)
    boxes = room_boxes(disc)
    floors = plan_floors(floor_lines)

    def floor_of_box(box):
        return plan_floor_of_box(floors, box)

    # Each floor's part of the plan: the boxes of the house's rooms on it.
    outside = {room for room, name in names.items()
               if name in [n for _, n, f in house_facts.PLACES if f == house_facts.OUTSIDE]}
    parts = {}
    for room, box in boxes.items():
        if room in outside:
            continue
        floor = floor_of_box(box)
        x0, y0, x1, y1 = parts.get(floor, box)
        parts[floor] = (min(x0, box[0]), min(y0, box[1]), max(x1, box[2]), max(y1, box[3]))
    for number, title in shown_place_titles(disc, tables):
        name = re.sub(r"^(Der|Die|Das)\s+", "", title)
        key, fact_name, fact_floor = house_facts.PLACES[number - 1]
        if name != fact_name:
            problems.error("place BU%03d is shown as %r, but %s names the place %r" % (number, title, HOUSE_HOME, fact_name))
            continue
        rooms = [room for room, n in names.items() if n == name]
        if not any(room in listed for room in rooms):
            problems.error("the room overlay's list (%s) leaves out the place %r that the carousel and the index show "
                           "(BU%03d)" % (", ".join(n for n in listed.values() if n), name, number))
        box = next((boxes[room] for room in rooms if room in boxes), None)
        if box is None:
            problems.error("the room overlay's plan draws no box for the place %r (BU%03d)" % (name, number))
            continue
        if fact_floor == house_facts.OUTSIDE:
            part = parts.get(floor_of_box(box))
            if part and box[0] < part[2] and part[0] < box[2]:
                problems.error("the plan draws %r at %s within the house (%s), but %s puts it outside"
                               % (name, box, floor_of_box(box), HOUSE_HOME))
        elif floor_of_box(box) != fact_floor:
            problems.error("the plan draws %r at %s on the %s, but %s puts it on the %s"
                           % (name, box, floor_of_box(box) or "plan above its floors' names", HOUSE_HOME, fact_floor))
    for room in range(len(ROOM_AREAS)):
        for key, x, y in room_buttons(disc, room):
            own = boxes.get(room)
            if own and own[0] <= x < own[2] and own[1] <= y < own[3]:
                continue
            for floor, (x0, y0, x1, y1) in parts.items():
                if x0 <= x < x1 and y0 <= y < y1:
                    problems.error("room %d (%s): its button %s at %d,%d stands in the %s's part of the plan, not in "
                                   "its own box" % (room, names.get(room), key, x, y, floor))


def gone_told_as_surviving(text):
    """The features that the house's facts (HOUSE_HOME) say are gone and
    that TEXT names among what survives (a relations record's traces, a
    sentence that tells it survived or was put back): (the word it names
    one by, the year it went)."""
    for sentence in re.split(r"(?<=[.!?])\s+|[\r\n]+", text):
        if not SURVIVAL_WORDS.search(sentence):
            continue
        for words, year in house_facts.GONE:
            word = next((w for w in words if w in sentence), None)
            if word:
                yield word, year


def check_house_facts(disc, problems):
    """Every text of the disc agrees with the house's facts (HOUSE_HOME): no
    text names a feature the facts say is gone as one that survives (a
    relations record's traces, a sentence that tells it survived); the
    credits name the fonts the facts give, and every picture font is drawn
    from one of them."""
    for name, mid, text in disc_texts(disc):
        for word, year in gone_told_as_surviving(text):
            problems.error("TEXT %d (%s) names %r among what survives, but %s says it is gone since %d"
                           % (mid, name, word, HOUSE_HOME, year))
        for word in house_facts.NOT_THE_LOOK:
            if re.search(r"\b%s" % word, text):
                problems.error("TEXT %d (%s) tells of the house as %r, but %s gives it %s"
                               % (mid, name, word, HOUSE_HOME, house_facts.LOOK_TOLD))
        for sentence in re.split(r"(?<=[.!?;])\s+", text):
            if not re.search(r"\bSchrift(en)?\b", sentence):
                continue
            named = {w for w in FONT_FAMILY_WORDS if re.search(r"\b%s\b" % w, sentence)}
            if named and named != set(house_facts.FONT_FAMILIES):
                problems.error("TEXT %d (%s) names the fonts %s, but %s draws the disc's texts from %s"
                               % (mid, name, ", ".join(sorted(named)), HOUSE_HOME, ", ".join(house_facts.FONTS)))
    for mid in PICTURE_FONT_RECORDS:
        for mtype, payload in disc.archives["QV_GUI"].entries.get(mid, []):
            if mtype != "FONT":
                continue
            faces = re.findall(rb"[A-Za-z][A-Za-z ]{3,}", payload)
            face = faces[0].decode("ascii").strip() if faces else None
            if face and face not in house_facts.FONTS:
                problems.error("picture font %d (%s) is drawn from %r, which is not one of the fonts of %s (%s)"
                               % (mid, mtype, face, HOUSE_HOME, ", ".join(house_facts.FONTS)))


def narration_texts(sources):
    """The texts the stages speak (SOURCES: the folder content/disc): every
    .txt of a folder named voice, which the media stage reads out with
    espeak-ng into the narrations of its films and slide shows. (path
    relative to SOURCES, text)."""
    for folder, subfolders, names in os.walk(sources):
        subfolders.sort()
        if os.path.basename(folder) != "voice":
            continue
        for name in sorted(names):
            if name.endswith(".txt"):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    yield os.path.relpath(path, sources), f.read()


def check_narrations(sources, problems):
    """Every narration the stages speak (SOURCES: the folder content/disc)
    agrees with the house's facts as the disc's texts do: none names a
    feature the facts say is gone among what survives. The disc holds them
    only as sound, so they are read where the stage speaks them from."""
    for path, text in narration_texts(sources):
        for word, year in gone_told_as_surviving(text):
            problems.error("narration %s names %r among what survives, but %s says it is gone since %d"
                           % (path, word, HOUSE_HOME, year))


# A label at the start of a relations record's line ("Lebensdaten:", "Im
# Haus:", "Spuren:"): a word or two, no figures, then a colon.
RECORD_LABEL = re.compile(r"([^\W\d]+(?: [^\W\d]+)?):")


def check_relations_labels(disc, problems):
    """Every label that starts a line of a relations record's text is set
    in the label font (502), as every other record's labels are, not like
    the text after it."""
    for line in (disc.archives["QV_GUI"].get(12102, "TEXT") or b"").rstrip(b"\0").decode("cp1252", "replace").splitlines():
        record = re.search(r'"([^"]*)"\s+(\d+)\s*$', line)
        if not record:
            continue
        mid = int(record.group(2))
        payload = disc.archives[route(mid)].get(mid, "TEXT")
        text = (payload or b"").rstrip(b"\0").decode("cp1252", "replace")
        for paragraph in re.split(r"<br\s*/?>\s*(?:<br\s*/?>)?|<body>", text, flags=re.I):
            m = re.match(r"\s*<font resid=(\d+)>\s*([^<]*)", paragraph, re.I)
            if not m:
                continue
            label = RECORD_LABEL.match(m.group(2))
            if label and m.group(1) != "502":
                problems.error("relations record '%s' (TEXT %d): its label %r is set in font %s like the text, not "
                               "in the label font 502" % (record.group(1), mid, label.group(0), m.group(1)))


def check_relations_covered(disc, problems):
    """The relations screen's small house stands in front of the flying
    pictures and the item buttons: none of them may show under it (a label
    or a vignette there is hidden)."""
    gui = disc.archives["QV_GUI"]
    hl, ht, hr, hb = RELATIONS_HOUSE
    boxes = []
    for media_id, fx, fy in RELATIONS_FLYING:
        box = shown_box(gui.get(media_id, "RIX "), fx, fy)
        if box:
            boxes.append(("the flying picture %d" % media_id, box))
    for record in relations_records(disc):
        box = shown_box(gui.get(record.button, "RIX "), record.x, record.y)
        if box:
            boxes.append(("the button of %r" % record.name, box))
    for what, (left, top, right, bottom) in boxes:
        if left < hr and hl < right and top < hb and ht < bottom:
            problems.error("relations screen: %s (shown %d, %d to %d, %d) lies under the small house (%d, %d to %d, %d)"
                           % (what, left, top, right, bottom, hl, ht, hr, hb))


def index_place_titles(disc, tables):
    """The index screen's places, one a row of TEXT 10007: (bubble number,
    title), the title the bubble's own, else the index's; rows without
    either are left out."""
    index = disc.archives["QV_GUI"].get(10007, "TEXT")
    bubbles = tables.get(1, [])
    places = []
    for line in (index or b"").rstrip(b"\0").decode("cp1252", "replace").splitlines():
        m = re.match(r"\s*-?\d+\s+(\d+)\s+-?\d+\s+-?\d+\s+\S+\s+\"([^\"]*)\"", line)
        if not m:
            continue
        number, title = int(m.group(1)), m.group(2)
        if number < len(bubbles) and bubbles[number] > 0:
            own = disc.archives[route(bubbles[number] + 2)].get(bubbles[number] + 2, "TEXT")
            title = (own.rstrip(b"\0").decode("cp1252", "replace").strip() if own else "") or title
        if title:
            places.append((number, title))
    return places


def check_text_fit(disc, tables, measure, work, problems):
    """Every text the disc gives a screen with a field of known size fits it
    in the font the screen (or the stage drawing it) uses."""
    records = relations_records(disc)
    names = [r.name for r in records]
    width, fonts = RELATIONS_LIST
    for font in fonts:
        measure.fit("relations screen", "list row", names, width, picture=font)
    face, inset = RELATIONS_PLATE
    for record in records:
        picture, heading, name = record.button, record.heading, record.name
        button = rix_info(disc.archives["QV_GUI"].get(picture, "RIX ") or b"")
        if button and name.split():
            measure.fit("relations screen", "name plate of item button %d" % picture, [name.split()[-1]],
                        button["width"] - 2 * inset, face=face)
        face_h, inset_h, left, top, list_left = RELATIONS_HEADING
        title = rix_info(disc.archives["QV_GUI"].get(heading, "RIX ") or b"")
        if title:
            measure.fit("relations text panel", "heading picture %d" % heading, [name],
                        title["width"] - 2 * inset_h, face=face_h)
            if left + title["width"] > list_left:
                problems.error("relations text panel: heading picture %d reaches x %d, over the list at x %d"
                               % (heading, left + title["width"], list_left))
    flying = []
    for media_id, fx, fy in RELATIONS_FLYING:
        info = rix_info(disc.archives["QV_GUI"].get(media_id, "RIX ") or b"")
        if info:
            flying.append((media_id, fx, fy, fx + info["width"], fy + info["height"]))

    def under_flying(what, left, top, right, bottom):
        for media_id, fl, ft, fr, fb in flying:
            if left < fr and fl < right and top < fb and ft < bottom:
                problems.error("relations screen: %s (%d, %d to %d, %d) lies under the flying picture %d"
                               " (%d, %d to %d, %d)" % (what, left, top, right, bottom, media_id, fl, ft, fr, fb))

    for record in records:
        button = rix_info(disc.archives["QV_GUI"].get(record.button, "RIX ") or b"")
        if button:
            bx, by = record.x, record.y
            under_flying("the button of %r" % record.name, bx, by, bx + button["width"], by + button["height"])
    panel_texts = os.path.join(work, "relations", "texts.txt")
    panel = rix_info(disc.archives["QV_GUI"].get(12100, "RIX ") or b"")
    if os.path.isfile(panel_texts) and panel:
        px, py, frame, selector = RELATIONS_PANEL
        face_h, _, left, top, _ = RELATIONS_HEADING
        lines = []
        with open(panel_texts, encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split(" ", 5)
                if len(fields) == 6 and fields[0] == "panel":
                    x, y, size, bold = (int(v) for v in fields[1:5])
                    lines.append((x, y, "DejaVu Serif,%d%s" % (size, ",bold" if bold else ""), fields[5]))
        for x, y, face, text in lines:
            w, h = measure.widths([text], face=face).get(text, (0, 0))
            right, bottom = px + x + w, py + y + h
            if right > px + panel["width"] - frame or bottom > py + panel["height"] - frame:
                problems.error("relations screen, panel text: %r reaches %d, %d, out of the panel's frame"
                               % (text, right, bottom))
            elif bottom > selector:
                problems.error("relations screen, panel text: %r reaches y %d, under the module selector at y %d"
                               % (text, bottom, selector))
            elif py + y < top + 28 and right > left:
                problems.error("relations screen, panel text: %r reaches x %d, under the open text's heading at x %d"
                               % (text, right, left))
            under_flying("panel text %r" % text, px + x, py + y, right, bottom)
    # The index screen's list: each place's title.
    places = index_place_titles(disc, tables)
    titles = [title for _, title in places]
    titles_of_places = list(titles)
    width, font = INDEX_LIST
    measure.fit("index and carousel screens", "list row", titles, width, picture=font)
    width, font = CAROUSEL_TITLE
    measure.fit("carousel screen", "place title", titles, width, picture=font)
    width, font = CAROUSEL_DETAILS
    measure.fit("carousel screen", "detail row", sorted(set(HOTSPOT_TEXTS.values())), width, picture=font)
    aspects = []
    for base in tables.get(10, []):
        if base > 0:
            title = disc.archives[route(base + 1)].get(base + 1, "TEXT")
            if title:
                aspects.append(title.rstrip(b"\0").decode("cp1252", "replace").strip()[:127])
    width, font = ASPECT_LIST
    measure.fit("aspect screen", "list row", aspects, width, picture=font)
    titles, years, days = [], [], []  # the storyline's
    for base in tables.get(3, []):
        if base <= 0:
            continue
        record = disc.archives[route(base)].get(base, "TEXT")
        text = disc.archives[route(base + 1)].get(base + 1, "TEXT")
        if text and text.rstrip(b"\0").strip():
            titles.append(text.rstrip(b"\0").decode("cp1252", "replace").strip())
        date = re.search(r"\bDATE\s+(\d+)\s+(\d+)\s+(\d+)", (record or b"").decode("cp1252", "replace"))
        if date:
            days.append("%d." % int(date.group(1)))
            years.append("%d," % int(date.group(3)))
    months = []
    for mid in range(18001, 18013):
        name = disc.archives[route(mid)].get(mid, "TEXT")
        if name and name.rstrip(b"\0").strip():
            months.append(name.rstrip(b"\0").decode("cp1252", "replace").strip())
    width, height, font = STORY_TITLE
    measure.fit_lines("storyline screen", "event text", titles, width, height, picture=font)
    measure.fit("storyline screen", "year", years, STORY_YEAR, picture=STORY_FONT)
    measure.fit("storyline screen", "day", days, STORY_DAY, picture=STORY_FONT)
    measure.fit("storyline screen", "month", months, STORY_MONTH, picture=STORY_FONT)
    if years:
        numbers = [int(y.rstrip(",")) for y in years]
        every_year = ["%d," % y for y in range(min(numbers) - 1, max(numbers) + 2)]
        measure.fit("storyline screen", "readout year", every_year, READOUT_YEAR, picture=READOUT_FONT)
        measure.fit("storyline screen", "readout day", ["%d." % d for d in range(1, 32)], READOUT_DAY,
                    picture=READOUT_FONT)
        measure.fit("storyline screen", "readout month", months, READOUT_MONTH, picture=READOUT_FONT)
    info = []
    for base in tables.get(9, []):
        if base > 0:
            title = disc.archives[route(base + 1)].get(base + 1, "TEXT")
            if title and title.rstrip(b"\0").strip():
                info.append(title.rstrip(b"\0").decode("cp1252", "replace").strip())
    width, font = INFO_LIST
    measure.fit("tour info panel", "list row", info, width, picture=font)
    left, box_id, right, font = CAPTION
    box = rix_info(disc.archives["QV_GUI"].get(box_id, "RIX ") or b"")
    captions = set(HOTSPOT_TEXTS.values()) | set(titles_of_places) | set(aspects)
    for base in tables.get(5, []):
        if base > 0:
            text = disc.archives[route(base + 4)].get(base + 4, "TEXT")
            if text and text.rstrip(b"\0").strip():
                captions.add(text.rstrip(b"\0").decode("cp1252", "replace").strip())
    place_of_bubble = dict(reversed(places))
    for first, name in relations_first_places(disc):
        if first in place_of_bubble:
            captions.add("%s / %s" % (place_of_bubble[first], name))
    measure.fit("main interface", "caption line", sorted(captions),
                right - left - (box["width"] if box else 0), picture=font)
    names, room_titles = [], []
    for room, offset in enumerate(ROOM_TEXT_OFFSETS):
        base = 18000 + offset
        record = disc.archives[route(3900 + 100 * room)].get(3900 + 100 * room, "TEXT") or b""
        tokens = re.sub(r"<[^>]*>", " ", record.rstrip(b"\0").decode("cp1252", "replace")).split()
        items = [int(t) for t in tokens[0::3] if re.fullmatch(r"\d+", t) and 1 <= int(t) <= 10]
        for mid, into in [(base, names), (base + 1, room_titles)] + [(base + 1 + 2 * n, room_titles) for n in items]:
            payload = disc.archives[route(mid)].get(mid, "TEXT")
            if payload and payload.rstrip(b"\0").strip():
                into.append(payload.rstrip(b"\0").decode("cp1252", "replace").strip())
    width, font = ROOM_NAME
    measure.fit("room overlay", "room name", names, width, picture=font)
    width, height, font = ROOM_TITLE
    measure.fit_lines("room overlay", "title", room_titles, width, height, picture=font)
    # The room overlay's plan.
    plan_path = os.path.join(work, "tour", "plan.txt")
    if os.path.isfile(plan_path):
        face, inset = PLAN_LABEL
        with open(plan_path, encoding="utf-8") as f:
            for line in f:
                fields = line.split(None, 5)
                if len(fields) == 6 and all(re.fullmatch(r"-?\d+", v) for v in fields[:5]):
                    x0, x1 = int(fields[0]), int(fields[2])
                    measure.fit("room overlay", "plan label of the box at %s, %s" % (x0, fields[1]),
                                [fields[5].strip()], x1 - x0 - inset, face=face)


# The main interface's bar (picture 200) at window y 427: x 20, 599 wide with a
# module screen open (modes 2 and 3), x 105, 684 wide on the whole strip
# (mode 1), within the 640 of the window. On it, in picture font 4, the link
# text (the room's name, TEXT base + 2 of each bubble) at window y 450, its
# left x from its width w (the text's + 4): 640 - (w + 17) in modes 2 and 3,
# 513 - (w + m17) in mode 1; and in picture font 8 the welcome line (TEXT
# 18223), kept on the strip at x 20, y 449. Each text's shadow is drawn one
# pixel right of and below it.
STRIP_BAR = (427, ((2, 20, 599), (1, 105, 684)))
STRIP_LINK = (450, 4)
STRIP_STATUS = (20, 449, 8, 18223)


# The carousel screen writes the chosen place's title (picture font 6) at
# 21, 26 and its visit count (picture font 2) at 21, 42, each 16 high, in
# dark brown on whatever its backdrop (3000) shows there; the count reads
# "N von M besucht" from TEXT 18030 and 18029.
CAROUSEL_TEXT_COLOUR = (39, 26, 15)
CAROUSEL_TEXTS = ((21, 26, 6), (21, 42, 2))
# The least contrast (WCAG's ratio of relative luminances) a text needs.
LEAST_CONTRAST = 4.5


def contrast(a, b):
    """WCAG's contrast ratio of two sRGB colours (1 to 21)."""
    def luminance(c):
        v = [x / 255.0 for x in c]
        v = [x / 12.92 if x <= 0.03928 else ((x + 0.055) / 1.055) ** 2.4 for x in v]
        return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2]
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def check_carousel_plate(disc, tables, measure, problems):
    """Where the carousel screen writes the chosen place's title and visit
    count, its backdrop gives the dark text enough contrast at every pixel
    the widest of them covers."""
    frames = rix_frames_rgb(disc.archives["QV_GUI"].get(3000, "RIX ") or b"")
    if not frames:
        return
    rows = frames[0][1]
    titles = [title for _, title in index_place_titles(disc, tables)]

    def text(mid):
        data = disc.archives[route(mid)].get(mid, "TEXT")
        return data.rstrip(b"\0").decode("cp1252", "replace") if data else ""
    count = "88%s88 %s" % (text(18030), text(18029))
    for (x, y, font), texts in zip(CAROUSEL_TEXTS, (titles, [count])):
        widths = measure.widths(texts, picture=font)
        if not widths:
            continue
        longest, (w, _) = max(widths.items(), key=lambda item: item[1][0])
        worst = None
        for yy in range(y, min(y + 16, len(rows))):
            for xx in range(x, min(x + w, len(rows[yy]))):
                ratio = contrast(rows[yy][xx], CAROUSEL_TEXT_COLOUR)
                if worst is None or ratio < worst[0]:
                    worst = (ratio, xx, yy, rows[yy][xx])
        if worst and worst[0] < LEAST_CONTRAST:
            problems.error("carousel screen: the backdrop 3000 under %r (%d, %d, %d wide) gives the dark text a "
                           "contrast of %.1f at %d, %d (colour %s), less than %.1f"
                           % (longest, x, y, w, worst[0], worst[1], worst[2], worst[3], LEAST_CONTRAST))


# The index screen's viewer strip stands over the row next to the chosen one
# (above it from the fifth row on, below it before), which the list dims
# while a place is open. Its ground (10018 above, 10020 below) holds the
# strip's buttons (24 x 18 from 10021, at 1, 1 above and 1, 9 below; the
# second at 28): drawn as a plate round them it reads as the chosen row's
# own controls; keyed away, the buttons stand loose over that row's title.
STRIP_GROUNDS = ((10018, 1), (10020, 9))


def check_index_strip_grounds(disc, problems):
    """Each viewer strip's ground is opaque and holds the strip's buttons."""
    archive = disc.archives["QV_GUI"]
    button = rix_info(archive.get(10021, "RIX ") or b"")
    if not button:
        return
    bw, bh = button["width"], button["height"]
    for mid, top in STRIP_GROUNDS:
        frames = rix_frames_rgb(archive.get(mid, "RIX ") or b"")
        if not frames:
            continue
        key, rows = frames[0]
        w, h = len(rows[0]), len(rows)
        if w < 28 + bw or h < top + bh:
            problems.error("index screen: the viewer strip's ground %d (%d x %d) does not hold its buttons "
                           "(%d x %d at 1, %d and 28, %d)" % (mid, w, h, bw, bh, top, top))
            continue
        keyed = next(((x, y) for y in range(h) for x in range(w) if key is not None and rows[y][x] == key), None)
        if keyed:
            problems.error("index screen: the viewer strip's ground %d is keyed at %d, %d: its buttons stand "
                           "loose over the neighbouring row's title" % (mid, keyed[0], keyed[1]))


# The storyline screen's middle and lowest bands write their current event's
# date and title light (223, 214, 207) at the left of their backgrounds
# (14002: x 48-183, y 63-115; 14004: x 17-152, y 7-58). The storyline view
# hides the bands and their texts over the same backgrounds: a dark plaque
# set into the parchment under the texts then stands as an empty card. So
# the texts stand on the board: dark enough everywhere under them, and
# joined through dark pixels to the board's left edge.
STORY_TEXT_COLOUR = (223, 214, 207)
STORY_TEXT_ZONES = ((14002, "middle", (48, 63, 183, 115)), (14004, "lowest", (17, 7, 152, 58)))


@findings_by_media
def check_story_band_texts(disc, problems):
    """The two bands' text zones are dark and part of the board."""
    for mid, name, (x0, y0, x1, y1) in STORY_TEXT_ZONES:
        frames = rix_frames_rgb(disc.archives["QV_GUI"].get(mid, "RIX ") or b"")
        if not frames:
            continue
        rows = frames[0][1]
        h, w = len(rows), len(rows[0])
        if x1 > w or y1 > h:
            continue
        dark = [[contrast(rows[y][x], STORY_TEXT_COLOUR) >= LEAST_CONTRAST for x in range(w)] for y in range(h)]
        light = next(((x, y) for y in range(y0, y1) for x in range(x0, x1) if not dark[y][x]), None)
        if light:
            problems.error("storyline screen: the %s band's background %d under its texts gives the light text a "
                           "contrast of %.1f at %d, %d, less than %.1f"
                           % (name, mid, contrast(rows[light[1]][light[0]], STORY_TEXT_COLOUR), light[0], light[1],
                              LEAST_CONTRAST))
            continue
        # Flood the dark pixels from the zone's corner; the board's left edge
        # must be reached.
        seen, todo = {(x0, y0)}, [(x0, y0)]
        while todo:
            x, y = todo.pop()
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if 0 <= nx < w and 0 <= ny < h and dark[ny][nx] and (nx, ny) not in seen:
                    seen.add((nx, ny))
                    todo.append((nx, ny))
        if not any(x == 0 for x, _ in seen):
            problems.error("storyline screen: the %s band's texts in %d stand on a dark box inside its parchment "
                           "panel, which the storyline view shows empty" % (name, mid))


# The room overlay answers no click on the navigation signs of its plan (it
# explains them when pointed at); the way out is its close button at the top
# right. An exit sign on the plan would promise what the plan does not do.
def check_room_plan_signs(disc, problems):
    """No room record of the overlay's plan places an exit sign."""
    for room in range(13):
        data = disc.archives["QV_GUI"].get(3900 + 100 * room, "TEXT")
        record = re.sub(r"<[^>]*>", " ", data.rstrip(b"\0").decode("cp1252", "replace")) if data else ""
        if "exitup.bmp" in record.split():
            problems.error("room overlay, room %d: its record places an exit sign (exitup.bmp) on the plan, which "
                           "a click does not answer; the close button is the way out" % room)


def picture_font_ink(disc, index):
    """The ink of picture font INDEX as the title draws it: {character code:
    (width, [(x, y) of the glyph's covered pixels])} from the glyph strip 500
    + i (an alpha strip) and the widths of the metrics 520 + i; None when the
    font is not an alpha strip with readable metrics."""
    gui = disc.archives["QV_GUI"]
    strip, record = gui.get(500 + index, "RAX "), gui.get(520 + index, "FONT")
    if strip is None or record is None or len(strip) < 8 or len(record) < 4 + 512:
        return None
    width, height, row_bytes, _ = struct.unpack_from("<4h", strip)
    if width < 1 or height < 1 or row_bytes < width or len(strip) < 8 + row_bytes * height:
        return None
    widths = [w & 0xFF for w in struct.unpack_from("<256H", record, 4)]
    glyphs, left = {}, 0
    for code, w in enumerate(widths):
        ink = [(x, y) for y in range(height) for x in range(w)
               if left + x < width and strip[8 + y * row_bytes + left + x] & 63]
        glyphs[code] = (w, ink)
        left += w
    return glyphs


def text_ink(glyphs, text):
    """The text's width in the font and the box (left, top, right, bottom,
    exclusive) of its covered pixels from the pen's start, or None when
    nothing is covered."""
    pen, box = 0, None
    for code in text.encode("cp1252", "replace"):
        w, ink = glyphs[code]
        for x, y in ink:
            if box is None:
                box = [pen + x, y, pen + x + 1, y + 1]
            box = [min(box[0], pen + x), min(box[1], y), max(box[2], pen + x + 1), max(box[3], y + 1)]
        pen += w
    return pen, box


def link_margin(w, full):
    """The link text's margin before the strip's right end: FULL up to 130
    pixels of width, falling to 0 at 200."""
    return full if w <= 130 else (full - (w - 130) * full // 70 if w <= 200 else 0)


def check_strip_texts(disc, tables, problems):
    """The strip's texts and their shadows stand inside its bar in every
    layout that shows them on it."""
    bar = rix_info(disc.archives["QV_GUI"].get(200, "RIX ") or b"")
    if not bar:
        return
    top, layouts = STRIP_BAR
    bottom = top + bar["height"]
    texts = []
    link_y, link_font = STRIP_LINK
    glyphs = picture_font_ink(disc, link_font)
    if glyphs is None:
        problems.error("main interface: picture font %d is not an alpha glyph strip with its metrics" % link_font)
        return
    for base in tables.get(1, []):
        name = disc.archives[route(base + 2)].get(base + 2, "TEXT") if base > 0 else None
        name = name.rstrip(b"\0").decode("cp1252", "replace").strip() if name else ""
        if not name:
            continue
        width, ink = text_ink(glyphs, name)
        w = width + 4
        for mode, _, _ in layouts:
            x = 640 - (w + 17) if mode == 2 else 513 - (w + link_margin(w, 17))
            texts.append((mode, "link text %r" % name, x, link_y, ink))
    x, y, font, mid = STRIP_STATUS
    status = picture_font_ink(disc, font)
    line = disc.archives[route(mid)].get(mid, "TEXT")
    line = line.rstrip(b"\0").decode("cp1252", "replace").strip() if line else ""
    if status is not None and line:
        texts.append((2, "status line %r" % line, x, y, text_ink(status, line)[1]))
    for mode, what, x, y, ink in texts:
        if ink is None:
            continue
        _, left, width = [layout for layout in layouts if layout[0] == mode][0]
        right = min(left + min(width, bar["width"]), 640)
        where = "the collapsed strip" if mode == 2 else "the whole strip"
        for shadow, (x0, y0) in ((False, (x, y)), (True, (x + 1, y + 1))):
            l, t, r, b = x0 + ink[0], y0 + ink[1], x0 + ink[2], y0 + ink[3]
            if l < left or r > right or t < top or b > bottom:
                problems.error("main interface, %s: the %s%s covers x %d-%d, y %d-%d, outside the bar's x %d-%d,"
                               " y %d-%d" % (where, what, "'s shadow" if shadow else "", l, r - 1, t, b - 1,
                                             left, right - 1, top, bottom - 1))


# The room overlay's header band (3301, y 0-22) holds, right of the rooms
# button (80 wide at the left), only the room's name, which the overlay
# writes itself; its close button (16 x 18 at 512, 2) is the band's one
# control. Anything painted on the band beside the button reads as part of
# it and answers no click.
ROOM_BAND = (3301, 100, 512, 23)


@findings_by_media
def check_room_band_clear(disc, problems):
    """The room overlay's header band is one colour (within its dithering)
    from x 100 up to the close button."""
    mid, x0, x1, height = ROOM_BAND
    frames = rix_frames_rgb(disc.archives["QV_GUI"].get(mid, "RIX ") or b"")
    if not frames:
        return
    rows = frames[0][1]
    if len(rows) < height or len(rows[0]) < x1:
        return
    # The band's one colour, as the builder's dithering to 16 bits leaves it.
    band = [rows[y][x] for y in range(height) for x in range(x0, x1)]
    ground = [sum(c[i] for c in band) / len(band) for i in range(3)]
    painted = [(x, y) for y in range(height) for x in range(x0, x1)
               if sum((rows[y][x][i] - ground[i]) ** 2 for i in range(3)) > 24 * 24]
    if painted:
        xs = [x for x, _ in painted]
        problems.error("room overlay: its background %d is painted at x %d-%d on the header band beside the close "
                       "button (%d, 2): it reads as part of the button and answers no click" % (mid, min(xs), max(xs), x1))


# The relations screen's three date pictures (cloth 1652, a book about 1900,
# the key since 1985: 70 x 54, the second keyed at its left under the small
# house) answer no click; the item buttons (12200 + 10 k) do. A date picture
# whose edge has the item buttons' rim colour looks like one more button.
RELATION_DATES = (12110, 12120, 12130)
RELATION_BUTTON = 12200


def picture_edge(rows, key):
    """The colours of the outermost ring of a picture's unkeyed pixels (the
    first and last unkeyed pixel of each row and column)."""
    h, w = len(rows), len(rows[0])
    edge = []
    for y in range(h):
        xs = [x for x in range(w) if rows[y][x] != key]
        if xs:
            edge += [rows[y][xs[0]], rows[y][xs[-1]]]
    for x in range(w):
        ys = [y for y in range(h) if rows[y][x] != key]
        if ys:
            edge += [rows[ys[0]][x], rows[ys[-1]][x]]
    return edge


@findings_by_media
def check_relation_dates_unlike_buttons(disc, problems):
    """No date picture of the relations screen is framed in the item
    buttons' rim colour."""
    archive = disc.archives["QV_GUI"]
    button = rix_frames_rgb(archive.get(RELATION_BUTTON, "RIX ") or b"")
    if not button:
        return
    key, rows = button[0]
    edge = picture_edge(rows, key)
    rim = max(set(edge), key=edge.count)
    for mid in RELATION_DATES:
        frames = rix_frames_rgb(archive.get(mid, "RIX ") or b"")
        if not frames:
            continue
        key, rows = frames[0]
        edge = picture_edge(rows, key)
        alike = [c for c in edge if sum((c[i] - rim[i]) ** 2 for i in range(3)) < 40 * 40]
        if edge and len(alike) * 2 >= len(edge):
            problems.error("relations screen: the date picture %d is framed in the item buttons' rim colour %s, so it "
                           "looks like a button, though it answers no click" % (mid, rim))


# The storyline screen's scroll arrows answer over 66 x 116 pixels at the
# inner side of each band end (the panel's over 116 x 66 at its ends'
# inner side); the arrows' own pictures are keyed but for studs, so the end
# pictures show what answers. Keyed there, they would show a smaller button
# than the one that takes the clicks over the cards and scale around it.
# (id, the answering area in the picture: left, top, right, bottom), the
# area's rounded corners left aside.
STORY_ARROW_AREAS = ((14010, "left end of band 0", 44, 0, 110, 116), (14011, "right end of band 0", 0, 0, 66, 116),
                     (14012, "left end of band 1", 63, 0, 129, 116), (14013, "right end of band 1", 0, 0, 66, 116),
                     (14014, "left end of band 2", 63, 0, 129, 116), (14015, "right end of band 2", 0, 0, 66, 116),
                     (14016, "panel's upper end", 0, 66, 116, 132), (14017, "panel's lower end", 0, 0, 116, 66))
STORY_ARROW_CORNER = 4


@findings_by_media
def check_story_arrow_plates(disc, problems):
    """Each band and panel end shows a plate over the whole of where its
    scroll arrow answers."""
    for mid, what, x0, y0, x1, y1 in STORY_ARROW_AREAS:
        frames = rix_frames_rgb(disc.archives["QV_GUI"].get(mid, "RIX ") or b"")
        if not frames:
            continue
        key, rows = frames[0]
        if len(rows) < y1 or len(rows[0]) < x1:
            problems.error("storyline screen: the %s %d (%d x %d) does not cover its scroll arrow's %d x %d"
                           % (what, mid, len(rows[0]), len(rows), x1 - x0, y1 - y0))
            continue
        c = STORY_ARROW_CORNER
        keyed = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if rows[y][x] == key
                 and not ((x < x0 + c or x >= x1 - c) and (y < y0 + c or y >= y1 - c))]
        if keyed:
            problems.error("storyline screen: the %s %d is keyed at %d of the %d x %d pixels where its scroll arrow "
                           "answers (first at %d, %d): the arrow looks smaller than it is"
                           % (what, mid, len(keyed), x1 - x0, y1 - y0, keyed[0][0], keyed[0][1]))


# An event card's icon is the one way into the storyline view: each
# storyline's band icons (B + 3, 5, 7, 9) and panel icons (B + 11, 13, 15,
# 17), B = 19200 + 20 (n - 1), at least this large (the card centres them on
# its 7 x 15 or 15 x 7 slot).
STORY_ICON_LEAST = ((3, 10, 18), (11, 18, 10))


def check_story_card_icons(disc, problems):
    """The storylines' card icons are large enough for a hand to hit."""
    archive = disc.archives["QV_DE"]
    for n in range(1, 8):
        base = 19200 + 20 * (n - 1)
        for first, least_w, least_h in STORY_ICON_LEAST:
            for mid in range(base + first, base + first + 8, 2):
                info = rix_info(archive.get(mid, "RIX ") or b"")
                if info and (info["width"] < least_w or info["height"] < least_h):
                    problems.error("storyline screen: the card icon %d is %d x %d, smaller than %d x %d: too small to "
                                   "hit" % (mid, info["width"], info["height"], least_w, least_h))


# The carousel's name plate (12, 20 to 162, 60 on the backdrop 3000) stands
# empty until a place is chosen: a flat blank there looks like something
# missing, so the plate carries an engraving of its own.
CAROUSEL_PLATE_INSIDE = (17, 25, 157, 55)


@findings_by_media
def check_carousel_plate_ornament(disc, problems):
    """The carousel's name plate is not one flat colour inside."""
    frames = rix_frames_rgb(disc.archives["QV_GUI"].get(3000, "RIX ") or b"")
    if not frames:
        return
    rows = frames[0][1]
    x0, y0, x1, y1 = CAROUSEL_PLATE_INSIDE
    if len(rows) < y1 or len(rows[0]) < x1:
        return
    inside = [rows[y][x] for y in range(y0, y1) for x in range(x0, x1)]
    ground = max(set(inside), key=inside.count)
    drawn = [c for c in inside if sum((c[i] - ground[i]) ** 2 for i in range(3)) > 12 * 12]
    if len(drawn) * 50 < len(inside):
        problems.error("carousel screen: the name plate in 3000 is a blank box (%d of its %d inner pixels drawn), "
                       "which stands empty until a place is chosen" % (len(drawn), len(inside)))


# The aspect screen's backdrop 13100 shows the house's front to the market:
# its wall from the ground floor's foot to the eaves fills this box (x0, y0,
# x1, y1) of the picture. The front is of the brick the house's look gives
# (content/disc/facts/house.py): at least this share of the box has the
# brick's hue (the dusk darkens it; windows, cornices and the door take
# the rest). A front of another material (timber and infill, plaster) has
# next to none.
ASPECTS_FRONT = (62, 172, 278, 390)
ASPECTS_BRICK_SHARE = 0.25


def rix_rgb_rows(data):
    """The first frame of a raw image as rows of (r, g, b), an 8-bit one
    through its colour table; None when it cannot be read."""
    info = rix_info(data)
    if info is None:
        return None
    if info["depth"] == 8:
        w, h, pixels, palette = info["frame_width"], info["frame_height"], info["pixels"], info["palette"]
        if not palette or w < 1 or h < 1 or len(pixels) < w * h:
            return None
        colours = palette + [(0, 0, 0)] * (256 - len(palette))
        stride = len(pixels) // h
        return [[colours[pixels[y * stride + x]] for x in range(w)] for y in range(h)]
    frames = rix_frames_rgb(data)
    return frames[0][1] if frames else None


def like_brick(colour, brick):
    """COLOUR is of BRICK's hue (within 15 degrees), coloured and not black."""
    hue = colorsys.rgb_to_hsv(*(c / 255 for c in brick))[0]
    h, s, v = colorsys.rgb_to_hsv(*(c / 255 for c in colour))
    return min(abs(h - hue), 1 - abs(h - hue)) * 360 <= 15 and s >= 0.4 and v >= 0.1


@findings_by_media
def check_aspects_backdrop(disc, problems):
    """The aspect screen's backdrop shows the house's front in its brick."""
    rows = rix_rgb_rows(disc.archives["QV_GUI"].get(13100, "RIX ") or b"")
    x0, y0, x1, y1 = ASPECTS_FRONT
    if not rows or len(rows) < y1 or len(rows[0]) < x1:
        return
    inside = [rows[y][x] for y in range(y0, y1) for x in range(x0, x1)]
    brick = sum(1 for c in inside if like_brick(c, house_facts.LOOK["brick"]))
    if brick < ASPECTS_BRICK_SHARE * len(inside):
        problems.error("aspect screen: the backdrop 13100 shows the house's front (%d, %d to %d, %d) with %.0f%% of "
                       "it in the brick of its look (at least %.0f%%): content/disc/facts/house.py gives %s"
                       % (x0, y0, x1, y1, 100.0 * brick / len(inside), 100 * ASPECTS_BRICK_SHARE,
                          house_facts.FIELDS["look"]()))


# The closing panel's end (6300-6374): every window of the front lit in its
# first frame, all of them dark before the picture fades to black. A pane is
# where the light falls by PANEL_PANE_DROP (0-255) from the one to the
# other; the panes of one window lie at most PANEL_PANE_JOIN pixels apart
# (the cross of its frame between them).
PANEL_END, PANEL_END_FRAMES = 6300, 75
PANEL_PANE_DROP, PANEL_PANE_JOIN = 80, 3
# The widths of the brick on one step of the gable differ by at most this
# many pixels (a coping stone over its edge).
PANEL_STEP_WIDTHS = 6
# The stages whose pictures draw the house's front (by the look of
# content/disc/facts/house.py): each names the facts in its depends.txt, so
# that a change of the look draws them again.
FRONT_STAGES = [
    ("aspects", "the aspect screen's backdrop 13100"),
    ("panel", "the closing panel's animations 6200-6374"),
    ("media", "the opening movie 18000"),
    ("photos", "the photograph of the front of 1890"),
]


def decoded_rows(tool, data, extension):
    """The RGB rows of a picture (EXTENSION: its format's, ".jpg") as
    ostrevan-tool decodes it, or None."""
    with tempfile.TemporaryDirectory() as tmp:
        source, out = os.path.join(tmp, "picture" + extension), os.path.join(tmp, "picture.ppm")
        with open(source, "wb") as f:
            f.write(data)
        if subprocess.run([tool, "image", "decode", source, out], capture_output=True).returncode != 0:
            return None
        with open(out, "rb") as f:
            ppm = f.read()
    # (The pixels start one byte after the header's maximum: a pixel may be
    # a white-space byte.)
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", ppm)
    if not header:
        return None
    w, h = int(header.group(1)), int(header.group(2))
    pixels = ppm[header.end():header.end() + 3 * w * h]
    if len(pixels) < 3 * w * h:
        return None
    return [[tuple(pixels[3 * (y * w + x):3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)]


def luma(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def lit_boxes(lit, dark):
    """The boxes (x0, y0, x1, y1, inclusive) of the windows that are lit in
    LIT and dark in DARK (rows of RGB): the places where the light falls by
    PANEL_PANE_DROP, the panes of a window joined."""
    h, w = len(lit), len(lit[0])
    drop = [[luma(lit[y][x]) - luma(dark[y][x]) >= PANEL_PANE_DROP for x in range(w)] for y in range(h)]
    boxes, seen = [], set()
    for y in range(h):
        for x in range(w):
            if not drop[y][x] or (x, y) in seen:
                continue
            seen.add((x, y))
            todo, box, area = [(x, y)], [x, y, x, y], 0
            while todo:
                px, py = todo.pop()
                area += 1
                box = [min(box[0], px), min(box[1], py), max(box[2], px), max(box[3], py)]
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= nx < w and 0 <= ny < h and drop[ny][nx] and (nx, ny) not in seen:
                        seen.add((nx, ny))
                        todo.append((nx, ny))
            if area >= 4:
                boxes.append(box)
    joined = True
    while joined:
        joined = False
        for i, a in enumerate(boxes):
            for b in boxes[i + 1:]:
                if a[0] - PANEL_PANE_JOIN <= b[2] + 1 and b[0] - PANEL_PANE_JOIN <= a[2] + 1 and \
                        a[1] - PANEL_PANE_JOIN <= b[3] + 1 and b[1] - PANEL_PANE_JOIN <= a[3] + 1:
                    a[:] = [min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])]
                    boxes.remove(b)
                    joined = True
                    break
            if joined:
                break
    return sorted(tuple(b) for b in boxes)


def front_told(rows, windows, look):
    """What the front in ROWS (its brick the look's), with its WINDOWS
    (boxes), shows otherwise than LOOK: the steps of its gable (the widths
    of the brick over the eaves, the cornice under the lowest of its steps
    that are narrower than the front, over its first row as wide as the
    front), the gable's windows (over the eaves), its
    upper floors (the rows of windows under the eaves but the lowest, the
    ground floor's beside the door) and each one's windows."""
    spans = []
    for row in rows:
        xs = [x for x, c in enumerate(row) if like_brick(c, look["brick"])]
        spans.append((xs[-1] - xs[0] + 1) if len(xs) > 2 else 0)
    full = max(spans) if spans else 0
    whole = next((y for y, span in enumerate(spans) if span >= 0.95 * full), 0)
    narrower = [y for y in range(whole) if 0.15 * full <= spans[y] < 0.95 * full]
    if full < 20 or not narrower:
        return ["shows no front with a gable in the brick of its look"]
    eaves = next((y for y in range(narrower[-1], len(spans)) if spans[y] < 0.15 * full), len(spans))
    found = []
    widths = []
    for span in spans[:eaves]:
        if span < 0.15 * full:
            continue  # above the gable: the sky, a beam
        if widths and abs(widths[-1][0] - span) <= PANEL_STEP_WIDTHS:
            widths[-1][1] += 1
        else:
            widths.append([span, 1])
    steps = len([w for w, height in widths if height >= 3])
    if steps != look["gable_steps"]:
        found.append("its gable has %d steps; the facts give %d" % (steps, look["gable_steps"]))
    gable = [b for b in windows if b[3] < eaves]
    if len(gable) != look["gable_windows"]:
        found.append("its gable has %d windows; the facts give %d" % (len(gable), look["gable_windows"]))
    floors = []
    for b in sorted((b for b in windows if b[3] >= eaves), key=lambda b: b[1]):
        if floors and b[1] <= max(o[3] for o in floors[-1]):
            floors[-1].append(b)
        else:
            floors.append([b])
    return found + house_facts.upper_floors_told(floors[:-1], look, front="it has", floor="its upper floor")


# The findings of check_panel_front by the end animation's frames read.
PANEL_FRONT_FOUND = {}


def check_panel_front(disc, tool, problems):
    """The closing panel's end animation shows the house's front as its facts
    (HOUSE_HOME) give it: the steps of its gable, its windows, lit in the
    first frame and dark in the last one before the fade (the first whose
    sky is not yet darker), counted in the gable and on each upper floor,
    the pictures as ostrevan-tool decodes them."""
    frames = [disc.archives["QV_extra"].get(PANEL_END + k, "JPEG") for k in range(PANEL_END_FRAMES)]
    if not tool or any(f is None for f in frames):
        return  # the frames' presence and size are the screen media's part
    key = hashlib.sha256(b"".join(frames)).digest()
    if key not in PANEL_FRONT_FOUND:
        decoded = {}

        def rows(k):
            if k not in decoded:
                decoded[k] = decoded_rows(tool, frames[k], ".jpg")
            return decoded[k]

        def sky(k):
            top = rows(k)[:4] if rows(k) else []
            return sum(luma(c) for row in top for c in row) / max(1, sum(len(row) for row in top))

        found = []
        if rows(0) is None:
            found.append("ostrevan-tool cannot decode %d" % PANEL_END)
        else:
            low, high = 0, PANEL_END_FRAMES - 1
            while low < high:  # the last frame whose sky is the first's
                middle = (low + high + 1) // 2
                if rows(middle) is not None and abs(sky(middle) - sky(0)) <= 2:
                    low = middle
                else:
                    high = middle - 1
            found = [told + " (frames %d and %d)" % (PANEL_END, PANEL_END + low)
                     for told in front_told(rows(low), lit_boxes(rows(0), rows(low)), house_facts.LOOK)]
        PANEL_FRONT_FOUND[key] = found
    for told in PANEL_FRONT_FOUND[key]:
        problems.error("closing panel: the house's front %s: %s" % (told, HOUSE_HOME))


def check_front_stages(sources, problems):
    """Each stage whose pictures draw the house's front (FRONT_STAGES) names
    the house's facts in its depends.txt (content/make-disc.sh draws them
    again when the look changes)."""
    for stage, what in FRONT_STAGES:
        path = os.path.join(sources, stage, "depends.txt")
        named = []
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                named = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        if not {"facts", "facts/house.py"} & set(named):
            problems.error("content/disc/%s draws the house's front (%s) but its depends.txt does not name the "
                           "facts (%s)" % (stage, what, HOUSE_HOME))


# Words that name a room of a merchant's house: a text of the disc or of the
# launcher disc that names one names one of the house's places or other
# rooms (HOUSE_HOME), no other. Besides the rooms themselves, the compounds
# that name a room the house lacks ("Weinkeller" is a cellar too).
ROOM_WORDS = ("Beste Stube", "Obere Kammer", "Schreibstube", "Schlafkammer", "Mägdestube", "Treppenhaus",
              "Dachboden", "Weinlager", "Wohnstube", "Galerie", "Kontor", "Speicher", "Keller", "Diele",
              "Küche", "Stube", "Kammer", "Garten", "Saal", "Salon", "Halle", "Hof",
              "Weinkeller", "Kellergewölbe", "Gewölbekeller", "Kellerraum", "Speicherboden", "Innenhof",
              "Hinterhof")
# The launcher disc's texts (content/launchers): the files its disc holds
# (Windows-1252) and the offer its upgrade page draws (UTF-8).
LAUNCHER_TEXTS = [("disc/Liesmich.txt", "cp1252"), ("disc/Bestellformular.txt", "cp1252"), ("upgrade.txt", "utf-8")]


def house_rooms():
    """The names of the rooms the house has: the places of the tour and the
    other rooms of the house's facts."""
    return {name for _, name, _ in house_facts.PLACES} | {name for name, _, _ in house_facts.OTHER_ROOMS}


def named_rooms(text):
    """The rooms that TEXT names, each where it stands: the ROOM_WORDS and
    the house's own rooms, as whole words of any case ("die obere Kammer"
    is the Obere Kammer), each given as the word's own spelling. A longer
    word is taken before the shorter it holds ("Beste Stube" is not the
    Stube)."""
    words = sorted(set(ROOM_WORDS) | house_rooms(), key=lambda word: (-len(word), word))
    found, taken = [], []
    for word in words:
        pattern = r"\b%s\b" % r"\s+".join(re.escape(part) for part in word.split())
        for m in re.finditer(pattern, text, re.IGNORECASE):
            if not any(a < m.end() and m.start() < b for a, b in taken):
                found.append(word)
                taken.append(m.span())
    return found


def check_room_words(what, text, problems):
    """TEXT (told as WHAT) names only rooms the house has (house_rooms)."""
    rooms = house_rooms()
    for word in sorted(set(named_rooms(text)) - rooms):
        problems.error("%s names the room %r, which the house does not have (%s gives %s)"
                       % (what, word, HOUSE_HOME, ", ".join(sorted(rooms))))


def check_launcher_texts(sources, problems):
    """The launcher disc's texts (LAUNCHER_TEXTS, beside SOURCES: the
    folder content/disc) name only rooms the house has: the places of the
    tour and the other rooms of the house's facts."""
    for name, encoding in LAUNCHER_TEXTS:
        path = os.path.join(sources, "..", "launchers", name)
        if not os.path.isfile(path):
            problems.error("content/launchers/%s: missing" % name)
            continue
        with open(path, "rb") as f:
            text = re.sub(r"\s+", " ", f.read().decode(encoding, "replace"))
        check_room_words("content/launchers/%s" % name, text, problems)


def check_room_names(disc, sources, problems):
    """Every TEXT medium of the disc (disc_texts) and every narration the
    stages speak (narration_texts, SOURCES: the folder content/disc) names
    only rooms the house has, as the launcher disc's texts do: a room's
    text, a button's title, an aspect's or an event's, a record's, a
    spoken sentence."""
    for name, mid, text in disc_texts(disc):
        check_room_words("TEXT %d (%s)" % (mid, name), text, problems)
    for path, text in narration_texts(sources):
        check_room_words("narration %s" % path, text, problems)


# ImageMagick operators that draw at random: added noise, plasma, random
# pixels, a random spread or threshold.
RANDOM_PICTURE_OPERATORS = re.compile(r"\+noise\b|\bplasma:|\brandom:|-spread\b|-random-threshold\b")


def check_seeded_pictures(sources, problems):
    """Every random picture operator of the stages' scripts (SOURCES: the
    folder content/disc) comes after a -seed in its command, so that each
    build of the disc makes the same pictures (and the title's screens match
    their reviewed screenshots); unseeded, ImageMagick draws anew each time."""
    for folder, subfolders, names in os.walk(sources):
        subfolders.sort()
        for name in sorted(names):
            if not name.endswith(".sh"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
            command, first = "", 0
            for number, line in enumerate(lines, 1):
                if not command:
                    first = number
                    if line.lstrip().startswith("#"):
                        continue
                if line.endswith("\\"):
                    command += line[:-1] + " "
                    continue
                command += line
                for found in RANDOM_PICTURE_OPERATORS.finditer(command):
                    if "-seed" not in command[:found.start()]:
                        problems.error("%s:%d: %s without a -seed before it: the picture differs from build to build"
                                       % (os.path.relpath(path, ROOT), first, found.group(0)))
                command = ""


# The parts of the check, in the order they run: (name, what it needs run
# before it, the check). Each check takes (disc, tables, args, problems); the
# tour's part gathers what the sound and text parts look at (the sounds that
# play together, the hotspot texts, the bubbles' items, the slide shows'
# sequences), the screens' media part the sounds the screens play. Whatever
# the parts, the archives are read (their form: a sorted table, data inside
# the file, one medium an id) and so are the category tables, which most
# parts need: the parts "archives" (with the routing of ids to archives) and
# "tables" name these checks.
PARTS = [
    ("archives", (), lambda disc, tables, args, problems: check_routing(disc, problems)),
    ("tables", (), lambda disc, tables, args, problems: None),
    ("tour", (), lambda disc, tables, args, problems: check_tour(disc, tables, args.parser, problems)),
    ("index places", ("tour",), lambda disc, tables, args, problems: check_index_places(disc, problems)),
    ("carousel places", (), lambda disc, tables, args, problems: check_carousel_places(disc, tables, problems)),
    ("index model", (), lambda disc, tables, args, problems: check_index_model_turn(disc, problems)),
    ("overlays", (), lambda disc, tables, args, problems: check_overlays(
        disc, tables, problems, tour_work_lines(args.disc, "plan.txt"))),
    ("aspects", (), lambda disc, tables, args, problems: check_aspects(disc, tables, problems)),
    ("screen media", (), lambda disc, tables, args, problems: check_screen_media(disc, problems)),
    ("key fringes", (), lambda disc, tables, args, problems: check_key_fringes(disc, problems)),
    ("relations covered", (), lambda disc, tables, args, problems: check_relations_covered(disc, problems)),
    ("sound sums", ("tour", "screen media"),
     lambda disc, tables, args, problems: check_sound_sums(disc, args.tool, problems)),
    ("retriggered sounds", ("tour", "screen media"),
     lambda disc, tables, args, problems: check_retriggered_sounds(disc, args.tool, problems)),
    ("sound loudness", ("tour", "screen media"),
     lambda disc, tables, args, problems: check_sound_loudness(disc, args.tool, problems)),
    ("film first pictures", (), lambda disc, tables, args, problems: check_film_first_pictures(disc, args.tool, problems)),
    ("strip texts", (), lambda disc, tables, args, problems: check_strip_texts(disc, tables, problems)),
    ("room plan signs", (), lambda disc, tables, args, problems: check_room_plan_signs(disc, problems)),
    ("index strip grounds", (), lambda disc, tables, args, problems: check_index_strip_grounds(disc, problems)),
    ("story band texts", (), lambda disc, tables, args, problems: check_story_band_texts(disc, problems)),
    ("room band", (), lambda disc, tables, args, problems: check_room_band_clear(disc, problems)),
    ("relation dates", (), lambda disc, tables, args, problems: check_relation_dates_unlike_buttons(disc, problems)),
    ("story arrow plates", (), lambda disc, tables, args, problems: check_story_arrow_plates(disc, problems)),
    ("story card icons", (), lambda disc, tables, args, problems: check_story_card_icons(disc, problems)),
    ("carousel plate ornament", (), lambda disc, tables, args, problems: check_carousel_plate_ornament(disc, problems)),
    ("seeded pictures", (),
     lambda disc, tables, args, problems: check_seeded_pictures(args.sources, problems)),
    ("person dates", (), lambda disc, tables, args, problems: check_person_dates(disc, problems)),
    ("aspects backdrop", (), lambda disc, tables, args, problems: check_aspects_backdrop(disc, problems)),
    ("panel front", (), lambda disc, tables, args, problems: check_panel_front(disc, args.tool, problems)),
    ("front stages", (), lambda disc, tables, args, problems: check_front_stages(args.sources, problems)),
    ("launcher texts", (), lambda disc, tables, args, problems: check_launcher_texts(args.sources, problems)),
    ("room names", (), lambda disc, tables, args, problems: check_room_names(disc, args.sources, problems)),
    ("house facts", (), lambda disc, tables, args, problems: check_house_facts(disc, problems)),
    ("narrations", (), lambda disc, tables, args, problems: check_narrations(args.sources, problems)),
    ("relations labels", (), lambda disc, tables, args, problems: check_relations_labels(disc, problems)),
    ("places on plan", (), lambda disc, tables, args, problems: check_places_on_plan(
        disc, tables, tour_work_lines(args.disc, "plan-floors.txt"), problems)),
    ("plan floors", (), lambda disc, tables, args, problems: check_plan_floors(
        disc, tour_work_lines(args.disc, "plan-floors.txt"), problems)),
    ("text fit", ("tour",), lambda disc, tables, args, problems: check_text_fit(
        disc, tables, text_measure(disc, args, problems), os.path.join(args.disc, "work"), problems)),
    ("carousel plate", (), lambda disc, tables, args, problems: check_carousel_plate(
        disc, tables, text_measure(disc, args, problems), problems)),
    ("sequences", ("tour",), lambda disc, tables, args, problems: run_sequence_round_trips(problems)),
]
PART_NAMES = [name for name, _, _ in PARTS]
# The parts that need ostrevan-tool's text measure: without --tool they are left out.
MEASURED_PARTS = ("text fit", "carousel plate")


def tour_work_lines(disc_dir, name):
    """The lines of a file the tour's stage wrote into the disc's work folder
    (work/tour/NAME: plan.txt, the room plan's boxes, plan-floors.txt, its
    floors), or None."""
    path = os.path.join(disc_dir, "work", "tour", name)
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def text_measure(disc, args, problems):
    return TextMeasure(os.path.abspath(args.tool), args.disc, problems, disc)


def build_disc(command):
    """Runs content/make-disc.sh twice: the second run, with nothing changed,
    makes nothing. Each run's "[disc]" line says "made" exactly when a stage
    ran or an archive was built, else that the disc is up to date."""
    for run_number in (1, 2):
        run = subprocess.run(command, stdout=subprocess.PIPE, text=True)
        sys.stdout.write(run.stdout)
        sys.stdout.flush()
        if run.returncode != 0:
            print("check_disc: content/make-disc.sh failed", file=sys.stderr)
            return False
        lines = run.stdout.splitlines()
        made = any((line.startswith("[stage ") and "] started" in line)
                   or (line.startswith("[archive ") and "] built:" in line) for line in lines)
        said = [line for line in lines if line.startswith("[disc] ")]
        expected = "[disc] made in " if made else "[disc] up to date, nothing made: "
        if len(said) != 1 or not said[0].startswith(expected):
            print("check_disc: make-disc.sh run %d ended with %r, expected one line beginning %r"
                  % (run_number, said, expected), file=sys.stderr)
            return False
        if run_number == 2 and made:
            print("check_disc: make-disc.sh made the disc again with nothing changed", file=sys.stderr)
            return False
    return True


def main(argv=None, parts=None):
    """Checks the disc; ARGV (default the command line's) as for the
    command, PARTS (names of PARTS) the parts to run with what they need
    (default every part: the whole check). Callable more than once in one
    process (check_disc_faults.py): each call starts from empty findings."""
    HOTSPOT_TEXTS.clear()
    BUBBLE_INFO.clear()
    PLAYED_TOGETHER.clear()
    del PENDING_SEQUENCES[:]
    parser = argparse.ArgumentParser()
    parser.add_argument("--disc", required=True)
    parser.add_argument("--build", action="store_true")
    parser.add_argument("--tool")
    parser.add_argument("--parser", required=True)
    parser.add_argument("--partial", action="store_true")
    parser.add_argument("--sequences", help="disc-sequence-roundtrip: each slide show's sequence read, written, read back")
    parser.add_argument("--sources", default=os.path.join(ROOT, "content", "disc"),
                        help="the stages' sources (default content/disc of this tree): their scripts' seeds and "
                             "the narrations they speak")
    args = parser.parse_args(argv)
    global SEQUENCE_TOOL
    SEQUENCE_TOOL = args.sequences
    if args.build:
        command = ["bash", os.path.join(ROOT, "content", "make-disc.sh"), args.disc] + ([args.tool] if args.tool else [])
        if not build_disc(command):
            return 1
    wanted = set(PART_NAMES if parts is None else parts)
    unknown = wanted - set(PART_NAMES)
    if unknown:
        raise ValueError("check_disc: no part named %s" % ", ".join(sorted(unknown)))
    for name, needs, _ in reversed(PARTS):
        if name in wanted:
            wanted.update(needs)
    problems = Problems(args.partial)
    disc = Disc(args.disc, problems)
    tables = check_tables(disc, problems)
    for name, _, check in PARTS:
        if name in wanted and (args.tool or name not in MEASURED_PARTS):
            check(disc, tables, args, problems)
    counts = ", ".join("%s %d ids" % (n, len(a.entries)) for n, a in disc.archives.items())
    print("check_disc: %s" % counts)
    if problems.missing:
        print("check_disc: %d media missing that other stages make (partial check):" % len(problems.missing))
        for line in problems.missing[:40]:
            print("  missing: " + line)
        if len(problems.missing) > 40:
            print("  ... and %d more" % (len(problems.missing) - 40))
    for line in problems.errors:
        print("ERROR: " + line)
    if problems.errors:
        print("check_disc: %d problems" % len(problems.errors))
        return 1
    print("check_disc: the disc is complete and consistent" if not problems.missing else "check_disc: what is there is consistent")
    return 0


if __name__ == "__main__":
    sys.exit(main())
