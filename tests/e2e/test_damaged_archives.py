"""Damaged archives, one for each message about an archive's structure that
no other archive in the suite produces: a central directory that is not
where the end record says, header fields that run past the end of the file,
and an archive that cannot be opened.  Each is written here, a few hundred
bytes at most, and tested with -t (the listing reads the same fields but
names no field in its messages).  A failed read of the archive and a lack of
memory cannot be brought about through an archive; the unit tests cause
them (input_test.cpp, no_memory_test.cpp)."""
import os
import socket
import struct
import zlib

from harness import (WINDOWS, TempDir, end_record, expect, patch_end, run, run_module, skip, write_file,
                     zip_bytes)

NAME = b"a.txt"
DATA = b"member data\n"


def local_header(name_length=len(NAME), extra_length=0):
    return b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, 0, 0x6000, 0x2C61, zlib.crc32(DATA),
                                       len(DATA), len(DATA), name_length, extra_length)


def central_header(offset, name_length=len(NAME), extra_length=0, comment_length=0):
    return b"PK\x01\x02" + struct.pack("<BBBBHHHHIIIHHHHHII", 20, 3, 20, 0, 0, 0, 0x6000, 0x2C61,
                                       zlib.crc32(DATA), len(DATA), len(DATA), name_length,
                                       extra_length, comment_length, 0, 0, 0, offset)


def central_cut_short(tail):
    """The member, its end record, and then the central directory, which
    ends the file with tail: a central header whose next field lies past
    the end.  The recorded size of -22 (modulo 2**32) makes offset plus
    size land on the end record, so no offset correction is made."""
    body = local_header() + NAME + DATA
    return body + end_record(1, 0x100000000 - 22, len(body) + 22) + tail


def local_cut_short(tail):
    """A central directory at offset 0 and its end record, followed by the
    member's local header, which ends the file with tail."""
    offset = len(central_header(0) + NAME) + 22
    central = central_header(offset) + NAME
    return central + end_record(1, len(central), 0) + tail


def comment_past_end():
    """A file comment of 65535 bytes recorded in a file of 120: skipping it
    ends past the file's last block."""
    body = local_header() + NAME + DATA
    central = central_header(0, comment_length=65535) + NAME
    return body + central + end_record(1, len(central), len(body))


def central_directory_nowhere():
    """Offset and size add up to the end record's place, but the offset
    points into the member (no central header there)."""
    data = zip_bytes([("a.txt", DATA)])
    end = data.rfind(b"PK\x05\x06")
    return patch_end(data, offset=1, size=end - 1)


def archive(data):
    return lambda path: write_file(path, data)


def socket_file(path):
    """A socket in the file system: it exists and is no directory, but
    opening it fails, also for root, whom no permission stops.  The name
    stays when the socket is closed."""
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.close()


CASES = [
    # expected files, what makes a.zip, and why the case cannot run under
    # Wine (None: it can)
    ("damaged_central_directory_nowhere", archive(central_directory_nowhere()), None),
    ("damaged_central_name_past_end", archive(central_cut_short(central_header(0))), None),
    ("damaged_central_extra_past_end",
     archive(central_cut_short(central_header(0, extra_length=8) + NAME)), None),
    ("damaged_central_comment_past_end", archive(comment_past_end()), None),
    ("damaged_local_name_past_end", archive(local_cut_short(local_header())), None),
    ("damaged_local_extra_past_end",
     archive(local_cut_short(local_header(extra_length=8) + NAME)), None),
    ("damaged_cannot_open", socket_file,
     "under Wine a socket looks like a missing file, and no file permission keeps root "
     "from a file"),
]


def case_test(name, make, not_on_windows):
    def test():
        if WINDOWS and not_on_windows:
            skip(not_on_windows)
        with TempDir() as d:
            make(os.path.join(d, "a.zip"))
            expect(name, run(["-t", "a.zip"], cwd=d))
    return test


for case in CASES:
    globals()["test_" + case[0]] = case_test(*case)


if __name__ == "__main__":
    run_module(globals())
