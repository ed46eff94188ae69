#!/usr/bin/env python3
"""The source hash of each stage of the sample disc, in one pass.

Usage: stage-hashes.py DISC_SOURCES STAGE...

Prints one line per stage, "STAGE HASH": HASH stands for the stage's sources
(every file of content/disc/STAGE, of content/disc/lib and of the files and
folders of other stages that its depends.txt names, by path and content).
content/make-disc.sh runs a stage again when its hash changed.

The hash is the one `sha256sum` gives over the lines that `find ... | sort |
xargs sha256sum` prints for those files (paths relative to content/disc, in
byte order; no __pycache__, *.pyc or *.swp), so it can be checked by hand:
one process here instead of a dozen per stage, each file read once even when
several stages depend on it.
"""
import hashlib
import os
import stat
import sys


def files_under(base, start):
    """The regular files at and below base/start (symbolic links are not
    followed), as paths relative to base."""
    skip = lambda name: name == "__pycache__" or name.endswith((".pyc", ".swp"))
    top = os.path.join(base, start)
    info = os.lstat(top)
    if stat.S_ISREG(info.st_mode):
        return [] if skip(os.path.basename(start)) else [start]
    found = []
    for folder, subfolders, names in os.walk(top):
        subfolders[:] = [name for name in subfolders if name != "__pycache__"]
        relative = os.path.relpath(folder, base)
        for name in names:
            if skip(name):
                continue
            if stat.S_ISREG(os.lstat(os.path.join(folder, name)).st_mode):
                found.append(os.path.join(relative, name))
    return found


def sum_line(digest, path):
    # sha256sum's line, with its escape of a name holding a backslash or a line break.
    if "\\" in path or "\n" in path:
        return "\\%s  %s\n" % (digest, path.replace("\\", "\\\\").replace("\n", "\\n"))
    return "%s  %s\n" % (digest, path)


def main():
    if len(sys.argv) < 2:
        print("usage: stage-hashes.py DISC_SOURCES STAGE...", file=sys.stderr)
        return 2
    base, stages = sys.argv[1], sys.argv[2:]
    digests = {}

    def digest(path):
        if path not in digests:
            with open(os.path.join(base, path), "rb") as f:
                digests[path] = hashlib.sha256(f.read()).hexdigest()
        return digests[path]

    for stage in stages:
        starts = [stage]
        if os.path.isdir(os.path.join(base, "lib")):
            starts.append("lib")
        depends = os.path.join(base, stage, "depends.txt")
        if os.path.isfile(depends):
            with open(depends, encoding="utf-8") as f:
                for line in f:
                    line = line.split("#", 1)[0].strip()
                    if not line:
                        continue
                    if not os.path.lexists(os.path.join(base, line)):
                        print("stage %s: depends.txt names %s, which is not in content/disc" % (stage, line),
                              file=sys.stderr)
                        return 1
                    starts.append(os.path.normpath(line))
        paths = [path for start in starts for path in files_under(base, start)]
        paths.sort(key=os.fsencode)
        total = hashlib.sha256("".join(sum_line(digest(path), path) for path in paths).encode("utf-8", "surrogateescape"))
        print(stage, total.hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main())
