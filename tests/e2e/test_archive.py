"""Archive directory processing: the ".zip" retry and its summaries, the
end-record search, offset correction and the damaged-archive messages."""
import os
import random

from harness import (WINDOWS, TempDir, central_only_zip, end_record, expect, patch_end, run, run_module, skip,
                     write_file, zip_bytes)

GOOD = [("one.txt", b"first member\n"), ("two.bin", b"\x00" * 40)]


def listing(name, data, *options, files=None, program="kextra"):
    """Writes data as a.zip (and any other files) and lists it."""
    with TempDir() as d:
        write_file(os.path.join(d, "a.zip"), data)
        for path, content in (files or {}).items():
            write_file(os.path.join(d, path), content)
        default = ["-l"] if program == "kextra" else []
        expect(name, run(list(options or default) + ["a.zip"], cwd=d, name=program))


def test_missing_archive_with_and_without_zip_suffix():
    with TempDir() as d:
        expect("missing_plain", run(["-l", "nosuch"], cwd=d))
        expect("missing_with_suffix", run(["-l", "nosuch.zip"], cwd=d))
        write_file(os.path.join(d, "found.zip"), zip_bytes(GOOD))
        expect("found_by_suffix", run(["-l", "found"], cwd=d))


def test_directory_as_archive_name():
    with TempDir() as d:
        os.mkdir(os.path.join(d, "dir"))
        expect("directory_only", run(["-l", "dir"], cwd=d))
        write_file(os.path.join(d, "dir.zip"), zip_bytes(GOOD))
        expect("directory_and_archive", run(["-l", "dir"], cwd=d))
        os.mkdir(os.path.join(d, "both"))
        os.mkdir(os.path.join(d, "both.zip"))
        expect("directory_twice", run(["-l", "both"], cwd=d))


def test_no_end_record():
    rng = random.Random(7)
    cases = {
        "short_file": b"PK\x05\x06short",
        "empty_file": b"",
        "random_bytes": bytes(rng.randrange(256) for _ in range(5000)),
        "truncated_archive": zip_bytes(GOOD)[:120],
    }
    for name, data in sorted(cases.items()):
        listing("no_end_" + name, data)


def test_executable_without_end_record_gets_a_note():
    with TempDir() as d:
        if WINDOWS:
            # Windows has no execute bit: a file is a program by its name.
            write_file(os.path.join(d, "prog.exe"), b"MZ not an archive")
            expect("no_end_executable", run(["-l", "prog.exe"], cwd=d), replace={"prog.exe": "prog"})
            return
        path = write_file(os.path.join(d, "prog"), b"#!/bin/sh\nexit 0\n")
        os.chmod(path, 0o755)
        expect("no_end_executable", run(["-l", "prog"], cwd=d))


def test_named_pipe_is_no_archive_and_does_not_block():
    if WINDOWS:
        skip("no named pipes in the file system")
    with TempDir() as d:
        os.mkfifo(os.path.join(d, "pipe"))
        # Nobody writes to the pipe: opening it must not wait for a writer.
        expect("named_pipe", run(["-l", "pipe"], cwd=d, timeout=20))


def test_a_later_call_does_not_inherit_the_missing_directory_note():
    with TempDir() as d:
        write_file(os.path.join(d, "bad"), b"not an archive")
        run(["-l", "bad"], cwd=d)
        expect("missing_after_bad", run(["-l", "nosuch"], cwd=d))


def test_only_an_end_record_is_an_empty_archive():
    listing("empty_archive", end_record(0, 0, 0))


def test_stub_in_front_shifts_every_offset():
    listing("stub_100_bytes", b"S" * 100 + zip_bytes(GOOD), "-v")


def test_null_central_directory_offset():
    data = b"S" * 100 + zip_bytes(GOOD)
    listing("null_central_offset", patch_end(data, offset=0))


def test_central_directory_size_40_bytes_too_large():
    data = zip_bytes(GOOD)
    at = data.rfind(b"PK\x05\x06")
    size = int.from_bytes(data[at + 12:at + 16], "little")
    listing("central_size_40_too_large", patch_end(data, size=size + 40))


def test_lying_offsets_and_sizes():
    data = zip_bytes(GOOD)
    cases = {
        "offset_past_end": patch_end(data, offset=0x10000000, size=10),
        "offset_before_start": patch_end(data, offset=0xFFFFFF00),
        "size_huge": patch_end(data, size=0x7FFFFFF0),
        "central_at_local_header": patch_end(data, offset=0),
    }
    for name, patched in sorted(cases.items()):
        listing("lying_" + name, patched)


def test_comment_length_past_the_end():
    data = zip_bytes(GOOD, comment=b"short comment")
    listing("comment_past_end", patch_end(data, comment_length=500))


def test_end_record_straddling_a_block_boundary():
    # The signature's first one, two or three bytes are the last bytes of a
    # 2048-byte block; the rest of the record lies in the file's tail.
    for before in (1, 2, 3):
        base = zip_bytes([("pad", b"")] + GOOD)
        at = base.rfind(b"PK\x05\x06")
        pad = (4096 - before - at) % 2048 + 2048
        data = zip_bytes([("pad", b"p" * pad)] + GOOD)
        assert data.rfind(b"PK\x05\x06") % 2048 == 2048 - before
        listing("straddle_%d" % before, data, "-qql")


def test_end_record_70000_bytes_before_the_end_is_not_found():
    data = zip_bytes(GOOD, comment=b"x" * 65535) + b"T" * 4500
    listing("end_record_too_far", data)


def test_multi_disk_archives():
    data = zip_bytes(GOOD)
    listing("second_disk_of_two", patch_end(data, disk=1, start_disk=1))
    listing("disk_2", patch_end(data, disk=2, start_disk=2))
    listing("disk_1_of_0", patch_end(data, disk=1, start_disk=0))
    # The report mode refuses any disk but the one the directory starts on,
    # with its own diagnostic, which goes to standard error like the others.
    listing("report_disk_1_of_2", patch_end(data, disk=1, start_disk=2), program="kexlist")


def test_comment_only_and_never():
    data = zip_bytes(GOOD, comment=b"The archive comment.")
    listing("z_comment_only", data, "-z")
    listing("z_comment_never", data, "--zv")
    # -z lists nothing and extracts nothing, even with other options.
    listing("z_comment_with_list", data, "-zl")


def test_archive_name_longer_than_the_buffer_is_refused():
    with TempDir() as d:
        expect("archive_name_too_long", run(["-l", "n" * 5000], cwd=d))
        # Just within the limit: looked for, not found.
        result = run(["-l", "n" * 4091], cwd=d)
        assert result.status == 9 and b"too long" not in result.err, result


def test_central_directory_entries_past_the_end():
    entries = [dict(name=b"x", usize=5)]
    data = central_only_zip(entries)
    # The recorded entry count runs past the end record into the file's end.
    listing("entries_past_end", patch_end(data, entries=5, comment_length=0))


run_module(globals())
