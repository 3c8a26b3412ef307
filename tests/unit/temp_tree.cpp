// Temporary directory trees for the unit tests, on POSIX and on Windows.
#include "temp_tree.h"

#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#endif

namespace fs = std::filesystem;

std::string make_temp_dir(const std::string &prefix)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / (prefix + std::to_string(random() % 1000000000u));
        // A name already taken makes create_directory return false, so the loop draws another;
        // true means this call made the directory.
        if (fs::create_directory(candidate, ec))
            return candidate.generic_string();
    }
    // Empty after 100 failed attempts.
    return std::string();
}

void remove_tree(const std::string &path)
{
    std::error_code ec;
    // Read-only files and unreadable directories would stop the removal.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator yields a directory before descending into it, so the added permissions let
        // the following increment open it.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path, ec);
}

bool path_exists(const std::string &path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present.
    return fs::exists(fs::symlink_status(path, ec));
}

int open_descriptor_count()
{
#ifdef _WIN32
    int count = 0;
    for (int fd = 0; fd < 2048; ++fd)
        if (_get_osfhandle(fd) != -1)
            ++count;
    return count;
#else
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    // The entries include ".", ".." and the descriptor opendir holds, a constant excess that
    // cancels out when two counts are compared.
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
#endif
}
