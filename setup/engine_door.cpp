// The setup's calls of the engine.  Each call gets copies of its strings:
// one zero-filled block holds them all, each in a slot of its own sized to
// its text, so that no directory or member name is cut; the engine may
// change the copies (it turns '\' into '/').  The block is released when
// the engine returns.  State: which archive the member table was listed
// from (its size and time then), so that an unchanged archive is not
// listed twice.
#include "engine_door.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine.h"
#include "extract/driver.h"
#include "listing.h"

namespace
{

const char ENGINE_NAME[] = "kextra";

// The engine's argument vector has this many pointer slots; the ones after
// the arguments are null.
enum : int { ENGINE_VECTOR_SLOTS = 10 };

static_assert(static_cast<int>(ENGINE_OK) == static_cast<int>(ST_OK),
              "the engine's status of success");
static_assert(static_cast<int>(ENGINE_ERROR) == static_cast<int>(ST_ERR),
              "the engine's status of an error");
static_assert(static_cast<int>(ENGINE_DISK_FULL) == static_cast<int>(ST_DISK_FULL),
              "the engine's status of a full disk");

// The engine's listing and test lines go to its output stream, standard
// output unless pointed elsewhere.  The setup reads the member table and
// the statuses, never those lines: they go to the null device, so that a
// silent run writes nothing to its standard output.  Opened once; standard
// output when the device cannot be opened.  A stream that a caller pointed
// elsewhere stays as it is.  The C library leaves a character device's
// stream unbuffered, one system call per character; the device's stream
// gets a buffer of its own, so that a listing costs a few calls.
FILE *open_null_device()
{
    FILE *device = std::fopen("NUL", "w");
    if (device)
        std::setvbuf(device, nullptr, _IOFBF, BUFSIZ);
    return device;
}

FILE *quiet_output()
{
    static FILE *device = open_null_device();
    return device ? device : stdout;
}

int call_engine(std::initializer_list<const char *> strings)
{
    if (streams.out == stdout)
        streams.out = quiet_output();
    std::size_t size = 0;
    for (const char *s : strings)
        size += std::strlen(s) + 1;
    std::vector<char> block(size, '\0');
    char *vector[ENGINE_VECTOR_SLOTS] = {nullptr};
    int argc = 0;
    std::size_t offset = 0;
    for (const char *s : strings) {
        if (argc >= ENGINE_VECTOR_SLOTS - 1)
            break; // the last slot stays null
        std::size_t length = std::strlen(s);
        std::memcpy(block.data() + offset, s, length);
        vector[argc++] = block.data() + offset;
        offset += length + 1;
    }
    return engine_main(argc, vector);
}

} // namespace

namespace
{

// The archive whose listing the member table holds, with its size and time
// then; empty when the table holds no listing that succeeded.
struct TableSource {
    std::string archive;
    WIN32_FILE_ATTRIBUTE_DATA facts;
};
TableSource table_source;

bool archive_facts(const char *archive, WIN32_FILE_ATTRIBUTE_DATA *facts)
{
    return GetFileAttributesExA(archive, GetFileExInfoStandard, facts) != 0;
}

bool table_lists(const char *archive)
{
    WIN32_FILE_ATTRIBUTE_DATA now;
    const WIN32_FILE_ATTRIBUTE_DATA &then = table_source.facts;
    return !table_source.archive.empty() && table_source.archive == archive &&
           archive_facts(archive, &now) && now.nFileSizeHigh == then.nFileSizeHigh &&
           now.nFileSizeLow == then.nFileSizeLow &&
           CompareFileTime(&now.ftLastWriteTime, &then.ftLastWriteTime) == 0;
}

} // namespace

int engine_list(const char *archive)
{
    // The same archive, unchanged since the listing the table holds, lists
    // the same: the transaction's listing after the directory page's takes
    // the table as it is.
    if (table_lists(archive))
        return ENGINE_OK;
    // The table keeps what an earlier listing left behind it; a listing run
    // again starts from an empty one, so it holds only this listing.
    table_source.archive.clear();
    setup_file_table = SetupFileTable{};
    const int status = call_engine({ENGINE_NAME, "-v", archive});
    if (status == ENGINE_OK && archive_facts(archive, &table_source.facts))
        table_source.archive = archive;
    return status;
}

int engine_test(const char *archive, const char *pattern)
{
    if (pattern)
        return call_engine({ENGINE_NAME, "-tqq", archive, pattern});
    return call_engine({ENGINE_NAME, "-tqq", archive});
}

std::string member_pattern(const char *member)
{
    std::string pattern;
    for (const char *c = member; *c != '\0'; ++c) {
        if (*c == '[' || (c == member && *c == '-')) {
            pattern += '[';
            pattern += *c;
            pattern += ']';
        } else {
            pattern += *c == '\\' ? '?' : *c;
        }
    }
    return pattern;
}

int engine_extract(const char *archive, const char *member, const char *directory)
{
    const std::string pattern = member_pattern(member);
    return call_engine({ENGINE_NAME, "-qq", archive, pattern.c_str(), "-d", directory});
}

int engine_extract_members(const char *archive, const char *directory,
                           int (*take_entry)(void *context, unsigned ordinal, const char *name),
                           bool (*after_entry)(void *context, int status, const char *path),
                           const char *(*output_place)(void *context, const char *path),
                           void *context)
{
    const MemberHook hook = {take_entry, after_entry, context, output_place};
    set_member_hook(&hook);
    const int status = call_engine({ENGINE_NAME, "-qq", archive, "-d", directory});
    set_member_hook(nullptr);
    return status;
}

std::size_t listed_member_count()
{
    return setup_file_count();
}

const char *listed_member_name(std::size_t index)
{
    return setup_file_table.member_names[index].c_str();
}

uint32_t listed_member_size(std::size_t index)
{
    return setup_file_table.member_sizes[index];
}

uint32_t listed_total_size()
{
    return setup_file_table.total_size;
}
