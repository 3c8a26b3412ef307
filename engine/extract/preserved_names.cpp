// The preserved-name tests over preserved_files, asked by the extraction
// driver's rule for existing files and by the setup (its read-only
// clearing before a replace, its uninstall).  A unit of their own, linked
// only where they are called.
#include <cctype>
#include <cstring>

#include "../platform/platform.h"
#include "driver.h"

// The length of name as the file system will use it.
static std::size_t used_length(const char *name)
{
    std::size_t n = std::strlen(name);
    if (platform_has_windows_names())
        while (n > 0 && (name[n - 1] == '.' || name[n - 1] == ' '))
            --n;
    return n;
}

static bool same_letters(const char *a, const char *b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_preserved_name(const char *name)
{
    const std::size_t length = used_length(name);
    for (const char *preserved : preserved_files)
        if (std::strlen(preserved) == length && same_letters(name, preserved, length))
            return true;
    return false;
}

bool ends_with_preserved_name(const char *path)
{
    const std::size_t length = used_length(path);
    for (const char *preserved : preserved_files) {
        const std::size_t n = std::strlen(preserved);
        if (n <= length && same_letters(path + length - n, preserved, n))
            return true;
    }
    return false;
}
