"""The people of das Ostrevan Haus and their dates, in one place.

Every text of the disc that gives a person's dates takes them from here: the
relations screen's records (content/disc/relations/items.txt, "{Hinrich
Ostrevan:lived}"), the tour's info panel (content/disc/tour/overlays.py) and
the storyline's events (content/disc/story/story.py). The disc check
(tests/content/check_disc.py) reads the built disc's texts and holds every
date it finds of a person to this table. The stages that read it name this
folder in their depends.txt.

A date is (day, month, year); a day and month of None where only the year is
known.
"""
import collections
import re

Person = collections.namedtuple("Person", "name forms born died came left")

# name; the words the texts name the person by (the genitive too); born and
# died, or the years the person lived and worked in the house (came, left).
PEOPLE = [
    Person("Hinrich Ostrevan", ("Hinrich", "Hinrichs"), (None, None, 1611), (15, 6, 1672), None, None),
    Person("Margaretha Ostrevan", ("Margaretha", "Margarethas"), (None, None, 1630), (None, None, 1702), None, None),
    Person("Cornelius Ostrevan", ("Cornelius",), (None, None, 1688), (8, 3, 1751), None, None),
    Person("Albert Tenhagen", ("Tenhagen", "Tenhagens"), None, None, 1900, 1938),
    Person("Hanna Velde", ("Velde", "Veldes"), None, None, 1978, 1984),
]

FIELDS = {
    "born": lambda p: "%d" % p.born[2],
    "died": lambda p: "%d" % p.died[2],
    "lived": lambda p: "%d-%d" % (p.born[2], p.died[2]),
    "stay": lambda p: "%d-%d" % (p.came, p.left),
}


def person(name):
    for p in PEOPLE:
        if p.name == name:
            return p
    raise KeyError("no person %r in content/disc/facts/people.py" % name)


def fill(text):
    """TEXT with each "{NAME:FIELD}" (FIELD born, died, lived or stay) given
    that person's dates; an unknown name or field stops with a KeyError."""
    def one(match):
        name, field = match.group(1), match.group(2)
        if field not in FIELDS:
            raise KeyError("no field %r of a person (%s)" % (field, ", ".join(FIELDS)))
        return FIELDS[field](person(name))
    return re.sub(r"\{([^{}:]+):([a-z]+)\}", one, text)


def date(name, field):
    """The (day, month, year) of a person's "born" or "died"."""
    return getattr(person(name), field)
