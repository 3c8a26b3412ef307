"""Small archives for the extraction tests, written byte by byte so that
every header field (method, flags, versions, attributes, local signature)
can be set to what a test needs."""
import struct
import zlib


class Member:
    def __init__(self, name, data=b"", method=0, flags=0, version=20, host=3,
                 version_needed=20, host_needed=0, external=0, internal=0,
                 date_time=(2002, 3, 15, 12, 30, 44), crc=None, local_signature=b"PK\x03\x04",
                 descriptor=False, extra=b""):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.data, self.method, self.flags = data, method, flags
        self.version, self.host = version, host
        self.version_needed, self.host_needed = version_needed, host_needed
        self.external, self.internal = external, internal
        self.date_time = date_time
        self.crc = zlib.crc32(data) if crc is None else crc
        self.local_signature = local_signature
        self.descriptor = descriptor
        self.extra = extra  # in the local and the central header
        if descriptor:
            self.flags |= 0x08


def dos_date_time(date_time):
    y, mo, d, h, mi, s = date_time
    return ((y - 1980) << 9) | (mo << 5) | d, (h << 11) | (mi << 5) | (s // 2)


def build(members, prefix=b"", offset_shift=0, central_shift=None):
    """The bytes of an archive; prefix goes in front.  The recorded local
    offsets count offset_shift bytes of it, the recorded central directory
    offset central_shift bytes (the same by default)."""
    if central_shift is None:
        central_shift = offset_shift
    body = bytearray()
    central = bytearray()
    for m in members:
        date, time = dos_date_time(m.date_time)
        offset = len(body) + offset_shift
        size = len(m.data)
        local_crc, local_size = (0, 0) if m.descriptor else (m.crc, size)
        body += m.local_signature + struct.pack(
            "<BBHHHHIIIHH", m.version_needed, m.host_needed, m.flags, m.method, time, date,
            local_crc, local_size, local_size, len(m.name), len(m.extra)) + m.name + m.extra + m.data
        if m.descriptor:
            body += struct.pack("<4sIII", b"PK\x07\x08", m.crc, size, size)
        central += b"PK\x01\x02" + struct.pack(
            "<BBBBHHHHIIIHHHHHII", m.version, m.host, m.version_needed, m.host_needed, m.flags,
            m.method, time, date, m.crc, size, size, len(m.name), len(m.extra), 0, 0, m.internal,
            m.external, offset) + m.name + m.extra
    end = (b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(members), len(members),
                                       len(central), len(body) + central_shift, 0))
    return bytes(prefix) + bytes(body) + bytes(central) + end


def write(path, members, **kw):
    with open(path, "wb") as f:
        f.write(build(members, **kw))
    return path
