// Member extraction and the output stage.  extract_member() opens the
// member's output (a new file, standard output, or nothing when testing),
// announces it, copies a stored member or hands it to the decompressor of
// its method, finishes the file and checks the CRC-32.  write_output_block()
// is the one path by which decompressed bytes leave the engine: it keeps the
// member's running CRC-32, converts line ends of text members into a second
// buffer (never in place: a converted block is at most twice its input) and
// writes each block with one low-level write.  Owns OutputState; called by
// the extraction driver and by every decompressor.
#include "output.h"

#include <cstring>
#include <new>
#include <string>

#include "../archive.h"
#include "../codecs/bit_reader.h"
#include "../codecs/explode.h"
#include "../codecs/inflate.h"
#include "../codecs/library_methods.h"
#include "../codecs/unreduce.h"
#include "../codecs/unshrink.h"
#include "../headers.h"
#include "../input.h"
#include "../platform/platform.h"
#include "decrypt.h"
#include "driver.h"
#include "file_finish.h"

constexpr uint64_t NO_OUTPUT_LIMIT = ~uint64_t{0};

unsigned char history_storage[HISTORY_WINDOW_SIZE];
OutputState output = {history_storage, nullptr, 0,  nullptr, 0,      NO_OUTPUT_LIMIT, 0,      0,
                      false,           false,   -1, false,   {0, 0}, false,           nullptr};

int write_error_prompt()
{
    err_printf("\n%s:  write error (disk full?).  Continue? (y/n/^C) ",
               shown_name(headers.member_name));
    fflush(streams.err);
    // No line at all (end of input) leaves reply_line empty: a refusal.
    read_reply(driver.reply_line, sizeof driver.reply_line);
    output.disk_full_state = driver.reply_line[0] == 'y' ? 1 : 2;
    return ST_DISK_FULL;
}

// Converts count bytes (at most half the target's room) to CR LF line ends
// into target and returns the number of bytes produced.
static uint32_t convert_line_ends(const unsigned char *data, uint32_t count, unsigned char *target)
{
    if (output.first_block_pending) {
        output.pending_cr = false;
        output.first_block_pending = false;
    }
    uint32_t i = 0;
    // The LF of a CR LF pair split between two blocks: its CR has already
    // been written as CR LF.
    if (data[0] == '\n' && output.pending_cr)
        i = 1;
    output.pending_cr = false;
    uint32_t n = 0;
    for (; i < count; ++i) {
        const unsigned char b = data[i];
        if (b == '\r') {
            target[n++] = '\r';
            target[n++] = '\n';
            if (i + 1 == count)
                output.pending_cr = true;
            else if (data[i + 1] == '\n')
                ++i;
        } else if (b == '\n') {
            target[n++] = '\r';
            target[n++] = '\n';
        } else {
            target[n++] = b;
        }
    }
    return n;
}

static int write_bytes(const unsigned char *data, uint32_t count)
{
    const int written = platform_write(output.output_file, data, count);
    if (written < 0 || static_cast<uint32_t>(written) != count) {
        if (options.extract_to_stdout)
            return 0;
        return write_error_prompt();
    }
    return 0;
}

int write_output_block(const unsigned char *data, uint32_t count, int from_output_buffer)
{
    if (!output.crc_unused)
        output.running_crc = update_crc32(output.running_crc, data, count);
    output.produced_size += count;
    if (output.produced_size > output.output_limit) {
        // Output beyond the declared size is counted (the member is then
        // reported) but never written.
        const uint64_t before = output.produced_size - count;
        count =
            before < output.output_limit ? static_cast<uint32_t>(output.output_limit - before) : 0;
    }
    if (options.test_only || count == 0)
        return 0;
    if (output.disk_full_state != 0)
        return ST_DISK_FULL;
    if (!headers.current_member->flags.convert_text)
        return write_bytes(data, count);

    // Blocks of output_buffer convert into conversion_buffer, window blocks
    // into output_buffer; the conversion buffer is obtained here if the
    // caller has not done so.
    unsigned char *target;
    std::size_t room;
    if (from_output_buffer) {
        if (!output.conversion_buffer)
            output.conversion_buffer.reset(
                new (std::nothrow) unsigned char[CONVERSION_BUFFER_SIZE]);
        if (!output.conversion_buffer)
            return write_bytes(data, count);
        target = output.conversion_buffer.get();
        room = CONVERSION_BUFFER_SIZE;
    } else {
        target = buffers.output_buffer.get();
        room = OUTPUT_DATA_SIZE;
    }
    // A block longer than half the room (never from the decompressors) is
    // converted in pieces, so the doubled output always fits.
    const uint32_t piece = static_cast<uint32_t>(room / 2);
    while (count > 0) {
        const uint32_t take = count < piece ? count : piece;
        const uint32_t n = convert_line_ends(data, take, target);
        if (n > 0) {
            int result = write_bytes(target, n);
            if (result != 0)
                return result;
        }
        data += take;
        count -= take;
    }
    return 0;
}

// The file created new at the hook's place, when it can be: the member's
// name is then that path.  False with nothing changed otherwise.
static bool open_at_preferred_place()
{
    const char *place = output.preferred_path;
    output.preferred_path = nullptr;
    const std::size_t length = place != nullptr ? std::strlen(place) : 0;
    if (length == 0 || length >= sizeof headers.member_name)
        return false;
    const int fd = platform_create_new_output(place);
    if (fd < 0)
        return false;
    std::memcpy(headers.member_name, place, length + 1);
    output.output_file = fd;
    return true;
}

int open_output_file()
{
    if (open_at_preferred_place()) {
        output.output_identity_known =
            platform_descriptor_identity(output.output_file, &output.output_identity) == 0;
        return 0;
    }
    output.output_file = platform_create_output(headers.member_name);
    if (output.output_file == PLATFORM_LINK_REFUSED) {
        // Never written through a link below the root: the file would land
        // wherever the link points.
        err_printf("\nerror:  %s passes through a link\n", shown_name(headers.member_name));
        output.output_file = -1;
        return 2;
    }
    if (output.output_file < 0) {
        err_printf("\nerror:  cannot create %s\n", shown_name(headers.member_name));
        return 1;
    }
    output.output_identity_known =
        platform_descriptor_identity(output.output_file, &output.output_identity) == 0;
    return 0;
}

// The stored copy: the member's bytes go out in blocks of the window's
// size.  The fast loop copies whole runs of the input block; read_next_byte
// refills the block and ends the copy after the compressed size.
static void copy_stored()
{
    unsigned char *const window = output.history_window;
    output.output_count = 0;
    output.output_pointer = window;
    while (output.disk_full_state == 0) {
        // Fast loop: bytes in the input block, member bytes left, and room
        // in the window.
        if (input.buffer_count > 0 && input.compressed_left > 0) {
            uint32_t run = static_cast<uint32_t>(input_available());
            const uint32_t room = static_cast<uint32_t>(HISTORY_WINDOW_SIZE) - output.output_count;
            if (run > room)
                run = room;
            std::memcpy(output.output_pointer, input.buffer_cursor, run);
            input.buffer_cursor += run;
            input.buffer_count -= static_cast<int32_t>(run);
            input.compressed_left -= static_cast<int32_t>(run);
            output.output_pointer += run;
            output.output_count += run;
        } else {
            const int b = read_next_byte();
            if (b < 0)
                break;
            *output.output_pointer++ = static_cast<unsigned char>(b);
            ++output.output_count;
        }
        if (output.output_count == HISTORY_WINDOW_SIZE) {
            write_output_block(window, static_cast<uint32_t>(HISTORY_WINDOW_SIZE), 0);
            output.output_count = 0;
            output.output_pointer = window;
        }
    }
    if (output.output_count > 0)
        write_output_block(window, output.output_count, 0);
}

// A decompressor's error, in its quiet or its normal form.
static void decompressor_error(const char *quiet_text, const char *normal_text)
{
    if (options.quiet_level > 0)
        err_printf("  error:  %s%s\n", quiet_text, shown_name(headers.member_name));
    else
        err_printf("\n  error:  %s\n", normal_text);
}

static int explode_status(int result)
{
    if (result == EXPLODE_OK)
        return ST_OK;
    if (result == EXPLODE_NO_MEMORY) {
        decompressor_error("not enough memory to explode ",
                           "not enough memory for explode operation");
        return ST_DECOMP_MEM;
    }
    if (result != EXPLODE_SIZE_MISMATCH) {
        decompressor_error("invalid compressed (imploded) data for ",
                           "invalid compressed data for explode format");
        return ST_ERR;
    }
    // The compressed size was not used exactly.
    const unsigned long used = explode_bytes_used;
    const unsigned long size = archive.local.compressed_size;
    const bool too_few = size < used;
    const char *word = too_few ? "error" : "warning";
    const char *spacer = too_few ? "" : "  ";
    const bool quiet = options.quiet_level > 0;
    err_printf("%s  %s:  %ld bytes required to uncompress to %lu bytes;\n"
               "       %s   supposed to require %lu bytes%s%s%s\n",
               quiet ? "" : "\n", word, static_cast<long>(used),
               static_cast<unsigned long>(archive.local.uncompressed_size), spacer, size,
               quiet ? " [" : "", quiet ? shown_name(headers.member_name) : "", quiet ? "]" : ".");
    return too_few ? ST_ERR : ST_WARN;
}

// Ends an output that is left unfinished (no time, no attributes): the
// descriptor is released, standard output stays open.
static void abandon_output(bool to_file)
{
    if (to_file && output.output_file >= 0)
        platform_close(output.output_file);
    output.output_file = -1;
}

int extract_member()
{
    output.running_crc = 0xFFFFFFFFu;
    const uint64_t declared_size = archive.local.uncompressed_size;
    // The limit holds for this member only, whichever way it ends.
    struct LimitForMember {
        explicit LimitForMember(uint64_t size) { output.output_limit = size; }
        ~LimitForMember() { output.output_limit = NO_OUTPUT_LIMIT; }
    } limit(declared_size);
    output.produced_size = 0;
    bits.input_exhausted = false;
    bits.bit_count = 0;
    bits.bit_buffer = 0;
    output.first_block_pending = true;
    output.pending_cr = false;

    // An encrypted member's password and (AES) authentication code are
    // checked before any output is opened; its keys are cleared however the
    // member ends.
    struct DecryptionForMember {
        ~DecryptionForMember()
        {
            end_member_decryption();
            output.crc_unused = false;
        }
    } decryption_guard;
    const int decryption_status = start_member_decryption();
    if (decryption_status != ST_OK)
        return decryption_status;
    output.crc_unused = !member_crc_checked();

    // A copy: later messages of the member show names of their own.
    const std::string shown = shown_name(headers.member_name);
    const char *name = shown.c_str();
    bool to_file = false;
    if (options.test_only) {
        if (options.quiet_level == 0) {
            out_printf("%11s: %-22s  %s%s", "testing", name, "", "");
            fflush(streams.out);
        }
    } else if (options.extract_to_stdout) {
        fflush(streams.out);
        output.output_file = fileno(streams.out);
        platform_set_binary_mode(output.output_file);
    } else {
        const int opened = open_output_file();
        if (opened != 0)
            return opened == 2 ? ST_ERR : ST_DISK_FULL;
        to_file = true;
    }

    // Deflate64 is read where the local header, too, asks for a version after
    // 2.0, as the member check asks of the central header; a local header of
    // version 2.0 or less naming method 9 names a method it does not have,
    // which is unknown here as before.  Methods are 16-bit: NO_METHOD names
    // none.
    constexpr unsigned NO_METHOD = 0x10000;
    const unsigned method = archive.local.method == 9 && archive.local.version_needed <= 20
                                ? NO_METHOD
                                : archive.local.method;
    const char *verb = nullptr;
    switch (method) {
    case 0:
        verb = "extracting";
        break;
    case 1:
        verb = "unshrinking";
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        verb = "unreducing";
        break;
    case 6:
        verb = "exploding";
        break;
    case 8:
    case 9:
        verb = "inflating";
        break;
    default:
        if (library_method_available(method))
            verb = "decompressing";
        break;
    }

    if (verb != nullptr && !options.test_only && options.quiet_level == 0) {
        const char *label = "";
        if (options.text_convert_level == 1) {
            if (method == 0 && archive.local.uncompressed_size == 0)
                label = "[empty] ";
            else
                label = headers.current_member->flags.text_member ? "[text]  " : "[binary]";
        }
        out_printf("%11s: %-22s  %s%s", verb, name, label, options.extract_to_stdout ? "\n" : "");
        fflush(streams.out);
    }

    int status = 0;
    switch (method) {
    case 0:
        copy_stored();
        break;
    case 1:
        if (unshrink_member() == UNSHRINK_NO_MEMORY) {
            if (options.quiet_level > 0)
                err_printf("  error:  not enough memory to unshrink %s\n", name);
            else
                err_printf("\n  error:  not enough memory for unshrink operation\n");
            status = ST_DECOMP_MEM;
        }
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        unreduce_member();
        break;
    case 6:
        status = explode_status(explode_member());
        break;
    case 8:
    case 9: {
        const int result = method == 9 ? deflate64_member() : inflate_member();
        if (result == INFLATE_NO_MEMORY) {
            decompressor_error("not enough memory to inflate ",
                               "not enough memory for inflate operation");
            status = ST_DECOMP_MEM;
        } else if (result != INFLATE_OK) {
            decompressor_error("invalid compressed (deflated) data for ",
                               "invalid compressed data for inflate format");
            status = ST_ERR;
        }
        break;
    }
    default:
        if (library_method_available(method)) {
            status = library_method_member(method, name);
            break;
        }
        err_printf("%s:  unknown compression method\n", name);
        abandon_output(to_file);
        return ST_WARN;
    }

    if (output.disk_full_state > 1) {
        abandon_output(to_file);
        return ST_DISK_FULL;
    }
    if (output.disk_full_state == 1 && status < ST_WARN)
        status = ST_WARN;

    if (to_file)
        close_output_file();
    if (status > ST_WARN)
        return status;

    // Data that ends short of the declared size, or runs past it, is
    // damaged whatever its CRC says.  (After a failed write the user chose
    // to go on without the rest; that is not the archive's fault.)
    if (output.produced_size != declared_size && output.disk_full_state == 0) {
        char digits[24];
        char declared_digits[24];
        if (options.quiet_level > 0)
            err_printf("%-22s ", name);
        err_printf(" bad uncompressed size %s  (should be %s)\n",
                   decimal_digits(output.produced_size, digits),
                   decimal_digits(declared_size, declared_digits));
        fflush(streams.err);
        return ST_ERR;
    }

    const uint32_t computed = ~output.running_crc;
    if (computed != archive.local.crc32 && member_crc_checked()) {
        if (options.quiet_level > 0)
            err_printf("%-22s ", name);
        err_printf(" bad CRC %08lx  (should be %08lx)\n", static_cast<unsigned long>(computed),
                   static_cast<unsigned long>(archive.local.crc32));
        fflush(streams.err);
        return ST_ERR;
    }
    if (options.test_only) {
        if (options.quiet_level == 0)
            out_printf(" OK\n");
    } else if (options.quiet_level == 0 && status == 0) {
        out_printf("\n");
    }
    return status;
}
