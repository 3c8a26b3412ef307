"""Archives of the legacy methods written by the project's own encoders
(tests/encoders, program kex_make_zip), and the fixed-seed data the tests
put in them.

make_zip(path, members) writes an archive; members is a list of (method,
name, bytes), method one of stored, shrink, reduce1 ... reduce4, implode,
implode-lit, implode8k, implode8k-lit.  The writer is $KEX_MAKE_ZIP (the
Windows suite points it at the native build's), else kex_make_zip beside
$KEXTRA.
"""
import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

LEGACY_METHODS = ["shrink", "reduce1", "reduce2", "reduce3", "reduce4", "implode", "implode-lit",
                  "implode8k", "implode8k-lit"]
METHOD_NUMBER = {"stored": 0, "shrink": 1, "reduce1": 2, "reduce2": 3, "reduce3": 4,
                 "reduce4": 5, "implode": 6, "implode-lit": 6, "implode8k": 6,
                 "implode8k-lit": 6}


def make_zip_program():
    given = os.environ.get("KEX_MAKE_ZIP")
    if given:
        return given
    kextra = os.environ.get("KEXTRA", os.path.join(HERE, "..", "..", "build", "kextra"))
    return os.path.join(os.path.dirname(os.path.abspath(kextra)), "kex_make_zip")


def make_zip(path, members):
    with tempfile.TemporaryDirectory(prefix="kex-members-") as d:
        args, current = [make_zip_program(), path], None
        for i, (method, name, data) in enumerate(members):
            source = os.path.join(d, "%d" % i)
            with open(source, "wb") as f:
                f.write(data)
            if method != current:
                args.append(method)
                current = method
            args.append("%s=%s" % (name, source))
        subprocess.run(args, check=True)
    return path


# --- Data of fixed seeds ------------------------------------------------------

WORDS = [b"the ", b"setup ", b"archive ", b"member ", b"shrunk ", b"data ", b"of ", b"a ",
         b"\r\n", b"VOK ", b"and ", b"code ", b"table ", b"\x90", b"window "]


def random_bytes(n, seed):
    return random.Random(seed).randbytes(n)


def words(n, seed):
    r = random.Random(seed)
    out = bytearray()
    while len(out) < n:
        out += WORDS[r.randrange(len(WORDS))]
    return bytes(out[:n])


def runs(n, seed):
    """Runs of one byte (0, 144 among them) between random stretches."""
    r = random.Random(seed)
    out = bytearray()
    while len(out) < n:
        out += bytes([r.choice([0, 144, r.randrange(256)])]) * r.randrange(1, 700)
        out += r.randbytes(r.randrange(40))
    return bytes(out[:n])


def periodic(n, period, seed):
    block = random_bytes(period, seed)
    return (block * (n // period + 1))[:n]


KINDS = {"random": random_bytes, "words": words, "runs": runs,
         "period8k": lambda n, seed: periodic(n, 8192, seed)}
