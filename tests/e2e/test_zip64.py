"""Zip64 end records: an archive of 70,000 members (Python's zipfile writes
the Zip64 end record and its locator, the end record holding 0xFFFF) lists,
tests and reports every member; the same with bytes in front of it (the
locator then in another block of the file than the end record); a Zip64
end record whose central directory lies beyond the engine's 2 GiB offsets
is refused with a message."""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (FIXED_TIME, WINDOWS, Result, TempDir, check, expect, run,  # noqa: E402
                     run_module, write_file)

MEMBERS = 70000


def many_members(path):
    with zipfile.ZipFile(path, "w") as z:
        for i in range(MEMBERS):
            z.writestr(zipfile.ZipInfo("m%05d" % i, FIXED_TIME), b"%d" % (i % 10))
        z.comment = b"seventy thousand members"
    with open(path, "rb") as f:
        data = f.read()
    end = data.rfind(b"PK\x05\x06")
    check(data[end - 20:end - 16] == b"PK\x06\x07" and data[end + 10:end + 12] == b"\xff\xff",
          "zipfile wrote no Zip64 end record")
    return data


def test_seventy_thousand_members():
    with TempDir() as d:
        data = many_members(os.path.join(d, "many.zip"))
        # Bytes in front that put the end record 10 bytes into a 2048-byte
        # block of the file: the locator before it lies in the block before.
        end = data.rfind(b"PK\x05\x06")
        write_file(os.path.join(d, "shifted.zip"), b"\0" * ((-end) % 2048 + 10) + data)
        runs = [["-l", "many.zip", "m0000[01]", "m6553[4-6]", "m69999"],
                ["-t", "many.zip", "m69998"], ["-tq", "many.zip"], ["-v", "many.zip", "m69999"],
                ["-tq", "shifted.zip"], ["-p", "many.zip", "m69999", "m65536"], ["-z", "many.zip"],
                ["-z", "shifted.zip"]]
        out, err, worst = b"", b"", 0
        for args in runs:
            r = run(args, cwd=d)
            head = ("$ kextra %s  [status %d]\n" % (" ".join(args), r.status)).encode()
            out, err, worst = out + head + r.out, err + head + r.err, max(worst, r.status)
        for args in (["-h", "many.zip", "m69999"], ["-t", "many.zip", "m6999*"],
                     ["-v", "many.zip", "m69999"]):
            r = run(args, cwd=d, name="kexlist")
            head = ("$ kexlist %s  [status %d]\n" % (" ".join(args), r.status)).encode()
            out, err, worst = out + head + r.out, err + head + r.err, max(worst, r.status)
        expect("zip64_many_members", Result(out, err, worst))
        if WINDOWS:
            return  # 70,000 files under Wine take minutes; -t has read them all
        with TempDir() as x:
            r = run(["-qq", os.path.join(d, "many.zip"), "-d", x])
            check(r.status == 0 and len(os.listdir(x)) == MEMBERS, repr(r))
            with open(os.path.join(x, "m69999"), "rb") as f:
                check(f.read() == b"9")


def test_a_directory_offset_past_the_end_of_the_file():
    # One stored member; the Zip64 end record claims the directory at
    # 3 GiB, the end record holds 0xFFFFFFFF for its offset.  The member
    # asks for version 4.5 without a Zip64 field: it is skipped as before.
    with TempDir() as d:
        local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 45, 0, 0, 0x7000, 0x2c61, 0, 0, 0, 1,
                                            0) + b"a"
        central = b"PK\x01\x02" + struct.pack("<BBHHHHHIIIHHHHHII", 45, 3, 45, 0, 0, 0x7000,
                                              0x2c61, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0) + b"a"
        zip64_at = len(local) + len(central)
        zip64_end = b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, 1, 1, len(central),
                                                3 << 30)
        locator = b"PK\x06\x07" + struct.pack("<IQI", 0, zip64_at, 1)
        end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), 0xFFFFFFFF, 0)
        write_file(os.path.join(d, "far.zip"), local + central + zip64_end + locator + end)
        expect("zip64_directory_too_far", run(["-t", "far.zip"], cwd=d))


if __name__ == "__main__":
    run_module(globals())
