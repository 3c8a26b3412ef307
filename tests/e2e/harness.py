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
FIXTURES = os.environ.get("KEX_FIXTURES", os.path.join(HERE, "..", "..", "..", "shared", "fixtures"))
PKZIP = os.path.join(FIXTURES, "pkzip")
BENCH_DATA = os.environ.get("KEX_BENCH_DATA", os.path.join(FIXTURES, "..", "bench"))
UPDATE = os.environ.get("KEX_UPDATE_EXPECTED") == "1"
WINDOWS = os.environ.get("KEX_TARGET") == "windows"


# The status of a module whose every test was skipped (CTest's
# SKIP_RETURN_CODE for the e2e tests).
SKIP_STATUS = 77


class Skipped(Exception):
    """Raised by skip(): the test does not apply to this target."""


def skip(reason):
    raise Skipped(reason)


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
