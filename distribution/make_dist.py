#!/usr/bin/env python3
"""Assembles the VOK distribution: the directory a user copies to a CD or a
download and starts SETUP.EXE from.

    make_dist.py --setup SETUP.EXE --vok Vok.exe --order Order.exe OUTPUT

OUTPUT is made afresh and receives SETUP.EXE, SETUP.FIL (made by
make_setup_fil.py from payload/ beside this script, with the two built demo
programs added as Vok.exe and order/Order.exe) and the documentation texts
of docs/.  --payload and --docs name other folders.

The distribution is checked before it is written and again after: every
file that the setup copies from the distribution directory, every file that
a Start-menu link of the installation points to and the configuration that
an installation can carry over must be there, and the archive must fit the
setup's table of members.  Anything missing is an error (status 1), never a
gap found only at install time.  The three runtime libraries of the full
product are not ours and are left out; the setup passes over them.
"""
import argparse
import os
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_setup_fil import PayloadError, make_setup_fil  # noqa: E402

SETUP_PROGRAM = "SETUP.EXE"
ARCHIVE = "SETUP.FIL"
# The documentation that the setup copies from the distribution directory
# into the installation directory, in its order; the links of the Start-menu
# group point at the copies.
DOCUMENTATION = ["Develop.txt", "Versions.txt", "Problems.txt", "Register.txt", "Features.txt",
                 "Readme.txt"]
# The setup copies these too when they are there; they belong to the full
# product and are not part of this distribution.
RUNTIME_LIBRARIES = ["VOLTIMAR.DLL", "PAVXOS2.DLL", "PAVXWIN.DLL"]
# The user configuration files that extraction keeps and uninstall leaves.
PRESERVED_FILES = ["PHONEBK", "FAXCALL.VRX", "MINIHOST.VRX", "VOKEVENT.VRX", "VOKXFER.VRX",
                   "STANDARD.VOK", "STANDARD.FEE", "STANDARD.VKY", "STANDARD.VPA",
                   "STANDARD.VPH", "STANDARD.VTB", "STANDARD.VTR"]
# Members that Start-menu links point at.
LINKED_MEMBERS = ["Vok.exe", "order/Order.exe", "vok.hlp"]
# Folders that an installation carries over from an earlier one.
CONFIGURATION_FOLDERS = ["OPTIONS", "SCRIPT"]
BUILT_MEMBERS = {"vok": "Vok.exe", "order": "order/Order.exe"}
# The setup's table of members: 250 names of at most 149 characters.
MAX_MEMBERS = 250
MAX_NAME_LENGTH = 149


def distribution_files():
    """The files of a complete distribution directory."""
    return sorted([SETUP_PROGRAM, ARCHIVE] + DOCUMENTATION)


def archive_problems(names):
    """What keeps the member list NAMES from being the product's SETUP.FIL."""
    problems = []
    present = set(names)
    for name in LINKED_MEMBERS + PRESERVED_FILES:
        if name not in present:
            problems.append("member %s missing" % name)
    for folder in CONFIGURATION_FOLDERS:
        if not any(name.startswith(folder + "/") for name in names):
            problems.append("no member in folder %s" % folder)
    if len(names) > MAX_MEMBERS:
        problems.append("%d members; the setup installs at most %d" % (len(names), MAX_MEMBERS))
    for name in names:
        if len(name.encode()) > MAX_NAME_LENGTH:
            problems.append("member name longer than %d bytes: %s" % (MAX_NAME_LENGTH, name))
        if not name.isascii():
            problems.append("member name not plain ASCII: %s" % name)
    return problems


def directory_problems(output):
    """What the written distribution directory OUTPUT lacks or holds too."""
    problems = []
    found = sorted(os.listdir(output))
    for name in sorted(set(distribution_files()) - set(found)):
        problems.append("%s missing from %s" % (name, output))
    for name in sorted(set(found) - set(distribution_files())):
        problems.append("unexpected %s in %s" % (name, output))
    if ARCHIVE in found:
        with zipfile.ZipFile(os.path.join(output, ARCHIVE)) as archive:
            bad = archive.testzip()
            if bad is not None:
                problems.append("%s: member %s is damaged" % (ARCHIVE, bad))
            problems += archive_problems(archive.namelist())
    return problems


def make_dist(setup, programs, output, payload, docs):
    """Writes the distribution into OUTPUT; PROGRAMS maps "vok" and "order"
    to the built programs.  Returns a list of problems, empty on success."""
    inputs = [setup] + [programs[key] for key in BUILT_MEMBERS]
    inputs += [os.path.join(docs, name) for name in DOCUMENTATION]
    problems = ["input missing: %s" % path for path in inputs if not os.path.isfile(path)]
    if problems:
        return problems

    if os.path.isdir(output):
        shutil.rmtree(output)
    os.makedirs(output)
    extra = {member: programs[key] for key, member in BUILT_MEMBERS.items()}
    try:
        names = make_setup_fil(payload, os.path.join(output, ARCHIVE), extra)
    except PayloadError as error:
        return [str(error)]
    problems = archive_problems(names)
    if problems:
        os.remove(os.path.join(output, ARCHIVE))
        return problems
    shutil.copyfile(setup, os.path.join(output, SETUP_PROGRAM))
    for name in DOCUMENTATION:
        shutil.copyfile(os.path.join(docs, name), os.path.join(output, name))
    return directory_problems(output)


def main(argv):
    parser = argparse.ArgumentParser(description="Assemble the VOK distribution directory.")
    parser.add_argument("--setup", required=True, help="the built SETUP.EXE")
    parser.add_argument("--vok", required=True, help="the built demo program Vok.exe")
    parser.add_argument("--order", required=True, help="the built demo program Order.exe")
    parser.add_argument("--payload", default=os.path.join(HERE, "payload"))
    parser.add_argument("--docs", default=os.path.join(HERE, "docs"))
    parser.add_argument("output")
    args = parser.parse_args(argv)
    problems = make_dist(args.setup, {"vok": args.vok, "order": args.order}, args.output,
                         args.payload, args.docs)
    for problem in problems:
        print("make_dist: %s" % problem, file=sys.stderr)
    if problems:
        # No half distribution stays behind to be taken for a whole one.
        if os.path.isdir(args.output):
            shutil.rmtree(args.output)
        print("make_dist: no distribution made in %s" % args.output, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
