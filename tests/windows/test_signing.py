"""Signing SETUP.EXE (cmake/sign.cmake, which the build runs after linking
when KEX_SIGN_CERT and KEX_SIGN_KEY are set): throwaway certificates made
with openssl sign a copy of the built program, osslsigncode verifies it, and
any altered byte of the signed file makes the verification fail.  A
signature that does not verify at build time fails the step and leaves the
program unsigned.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
from harness import check, run_module  # noqa: E402
from pe_file import PeFile  # noqa: E402

BUILD = os.environ.get("KEX_BUILD_DIR", "")
SOURCE = os.environ.get("KEX_SOURCE_DIR", os.path.join(HERE, "..", ".."))
SETUP = os.path.join(BUILD, "setup", "SETUP.EXE")
SIGN_SCRIPT = os.path.join(SOURCE, "cmake", "sign.cmake")
PASS_PHRASE = b"throwaway pass phrase\n"


def tool(name):
    path = shutil.which(name)
    check(path is not None, "%s is missing (scripts/install-windows-deps.sh installs it)" % name)
    return path


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def make_certificate(folder, name, pass_file=None):
    """A self-signed code-signing certificate and its key; with pass_file
    the key is stored encrypted under that file's pass phrase."""
    cert = os.path.join(folder, name + ".pem")
    key = os.path.join(folder, name + ".key")
    args = [tool("openssl"), "req", "-x509", "-newkey", "rsa:2048", "-keyout", key, "-out", cert,
            "-days", "2", "-subj", "/CN=VOK test signer %s/O=Norvik Innovative Software" % name,
            "-addext", "extendedKeyUsage=codeSigning",
            "-addext", "keyUsage=critical,digitalSignature"]
    args += ["-passout", "file:" + pass_file] if pass_file else ["-nodes"]
    result = run(args)
    check(result.returncode == 0, "openssl req: %s" % result.stdout.decode(errors="replace"))
    return cert, key


def sign(program, cert, key, ca_file, pass_file=""):
    return run(["cmake", "-DOSSLSIGNCODE=" + tool("osslsigncode"), "-DPROGRAM=" + program,
                "-DCERT=" + cert, "-DKEY=" + key, "-DCA_FILE=" + ca_file,
                "-DPASSWORD_FILE=" + pass_file, "-DDESCRIPTION=VOK Setup", "-P", SIGN_SCRIPT])


def verifies(program, ca_file):
    return run([tool("osslsigncode"), "verify", "-CAfile", ca_file, "-in", program]).returncode == 0


def altered(source, folder, name, offset):
    data = bytearray(open(source, "rb").read())
    data[offset] ^= 0x01
    path = os.path.join(folder, name + ".exe")
    with open(path, "wb") as f:
        f.write(data)
    return path


def der_length(data, start):
    """Bytes of the DER element at start, header included."""
    first = data[start + 1]
    if first < 0x80:
        return 2 + first
    count = first & 0x7F
    return 2 + count + int.from_bytes(data[start + 2:start + 2 + count], "big")


def test_signed_copy_verifies_and_any_altered_byte_breaks_it():
    folder = tempfile.mkdtemp(prefix="kex-signing-")
    try:
        cert, key = make_certificate(folder, "a")
        other_cert, _ = make_certificate(folder, "b")
        program = os.path.join(folder, "SETUP.EXE")
        shutil.copyfile(SETUP, program)
        result = sign(program, cert, key, cert)
        check(result.returncode == 0, "signing: %s" % result.stdout.decode(errors="replace"))
        pe = PeFile(program)
        check(pe.signature_size() > 0, "the signed copy carries no certificate table")
        check(verifies(program, cert), "the signed copy does not verify")
        check(not verifies(program, other_cert),
              "the signed copy verifies against a certificate that did not sign it")

        # One byte each: in the code, in the version resource's description,
        # and in the signature's own encrypted digest (the end of the
        # PKCS#7 blob after the 8-byte WIN_CERTIFICATE header).
        data = pe.data
        text_offset, text_size = pe.section(".text")
        description = data.index("VOK Setup".encode("utf-16-le"))
        table = pe.directory(4)[0]
        blob_end = table + 8 + der_length(data, table + 8)
        for name, offset in [("code", text_offset + text_size // 2),
                             ("version-text", description),
                             ("signature", blob_end - 10)]:
            copy = altered(program, folder, name, offset)
            check(not verifies(copy, cert), "a signed copy with an altered %s byte (offset %#x) "
                  "still verifies" % (name, offset))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def test_encrypted_key_signs_with_its_pass_phrase_file():
    folder = tempfile.mkdtemp(prefix="kex-signing-")
    try:
        pass_file = os.path.join(folder, "pass.txt")
        with open(pass_file, "wb") as f:
            f.write(PASS_PHRASE)
        cert, key = make_certificate(folder, "locked", pass_file)
        check(b"ENCRYPTED" in open(key, "rb").read(), "the test key is not encrypted")
        program = os.path.join(folder, "SETUP.EXE")
        shutil.copyfile(SETUP, program)
        result = sign(program, cert, key, cert, pass_file)
        output = result.stdout.decode(errors="replace")
        check(result.returncode == 0, "signing with the pass phrase file: %s" % output)
        check(PASS_PHRASE.strip().decode() not in output, "the pass phrase appears in the output")
        check(verifies(program, cert), "the copy signed with the encrypted key does not verify")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def test_signature_that_does_not_verify_fails_and_leaves_the_program_unsigned():
    folder = tempfile.mkdtemp(prefix="kex-signing-")
    try:
        cert, key = make_certificate(folder, "a")
        other_cert, _ = make_certificate(folder, "b")
        program = os.path.join(folder, "SETUP.EXE")
        shutil.copyfile(SETUP, program)
        before = open(program, "rb").read()
        result = sign(program, cert, key, other_cert)
        check(result.returncode != 0, "signing succeeded although the verification trusts "
              "another certificate")
        check(b"does not verify" in result.stdout, "no reason given: %s"
              % result.stdout.decode(errors="replace"))
        check(open(program, "rb").read() == before, "the program was changed")
        check(not any(n.endswith(".signed") for n in os.listdir(folder)),
              "a signed copy was left behind: %s" % os.listdir(folder))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    run_module(globals())
