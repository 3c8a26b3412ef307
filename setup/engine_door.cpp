// The setup's calls of the engine.  Each call gets copies of its strings:
// one zero-filled block holds them all, each in a slot of its own sized to
// its text, so that no directory or member name is cut; the engine may
// change the copies (it turns '\' into '/').  The block is released when
// the engine returns.
#include "engine_door.h"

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

int call_engine(std::initializer_list<const char *> strings)
{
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

int engine_list(const char *archive)
{
    // The table keeps what an earlier listing left behind it; a listing run
    // again starts from an empty one, so it holds only this listing.
    setup_file_table = SetupFileTable{};
    return call_engine({ENGINE_NAME, "-v", archive});
}

int engine_extract(const char *archive, const char *pattern, const char *directory)
{
    return call_engine({ENGINE_NAME, "-qq", archive, pattern, "-d", directory});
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
