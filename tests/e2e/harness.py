"""Shared harness of the end-to-end tests.

Each test_*.py module defines functions named test_*; run_module() runs them
and prints one line per failure or skip and a closing "N passed, N failed"
line.  The status is 1 when a test failed or none ran, 77 (SKIP_STATUS) when
every test was skipped, and 0 otherwise.

run() starts the built kextra (path in $KEXTRA; $KEXTRA_RUNNER, when set, is
a command put in front of it, such as a Wine wrapper) and returns its
standard output, standard error and status.  expect() compares a result with
the files expected/NAME.out, NAME.err and NAME.status beside this file;
with KEX_UPDATE_EXPECTED=1 it writes them instead (review the diff).

With KEX_TARGET=windows the program is kextra.exe under Wine.  Its standard
output and error are the Windows runtime's text streams, which write every
line end as CR LF: run() checks that each LF came so and hands the tests the
text with plain LF (see from_target_text), so the expected files and the
tests' own checks serve both builds.  Tests
about POSIX itself call skip(); tests where Windows legitimately differs
check WINDOWS and the Windows behaviour.
"""
import io
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXPECTED = os.path.join(HERE, "expected")
KEXTRA = os.path.abspath(os.environ["KEXTRA"]) if os.environ.get("KEXTRA") else ""
RUNNER = shlex.split(os.environ.get("KEXTRA_RUNNER", ""))
# The conformance archives written by other programs, which the project does
# not hold: PKZIP's archives in pkzip/, and the benchmark archives in the
# folder bench/ beside this one.  Tests of conformance with them ask for them
# through conformance_archives(), which skips the test when they are absent.
CONFORMANCE_DIR = os.path.abspath(os.environ.get("KEX_CONFORMANCE_DIR") or os.path.join(
    HERE, "..", "..", "..", "shared", "fixtures"))
PKZIP = os.path.join(CONFORMANCE_DIR, "pkzip")
BENCH_DATA = os.path.normpath(os.path.join(CONFORMANCE_DIR, "..", "bench"))
UPDATE = os.environ.get("KEX_UPDATE_EXPECTED") == "1"
WINDOWS = os.environ.get("KEX_TARGET") == "windows"


# The status of a module whose every test was skipped (CTest's
# SKIP_RETURN_CODE for the e2e tests).
SKIP_STATUS = 77


class Skipped(Exception):
    """Raised by skip(): the test does not apply to this target."""


def skip(reason):
    raise Skipped(reason)


def _test_id():
    """MODULE.FUNCTION of the test function running (the nearest caller
    named test_*)."""
    frame = sys._getframe(1)
    while frame is not None and not frame.f_code.co_name.startswith("test_"):
        frame = frame.f_back
    script = os.path.abspath(sys.argv[0])
    module = "%s.%s" % (os.path.basename(os.path.dirname(script)),
                        os.path.splitext(os.path.basename(script))[0])
    return "%s.%s" % (module, frame.f_code.co_name if frame else "?")


def conformance_archives(folder, names):
    """The paths of the named conformance archives in folder (PKZIP or
    BENCH_DATA).  When one is missing the test is skipped: the reason names
    the folder, and a line "TEST: REASON" is appended to the file that
    $KEX_SKIP_LOG names, which the test command sums up."""
    paths = [os.path.join(folder, n) for n in names]
    missing = [n for n, p in zip(names, paths) if not os.path.isfile(p)]
    if missing:
        reason = "conformance archives absent: %s (KEX_CONFORMANCE_DIR)" % os.path.normpath(folder)
        if os.environ.get("KEX_SKIP_LOG"):
            with open(os.environ["KEX_SKIP_LOG"], "a") as log:
                log.write("%s: %s\n" % (_test_id(), reason))
        skip(reason)
    return paths


# The PKZIP archives, written by PKZIP 0.8, 1.10 and 2.04 (15 members each).
PKZIP_ARCHIVES = ["PKZ110EI.ZIP", "PKZ204E0.ZIP", "PKZ204EN.ZIP", "PKZ204EX.ZIP", "PKZ80A1.ZIP",
                  "PKZ80B1.ZIP", "PKZ80B2.ZIP", "PKZ80B3.ZIP", "PKZ80B4.ZIP"]
# The benchmark archives, the same 831 files shrunk, reduced and imploded.
BENCH_ARCHIVES = ["hw_implode.zip", "hw_reduce.zip", "hw_shrink.zip"]


def from_target_text(data, stream):
    """The bytes a text stream of the target was given.  On Windows every LF
    written becomes CR LF; that is undone exactly, and a bare LF (which no
    text stream writes) fails the test."""
    if not WINDOWS:
        return data
    native = data.replace(b"\r\n", b"\n")
    if native.replace(b"\n", b"\r\n") != data:
        raise AssertionError("standard %s has a line end without CR:\n%s" % (
            stream, data.decode("latin-1")))
    return native


class Result:
    def __init__(self, out, err, status):
        self.out, self.err, self.status = out, err, status

    def __repr__(self):
        return "status %d\n--- out\n%s\n--- err\n%s" % (
            self.status, self.out.decode("latin-1"), self.err.decode("latin-1"))


def program(name="kextra"):
    """Path of the built program under another of its names (kexlist)."""
    directory, base = os.path.split(KEXTRA)
    return os.path.join(directory, base.replace("kextra", name))


def run(args, cwd=None, stdin=b"", name="kextra", timeout=120, raw_out=False):
    """raw_out: standard output carries member data (-c, -p), which is
    written in binary mode and so is compared as it came."""
    command = RUNNER + [program(name)] + list(args)
    if WINDOWS and name == "kexlist":
        # Wine hands a program its own name as a full path with '\', and
        # the engine looks for "kexlist" only after the last '/': the report
        # mode is reached with -Z there, as on Windows from a full path.
        command = RUNNER + [program("kextra"), "-Z"] + list(args)
    proc = subprocess.run(command, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    out = proc.stdout if raw_out else from_target_text(proc.stdout, "output")
    return Result(out, from_target_text(proc.stderr, "error"), proc.returncode)


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def expect(name, result, replace=None):
    """Compare result with expected/NAME.*.  replace maps byte strings that
    vary between runs (temporary paths) to fixed ones first."""
    out, err = result.out, result.err
    for old, new in (replace or {}).items():
        old = old.encode() if isinstance(old, str) else old
        new = new.encode() if isinstance(new, str) else new
        out, err = out.replace(old, new), err.replace(old, new)
    status = b"%d\n" % result.status
    files = {"out": out, "err": err, "status": status}
    if UPDATE:
        if WINDOWS:
            raise AssertionError("expected files are written from the native kextra")
        os.makedirs(EXPECTED, exist_ok=True)
        for ext, data in files.items():
            with open(os.path.join(EXPECTED, "%s.%s" % (name, ext)), "wb") as f:
                f.write(data)
        return
    for ext, data in files.items():
        want = _read(os.path.join(EXPECTED, "%s.%s" % (name, ext)))
        if want != data:
            raise AssertionError("%s.%s differs\n--- expected\n%s\n--- got\n%s" % (
                name, ext, want.decode("latin-1"), data.decode("latin-1")))


def check(condition, message="check failed"):
    if not condition:
        raise AssertionError(message)


class UnseekableOutput(io.RawIOBase):
    """An output that cannot seek, as a pipe: a ZIP writer puts each
    member's sizes after its data (general purpose bit 3).  The bytes
    written are in data."""

    def __init__(self):
        super().__init__()
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


class TempDir:
    """A temporary directory that is removed afterwards: with TempDir() as d."""
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="kex-")
        return self.path

    def __exit__(self, *exc):
        for root, dirs, files in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
            for f in files:
                try:
                    os.chmod(os.path.join(root, f), 0o644)
                except OSError:
                    pass
        shutil.rmtree(self.path, ignore_errors=True)


def write_zip(path, members, compression=zipfile.ZIP_STORED, **kw):
    """members: list of (name, bytes) or (ZipInfo, bytes)."""
    with zipfile.ZipFile(path, "w", compression, **kw) as z:
        for name, data in members:
            z.writestr(name, data)
    return path


FIXED_TIME = (2002, 3, 1, 14, 0, 0)


def zip_bytes(members, comment=b"", compression=zipfile.ZIP_STORED):
    """An archive built in memory; members as for write_zip.  Members given
    by name get a fixed time (1 March 2002, 14:00), so listings are stable."""
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for name, data in members:
            if isinstance(name, str):
                name = zipfile.ZipInfo(name, FIXED_TIME)
                name.compress_type = compression
            z.writestr(name, data)
        z.comment = comment
    return buffer.getvalue()


def dos_style_archive():
    """An archive written with zipfile in the manner of a DOS archiver, for
    the tests of listing and report layout that must not depend on the
    conformance archives: host FAT, upper-case names (two in folders),
    fixed times over three decades, text and binary members, stored members
    and deflated ones with each level flag (normal, maximum, fast, super
    fast), an empty member, one of 2.4 MB, one that compresses to 100% and
    one that grows."""
    import io
    import random
    rng = random.Random(2004)
    words = [bytes(rng.choice(b"etaoinshrdlucmfwyp") for _ in range(rng.randint(2, 8)))
             for _ in range(300)]

    def text(lines):
        return b"".join(b" ".join(rng.choice(words) for _ in range(rng.randint(4, 12))) + b"\r\n"
                        for _ in range(lines))

    binary = b"".join(bytes(rng.getrandbits(8) for _ in range(64)) * rng.randint(1, 40)
                      for _ in range(2400))[:2426368]
    members = [
        # name, time, data, method, level flag
        ("DIAL.VRX", (1994, 11, 3, 9, 15, 4), text(40), zipfile.ZIP_DEFLATED, 0),
        ("EMPTY.TXT", (2002, 3, 1, 14, 0, 0), b"", zipfile.ZIP_STORED, 0),
        ("LOGO.BMP", (2012, 9, 19, 14, 11, 0), b"\0" * 750054, zipfile.ZIP_DEFLATED, 6),
        ("MANUAL.DOC", (2012, 9, 19, 14, 23, 58), text(900), zipfile.ZIP_DEFLATED, 2),
        ("NOISE.DAT", (1999, 12, 31, 23, 59, 58), bytes(rng.getrandbits(8) for _ in range(3000)),
         zipfile.ZIP_DEFLATED, 4),
        ("OPTIONS/MODEM.INI", (2001, 6, 30, 8, 0, 0), b"[Modem]\r\nPort=COM2\r\n",
         zipfile.ZIP_STORED, 0),
        ("PHONEBK", (2016, 3, 22, 8, 55, 12), b"Norvik BBS;555-0100\r\n", zipfile.ZIP_STORED, 0),
        ("README.TXT", (2016, 3, 22, 8, 56, 2), text(120), zipfile.ZIP_DEFLATED, 0),
        ("SCRIPT/LOGIN.VRX", (2002, 3, 1, 14, 0, 0), text(3), zipfile.ZIP_STORED, 0),
        ("VOK.EXE", (2016, 3, 22, 8, 55, 0), binary, zipfile.ZIP_DEFLATED, 4),
    ]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, when, data, method, level_flag in members:
            info = zipfile.ZipInfo(name, when)
            info.create_system = 0
            info.external_attr = 0x20
            # Marked as text, as PKZIP marks members it finds to be text.
            info.internal_attr = 1 if name.endswith((".DOC", ".INI", ".TXT", ".VRX")) else 0
            info.compress_type = method
            z.writestr(info, data, compresslevel=9)
            # The central directory is written from info at the end; the
            # local header is written now and patched below.
            info.flag_bits |= level_flag
        headers = [(i.header_offset, i.flag_bits) for i in z.infolist()]
    data = bytearray(buffer.getvalue())
    for offset, flags in headers:
        struct.pack_into("<H", data, offset + 6, flags)
    return bytes(data)


def patch_end(data, **fields):
    """data with fields of its end record (the last one in it) replaced:
    disk, start_disk, entries, size, offset, comment_length."""
    at = data.rfind(b"PK\x05\x06")
    names = ("disk", "start_disk", "entries_disk", "entries", "size", "offset", "comment_length")
    values = dict(zip(names, struct.unpack("<HHHHIIH", data[at + 4:at + 22])))
    for key, value in fields.items():
        values[key] = value
    if "entries" in fields and "entries_disk" not in fields:
        values["entries_disk"] = fields["entries"]
    record = struct.pack("<HHHHIIH", *(values[n] for n in names))
    return data[:at + 4] + record + data[at + 22:]


def central_only_zip(entries, comment=b""):
    """An archive made of a central directory alone (at offset 0) and its
    end record, for listing cases no archiver writes.  entries: dicts with
    name (bytes) and any of usize, csize, host, flags, method, ext (external
    attributes), comment, crc, date, time."""
    central = b""
    for e in entries:
        name, note = e["name"], e.get("comment", b"")
        central += b"PK\x01\x02" + struct.pack(
            "<BBBBHHHHIIIHHHHHII", 20, e.get("host", 3), 20, 0, e.get("flags", 0), e.get("method", 0),
            e.get("time", 0x7000), e.get("date", (22 << 9) | (3 << 5) | 1), e.get("crc", 0x12345678),
            e.get("csize", 0), e.get("usize", 0), len(name), 0, len(note), 0, 0, e.get("ext", 0), 0)
        central += name + note
    return central + end_record(len(entries), len(central), 0, comment)


def stored_members(path):
    """(info, the local header's DOS time, the member's bytes as stored) of
    every member of the archive at path."""
    with open(path, "rb") as f:
        raw = f.read()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            at = info.header_offset
            name_length, extra_length = struct.unpack("<HH", raw[at + 26:at + 30])
            start = at + 30 + name_length + extra_length
            dos_time = struct.unpack("<H", raw[at + 10:at + 12])[0]
            yield info, dos_time, raw[start:start + info.compress_size]


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def end_record(entries, size, offset, comment=b"", disk=0, start_disk=0):
    return (b"PK\x05\x06" + struct.pack("<HHHHIIH", disk, start_disk, entries, entries,
                                        size, offset, len(comment)) + comment)


def run_module(namespace):
    tests = sorted((n, f) for n, f in namespace.items() if n.startswith("test_") and callable(f))
    only = sys.argv[1:]
    passed = failed = skipped = 0
    for name, function in tests:
        if only and name not in only:
            continue
        try:
            function()
            passed += 1
        except Skipped as reason:
            skipped += 1
            print("SKIP %s: %s" % (name, reason))
        except Exception:
            failed += 1
            print("FAIL %s" % name)
            traceback.print_exc(file=sys.stdout)
    print("%d passed, %d failed" % (passed, failed) + (", %d skipped" % skipped if skipped else ""))
    if failed or passed + skipped == 0:
        sys.exit(1)
    # Everything skipped: CTest shows the module as skipped, not passed.
    sys.exit(SKIP_STATUS if skipped and not passed else 0)
