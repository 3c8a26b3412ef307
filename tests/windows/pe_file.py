"""A small reader of 32-bit Windows programs (PE32 files) for the tests: the
DLLs named by the import table, the resources, and the version resource's
fields, read from the built file's bytes.

    pe = PeFile(path)
    pe.imports()                       # DLL names as stored
    pe.resource(24, 1)                 # the application manifest's bytes
    pe.version_info()                  # (fixed fields, {block: {key: text}}, translations)
    pe.signature_size()                # bytes of the attribute certificate table (0: unsigned)
"""
import struct

RT_VERSION = 16
RT_MANIFEST = 24
FIXED_INFO_SIGNATURE = 0xFEEF04BD


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        data = self.data
        if data[:2] != b"MZ":
            raise ValueError("%s: no MZ header" % path)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("%s: no PE signature" % path)
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        # The COFF symbol table (file offset, count): zero in a stripped file.
        self.symbol_table = struct.unpack_from("<II", data, pe + 12)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("%s: not a PE32 file" % path)
        directory_count = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(min(directory_count, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, virtual_size, address, raw_size, raw_offset = struct.unpack_from(
                "<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), address,
                                  max(virtual_size, raw_size), raw_offset, raw_size))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for _, address, size, raw_offset, raw_size in self.sections:
            if address <= rva < address + size and rva - address < raw_size:
                return raw_offset + rva - address
        raise ValueError("address %#x lies in no section" % rva)

    def section(self, name):
        """(file offset, size) of the section with that name."""
        for found, _, _, raw_offset, raw_size in self.sections:
            if found == name:
                return raw_offset, raw_size
        raise KeyError(name)

    def text_at(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def imports(self):
        rva, _ = self.directory(1)
        names = []
        if not rva:
            return names
        position = self.offset(rva)
        while True:
            descriptor = struct.unpack_from("<5I", self.data, position)
            if not any(descriptor):
                return names
            names.append(self.text_at(descriptor[3]))
            position += 20

    def signature_size(self):
        # The certificate table's "address" is a file offset, not an RVA.
        return self.directory(4)[1]

    def resources(self):
        """{(type, name, language): bytes}; ids are ints, names strings."""
        rva, _ = self.directory(2)
        found = {}
        if not rva:
            return found
        base = self.offset(rva)

        def walk(offset, path):
            named, numbered = struct.unpack_from("<12xHH", self.data, base + offset)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
                if key & 0x80000000:
                    length = struct.unpack_from("<H", self.data, base + (key & 0x7FFFFFFF))[0]
                    start = base + (key & 0x7FFFFFFF) + 2
                    key = self.data[start:start + 2 * length].decode("utf-16-le")
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, path + (key,))
                else:
                    data_rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(data_rva)
                    found[path + (key,)] = self.data[start:start + size]

        walk(0, ())
        return found

    def resource(self, kind, name):
        """The bytes of one resource (any language); None when absent."""
        matches = [data for key, data in self.resources().items() if key[:2] == (kind, name)]
        if len(matches) > 1:
            raise ValueError("resource %r %r comes in %d languages" % (kind, name, len(matches)))
        return matches[0] if matches else None

    def version_info(self):
        """The version resource: (fixed, strings, translations).  fixed holds
        the numeric fields (file_version and product_version as 4-tuples,
        file_os, file_type), strings maps each StringFileInfo block's key
        (such as "040904E4") to its values, translations lists the
        (language, code page) pairs of VarFileInfo."""
        data = self.resource(RT_VERSION, 1)
        if data is None:
            return None
        key, value, children = _version_node(data, 0)
        if key != "VS_VERSION_INFO" or len(value) < 52:
            raise ValueError("no VS_VERSION_INFO block")
        fields = struct.unpack_from("<13I", value, 0)
        if fields[0] != FIXED_INFO_SIGNATURE:
            raise ValueError("bad VS_FIXEDFILEINFO signature %#x" % fields[0])

        def version(high, low):
            return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)

        fixed = {"file_version": version(fields[2], fields[3]),
                 "product_version": version(fields[4], fields[5]),
                 "file_os": fields[8], "file_type": fields[9]}
        strings, translations = {}, []
        for child_key, _, grandchildren in children:
            if child_key == "StringFileInfo":
                for table_key, _, entries in grandchildren:
                    strings[table_key] = {k: v for k, v, _ in entries}
            elif child_key == "VarFileInfo":
                for var_key, var_value, _ in grandchildren:
                    if var_key == "Translation":
                        translations += [struct.unpack_from("<HH", var_value, i)
                                         for i in range(0, len(var_value) - 3, 4)]
        return fixed, strings, translations


def _align(position):
    return (position + 3) & ~3


def _version_node(data, start):
    """One block of a version resource: (key, value, children).  A text
    value (type 1) comes back as str without its terminating NUL, any other
    as bytes."""
    length, value_length, kind = struct.unpack_from("<HHH", data, start)
    end = start + length
    position = start + 6
    key_end = position
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[position:key_end].decode("utf-16-le")
    position = _align(key_end + 2)
    if kind == 1:
        raw = data[position:position + 2 * value_length]
        value = raw.decode("utf-16-le").split("\0", 1)[0]
        position += 2 * value_length
    else:
        value = data[position:position + value_length]
        position += value_length
    children = []
    position = _align(position)
    while position < end:
        child = _version_node(data, position)
        children.append(child)
        child_length = struct.unpack_from("<H", data, position)[0]
        if child_length == 0:
            break
        position = _align(position + child_length)
    return key, value, children
