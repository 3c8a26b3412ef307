// Extraction driver: one extract or test run over the archive that the
// archive loop has opened and positioned at the first central header.  It
// reads the central directory in groups of up to 64 accepted members, then
// for each member of a group finds its local header, maps its output path,
// applies the existing-file rule (keeping the product's preserved
// configuration files) and extracts it; between groups it returns to the
// central directory where the group ended.  All results fold into one
// archive status.  Owns DriverState; called by the archive loop.
#include "driver.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "../archive.h"
#include "../codecs/library_methods.h"
#include "../input.h"
#include "../matching.h"
#include "../platform/platform.h"
#include "decrypt.h"
#include "file_finish.h"
#include "output.h"
#include "path_mapping.h"

DriverState driver;

const char *const preserved_files[PRESERVED_FILE_COUNT] = {
    "PHONEBK",      "FAXCALL.VRX",  "MINIHOST.VRX", "VOKEVENT.VRX", "VOKXFER.VRX",  "STANDARD.VOK",
    "STANDARD.FEE", "STANDARD.VKY", "STANDARD.VPA", "STANDARD.VPH", "STANDARD.VTB", "STANDARD.VTR",
};

constexpr unsigned ZIP64_VERSION_NEEDED = 45;

static int raise(int status, int value)
{
    return value > status ? value : status;
}

// ---- member check ----

static void skipping_version(const char *system, unsigned version, unsigned can_major,
                             unsigned can_minor)
{
    err_printf("   skipping: %-22s  need %s compat. v%u.%u (can do v%u.%u)\n",
               shown_name(headers.member_name), system, version / 10, version % 10, can_major,
               can_minor);
}

// A read position in the central directory, to come back to after reads
// elsewhere in the archive: the block is read again into the buffer.
struct DirectoryPosition {
    int64_t block_offset;
    unsigned char *cursor;
    int32_t count;
};

static DirectoryPosition directory_position()
{
    return {input.buffer_block_offset, input.buffer_cursor, input.buffer_count};
}

static void return_to(const DirectoryPosition &at)
{
    archive_seek(at.block_offset);
    archive_read(buffers.input_buffer.get(), static_cast<unsigned>(INPUT_DATA_SIZE));
    input.buffer_block_offset = at.block_offset;
    input.buffer_cursor = at.cursor;
    input.buffer_count = at.count;
}

// True when the local header at the member's recorded offset asks for
// sizes in a Zip64 extra field and has one: a writer may give Zip64 sizes
// in the local header alone (and the central header then asks for version
// 4.5 with 32-bit values).  The read position in the central directory is
// kept.
static bool local_header_uses_zip64()
{
    const CentralEntry &c = archive.central;
    const DirectoryPosition at = directory_position();
    bool uses = false;
    unsigned char fixed[30];
    if (seek_archive(recorded_offset(c.local_header_offset, c.zip64)) == ST_OK &&
        read_block(fixed, sizeof fixed) == static_cast<int>(sizeof fixed) &&
        std::memcmp(fixed, local_header_signature, 4) == 0 &&
        (read_u32_le(fixed + 18) == 0xFFFFFFFFu || read_u32_le(fixed + 22) == 0xFFFFFFFFu)) {
        // The name and extra field: two 16-bit lengths at most.
        static unsigned char fields[2 * 0xFFFF];
        const unsigned name_length = read_u16_le(fixed + 26);
        const unsigned extra_length = read_u16_le(fixed + 28);
        std::size_t size = 0;
        uses = extra_length > 0 &&
               read_block(fields, name_length + extra_length) ==
                   static_cast<int>(name_length + extra_length) &&
               find_extra_block(fields + name_length, extra_length, 0x0001, &size) != nullptr &&
               size >= 8;
    }
    return_to(at);
    return uses;
}

int check_member()
{
    const CentralEntry &c = archive.central;
    MemberInfo &m = *headers.current_member;
    m.flags.encrypted = (c.flags & 0x01) != 0;
    m.flags.text_member = (c.internal_attributes & 0x01) != 0;
    m.crc32 = c.crc32;
    m.compressed_size = c.compressed_size;
    m.uncompressed_size = c.uncompressed_size;
    m.flags.convert_text =
        options.text_convert_level >= 2 || (options.text_convert_level == 1 && m.flags.text_member);
    // Encrypted members are read when a password may come (and AES when the
    // build reads it); otherwise they are refused as before.
    const bool decryptable = m.flags.encrypted && decryption_accepts();
    unsigned version_limit = decryptable && m.aes_strength != 0 ? 51 : 20;
    // A member that takes sizes or offsets from a Zip64 extra field may ask
    // for version 4.5, which introduced them.
    if (version_limit < ZIP64_VERSION_NEEDED && c.version_needed > version_limit &&
        c.version_needed <= ZIP64_VERSION_NEEDED && c.host_needed != 2 &&
        (c.zip64 || local_header_uses_zip64()))
        version_limit = ZIP64_VERSION_NEEDED;
    const unsigned method = decryptable && m.aes_strength != 0 ? m.aes_method : c.method;

    // A method read through a library, and Deflate64 (method 9), are read in
    // a member that asks for a version after 2.0 (the writers of these
    // methods ask for 2.1, 4.6 or 6.3); a member of version 2.0 or less
    // names a method its version does not have, and is passed over as
    // before.
    const bool later_method =
        c.version_needed > 20 && (method == 9 || library_method_available(method));
    if (c.host_needed == 2) { // VMS
        if (c.version_needed > 42) {
            skipping_version("VMS", c.version_needed, 4, 2);
            return 0;
        }
        if (!options.test_only && options.skip_prompts <= 0) {
            err_printf("\n%s:  stored in VMS format.  Extract anyway? (y/n) ",
                       shown_name(headers.member_name));
            fflush(streams.err);
            // No line (end of input) leaves reply_line empty: a refusal.
            read_reply(driver.reply_line, sizeof driver.reply_line);
            if (driver.reply_line[0] != 'y' && driver.reply_line[0] != 'Y')
                return 0;
        }
    } else if (c.version_needed > (later_method ? LIBRARY_METHOD_VERSION : version_limit)) {
        skipping_version("PK", c.version_needed, 2, 0);
        return 0;
    }

    if (method > 6 && method != 8 && !later_method) {
        err_printf("   skipping: %-22s  compression method %d\n", shown_name(headers.member_name),
                   static_cast<int>(method));
        return 0;
    }
    if (m.flags.encrypted && !decryptable) {
        err_printf("   skipping: %-22s  encrypted (not supported)\n",
                   shown_name(headers.member_name));
        return 0;
    }

    member_file_attributes();
    m.local_header_offset = recorded_offset(c.local_header_offset, c.zip64);
    return 1;
}

// ---- existing files ----

// 1 when the member is to be written over what exists at the output path.
static int overwrite_rule()
{
    if (options.overwrite_existing > 0 || options.skip_prompts > 0)
        return 1;
    // Without an option that settles it, nobody is asked: the product's
    // configuration files are kept, every other file is replaced.
    driver.reply_line[0] = ends_with_preserved_name(headers.member_name) ? 'n' : 'y';
    driver.reply_line[1] = '\0';
    return driver.reply_line[0] == 'y';
}

// 1 when the member is to be written; *exists tells whether a file stands
// at the output path.
static int extract_decision(bool *exists)
{
    const int newer = existing_file_newer(headers.member_name);
    *exists = newer != -1;
    switch (newer) {
    case -1:
        return !options.freshen_only;
    case 0:
        return options.never_overwrite ? 0 : overwrite_rule();
    default:
        if (options.never_overwrite || options.update_only)
            return 0;
        return overwrite_rule();
    }
}

// ---- files of this run ----

// The files this run has written, by identity, each with the output path
// it was written under, and the identity of the archive being read.  A
// member whose output is the archive (under any of its names: another
// letter case, a trailing dot, a link) is refused; one that replaces a file
// written earlier in the run is extracted with a warning naming both.  One
// lookup per member, so thousands of members cost no more each.
struct IdentityHash {
    std::size_t operator()(const FileIdentity &id) const
    {
        return std::hash<uint64_t>()(id.file * 0x9E3779B97F4A7C15ull ^ id.volume);
    }
};
struct SameIdentity {
    bool operator()(const FileIdentity &a, const FileIdentity &b) const
    {
        return a.volume == b.volume && a.file == b.file;
    }
};
struct RunFiles {
    bool archive_known = false;
    FileIdentity archive = {0, 0};
    std::unordered_map<FileIdentity, std::string, IdentityHash, SameIdentity> written;
};

// 0 when the member may be written over the existing file at its output
// path, else the status of its refusal.
static int check_replaced_file(RunFiles &files, int *status)
{
    FileIdentity existing;
    if (platform_path_identity(headers.member_name, &existing) != 0)
        return 0;
    const SameIdentity same;
    if (files.archive_known && same(existing, files.archive)) {
        err_printf("error:  %s is the archive being read; not replaced\n",
                   shown_name(headers.member_name));
        return ST_ERR;
    }
    const auto earlier = files.written.find(existing);
    if (earlier != files.written.end() && !paths.short_form_of.empty()) {
        // Two members that only the 8.3 form makes one: never merged.
        const std::string replaced = shown_name(earlier->second.c_str());
        err_printf("error:  %s would be %s, written earlier from this archive, in 8.3 form;"
                   " not replaced\n",
                   shown_name(paths.short_form_of.c_str()), replaced.c_str());
        return ST_ERR;
    }
    if (earlier != files.written.end()) {
        const std::string replaced = shown_name(earlier->second.c_str());
        err_printf("warning:  %s replaces %s, written earlier from this archive\n",
                   shown_name(headers.member_name), replaced.c_str());
        *status = raise(*status, ST_WARN);
    }
    return 0;
}

static void note_written_file(RunFiles &files)
{
    if (output.output_identity_known)
        files.written[output.output_identity] = headers.member_name;
}

// ---- one member ----

// The hook of the run, set by set_member_hook (none for kextra).
static const MemberHook *member_hook = nullptr;

enum : int { MEMBER_NEXT = 0, MEMBER_END_RUN = 1 };

// offset: where the local header should be, 0 or more.
static void bad_offset(int k, const char *what, int64_t offset)
{
    // The block's offset, in digits of any 64-bit size (long may be 32-bit).
    char digits[24];
    err_printf(
        "file #%d:  bad zipfile offset (%s):  %s\n", k, what,
        decimal_digits(static_cast<uint64_t>(offset) & ~uint64_t{INPUT_DATA_SIZE - 1}, digits));
}

static void seek_before_start()
{
    err_printf("error [%s]:  attempt to seek before beginning of zipfile\n%s", archive.archive_name,
               transfer_hint);
}

// Runs the member steps for the member at current_member with ordinal k;
// MEMBER_END_RUN when the whole run must end now (status in *status).
static int process_member(int k, int *status, RunFiles &files)
{
    MemberInfo &m = *headers.current_member;
    // Only a read that yields no bytes at all is a missing signature; a
    // signature cut short by the end of the file is a wrong one.
    unsigned char signature[4] = {0, 0, 0, 0};

    // As seek_archive adds them: a sum past the 64-bit range wraps.
    const int64_t offset = static_cast<int64_t>(static_cast<uint64_t>(m.local_header_offset) +
                                                static_cast<uint64_t>(input.offset_correction));
    if (offset < 0) {
        seek_before_start();
        *status = raise(*status, ST_BADERR);
        return MEMBER_NEXT;
    }
    if (seek_archive(m.local_header_offset) != ST_OK) {
        bad_offset(k, "lseek", offset);
        *status = raise(*status, ST_BADERR);
        return MEMBER_NEXT;
    }
    if (read_block(signature, 4) <= 0) {
        bad_offset(k, "EOF", offset);
        *status = raise(*status, ST_BADERR);
        return MEMBER_NEXT;
    }
    if (std::memcmp(signature, local_header_signature, 4) != 0) {
        bad_offset(k, "local header sig", offset);
        *status = raise(*status, ST_ERR);
        if (k == 0) {
            // The recorded offsets may already count the bytes in front of
            // the archive: try once more without the correction.
            err_printf("  (attempting to re-compensate)\n");
            input.offset_correction = 0;
            if (m.local_header_offset < 0) {
                seek_before_start();
                *status = raise(*status, ST_BADERR);
                return MEMBER_END_RUN;
            }
            if (seek_archive(m.local_header_offset) != ST_OK) {
                *status = raise(*status, ST_EARLY_EOF);
                return MEMBER_END_RUN;
            }
            if (read_block(signature, 4) <= 0) {
                bad_offset(0, "EOF", offset);
                *status = raise(*status, ST_BADERR);
                return MEMBER_NEXT;
            }
            if (std::memcmp(signature, local_header_signature, 4) != 0) {
                bad_offset(0, "local header sig", offset);
                *status = raise(*status, ST_BADERR);
                return MEMBER_NEXT;
            }
        }
    }

    int r = read_local_header();
    if (r != 0) {
        err_printf("\nfile #%d:  bad local header\n", k);
        *status = raise(*status, r);
        return MEMBER_NEXT;
    }
    LocalHeader &local = archive.local;
    r = handle_string_field(archive.local.name_length, STRING_FILENAME);
    if (r != 0) {
        *status = raise(*status, r);
        if (r > 1) {
            err_printf("%s:  bad filename length (%s)\n", shown_name(headers.member_name), "local");
            return MEMBER_NEXT;
        }
    }
    headers.extra_field_copy.reset();
    headers.extra_field_length = 0;
    r = handle_string_field(archive.local.extra_length, STRING_EXTRA);
    if (r != 0) {
        *status = raise(*status, r);
        if (r > 1) {
            err_printf("%s:  bad extra field length (%s)\n", shown_name(headers.member_name),
                       "local");
            return MEMBER_NEXT;
        }
    }
    // Sizes that follow the data are the central directory's, which
    // read_local_header took.
    if ((local.flags & 0x08) == 0) {
        const Zip64Fields zip64 = take_zip64_local();
        if (zip64 > ZIP64_TAKEN) {
            *status = raise(*status, zip64_field_damaged("local"));
            return MEMBER_NEXT;
        }
        set_compressed_size(static_cast<int64_t>(local.compressed_size));
    }
    {
        // The name the listing shows is the name written: a UTF-8 name of
        // the central header stands for the local header's name.
        if (m.flags.utf8_name) {
            std::memcpy(headers.member_name, m.utf8_name.c_str(), m.utf8_name.size() + 1);
            headers.name_is_utf8 = true;
            headers.name_truncated = false;
        }
    }
    platform_set_utf8_names(headers.name_is_utf8 ? 1 : 0);

    if (!options.test_only && !options.extract_to_stdout) {
        r = mapname();
        if (r == 2 || r == MAPNAME_DIRECTORY_CREATED)
            return MEMBER_NEXT;
        if (r == MAPNAME_LABEL_SKIPPED) {
            err_printf("   skipping: %-22s  %svolume label\n", shown_name(headers.member_name),
                       options.volume_label_level != 0 ? "hard disk " : "");
            return MEMBER_NEXT;
        }
        if (r > 2) {
            *status = raise(*status, ST_ERR);
            return MEMBER_NEXT;
        }
        bool exists = false;
        if (!extract_decision(&exists))
            return MEMBER_NEXT;
        if (exists) {
            r = check_replaced_file(files, status);
            if (r != 0) {
                *status = raise(*status, r);
                return MEMBER_NEXT;
            }
        }
    }

    output.disk_full_state = 0;
    output.output_identity_known = false;
    output.preferred_path = nullptr;
    if (member_hook && member_hook->output_place && !options.test_only &&
        !options.extract_to_stdout && !headers.name_is_utf8)
        output.preferred_path =
            member_hook->output_place(member_hook->context, headers.member_name);
    r = extract_member();
    output.preferred_path = nullptr;
    *status = raise(*status, r);
    note_written_file(files);
    if (output.disk_full_state > 1)
        return MEMBER_END_RUN;
    return MEMBER_NEXT;
}

// ---- the run ----

struct PatternMarks {
    std::unique_ptr<int[]> include_matched;
    std::unique_ptr<int[]> exclude_matched;
};

static std::unique_ptr<int[]> new_marks(int count)
{
    if (count <= 0)
        return nullptr;
    return std::unique_ptr<int[]>(new (std::nothrow) int[static_cast<std::size_t>(count)]());
}

// 1 when the member just read is selected by the patterns.
static int select_member(PatternMarks &marks)
{
    if (args.process_all_members)
        return 1;
    const int ignore_case = headers.current_member->flags.lowercase_name ? 1 : 0;
    // The include list is walked to its null entry, not by include_count:
    // an exclude list without member patterns selects through the default
    // list ("*"), whose count is 0 so that it is never reported.
    bool included = false;
    for (int i = 0; args.include_patterns != nullptr && args.include_patterns[i] != nullptr; ++i) {
        if (pattern_match(headers.member_name, args.include_patterns[i], ignore_case)) {
            if (marks.include_matched && i < args.include_count)
                marks.include_matched[i] = 1;
            included = true;
            break;
        }
    }
    if (!included)
        return 0;
    for (int i = 0; i < args.exclude_count && args.exclude_patterns[i] != nullptr; ++i) {
        if (pattern_match(headers.member_name, args.exclude_patterns[i], ignore_case)) {
            if (marks.exclude_matched)
                marks.exclude_matched[i] = 1;
            return 0;
        }
    }
    return 1;
}

void set_member_hook(const MemberHook *hook)
{
    member_hook = hook;
}

int extract_or_test_members()
{
    int status = 0;
    unsigned remaining = archive.end.entries_total;
    unsigned skipped_count = 0;
    int group = 0;
    int last_attempted = -1;
    unsigned char signature[4] = {0, 0, 0, 0};

    headers.current_member = &driver.member_group[0];
    RunFiles files;
    if (!options.test_only && !options.extract_to_stdout)
        files.archive_known =
            platform_descriptor_identity(input.archive_handle, &files.archive) == 0;
    PatternMarks marks;
    marks.include_matched = new_marks(args.include_count);
    marks.exclude_matched = new_marks(args.exclude_count);
    // With a hook: the status of an entry that ends the run.
    const MemberHook *const hook = member_hook;
    int ending_status = ST_OK;

    while (remaining > 0) {
        int accepted = 0;
        while (remaining > 0 && accepted < MEMBER_GROUP_SIZE) {
            const unsigned this_ordinal = archive.end.entries_total - remaining;
            --remaining;
            headers.current_member = &driver.member_group[accepted];
            if (read_block(signature, 4) <= 0) {
                status = raise(status, ST_EARLY_EOF);
                remaining = 0;
                break;
            }
            if (std::memcmp(signature, central_header_signature, 4) != 0) {
                err_printf("error:  expected central file header signature not found (file #%u).\n",
                           static_cast<unsigned>(accepted));
                err_printf("%s", transfer_hint);
                status = raise(status, ST_BADERR);
                remaining = 0;
                break;
            }
            int r = process_central_entry();
            if (r != 0) {
                status = raise(status, r);
                remaining = 0;
                break;
            }
            r = handle_string_field(archive.central.name_length, STRING_FILENAME);
            if (r != 0) {
                status = raise(status, r);
                if (r > 1) {
                    err_printf("%s:  bad filename length (%s)\n", shown_name(headers.member_name),
                               "central");
                    remaining = 0;
                    break;
                }
            }
            r = handle_string_field(archive.central.extra_length, STRING_EXTRA);
            if (r != 0) {
                status = raise(status, r);
                if (r > 1) {
                    err_printf("%s:  bad extra field length (%s)\n",
                               shown_name(headers.member_name), "central");
                    remaining = 0;
                    break;
                }
            }
            take_utf8_name(archive.central.flags);
            const Zip64Fields zip64 = take_zip64_central();
            {
                MemberInfo &m = *headers.current_member;
                m.flags.utf8_name = headers.name_is_utf8;
                if (headers.name_is_utf8)
                    m.utf8_name = headers.member_name;
                else
                    m.utf8_name.clear();
            }
            r = handle_string_field(archive.central.comment_length, STRING_SKIP);
            if (r != 0) {
                status = raise(status, r);
                if (r > 1) {
                    err_printf("\n%s:  bad file comment length\n", shown_name(headers.member_name));
                    remaining = 0;
                    break;
                }
            }
            if (hook) {
                const int take = hook->take_entry(hook->context, this_ordinal, headers.member_name);
                if (take < 0) {
                    remaining = 0;
                    break;
                }
                if (take == 0)
                    continue;
            }
            if (!select_member(marks))
                continue;
            if (zip64 > ZIP64_TAKEN) {
                const int damaged = zip64_field_damaged("central");
                status = raise(status, damaged);
                if (hook) {
                    ending_status = damaged;
                    remaining = 0;
                    break;
                }
                continue;
            }
            if (check_member()) {
                ++accepted;
            } else {
                ++skipped_count;
                if (hook) {
                    // Told after the members before it, as the last of
                    // the run.
                    ending_status = ST_WARN;
                    remaining = 0;
                    break;
                }
            }
        }

        // Extract the group, then come back to the central directory where
        // the group ended.
        const DirectoryPosition group_end = directory_position();
        for (int i = 0; i < accepted; ++i) {
            // With a hook each member is number 0, as in a call for it
            // alone.
            const int k = hook ? 0 : group * MEMBER_GROUP_SIZE + i;
            last_attempted = k;
            headers.current_member = &driver.member_group[i];
            int member_status = ST_OK;
            const int next = process_member(k, &member_status, files);
            status = raise(status, member_status);
            if (hook && (!hook->after_entry(hook->context, member_status, headers.member_name) ||
                         member_status != ST_OK))
                return status;
            if (next == MEMBER_END_RUN)
                return status;
        }
        if (ending_status != ST_OK) {
            hook->after_entry(hook->context, ending_status, headers.member_name);
            return raise(status, ending_status);
        }
        return_to(group_end);
        ++group;
    }
    // A run with a hook took a range of entries: what follows is no
    // concern of it.
    if (hook)
        return status;

    for (int i = 0; marks.include_matched && i < args.include_count; ++i)
        if (!marks.include_matched[i] && args.include_patterns[i] != nullptr)
            err_printf("caution: filename not matched:  %s\n", args.include_patterns[i]);
    for (int i = 0; marks.exclude_matched && i < args.exclude_count; ++i)
        if (!marks.exclude_matched[i] && args.exclude_patterns[i] != nullptr)
            err_printf("caution: excluded filename not matched:  %s\n", args.exclude_patterns[i]);
    marks.include_matched.reset();
    marks.exclude_matched.reset();

    if (read_block(signature, 4) <= 0)
        status = raise(status, ST_EARLY_EOF);
    if (!directory_end_signature(signature)) {
        err_printf("\nnote:  didn't find end-of-central-dir signature at end of central dir.\n");
        err_printf("%s", transfer_hint);
        if (status == 0)
            status = ST_WARN;
    }

    if (options.test_only && options.quiet_level < 2) {
        const int n = last_attempted + 1;
        if (status != 0)
            out_printf("At least one %serror was detected in %s.\n", status == 1 ? "warning-" : "",
                       archive.archive_name);
        else if (n == 0)
            out_printf("Caution:  zero files tested in %s.\n", archive.archive_name);
        else if (args.process_all_members && skipped_count == 0)
            out_printf("No errors detected in compressed data of %s.\n", archive.archive_name);
        else
            out_printf("No errors detected in %s for the %d file%s tested.\n", archive.archive_name,
                       n, n == 1 ? "" : "s");
        if (skipped_count > 0)
            out_printf("%d file%s skipped because of unsupported compression or encoding.\n",
                       static_cast<int>(skipped_count), skipped_count == 1 ? "" : "s");
    }
    if (skipped_count > 0 && status == 0)
        status = ST_WARN;
    return status;
}
