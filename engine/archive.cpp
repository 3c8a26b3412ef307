// Archive directory processing.  run_archive_loop() tries the archive name
// as given and then with ".zip" appended, prints the summary and releases
// what the engine call obtained.  process_archive() opens one archive, finds
// its end-of-central-directory record by a backward search in aligned
// 2048-byte blocks, shows the archive comment, refuses multi-disk archives,
// works out how far the recorded offsets are shifted against the file, and
// hands the positioned central directory to the listing, the extraction
// driver or the report mode.
//
// Owns ArchiveState (archive) and the three signatures.  Called by
// engine_main().
#include "archive.h"

#include <cstring>

#include "codecs/inflate.h"
#include "extract/driver.h"
#include "extract/output.h"
#include "extract/path_mapping.h"
#include "headers.h"
#include "input.h"
#include "listing.h"
#include "platform/platform.h"
#include "report/report.h"

ArchiveState archive;

// Only the last three bytes of each signature are in the program image; the
// 'P' is stored in front of them by every archive loop.
unsigned char local_header_signature[4] = {0, 0x4B, 0x03, 0x04};
unsigned char central_header_signature[4] = {0, 0x4B, 0x01, 0x02};
unsigned char end_record_signature[4] = {0, 0x4B, 0x05, 0x06};
unsigned char zip64_end_signature[4] = {0, 0x4B, 0x06, 0x06};
unsigned char zip64_locator_signature[4] = {0, 0x4B, 0x06, 0x07};

constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_SIZE = 56; // without its extensible data
constexpr int64_t NORMAL_SEARCH_LIMIT = 66000;
// The longest archive argument that still leaves room for ".zip" and the
// terminating zero.
constexpr std::size_t ARCHIVE_ARGUMENT_MAX = ARCHIVE_NAME_SIZE - 5;

static const char *program_word()
{
    return options.report_mode ? "kexlist" : "kextra";
}

// Finds the signature at the highest position from 'from' down to 0 of the
// data bytes (a test near the end of a full block reads into the
// hold_bytes).  Returns the position or -1.
static int32_t scan_block_backwards(const unsigned char *data, int32_t from)
{
    for (int32_t p = from; p >= 0; --p)
        if (data[p] == 0x50 && std::memcmp(data + p, end_record_signature, 4) == 0)
            return p;
    return -1;
}

static int read_at(int64_t offset, unsigned char *data, unsigned count)
{
    if (archive_seek(offset) != offset)
        return -1;
    return archive_read(data, count);
}

static int end_record_not_found()
{
    if (options.quiet_level > 0 || (options.report_mode && !report.report_header))
        err_printf("[%s]\n", archive.archive_name);
    err_printf("  End-of-central-directory signature not found.  Either this file is not\n"
               "  a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
               "  latter case the central directory and zipfile comment will be found on\n"
               "  the last disk(s) of this archive.\n\n");
    return ST_ERR;
}

// A Zip64 end record, found through the locator right before the end
// record, at the offset the locator records or (in an archive with bytes
// in front of it) right before the locator, replaces the end record's
// disks, counts, size and offset.  A directory whose recorded end lies
// past the 64-bit offsets, or whose member count passes what a run
// counts, is marked (zip64_too_far) for process_archive to refuse.
// Returns ST_OK.
// in_block: the bytes before the end record in the search's block, where
// they hold the whole locator (nullptr otherwise): an archive without one
// then costs no read.
static int read_zip64_end(const unsigned char *in_block)
{
    const int64_t locator_offset =
        static_cast<int64_t>(archive.end_record_offset) - ZIP64_LOCATOR_SIZE;
    if (locator_offset < 0)
        return ST_OK;
    unsigned char locator[ZIP64_LOCATOR_SIZE];
    if (in_block != nullptr)
        std::memcpy(locator, in_block, ZIP64_LOCATOR_SIZE);
    else if (read_at(locator_offset, locator, ZIP64_LOCATOR_SIZE) !=
             static_cast<int>(ZIP64_LOCATOR_SIZE))
        return ST_OK;
    if (std::memcmp(locator, zip64_locator_signature, 4) != 0)
        return ST_OK;
    unsigned char record[ZIP64_END_SIZE];
    const uint64_t recorded = read_u64_le(locator + 8);
    int64_t record_offset = -1;
    const int64_t candidates[2] = {
        recorded < static_cast<uint64_t>(locator_offset) ? static_cast<int64_t>(recorded) : -1,
        locator_offset - static_cast<int64_t>(ZIP64_END_SIZE)};
    for (const int64_t at : candidates) {
        if (at >= 0 && read_at(at, record, ZIP64_END_SIZE) == static_cast<int>(ZIP64_END_SIZE) &&
            std::memcmp(record, zip64_end_signature, 4) == 0) {
            record_offset = at;
            break;
        }
    }
    if (record_offset < 0)
        return ST_OK;

    const uint64_t entries_this_disk = read_u64_le(record + 24);
    const uint64_t entries_total = read_u64_le(record + 32);
    const uint64_t central_size = read_u64_le(record + 40);
    const uint64_t central_offset = read_u64_le(record + 48);
    constexpr uint64_t OFFSET_LIMIT = static_cast<uint64_t>(INT64_MAX) / 2;
    if (central_offset > OFFSET_LIMIT || central_size > OFFSET_LIMIT || entries_total > INT32_MAX ||
        entries_this_disk > INT32_MAX) {
        archive.zip64_too_far = true;
        return ST_OK;
    }
    Zip64EndRecord &z = archive.zip64;
    z.locator_disk = read_u32_le(locator + 4);
    z.recorded_offset = recorded;
    z.disk_count = read_u32_le(locator + 16);
    z.record_size = read_u64_le(record + 4);
    z.version_made_by = record[12];
    z.version_needed = record[14];
    z.entries_this_disk = entries_this_disk;
    EndRecord &end = archive.end;
    end.this_disk = read_u32_le(record + 16);
    end.central_start_disk = read_u32_le(record + 20);
    end.entries_this_disk = static_cast<unsigned>(entries_this_disk);
    end.entries_total = static_cast<unsigned>(entries_total);
    end.central_size = central_size;
    end.central_offset = central_offset;
    archive.expected_end_offset = static_cast<int64_t>(central_offset + central_size);
    archive.zip64_end = true;
    archive.zip64_locator_offset = locator_offset;
    archive.directory_end_offset = record_offset;
    return ST_OK;
}

int find_end_record(int64_t search_limit)
{
    unsigned char *data = buffers.input_buffer.get();
    unsigned char *hold_bytes = data + INPUT_DATA_SIZE;
    const int64_t size = archive.archive_size;
    int32_t found = -1;
    int32_t bytes_in_block = 0;
    archive.zip64_locator_offset = -1;

    if (size <= static_cast<int64_t>(INPUT_DATA_SIZE)) {
        int got = read_at(0, data, static_cast<unsigned>(size));
        if (got != size)
            return end_record_not_found();
        input.buffer_block_offset = 0;
        bytes_in_block = got;
        if (size >= static_cast<int64_t>(END_RECORD_SIZE))
            found = scan_block_backwards(data, static_cast<int32_t>(size - END_RECORD_SIZE));
    } else {
        const int32_t r = static_cast<int32_t>(size % static_cast<int64_t>(INPUT_DATA_SIZE));
        // No record can begin in the last three positions of the first full
        // block when the tail is not read: zero hold_bytes cannot complete a
        // signature there.
        std::memset(hold_bytes, 0, 4);
        input.buffer_block_offset = size - r;
        if (r >= 19) {
            int got = read_at(size - r, data, static_cast<unsigned>(r));
            if (got != r)
                return end_record_not_found();
            bytes_in_block = got;
            if (r >= static_cast<int32_t>(END_RECORD_SIZE))
                found = scan_block_backwards(data, r - static_cast<int32_t>(END_RECORD_SIZE));
            std::memcpy(hold_bytes, data, 3);
        }
        int64_t blocks = (search_limit - r + 2047) / 2048;
        for (; found < 0 && blocks > 0 && input.buffer_block_offset > 0; --blocks) {
            input.buffer_block_offset -= static_cast<int64_t>(INPUT_DATA_SIZE);
            int got = read_at(input.buffer_block_offset, data, INPUT_DATA_SIZE);
            if (got != static_cast<int>(INPUT_DATA_SIZE))
                return end_record_not_found();
            bytes_in_block = got;
            found = scan_block_backwards(data, static_cast<int32_t>(INPUT_DATA_SIZE) - 1);
            std::memcpy(hold_bytes, data, 3);
        }
    }
    if (found < 0)
        return end_record_not_found();

    input.buffer_cursor = data + found;
    input.buffer_count = bytes_in_block - found;
    archive.end_record_offset = input.buffer_block_offset + found;
    // The bytes before the record, where the locator of a Zip64 end record
    // stands, when the block holds them.
    unsigned char locator[ZIP64_LOCATOR_SIZE];
    const bool locator_in_block = found >= static_cast<int32_t>(ZIP64_LOCATOR_SIZE);
    if (locator_in_block)
        std::memcpy(locator, data + found - ZIP64_LOCATOR_SIZE, ZIP64_LOCATOR_SIZE);

    // A record cut short by the end of the file is no record: its missing
    // fields would otherwise be taken as zeros.
    unsigned char record[END_RECORD_SIZE] = {};
    if (read_block(record, END_RECORD_SIZE) < static_cast<int>(END_RECORD_SIZE))
        return ST_EARLY_EOF;
    EndRecord &end = archive.end;
    end.this_disk = read_u16_le(record + 4);
    end.central_start_disk = read_u16_le(record + 6);
    end.entries_this_disk = read_u16_le(record + 8);
    end.entries_total = read_u16_le(record + 10);
    end.central_size = read_u32_le(record + 12);
    end.central_offset = read_u32_le(record + 16);
    end.comment_length = read_u16_le(record + 20);
    // Classic offsets are 32-bit: their sum wraps like them.
    archive.expected_end_offset = static_cast<uint32_t>(end.central_offset + end.central_size);
    archive.zip64_end = false;
    archive.zip64_too_far = false;
    archive.directory_end_offset = archive.end_record_offset;

    if (locator_in_block && std::memcmp(locator, zip64_locator_signature, 4) != 0)
        return ST_OK;
    // The comment after the end record is read on from the bytes past the
    // buffer once the Zip64 records have been read below it.
    const int64_t resume = static_cast<int64_t>(input.buffer_block_offset) +
                           (input.buffer_cursor - data) + input.buffer_count;
    const int zip64 = read_zip64_end(locator_in_block ? locator : nullptr);
    archive_seek(resume);
    return zip64;
}

bool directory_end_signature(const unsigned char *signature)
{
    return std::memcmp(signature, archive.zip64_end ? zip64_end_signature : end_record_signature,
                       4) == 0;
}

int show_archive_comment()
{
    if (archive.end.comment_length == 0)
        return ST_OK;
    if (!(options.comment_only > 0 || (options.comment_only == 0 && options.quiet_level == 0)))
        return ST_OK;
    if (handle_string_field(archive.end.comment_length, STRING_DISPLAY) != ST_OK) {
        err_printf("\ncaution:  zipfile comment truncated\n");
        return ST_WARN;
    }
    return ST_OK;
}

// Reads 4 bytes at the current position; 1 when they are a central header
// signature, 0 when not (or fewer came), -1 when the read failed.
static int central_signature_here()
{
    unsigned char bytes[4] = {};
    int got = read_block(bytes, 4);
    if (got < 0)
        return -1;
    return got == 4 && std::memcmp(bytes, central_header_signature, 4) == 0;
}

static int close_with(int status)
{
    close_archive();
    return status;
}

int process_archive(int retry)
{
    FileStatus file;
    platform_set_utf8_names(0); // the archive's name is no member name
    bool query_failed = platform_stat(archive.archive_name, &file) != 0;
    if (query_failed || file.is_directory) {
        int status = (!query_failed && file.is_directory) ? ST_IS_DIRECTORY : ST_NO_ARCHIVE;
        if (retry) {
            if (archive.directory_missing_noted)
                err_printf("%s:  can't find zipfile directory in %s,\n        %sand can't find %s, "
                           "period.\n",
                           program_word(), args.archive_argument, options.report_mode ? "  " : "",
                           archive.archive_name);
            else
                err_printf("%s:  can't find either %s or %s, so there.\n", program_word(),
                           args.archive_argument, archive.archive_name);
        }
        return status;
    }
    archive.archive_size = file.size;
    const bool executable = file.is_executable;

    if (open_archive() != 0)
        return ST_NO_ARCHIVE;
    input.buffer_block_offset = 0;
    input.buffer_cursor = buffers.input_buffer.get();
    input.buffer_count = 0;
    input.offset_correction = 0;

    if (options.quiet_level == 0 && !options.report_mode)
        out_printf("Archive:  %s\n", archive.archive_name);

    int status;
    if (!options.report_mode) {
        int64_t limit =
            archive.archive_size < NORMAL_SEARCH_LIMIT ? archive.archive_size : NORMAL_SEARCH_LIMIT;
        status = find_end_record(limit);
        if (status == ST_OK)
            status = show_archive_comment();
        else
            goto no_end_record;
    } else {
        status = find_end_record(archive.archive_size);
        if (status != ST_OK)
            goto no_end_record;
        status = report_archive_header();
        if (status > ST_WARN)
            goto no_end_record;
    }

    if (!options.report_mode && options.comment_only > 0)
        return close_with(status);

    {
        const EndRecord &end = archive.end;
        if (!options.report_mode) {
            if (end.this_disk == 0) {
            } else if (end.this_disk == 1 && end.central_start_disk == 1) {
                err_printf(
                    "\n     Warning:  zipfile claims to be second disk of a two-part archive;\n"
                    "     attempting to process anyway.  If no further errors occur, this\n"
                    "     archive was probably created by PAK v2.51 or earlier.  This bug\n"
                    "     was reported to NoGate in March 1991 and was supposed to have been\n"
                    "     fixed by mid-1991; as of mid-1992 it still hadn't been.  (If fur-\n"
                    "     ther errors do occur, archive was probably created by PKZIP 2.04c\n"
                    "     or later; Kextra does not yet support multi-part archives.)\n\n");
                status = ST_WARN;
            } else {
                err_printf("\nerror [%s]:  zipfile is part of multi-disk archive\n  (sorry, not "
                           "yet supported).\n",
                           archive.archive_name);
                return close_with(ST_MULTIDISK);
            }
        } else if (end.this_disk != end.central_start_disk) {
            err_printf(
                "\n     Zipfile is part of a multi-disk archive, and this is not the disk on\n"
                "     which the central zipfile directory begins.\n");
            return close_with(ST_MULTIDISK);
        }
    }

    if (archive.zip64_too_far) {
        err_printf("\nerror [%s]:  Zip64 end record out of range\n", archive.archive_name);
        return close_with(ST_BADERR);
    }

    {
        // Offsets of the classic end record are 32-bit: the difference wraps
        // like them.  A Zip64 end record's are 64-bit.
        if (archive.zip64_end)
            input.offset_correction = archive.directory_end_offset - archive.expected_end_offset;
        else
            input.offset_correction =
                static_cast<int32_t>(static_cast<uint32_t>(archive.directory_end_offset) -
                                     static_cast<uint32_t>(archive.expected_end_offset));
        const int64_t correction = input.offset_correction;
        char digits[24];
        if (correction < 0) {
            err_printf(
                "error [%s]:  missing %s bytes in zipfile\n  (attempting to process anyway)\n",
                archive.archive_name,
                decimal_digits(0 - static_cast<uint64_t>(correction), digits));
            status = ST_ERR;
        } else if (correction > 0 && archive.end.central_offset == 0 &&
                   archive.end.central_size != 0) {
            err_printf(
                "error [%s]:  NULL central directory offset\n  (attempting to process anyway)\n",
                archive.archive_name);
            archive.end.central_offset = static_cast<uint64_t>(input.offset_correction);
            input.offset_correction = 0;
            status = ST_ERR;
        } else if (correction > 0) {
            err_printf("warning [%s]:  extra %s bytes at beginning or within zipfile\n"
                       "  (attempting to process anyway)\n",
                       archive.archive_name,
                       decimal_digits(static_cast<uint64_t>(correction), digits));
            status = ST_WARN;
        }
    }

    if (archive.expected_end_offset == 0 && archive.end.central_size == 0) {
        if (options.report_mode)
            out_printf("%sEmpty zipfile.\n", report.report_format > 9 ? "\n  " : "");
        else
            err_printf("warning [%s]:  zipfile is empty\n", archive.archive_name);
        return close_with(status > ST_WARN ? status : ST_WARN);
    }

    {
        const int64_t central_offset =
            recorded_offset(archive.end.central_offset, archive.zip64_end);
        int moved = seek_archive(central_offset);
        if (moved != ST_OK)
            return close_with(moved);
        int here = central_signature_here();
        if (here < 0)
            return close_with(ST_ERR);
        if (here == 0) {
            const int64_t c = input.offset_correction;
            input.offset_correction = 0;
            moved = seek_archive(central_offset);
            if (moved != ST_OK)
                return close_with(moved);
            if (central_signature_here() != 1) {
                err_printf(
                    "error [%s]:  start of central directory not found;\n  zipfile corrupt.\n%s",
                    archive.archive_name, transfer_hint);
                return close_with(ST_BADERR);
            }
            char digits[24];
            const bool negative = c > 0;
            const char *magnitude = decimal_digits(
                negative ? static_cast<uint64_t>(c) : 0 - static_cast<uint64_t>(c), digits);
            err_printf("error [%s]:  reported length of central directory is\n"
                       "  %s%s bytes too long (Atari STZip zipfile?  ZIPSPLIT 1.1\n"
                       "  zipfile?).  Compensating...\n",
                       archive.archive_name, negative ? "-" : "", magnitude);
            status = ST_ERR;
        }
        moved = seek_archive(central_offset);
        if (moved != ST_OK)
            return close_with(moved);
    }

    {
        int stage;
        if (options.report_mode) {
            stage = report_entries();
            if (report.report_format > 9)
                out_printf("\n");
        } else if (options.list_level > 0) {
            stage = list_members();
        } else {
            stage = extract_or_test_members();
        }
        if (stage > status)
            status = stage;
    }
    return close_with(status);

no_end_record:
    close_archive();
    if (executable)
        err_printf("note:  %s may be an executable, not an archive\n", archive.archive_name);
    if (!retry) {
        archive.directory_missing_noted = 1;
        return ST_NO_ARCHIVE;
    }
    return status;
}

int run_archive_loop()
{
    archive.directory_missing_noted = 0;
    local_header_signature[0] = central_header_signature[0] = end_record_signature[0] = 0x50;
    zip64_end_signature[0] = zip64_locator_signature[0] = 0x50;

    int status;
    int last;
    const std::size_t length = std::strlen(args.archive_argument);
    if (length > ARCHIVE_ARGUMENT_MAX) {
        // A longer name cannot be carried with its ".zip" retry.
        err_printf("error:  zipfile name too long (%lu characters, at most %lu)\n",
                   static_cast<unsigned long>(length),
                   static_cast<unsigned long>(ARCHIVE_ARGUMENT_MAX));
        status = last = ST_NO_ARCHIVE;
    } else {
        std::memcpy(archive.archive_name, args.archive_argument, length + 1);

        std::fflush(streams.out);
        last = process_archive(0);
        int directories = last == ST_IS_DIRECTORY;
        bool retried = false;
        status = last == ST_IS_DIRECTORY ? ST_OK : last;
        if (last == ST_NO_ARCHIVE || last == ST_IS_DIRECTORY) {
            if (status == ST_NO_ARCHIVE)
                status = ST_OK;
            std::memcpy(archive.archive_name + length, ".zip", 5);
            last = process_archive(1);
            retried = true;
            directories += last == ST_IS_DIRECTORY;
            if (last > status)
                status = last;
        }
        std::fflush(streams.out);
        std::fflush(streams.err);

        if (retried && (last == ST_NO_ARCHIVE || last == ST_IS_DIRECTORY)) {
            err_printf("\n");
            if (directories > 0)
                err_printf("1 \"zipfile\" was a directory.\n");
            err_printf("No zipfiles found.\n");
        } else if (last == ST_WARN) {
            err_printf("\n");
            err_printf("%d archive%s had warnings but no fatal errors.\n", 1, "");
        } else if (last != ST_OK) {
            err_printf("\n");
            err_printf("%d archive%s had fatal errors.\n", 1, "");
        }
    }

    release_fixed_tables();
    checkdir(nullptr, CHECKDIR_RELEASE_ROOT);
    output.conversion_buffer.reset();
    buffers.output_buffer.reset();
    buffers.input_buffer.reset();
    return status;
}
