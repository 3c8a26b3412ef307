#!/usr/bin/env python3
"""Makes SETUP.FIL, the ZIP archive that a distribution's SETUP.EXE installs,
from a payload directory.

    make_setup_fil.py [--add NAME=FILE]... PAYLOAD OUTPUT

Every file under PAYLOAD becomes a deflated member named by its path below
PAYLOAD, with '/' between the parts; --add puts FILE in as member NAME (the
distribution's programs are built, so they come from the build tree).  The
members stand in the order of their names, each with its file's modification
time.  Folders get no entries of their own: extraction makes the folders of
the members in them.  The archive is written beside OUTPUT first and renamed
when complete, so a failed run leaves no half archive behind.

Tests and benchmarks import make_setup_fil() and give it payloads of their
own.
"""
import argparse
import os
import sys
import time
import zipfile

# ZIP times start in 1980.
EARLIEST_TIME = (1980, 1, 1, 0, 0, 0)


class PayloadError(Exception):
    """The payload cannot be made into an archive; the text says why."""


def payload_members(payload, extra=None):
    """The members of the archive for PAYLOAD and the extra NAME -> FILE
    entries: a list of (name, file) sorted by name."""
    members = {}
    if payload is not None:
        if not os.path.isdir(payload):
            raise PayloadError("payload directory not found: %s" % payload)
        for root, folders, files in os.walk(payload):
            folders.sort()
            for name in files:
                path = os.path.join(root, name)
                members[os.path.relpath(path, payload).replace(os.sep, "/")] = path
    for name, path in (extra or {}).items():
        if name in members:
            raise PayloadError("member %s is both in the payload and added" % name)
        if not os.path.isfile(path):
            raise PayloadError("file for member %s not found: %s" % (name, path))
        members[name] = path
    return sorted(members.items())


def member_info(name, path):
    stamp = time.localtime(os.stat(path).st_mtime)[:6]
    info = zipfile.ZipInfo(name, max(stamp, EARLIEST_TIME))
    info.compress_type = zipfile.ZIP_DEFLATED
    # Made on Unix: names keep their case when extracted, and the file
    # attributes are the ordinary ones.
    info.create_system = 3
    info.external_attr = (os.stat(path).st_mode & 0o777 | 0o100000) << 16
    return info


def make_setup_fil(payload, output, extra=None):
    """Writes the archive OUTPUT of PAYLOAD (a directory, or None for only
    the extra members) and EXTRA ({member name: file}); returns the member
    names in archive order."""
    members = payload_members(payload, extra)
    partial = output + ".part"
    try:
        with zipfile.ZipFile(partial, "w") as archive:
            for name, path in members:
                with open(path, "rb") as source:
                    archive.writestr(member_info(name, path), source.read(),
                                     compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
        os.replace(partial, output)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return [name for name, _ in members]


def parse_added(text):
    name, sep, path = text.partition("=")
    if not sep or not name or not path:
        raise argparse.ArgumentTypeError("expected NAME=FILE, got %r" % text)
    return name, path


def main(argv):
    parser = argparse.ArgumentParser(description="Make SETUP.FIL from a payload directory.")
    parser.add_argument("--add", type=parse_added, action="append", default=[],
                        metavar="NAME=FILE", help="put FILE in as member NAME")
    parser.add_argument("payload")
    parser.add_argument("output")
    args = parser.parse_args(argv)
    try:
        names = make_setup_fil(args.payload, args.output, dict(args.add))
    except (PayloadError, OSError) as error:
        print("make_setup_fil: %s" % error, file=sys.stderr)
        return 1
    print("%s: %d members" % (args.output, len(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
