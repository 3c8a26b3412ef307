// Test helper: temporary directory trees that work on POSIX and on Windows
// alike, through std::filesystem.  Paths use '/' as the separator, as the
// engine does inside.
#pragma once

#include <string>

// Creates a new empty directory in the system's temporary folder, named
// prefix followed by a unique suffix, and returns its path.
std::string make_temp_dir(const std::string &prefix);
// Removes path and everything below it, read-only files included.
void remove_tree(const std::string &path);
// Whether something (a file, a directory, a link) is at path.
bool path_exists(const std::string &path);
// The number of open descriptors of this process, or -1 when it cannot
// be told.
int open_descriptor_count();
