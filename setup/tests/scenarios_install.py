"""The Linux side of the install transaction's GUI scenarios.

prepare writes each scenario's SETUP.FIL byte by byte (stored and deflated
members written here, shrunk, reduced and imploded members packed at test
time by the project's own encoders, the native build's kex_make_zip, or
$KEX_MAKE_ZIP), the runtime files beside it
and what the Wine prefix must hold before SETUP.EXE starts, plus a manifest
(WORK/manifest.json) of what the archive holds.  check reads the installed
tree back from the prefix and the setup's step log (WORK/dist/setup.log,
which the driver names in VOK_SETUP_LOG) without using any of the setup's
code.
"""
import json
import os
import random
import struct
import subprocess
import tempfile
import time
import zlib

from scenario_checks import Checker

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_ZIP = os.environ.get("KEX_MAKE_ZIP",
                          os.path.join(HERE, "..", "..", "build", "kex_make_zip"))

HOST_FAT, HOST_NTFS = 0, 11
ATTR_READONLY, ATTR_HIDDEN, ATTR_SYSTEM = 0x01, 0x02, 0x04

RUNTIME_FILES = ["VOLTIMAR.DLL", "PAVXOS2.DLL", "PAVXWIN.DLL", "Develop.txt", "Versions.txt",
                 "Problems.txt", "Register.txt", "Features.txt", "Readme.txt", "SETUP.EXE"]
# The runtime files a distribution of the tests holds; the others are missing.
PRESENT_RUNTIME = ["VOLTIMAR.DLL", "PAVXWIN.DLL", "Features.txt", "Readme.txt", "SETUP.EXE"]
OBSOLETE_FILES = ["log/dummy.tmp", "upload/dummy.tmp", "download/dummy.tmp", "Develop.doc",
                  "Versions.doc", "Problems.doc", "Isdn.doc", "Register.doc", "Features.doc",
                  "Readme.doc"]

# Installation directories, as typed on the directory page (C: is drive_c).
# Longer than 100 characters, the argument slots of the old engine calls.
FULL_DIR = ("VokTest/Install Dir with a name longer than one hundred characters, which fixed "
            "argument slots would cut/Vok")
AGAIN_DIR = "Vok"
RETRY_DIR = "VokRetry"
FAIL_DIR = "VokFail"
# Neither it nor its parents exist before the installation.
NEW_DIR = "Programs/Norvik/NewVok"
OLD_HOME = "OldVok"


def dos_time(year, month, day, hour, minute, second):
    return ((year - 1980) << 9 | month << 5 | day, hour << 11 | minute << 5 | second // 2)


class Member:
    """One member: its name, the bytes it holds, how they are stored."""

    def __init__(self, name, data, method=8, raw=None, host=HOST_NTFS, attributes=0,
                 when=(2003, 6, 14, 10, 20, 30), crc=None):
        self.name, self.data, self.method, self.host = name, data, method, host
        self.attributes = attributes
        self.date, self.time = dos_time(*when)
        self.when = when
        self.crc = zlib.crc32(data) if crc is None else crc
        if raw is not None:
            self.raw = raw
        elif method == 8:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            self.raw = packer.compress(data) + packer.flush()
        else:
            self.raw = data

    def installed_name(self):
        # Names from a FAT host are case-blind: the engine folds them.
        return self.name.lower() if self.host == HOST_FAT else self.name


def write_archive(path, members):
    out, central = bytearray(), bytearray()
    for m in members:
        name = m.name.encode("latin-1")
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, m.method, m.time, m.date, m.crc,
                           len(m.raw), len(m.data), len(name), 0) + name + m.raw
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, m.host << 8 | 20, 20, 0,
                               m.method, m.time, m.date, m.crc, len(m.raw), len(m.data),
                               len(name), 0, 0, 0, 0, m.attributes, offset) + name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                       start, 0)
    with open(path, "wb") as f:
        f.write(out)


def packed_members(path):
    """Method, compressed bytes and CRC of every member of an archive, by name."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.rindex(b"PK\x05\x06")
    count, _, start = struct.unpack_from("<HII", data, end + 10)
    at, members = start, {}
    for _ in range(count):
        (method, crc, packed, size, name_length, extra_length, comment_length,
         offset) = struct.unpack_from("<10xH4xIII HHH8xI", data, at)
        name = data[at + 46:at + 46 + name_length].decode("latin-1")
        at += 46 + name_length + extra_length + comment_length
        local_name, local_extra = struct.unpack_from("<HH", data, offset + 26)
        body = offset + 30 + local_name + local_extra
        members[name] = (method, data[body:body + packed], crc)
    return members


def method_data(seed):
    """Some 30 KB of picture-like bytes: runs, repeats and noise."""
    r = random.Random(seed)
    out = bytearray(b"GIF89a" if seed % 2 else b"\x0a\x05\x01\x08")
    while len(out) < 30000:
        choice = r.randrange(3)
        if choice == 0:
            out += bytes([r.randrange(256)]) * r.randrange(3, 300)
        elif choice == 1 and len(out) > 600:
            start = r.randrange(len(out) - 500)
            out += out[start:start + r.randrange(3, 500)]
        else:
            out += r.randbytes(r.randrange(1, 60))
    return bytes(out)


def method_members():
    """One member of every method the engine extracts besides stored and
    deflated, packed by the project's own encoders."""
    table = [("methods/shrunk.gif", "shrink", 1),
             ("methods/reduce1.gif", "reduce1", 2),
             ("methods/reduce2.gif", "reduce2", 3),
             ("methods/reduce3.gif", "reduce3", 4),
             ("methods/reduce4.gif", "reduce4", 5),
             ("methods/imploded.pcx", "implode", 6)]
    with tempfile.TemporaryDirectory(prefix="vok-methods-") as d:
        args = [MAKE_ZIP, os.path.join(d, "methods.zip")]
        for i, (name, method, _) in enumerate(table):
            source = os.path.join(d, "%d" % i)
            with open(source, "wb") as f:
                f.write(method_data(i + 1))
            args += [method, "%s=%s" % (name, source)]
        subprocess.run(args, check=True)
        packed = packed_members(os.path.join(d, "methods.zip"))
    members = []
    for i, (name, _, expected_method) in enumerate(table):
        method, raw, crc = packed[name]
        assert method == expected_method, (name, method)
        members.append(Member(name, method_data(i + 1), method=method, raw=raw, crc=crc,
                              when=(1994, 2, 1 + i, 8, 15, 2 * i)))
    return members


def product_members(version):
    """The program files of a test product; version changes their bytes."""
    tag = ("version %s\r\n" % version).encode()
    return [
        Member("VOK.EXE", b"MZ" + tag * 500, when=(2004, 1, 2, 3, 4, 6)),
        Member("vok.hlp", tag + bytes(range(256)) * 8, method=0, when=(2004, 1, 2, 3, 4, 8)),
        Member("order/", b"", method=0, when=(2004, 1, 2, 3, 4, 10)),
        Member("order/Order.exe", b"MZorder " + tag, when=(2004, 1, 2, 3, 5, 0)),
        Member("STANDARD.VOK", b"[standard]\r\nfrom the archive " + tag, method=0),
        Member("PHONEBK", b"phone book of the archive " + tag),
        Member("SCRIPT/logon.vrx", b"/* logon script */ " + tag),
    ]


def full_members():
    members = product_members("4.05")
    members += method_members()
    members += [
        Member("DOCS/MANUAL.TXT", b"manual from a FAT host\r\n" * 40, host=HOST_FAT,
               when=(2001, 12, 31, 23, 59, 58)),
        Member("flags/readonly.txt", b"read-only member", method=0, attributes=ATTR_READONLY),
        Member("flags/hidden.dat", b"hidden member" * 30, attributes=ATTR_HIDDEN),
        Member("flags/system.sys", b"system member", method=0, attributes=ATTR_SYSTEM),
        Member("flags/notes[1].txt", b"a name with a bracket", method=0),
        Member("empty.txt", b"", method=0),
    ]
    # More members than the old 250-slot table held.
    for i in range(300):
        data = ("data file %03d\n" % i).encode() * (1 + i % 9)
        members.append(Member("data/d%03d.txt" % i, data, method=0 if i % 3 else 8,
                              when=(2005, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 2 * (i % 30))))
    return members


# --- Helpers ---------------------------------------------------------------

def drive_c(work):
    return os.path.join(work, "prefix", "drive_c")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def save_manifest(work, members, **extra):
    manifest = {"members": [{"name": m.name, "installed": m.installed_name(),
                             "data": m.data.hex(), "when": m.when,
                             "attributes": m.attributes} for m in members]}
    manifest.update(extra)
    with open(os.path.join(work, "manifest.json"), "w") as f:
        json.dump(manifest, f)


def load_manifest(work):
    with open(os.path.join(work, "manifest.json")) as f:
        return json.load(f)


def installed_members(work, folder):
    """The members the manifest lists and the folder of drive C: they were
    installed into."""
    return load_manifest(work)["members"], os.path.join(drive_c(work), folder)


def runtime_content(name):
    return ("runtime file %s of the distribution\r\n" % name).encode() * 3


def write_runtime_files(work):
    dist = os.path.join(work, "dist")
    for name in PRESENT_RUNTIME:
        if name != "SETUP.EXE":
            write(os.path.join(dist, name), runtime_content(name))


def log_lines(work):
    path = os.path.join(work, "dist", "setup.log")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    # Each line: "YYYY-MM-DD HH:MM:SS text".
    return [line[20:] for line in text.split("\r\n") if line]


def transactions(lines):
    """The step-log lines of each transaction, from its start to its end."""
    runs, running = [], False
    for line in lines:
        if line.startswith("installation into "):
            runs.append([])
            running = True
        if running:
            runs[-1].append(line)
        if line in ("installation finished", "installation failed"):
            running = False
    return runs


def percents(run):
    return [int(line[len("progress bar at "):-1]) for line in run
            if line.startswith("progress bar at ")]


def expected_percents(members):
    sizes = [len(bytes.fromhex(m["data"])) for m in members]
    total, done, out = sum(sizes), 0, []
    for size in sizes:
        done += size
        out.append(100 if total == 0 else done * 100 // total)
    return out


def installed_path(base, name):
    return os.path.join(base, *name.rstrip("/").split("/"))


def check_members(check, base, members, what="installed"):
    wrong = []
    for m in members:
        path = installed_path(base, m["installed"])
        if m["name"].endswith("/"):
            if not os.path.isdir(path):
                wrong.append(m["name"] + " (no folder)")
            continue
        if not os.path.isfile(path):
            wrong.append(m["name"] + " (missing)")
            continue
        if read(path) != bytes.fromhex(m["data"]):
            wrong.append(m["name"] + " (bytes differ)")
            continue
        # The DOS time is local time, in the zone Wine runs in (the host's).
        y, mo, d, h, mi, s = m["when"]
        expected = time.mktime((y, mo, d, h, mi, s, 0, 0, -1))
        if abs(os.stat(path).st_mtime - expected) > 0.5:
            wrong.append("%s (time %s, expected %s)" % (
                m["name"], time.ctime(os.stat(path).st_mtime), time.ctime(expected)))
    check(not wrong, "%d members %s with their bytes and times%s" % (
        len(members), what, (": " + ", ".join(wrong[:8])) if wrong else ""))


def check_attributes(check, work, members):
    """Every member's file attributes as the driver read them: the archive's
    DOS attribute bits below bit 7 and the archive bit; a folder member is a
    plain folder."""
    shown = {}
    path = os.path.join(work, "dist", "attributes.txt")
    if os.path.exists(path):
        with open(path, "rb") as f:
            for line in f.read().decode("latin-1").splitlines():
                name, _, bits = line.rpartition("\t")
                shown[name.lower()] = int(bits, 16)
    wrong = []
    for m in members:
        if m["name"].endswith("/"):
            expected = 0x10
        else:
            expected = ((m["attributes"] & 0xFF) | 0x20) & 0x7F
        name = m["installed"].rstrip("/").lower()
        if shown.get(name) != expected:
            wrong.append("%s (%s, expected %#x)" % (m["name"], shown.get(name), expected))
    check(shown and not wrong, "%d members have the archive's attributes%s" % (
        len(members), (": " + ", ".join(wrong[:8])) if wrong else ""))


def check_progress(check, run, members):
    shown = percents(run)
    expected = expected_percents(members)
    check(shown == expected, "the bar was sent %d positions, one per member, by bytes "
          "(first %s, last %s; expected first %s, last %s)" % (
              len(shown), shown[:3], shown[-3:], expected[:3], expected[-3:]))
    check(bool(shown) and shown[-1] == 100, "the last position sent is 100")


def check_runtime_files(check, base, work):
    dist = os.path.join(work, "dist")
    for name in RUNTIME_FILES:
        path = os.path.join(base, name)
        if name in PRESENT_RUNTIME:
            check(os.path.isfile(path) and read(path) == read(os.path.join(dist, name)),
                  "runtime file %s copied" % name)
        else:
            check(not os.path.exists(path), "missing runtime file %s passed over" % name)


def check_nothing_completed(check, base, lines):
    check(not any(line.startswith("create_shortcuts called") for line in lines),
          "no shortcut was made")
    check(not any(line.startswith("registry value") for line in lines),
          "no registry value was written")
    for name in PRESENT_RUNTIME:
        check(not os.path.exists(os.path.join(base, name)), "runtime file %s not copied" % name)


# --- install_full -----------------------------------------------------------

def prepare_full(work):
    members = full_members()
    write_archive(os.path.join(work, "dist", "SETUP.FIL"), members)
    write_runtime_files(work)
    base = os.path.join(drive_c(work), *FULL_DIR.split("/"))
    for name in OBSOLETE_FILES:
        write(installed_path(base, name), b"left by an old version")
    write(os.path.join(base, "log", "keep.txt"), b"not obsolete")
    save_manifest(work, members)


def check_full(work):
    check = Checker("install_full")
    manifest = load_manifest(work)
    members = manifest["members"]
    base = os.path.join(drive_c(work), *FULL_DIR.split("/"))
    check(len(members) > 300, "the archive holds %d members" % len(members))
    check_members(check, base, members)
    check_attributes(check, work, members)
    runs = transactions(log_lines(work))
    check(len(runs) == 1, "one transaction ran (%d)" % len(runs))
    if runs:
        check_progress(check, runs[0], members)
        check(any(line.startswith("create_shortcuts called") for line in runs[0]),
              "create_shortcuts was called")
    check_runtime_files(check, base, work)
    for name in OBSOLETE_FILES:
        check(not os.path.exists(installed_path(base, name)), "obsolete %s removed" % name)
    check(read(os.path.join(base, "log", "keep.txt")) == b"not obsolete",
          "other files of the obsolete files' folders stay")
    return check.result()


# --- install_again: a reinstall over an installation ------------------------

# What the user changed after the first installation.
USER_STANDARD = b"[standard]\r\nchanged by the user\r\n"
USER_PHONEBK = b"the user's own phone book\r\n"
READ_ONLY = "bin/readonly.dat"


def prepare_again(work):
    members = product_members("4.06") + [
        Member("data/d%03d.txt" % i, b"new data %d\n" % i, method=8 if i % 2 else 0)
        for i in range(20)]
    # Read-only in the archive and in the earlier installation: each
    # transaction must still replace it.
    members.append(Member(READ_ONLY, b"read-only member, version 4.06", attributes=ATTR_READONLY))
    write_archive(os.path.join(work, "dist", "SETUP.FIL"), members)
    write_runtime_files(work)
    # The installation of an earlier version: its program files, the
    # configuration the user changed, and its Start-menu group.
    base = os.path.join(drive_c(work), AGAIN_DIR)
    for m in product_members("3.10"):
        if m.name.endswith("/"):
            os.makedirs(installed_path(base, m.name), exist_ok=True)
        else:
            write(installed_path(base, m.name), m.data)
    write(os.path.join(base, "STANDARD.VOK"), USER_STANDARD)
    write(os.path.join(base, "PHONEBK"), USER_PHONEBK)
    for i in range(20):
        write(installed_path(base, "data/d%03d.txt" % i), b"old data")
    write(installed_path(base, READ_ONLY), b"old read-only file")
    os.chmod(installed_path(base, READ_ONLY), 0o444)  # Wine shows it read-only
    group = os.path.join(drive_c(work), "OldGroup", "VOK 3")
    for name in ("VOK.LNK", "Readme.LNK"):
        write(os.path.join(group, name), b"old link")
    save_manifest(work, members)


def check_again(work):
    check = Checker("install_again")
    members, base = installed_members(work, AGAIN_DIR)
    kept = {"STANDARD.VOK": USER_STANDARD, "PHONEBK": USER_PHONEBK}
    for name, data in kept.items():
        check(read(os.path.join(base, name)) == data,
              "the user's %s stays byte-identical" % name)
    check_members(check, base, [m for m in members if m["name"] not in kept], "replaced")
    group = os.path.join(drive_c(work), "OldGroup", "VOK 3")
    check(not os.path.exists(group), "the earlier version's group is emptied and removed")
    runs = transactions(log_lines(work))
    check(len(runs) == 2, "Back from page 1004 ran a second transaction (%d ran)" % len(runs))
    for number, run in enumerate(runs, 1):
        check_progress(check, run, members)
        check(run[-1] == "installation finished",
              "transaction %d finished (%s)" % (number, run[-1]))
    return check.result()


# --- install_retry: members held open ----------------------------------------

RETRY_FIRST = "bin/first.dll"
RETRY_SECOND = "bin/second.dll"


def prepare_retry(work):
    members = [Member("a%02d.txt" % i, b"early member %d\n" % i * 50) for i in range(10)]
    members.append(Member(RETRY_FIRST, b"first locked member" * 100))
    members += [Member("m%02d.txt" % i, b"middle member %d\n" % i * 50) for i in range(5)]
    members.append(Member(RETRY_SECOND, b"second locked member" * 100))
    members += [Member("z%02d.txt" % i, b"late member %d\n" % i * 50) for i in range(5)]
    write_archive(os.path.join(work, "dist", "SETUP.FIL"), members)
    write_runtime_files(work)
    # The driver holds these two open without sharing.
    base = os.path.join(drive_c(work), RETRY_DIR)
    for name in (RETRY_FIRST, RETRY_SECOND):
        write(installed_path(base, name), b"in use")
    save_manifest(work, members)


def check_retry(work):
    check = Checker("install_retry")
    members = load_manifest(work)["members"]
    names = [m["name"] for m in members]
    second = names.index(RETRY_SECOND)
    base = os.path.join(drive_c(work), RETRY_DIR)
    check_members(check, base, members[:second], "before the refused one stay")
    check(read(installed_path(base, RETRY_SECOND)) == b"in use",
          "the refused member's file is untouched")
    late = [m for m in members[second + 1:]
            if os.path.exists(installed_path(base, m["name"]))]
    check(not late, "no member after the refused one was extracted")
    lines = log_lines(work)
    runs = transactions(lines)
    check(len(runs) == 1, "one transaction ran")
    if runs:
        shown = percents(runs[0])
        check(shown == expected_percents(members)[:second],
              "the bar advanced once per member up to the refused one, once for the retried "
              "one (%s)" % shown)
        check(runs[0][-1] == "installation failed", "the transaction failed")
    check_nothing_completed(check, base, lines)
    return check.result()


# --- install_failures: no SETUP.FIL, then a damaged member -------------------

DAMAGED = "damaged.bin"


def prepare_failures(work):
    members = [Member("good%d.txt" % i, b"good member %d\n" % i * 20) for i in range(3)]
    bad = Member(DAMAGED, b"these bytes do not match their CRC" * 10)
    bad.crc ^= 0x5A5A5A5A
    members.append(bad)
    members.append(Member("after.txt", b"after the damaged member"))
    # The driver renames it to SETUP.FIL for the second run.
    write_archive(os.path.join(work, "dist", "DAMAGED.FIL"), members)
    write_runtime_files(work)
    save_manifest(work, members)


def check_failures(work):
    check = Checker("install_failures")
    members, base = installed_members(work, FAIL_DIR)
    lines = log_lines(work)
    runs = transactions(lines)
    check(len(runs) == 3, "three transactions ran (%d)" % len(runs))
    if len(runs) == 3:
        check(not percents(runs[0]) and runs[0][-1] == "installation failed",
              "without SETUP.FIL nothing was extracted")
        check(not percents(runs[1]) and runs[1][-1] == "installation failed",
              "with an empty directory nothing was extracted")
        check(runs[2][-1] == "installation failed", "the damaged member aborts the third")
    check_members(check, base, members[:3], "before the damaged one stay")
    check(not os.path.exists(os.path.join(base, "after.txt")),
          "no member after the damaged one was extracted")
    check_nothing_completed(check, base, lines)
    return check.result()


# --- install_configuration: carried over from an earlier home ----------------

def prepare_configuration(work):
    members = product_members("4.05")
    write_archive(os.path.join(work, "dist", "SETUP.FIL"), members)
    write_runtime_files(work)
    home = os.path.join(drive_c(work), OLD_HOME)
    tree = {
        "OPTIONS/standard.opt": b"options of the old home",
        "OPTIONS/keys/f1.key": b"key one",
        "OPTIONS/keys/deep/f2.key": b"key two",
        "OPTIONS/.hidden": b"a dot file",
        "OPTIONS/.svn/entries": b"a dot folder",
        "SCRIPT/logon.vrx": b"/* the user's own logon script */",
        "SCRIPT/sub/x.vrx": b"x",
        "PHONEBK": b"the old home's phone book",
        "VOK.EXE": b"old program",
    }
    for name, data in tree.items():
        write(installed_path(home, name), data)
    # The profile the GUI layer reads (PX_PROFILE names it).
    write(os.path.join(work, "dist", "profile.ini"),
          b"[Telmarin ]\r\nHomePath=C:\\" + OLD_HOME.encode() + b"\r\n")
    save_manifest(work, members, tree={k: v.hex() for k, v in tree.items()})


def check_configuration(work):
    check = Checker("install_configuration")
    manifest = load_manifest(work)
    base = os.path.join(drive_c(work), NEW_DIR)
    for name, data in manifest["tree"].items():
        path = installed_path(base, name)
        if name.startswith("OPTIONS/.svn"):
            check(not os.path.exists(os.path.dirname(path)), "dot folder %s not copied" % name)
        elif name.startswith(("OPTIONS/", "SCRIPT/")) or name == "PHONEBK":
            check(os.path.isfile(path) and read(path) == bytes.fromhex(data),
                  "%s carried over" % name)
    others = [m for m in manifest["members"]
              if m["name"] not in ("PHONEBK", "SCRIPT/logon.vrx")]
    check_members(check, base, others)
    check(read(os.path.join(drive_c(work), OLD_HOME, "VOK.EXE")) == b"old program",
          "the old home is left as it was")
    return check.result()


# --- install_empty: members without bytes, then an archive without members -

EMPTY_DIR = "VokEmpty"


def prepare_empty(work):
    members = [Member("empty%d.txt" % i, b"", method=0) for i in range(3)]
    write_archive(os.path.join(work, "dist", "SETUP.FIL"), members)
    # The driver puts it in SETUP.FIL's place for the second run.
    write_archive(os.path.join(work, "dist", "NOMEMBERS.FIL"), [])
    write_runtime_files(work)
    save_manifest(work, members)


def check_empty(work):
    check = Checker("install_empty")
    members, base = installed_members(work, EMPTY_DIR)
    check_members(check, base, members)
    runs = transactions(log_lines(work))
    check(len(runs) == 2, "two transactions ran (%d)" % len(runs))
    if len(runs) == 2:
        check(percents(runs[0]) == [100, 100, 100],
              "members of 0 bytes in all send 100 each (%s)" % percents(runs[0]))
        check(runs[0][-1] == "installation finished" and
              any(line.startswith("create_shortcuts called") for line in runs[0]),
              "the first transaction ran the completion steps and finished")
        check(not percents(runs[1]) and runs[1][-1] == "installation failed",
              "the listing's warning fails the second transaction before any member")
    check_runtime_files(check, base, work)
    return check.result()


PREPARE = {
    "install_full": prepare_full,
    "install_again": prepare_again,
    "install_retry": prepare_retry,
    "install_failures": prepare_failures,
    "install_configuration": prepare_configuration,
    "install_empty": prepare_empty,
}
CHECK = {
    "install_full": check_full,
    "install_again": check_again,
    "install_retry": check_retry,
    "install_failures": check_failures,
    "install_configuration": check_configuration,
    "install_empty": check_empty,
}
