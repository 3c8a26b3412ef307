"""Byte-exact ZIP archives for the report-mode tests.

The report mode shows central directory fields that ordinary archivers
rarely write (VMS protection, Amiga bits, OS/2 extended attributes, odd
methods, multi-part end records), so the tests write archives field by
field.  The member data is never decompressed by the report mode; it only
has to take the room the sizes say.
"""
import struct


class Entry:
    """One member: every central directory field can be given."""

    def __init__(self, name, data=b"", host=3, version=20, needed=20, needed_host=0,
                 flags=0, method=0, time=0x5200, date=0x2c2f, crc=0x12345678,
                 compressed=None, uncompressed=None, extra=b"", comment=b"",
                 disk=0, internal=0, external=0):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.data = data
        self.host, self.version, self.needed, self.needed_host = host, version, needed, needed_host
        self.flags, self.method, self.time, self.date, self.crc = flags, method, time, date, crc
        self.compressed = len(data) if compressed is None else compressed
        self.uncompressed = len(data) if uncompressed is None else uncompressed
        self.extra, self.comment = extra, comment
        self.disk, self.internal, self.external = disk, internal, external


def unix(mode):
    """External attributes of a Unix mode."""
    return mode << 16


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def dos_time(hour, minute, second):
    return (hour << 11) | (minute << 5) | (second // 2)


def build(entries, comment=b"", disk=0, start_disk=0, entries_here=None, total=None,
          prefix=b"", central_size=None, cut_comment=0):
    """The archive's bytes.  total and entries_here override the end record's
    counts, central_size its recorded directory size; cut_comment leaves
    that many bytes of the archive comment out of the file."""
    body = bytearray(prefix)
    offsets = []
    for e in entries:
        offsets.append(len(body) - len(prefix))
        body += b"PK\x03\x04" + struct.pack(
            "<BBHHHHIIIHH", e.needed, e.needed_host, e.flags, e.method, e.time, e.date,
            e.crc, e.compressed, e.uncompressed, len(e.name), 0) + e.name + e.data
    central_offset = len(body) - len(prefix)
    central = bytearray()
    for e, offset in zip(entries, offsets):
        central += b"PK\x01\x02" + struct.pack(
            "<BBBBHHHHIIIHHHHHII", e.version, e.host, e.needed, e.needed_host, e.flags,
            e.method, e.time, e.date, e.crc, e.compressed, e.uncompressed, len(e.name),
            len(e.extra), len(e.comment), e.disk, e.internal, e.external, offset)
        central += e.name + e.extra + e.comment
    body += central
    count = len(entries) if total is None else total
    here = count if entries_here is None else entries_here
    size = len(central) if central_size is None else central_size
    body += b"PK\x05\x06" + struct.pack("<HHHHIIH", disk, start_disk, here, count, size,
                                        central_offset, len(comment))
    body += comment[:len(comment) - cut_comment]
    return bytes(body)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path
