"""Encrypted members: the traditional PKWARE cipher and WinZip AES.

The archives are written here: by 7-Zip (both kinds) and by the small
writers below, for what 7-Zip does not make (members whose CRC follows the
data, AE-1, the legacy methods inside the traditional cipher, from data
packed by the project's encoders, damaged data).  The writers' random parts (the traditional header, the AES salt)
are fixed, so that the messages compare with expected files.  The Windows
build has no libcrypto: it reads the traditional cipher and refuses AES
members as it always did.
"""
import ctypes
import ctypes.util
import hashlib
import hmac
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (KEXTRA, RUNNER, WINDOWS, TempDir, check, expect, program,  # noqa: E402
                     run, run_module, skip, stored_members, write_file)
from legacy_archives import LEGACY_METHODS, make_zip, make_zip_program  # noqa: E402

PASSWORD = "Gr0ss-Gl0ckner"
TEXT = b"".join(b"line %05d of a member that is worth protecting\n" % i for i in range(3000))

# ---- the traditional cipher ----

CRC_TABLE = []
for n in range(256):
    c = n
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    CRC_TABLE.append(c)


class Keys:
    def __init__(self, password):
        self.k = [305419896, 591751049, 878082192]
        for b in password:
            self.update(b)

    def update(self, b):
        k = self.k
        k[0] = CRC_TABLE[(k[0] ^ b) & 0xFF] ^ (k[0] >> 8)
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = CRC_TABLE[(k[2] ^ (k[1] >> 24)) & 0xFF] ^ (k[2] >> 8)

    def encrypt(self, data):
        out = bytearray()
        for b in data:
            t = (self.k[2] | 2) & 0xFFFF
            out.append(b ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(b)
        return bytes(out)

    def decrypt(self, data):
        out = bytearray()
        for c in data:
            t = (self.k[2] | 2) & 0xFFFF
            out.append(c ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(out[-1])
        return bytes(out)


def traditional(data, password, check_byte):
    """The 12-byte header (fixed filler, then the check byte) and data,
    encrypted."""
    keys = Keys(password.encode())
    return keys.encrypt(bytes(range(0x41, 0x4C)) + bytes([check_byte]) + data)


# ---- WinZip AES ----

def _libcrypto():
    name = ctypes.util.find_library("crypto")
    if not name:
        return None
    lib = ctypes.CDLL(name)
    lib.EVP_CIPHER_CTX_new.restype = ctypes.c_void_p
    for f in ("EVP_aes_128_ecb", "EVP_aes_192_ecb", "EVP_aes_256_ecb"):
        getattr(lib, f).restype = ctypes.c_void_p
    lib.EVP_EncryptInit_ex.argtypes = [ctypes.c_void_p] * 5
    lib.EVP_CIPHER_CTX_set_padding.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.EVP_EncryptUpdate.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                      ctypes.POINTER(ctypes.c_int), ctypes.c_char_p, ctypes.c_int]
    lib.EVP_CIPHER_CTX_free.argtypes = [ctypes.c_void_p]
    return lib


LIBCRYPTO = _libcrypto()


def aes_ctr(key, data):
    """WinZip's counter mode: little-endian block counter from 1."""
    lib = LIBCRYPTO
    blocks = (len(data) + 15) // 16
    counters = b"".join(struct.pack("<QQ", i + 1, 0) for i in range(blocks))
    ctx = lib.EVP_CIPHER_CTX_new()
    kind = {16: lib.EVP_aes_128_ecb, 24: lib.EVP_aes_192_ecb, 32: lib.EVP_aes_256_ecb}[len(key)]()
    lib.EVP_EncryptInit_ex(ctx, kind, None, key, None)
    lib.EVP_CIPHER_CTX_set_padding(ctx, 0)
    out = ctypes.create_string_buffer(len(counters) + 32)
    produced = ctypes.c_int(0)
    lib.EVP_EncryptUpdate(ctx, out, ctypes.byref(produced), counters, len(counters))
    lib.EVP_CIPHER_CTX_free(ctx)
    stream = out.raw[:len(data)]
    return bytes(a ^ b for a, b in zip(data, stream))


def aes(data, password, strength):
    """Salt, verifier, encrypted data and authentication code."""
    key_size = 8 * (strength + 1)
    salt = bytes(range(1, 4 * (strength + 1) + 1))
    derived = hashlib.pbkdf2_hmac("sha1", password.encode(), salt, 1000, 2 * key_size + 2)
    cipher = aes_ctr(derived[:key_size], data)
    code = hmac.new(derived[key_size:2 * key_size], cipher, "sha1").digest()[:10]
    return salt + derived[2 * key_size:] + cipher + code


def aes_extra(version, strength, method):
    return struct.pack("<HHH2sBH", 0x9901, 7, version, b"AE", strength, method)


# ---- a writer of archives whose data is given as stored ----

TIME, DATE = 0x7123, (22 << 9) | (3 << 5) | 1


def archive(entries):
    """entries: dicts with name, payload (the bytes after the local header),
    crc, usize, method, and optionally flags (bit 0 is always set), extra,
    central_extra (when it differs from the local one), version (needed to
    extract), descriptor (bit 3: sizes after the data)."""
    local = b""
    central = b""
    for e in entries:
        name = e["name"].encode()
        flags = e.get("flags", 0) | 1
        extra = e.get("extra", b"")
        version = e.get("version", 20)
        payload = e["payload"]
        descriptor = e.get("descriptor", False)
        if descriptor:
            flags |= 8
        offset = len(local)
        crc, csize, usize = e["crc"], len(payload), e["usize"]
        lcrc, lcsize, lusize = (0, 0, 0) if descriptor else (crc, csize, usize)
        local += b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", version, flags, e["method"], TIME,
                                             DATE, lcrc, lcsize, lusize, len(name),
                                             len(extra)) + name + extra + payload
        if descriptor:
            local += b"PK\x07\x08" + struct.pack("<III", crc, csize, usize)
        extra = e.get("central_extra", extra)
        central += b"PK\x01\x02" + struct.pack(
            "<BBHHHHHIIIHHHHHII", 20, 3, version, flags, e["method"], TIME, DATE, crc, csize,
            usize, len(name), len(extra), 0, 0, 0, 0o100644 << 16, offset) + name + extra
    return local + central + b"PK\x05\x06" + struct.pack(
        "<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(local), 0)


def deflated(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def traditional_entry(name, data, method=8, descriptor=False, password=PASSWORD):
    crc = zlib.crc32(data)
    packed = deflated(data) if method == 8 else data
    check_byte = (TIME >> 8) if descriptor else crc >> 24
    return dict(name=name, payload=traditional(packed, password, check_byte), crc=crc,
                usize=len(data), method=method, descriptor=descriptor)


def aes_entry(name, data, strength=3, version=2, method=8, password=PASSWORD, crc=None):
    packed = deflated(data) if method == 8 else data
    if crc is None:
        crc = 0 if version == 2 else zlib.crc32(data)
    return dict(name=name, payload=aes(packed, password, strength), crc=crc, usize=len(data),
                method=99, version=51, extra=aes_extra(version, strength, method))


def need_aes_writer():
    if LIBCRYPTO is None:
        skip("no libcrypto for the test's own AES writer")


def need_7zz():
    if shutil.which("7zz") is None:
        skip("7zz is not installed (scripts/install-deps.sh installs it)")


def extracted(root):
    found = {}
    for directory, _, files in os.walk(root):
        for f in files:
            path = os.path.join(directory, f)
            with open(path, "rb") as handle:
                found[os.path.relpath(path, root)] = handle.read()
    return found


MEMBERS = {"notes.txt": TEXT, "empty.txt": b"", "tiny.bin": b"\x00\x01\x02"}


def passes_check_byte(path, password):
    """Whether the traditional header of some member of path takes password
    (its last byte decrypts to the check byte): a wrong password does so
    for one header in 256, since 7-Zip draws each header at random."""
    for info, dos_time, stored in stored_members(path):
        header = Keys(password.encode()).decrypt(stored[:12])
        check_byte = (dos_time >> 8) if info.flag_bits & 8 else info.CRC >> 24
        if header[11] == check_byte:
            return True
    return False


def seven_zip(d, name, method, files=MEMBERS, extra=()):
    source = os.path.join(d, "src-" + name)
    os.makedirs(source, exist_ok=True)
    for f, data in files.items():
        write_file(os.path.join(source, f), data)
    path = os.path.join(d, name)
    subprocess.run(["7zz", "a", "-tzip", "-p" + PASSWORD, "-mem=" + method] + list(extra) +
                   [path] + sorted(files), cwd=source, check=True, stdout=subprocess.DEVNULL)
    return path


# ---- the tests ----

def test_seven_zip_archives_with_right_wrong_and_missing_passwords():
    need_7zz()
    with TempDir() as d:
        for method in ("ZipCrypto", "AES128", "AES192", "AES256"):
            for level in ("-mx0", "-mx5"):
                path = seven_zip(d, "%s%s.zip" % (method, level), method, extra=[level])
                # The wrong password below must fail every member's check,
                # so an archive whose random header takes it is written anew.
                for _ in range(20):
                    if method != "ZipCrypto" or not passes_check_byte(path, PASSWORD + "x"):
                        break
                    os.remove(path)
                    path = seven_zip(d, "%s%s.zip" % (method, level), method, extra=[level])
                is_aes = method.startswith("AES")
                out = os.path.join(d, "out-%s%s" % (method, level))
                right = run(["-P", PASSWORD, path, "-d", out])
                if is_aes and WINDOWS:
                    # No libcrypto: refused exactly as without a password.
                    check(right.status == 1 and b"need PK compat. v5.1" in right.err, right)
                    continue
                check(right.status == 0, (method, level, right))
                check(extracted(out) == MEMBERS, (method, level))
                tested = run(["-t", "-P", PASSWORD, path])
                check(tested.status == 0 and b"No errors detected" in tested.out, tested)
                wrong = run(["-t", "-P", PASSWORD + "x", path])
                check(wrong.status == 2, wrong)
                check(wrong.err.count(b"incorrect password\n") == 3, wrong)
                missing = run(["-t", path])
                check(missing.status == 1, missing)
                check(missing.err.count(b"need PK compat. v5.1" if is_aes else
                                        b"encrypted (not supported)") == 3, missing)


def test_traditional_cipher_around_every_method():
    """Stored and deflated, with and without the CRC after the data (the
    check byte is then the time's), and every legacy method: members packed
    by the project's encoders, their compressed data taken as it is and
    encrypted."""
    entries = [traditional_entry("stored.txt", TEXT, method=0),
               traditional_entry("deflated.txt", TEXT, method=8),
               traditional_entry("stored-bit3.txt", TEXT, method=0, descriptor=True),
               traditional_entry("deflated-bit3.txt", TEXT, method=8, descriptor=True),
               traditional_entry("empty.txt", b"", method=0)]
    want = {e["name"]: TEXT for e in entries}
    want["empty.txt"] = b""
    have_encoders = os.path.exists(make_zip_program())
    with TempDir() as d:
        if have_encoders:
            plain = TEXT[:40000]
            packed_zip = make_zip(os.path.join(d, "legacy.zip"),
                                  [(m, "legacy-%s.bin" % m, plain) for m in LEGACY_METHODS])
            for info, _, packed in stored_members(packed_zip):
                entries.append(dict(name=info.filename,
                                    payload=traditional(packed, PASSWORD, info.CRC >> 24),
                                    crc=info.CRC, usize=len(plain),
                                    method=info.compress_type, flags=info.flag_bits & 6))
                want[info.filename] = plain
        path = write_file(os.path.join(d, "t.zip"), archive(entries))
        result = run(["-P", PASSWORD, path, "-d", os.path.join(d, "out")])
        check(result.status == 0, result)
        check(extracted(os.path.join(d, "out")) == want)
        if have_encoders:
            for verb in (b"unshrinking", b"unreducing", b"exploding"):
                check(verb in result.out, result)
        wrong = run(["-P", "not it", path, "-d", os.path.join(d, "wrong")])
        check(wrong.status == 2, wrong)
        check(wrong.err.count(b"incorrect password") == len(entries), wrong)
        check(not os.path.exists(os.path.join(d, "wrong")) or
              extracted(os.path.join(d, "wrong")) == {}, "a wrong password left files")
    if not have_encoders:
        skip("kex_make_zip is not built: no legacy methods inside the cipher "
             "(stored and deflated passed)")


def test_messages_of_passwords():
    need_aes_writer()
    data = archive([traditional_entry("plain-text.txt", TEXT), aes_entry("aes-text.txt", TEXT)])
    with TempDir() as d:
        path = write_file(os.path.join(d, "m.zip"), data)
        empty = write_file(os.path.join(d, "empty-password"), b"\n")
        replace = {path: "m.zip"}
        expect("encryption_without_password", run(["-t", path]), replace)
        if WINDOWS:
            return
        expect("encryption_wrong_password", run(["-t", "-P", "wrong", path]), replace)
        expect("encryption_no_password_given", run(["-t", "--password-file", empty, path]),
               replace)
        expect("encryption_right_password", run(["-t", "-P", PASSWORD, path]), replace)


def test_aes_strengths_methods_and_versions():
    need_aes_writer()
    entries = []
    for strength in (1, 2, 3):
        for version in (1, 2):
            for method in (0, 8):
                entries.append(aes_entry("aes%d-ae%d-m%d.txt" % (strength, version, method),
                                         TEXT, strength, version, method))
    entries.append(aes_entry("empty.txt", b"", 1, 1, 0))
    # AE-1 checks the CRC too; AE-2 stores none and checks none.
    bad_crc = aes_entry("ae1-bad-crc.txt", TEXT, 2, 1, 8, crc=zlib.crc32(TEXT) ^ 1)
    ae2_crc = aes_entry("ae2-any-crc.txt", TEXT, 2, 2, 8, crc=0x12345678)
    with TempDir() as d:
        path = write_file(os.path.join(d, "a.zip"), archive(entries + [bad_crc, ae2_crc]))
        out = os.path.join(d, "out")
        result = run(["-P", PASSWORD, path, "-d", out])
        if WINDOWS:
            check(result.status == 1 and result.err.count(b"need PK compat. v5.1") == 15, result)
            return
        check(result.status == 2, result)
        check(b"ae1-bad-crc.txt" in result.out and b"bad CRC" in result.err, result)
        check(result.err.count(b"bad CRC") == 1, result)
        found = extracted(out)
        for e in entries + [ae2_crc]:
            check(found.get(e["name"]) == (b"" if e["name"] == "empty.txt" else TEXT), e["name"])


def test_report_shows_the_aes_extra_field():
    """In every build: the report reads the field, it decrypts nothing."""
    need_aes_writer()
    entries = [aes_entry("ae1-128-stored.txt", TEXT, 1, 1, 0),
               aes_entry("ae2-256-deflated.txt", TEXT, 3, 2, 8),
               traditional_entry("traditional.txt", TEXT)]
    entries[1]["extra"] = struct.pack("<HH", 0x5455, 5) + b"\x01\x00\x00\x00\x40" + \
        entries[1]["extra"]
    with TempDir() as d:
        path = write_file(os.path.join(d, "r.zip"), archive(entries))
        expect("encryption_report_aes", run(["-v", path], name="kexlist"), {path: "r.zip"})


def test_damaged_aes_data_leaves_no_output():
    """A flipped byte in the encrypted data or in the authentication code:
    the member is damaged and nothing of it is written, also to standard
    output; the members around it are extracted."""
    need_aes_writer()
    if WINDOWS:
        skip("the Windows build does not read AES")
    for where in ("data", "code"):
        entries = [aes_entry("before.txt", b"fine\n", 1, 2, 0),
                   aes_entry("victim.txt", TEXT, 3, 1, 8),
                   aes_entry("after.txt", b"fine too\n", 2, 2, 8)]
        payload = bytearray(entries[1]["payload"])
        payload[40 if where == "data" else len(payload) - 3] ^= 0x20
        entries[1]["payload"] = bytes(payload)
        with TempDir() as d:
            path = write_file(os.path.join(d, "damaged.zip"), archive(entries))
            out = os.path.join(d, "out")
            result = run(["-P", PASSWORD, path, "-d", out])
            check(result.status == 2, result)
            check(b"victim.txt:  bad authentication code (encrypted data damaged)\n" in result.err,
                  result)
            check(extracted(out) == {"before.txt": b"fine\n", "after.txt": b"fine too\n"},
                  extracted(out))
            piped = run(["-P", PASSWORD, "-p", path, "victim.txt"], raw_out=True)
            check(piped.status == 2 and piped.out == b"", piped)
            if where == "data":
                expect("encryption_damaged_aes_data", run(["-t", "-P", PASSWORD, path]),
                       {path: "damaged.zip"})


def test_aes_member_without_its_extra_field():
    """Method 99 without the AES field in its central header is not read as
    AES, also after a member that has one (whose field must not count)."""
    need_aes_writer()
    bare = aes_entry("bare.txt", TEXT, 1, 2, 0)
    bare["central_extra"] = b""
    with TempDir() as d:
        path = write_file(os.path.join(d, "bare.zip"),
                          archive([aes_entry("first.txt", TEXT, 1, 2, 0), bare]))
        result = run(["-t", "-P", PASSWORD, path])
        check(result.status == 1, result)
        check(result.err.count(b"need PK compat. v5.1") == (2 if WINDOWS else 1), result)
        check(WINDOWS or b"first.txt                OK" in result.out, result)


def test_cut_short_encrypted_data():
    entries = [dict(traditional_entry("short.txt", b"x", method=0), payload=b"\x01" * 5)]
    if LIBCRYPTO is not None and not WINDOWS:
        entries.append(dict(aes_entry("short-aes.txt", b"x", 3, 2, 0), payload=b"\x02" * 20))
    with TempDir() as d:
        path = write_file(os.path.join(d, "short.zip"), archive(entries))
        result = run(["-t", "-P", PASSWORD, path])
        check(result.status == 2, result)
        check(result.err.count(b"encrypted data cut short (damaged)") == len(entries), result)


def test_password_from_file_and_environment():
    entries = [traditional_entry("a.txt", TEXT)]
    if LIBCRYPTO is not None and not WINDOWS:
        entries.append(aes_entry("b.txt", TEXT, 1, 2, 8))
    with TempDir() as d:
        path = write_file(os.path.join(d, "e.zip"), archive(entries))
        # The first line counts, without its line end (CR LF too).
        password_file = write_file(os.path.join(d, "pw"), PASSWORD.encode() + b"\r\nsecond\n")
        result = run(["-t", "--password-file", password_file, path])
        check(result.status == 0, result)
        no_newline = write_file(os.path.join(d, "pw2"), PASSWORD.encode())
        check(run(["-t", "--password-file", no_newline, path]).status == 0)
        missing = run(["-t", "--password-file", os.path.join(d, "none"), path])
        check(missing.status == 1 and b"error:  cannot read password file" in missing.err,
              missing)
        check(missing.err.count(b"no password given") == len(entries), missing)
        env = dict(os.environ, KEXTRA_PASSWORD=PASSWORD)
        command = RUNNER + [program(), "-t", path]
        by_env = subprocess.run(command, env=env, capture_output=True, stdin=subprocess.DEVNULL)
        check(by_env.returncode == 0, by_env)
        # The command line comes before the environment.
        env["KEXTRA_PASSWORD"] = "wrong"
        by_env = subprocess.run(command[:-1] + ["-P", PASSWORD, path], env=env,
                                capture_output=True, stdin=subprocess.DEVNULL)
        check(by_env.returncode == 0, by_env)
        usage = run(["-P"])
        check(usage.status == 10, usage)


def _read_until(fd, marker, timeout=20):
    got = b""
    end = time.time() + timeout
    while marker not in got and time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            got += chunk
    return got


def test_prompt_on_a_terminal():
    """The question on the terminal: asked once per archive, again for a
    member the answer does not fit, never echoed."""
    if WINDOWS:
        skip("no pseudo-terminal for the Windows build under Wine")
    entries = [traditional_entry("one.txt", TEXT), traditional_entry("two.txt", TEXT)]
    if LIBCRYPTO is not None:
        entries.append(aes_entry("three.txt", TEXT, 2, 1, 8))
    with TempDir() as d:
        path = write_file(os.path.join(d, "p.zip"), archive(entries))
        for answers, status, asked in (([PASSWORD], 0, 1), (["wrong", PASSWORD], 0, 2),
                                       (["wrong", "again wrong", PASSWORD], 2, 3),
                                       ([""], 1, None)):
            master, slave = pty.openpty()
            env = dict(os.environ)
            env.pop("KEXTRA_PASSWORD", None)
            proc = subprocess.Popen(RUNNER + [program(), "-t", path], stdin=slave,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            os.close(slave)
            err = b""
            for answer in answers:
                err += _read_until(proc.stderr.fileno(), b"password: ")
                os.write(master, answer.encode() + b"\n")
            out, rest = proc.communicate(timeout=60)
            err += rest
            echoed = b""
            while select.select([master], [], [], 0.1)[0]:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                echoed += chunk
            os.close(master)
            check(proc.returncode == status, (answers, proc.returncode, out, err))
            for answer in answers:
                if answer:
                    check(answer.encode() not in echoed + out + err, (answer, echoed, err))
            if asked is not None:
                check(err.count(b"password: ") == asked, (answers, err))
                check(err.startswith(b"[%s] one.txt password: " % path.encode()), err)
            else:
                check(err.count(b"no password given") == len(entries), err)


def test_the_password_is_left_nowhere():
    """Output, errors and every file of the extraction: no trace of the
    password, whichever source gave it and whatever went wrong."""
    secret = "Zq7-Unmistakable-Secret"
    entries = [traditional_entry("ok.txt", TEXT, password=secret),
               traditional_entry("other.txt", TEXT, password="another one")]
    if LIBCRYPTO is not None and not WINDOWS:
        damaged = aes_entry("damaged.txt", TEXT, 3, 1, 8, password=secret)
        damaged["payload"] = damaged["payload"][:30] + b"\xff" + damaged["payload"][31:]
        entries += [aes_entry("aes.txt", TEXT, 1, 2, 0, password=secret), damaged]
    with TempDir() as d:
        path = write_file(os.path.join(d, "s.zip"), archive(entries))
        password_file = write_file(os.path.join(d, "pw"), secret.encode() + b"\n")
        runs = []
        for n, how in enumerate((["-P", secret], ["--password-file", password_file], [])):
            out = os.path.join(d, "out%d" % n)
            env = dict(os.environ, KEXTRA_PASSWORD=secret)
            for options in ([], ["-t"], ["-v"], ["-p"]):
                args = options + how + [path] + ([] if options else ["-d", out])
                proc = subprocess.run(RUNNER + [program()] + args, env=env, capture_output=True,
                                      stdin=subprocess.DEVNULL)
                runs.append(proc)
            check(extracted(out).get("ok.txt") == TEXT)
        for proc in runs:
            blob = proc.stdout + proc.stderr
            check(secret.encode() not in blob, blob)
        for directory, dirs, files in os.walk(d):
            for f in files + dirs:
                check(secret not in f, f)
                full = os.path.join(directory, f)
                if full != password_file and os.path.isfile(full):
                    with open(full, "rb") as handle:
                        check(secret.encode() not in handle.read(), full)


def test_libcrypto_missing_only_stops_at_the_first_aes_member():
    """The native kextra opens libcrypto when the first AES member needs it.
    A copy that names a library the system lacks tests other archives as
    ever, and at the first AES member stops with the dynamic loader's own
    message and status (127), as a program linked against a missing library
    does."""
    if WINDOWS:
        skip("the Windows build has no libcrypto")
    need_aes_writer()
    with open(KEXTRA, "rb") as f:
        image = f.read()
    names = set(re.findall(rb"libcrypto\.so\.[0-9][0-9.]*", image))
    if len(names) != 1:
        skip("no libcrypto soname in this kextra")
    soname = names.pop()
    if shutil.which("readelf") is None:
        skip("readelf is not installed")
    dynamic = subprocess.run(["readelf", "-d", KEXTRA], capture_output=True).stdout
    if b"[" + soname + b"]" in dynamic:
        skip("this kextra is linked against libcrypto")
    missing = soname[:-1] + b"Q"
    with TempDir() as d:
        copy = write_file(os.path.join(d, "kextra"), image.replace(soname, missing))
        os.chmod(copy, 0o755)
        plain = write_file(os.path.join(d, "plain.zip"),
                           archive([traditional_entry("traditional.txt", TEXT)]))
        tested = subprocess.run([copy, "-t", "-P", PASSWORD, plain], capture_output=True)
        check(tested.returncode == 0 and b"No errors detected" in tested.stdout, tested)
        entries = [traditional_entry("traditional.txt", TEXT), aes_entry("aes.txt", TEXT)]
        path = write_file(os.path.join(d, "aes.zip"), archive(entries))
        result = subprocess.run([copy, "-t", "-P", PASSWORD, path], capture_output=True)
        check(result.returncode == 127, result)
        check(result.stderr == copy.encode() + b": error while loading shared libraries: " +
              missing + b": cannot open shared object file: No such file or directory\n", result)


if __name__ == "__main__":
    if not KEXTRA:
        sys.exit("KEXTRA is not set")
    run_module(globals())
