// Fuzz target: the 8.3 form of one path component, which extraction uses on
// volumes that refuse long names (FAT under Windows; on POSIX only for
// components the file system rejects, so the other targets rarely reach
// it).  The input is the component (a name part without '/', at most 259
// characters); it is mapped into a buffer with exactly the room extraction
// gives it, the component's length plus two, so a write past that is a
// sanitizer report.  The result must be a short name: at most 8 characters,
// a dot and 3 more (or the component "..").
#include <cstring>
#include <memory>

#include "extract/path_mapping.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size > 259)
        return 0;
    std::string component(reinterpret_cast<const char *>(data), size);
    if (component.find('\0') != std::string::npos || component.find('/') != std::string::npos)
        return 0;
    std::unique_ptr<char[]> buffer(new char[size + 2]);
    buffer[0] = '\0'; // the path so far ends here, as in extraction
    char *end = map_component_to_fat(component.c_str(), buffer.get());
    std::size_t length = static_cast<std::size_t>(end - buffer.get());
    if (length > size + 1 || buffer[length] != '\0')
        fuzz_fail("8.3 form of %zu characters overran its room", length);
    if (component != ".." && length > 12)
        fuzz_fail("8.3 form \"%s\" of \"%s\" is longer than 8.3", buffer.get(), component.c_str());
    const char *dot = std::strchr(buffer.get(), '.');
    if (component != ".." && dot != nullptr && (dot - buffer.get() > 8 || std::strlen(dot + 1) > 3))
        fuzz_fail("8.3 form \"%s\" of \"%s\" has a long part", buffer.get(), component.c_str());
    return 0;
}
