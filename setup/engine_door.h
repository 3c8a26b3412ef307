// The setup's one door to the extraction engine: the argument vectors of
// the listing and of a member's extraction, the table the listing fills,
// and the engine's rule for the user's configuration files.  No other file
// of the setup includes an engine header.  The engine keeps process-wide
// state and is not re-entrant: one call at a time, from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The engine's statuses the setup tells apart: a run that did all it was
// asked, an error, and an output disk that is full.
enum : int { ENGINE_OK = 0, ENGINE_ERROR = 2, ENGINE_DISK_FULL = 50 };

// Lists archive ("kextra -v archive"), which fills the member table from
// an empty one; the table of a listing of the same archive that succeeded
// is kept as it is while the archive's size and time stay the same.
// Returns the engine status.
int engine_list(const char *archive);

// Extracts the member named member (only that one, whatever its name's
// characters) from archive into directory, quietly ("kextra -qq archive
// PATTERN -d directory").  Returns the engine status.
int engine_extract(const char *archive, const char *member, const char *directory);

// Extracts members of archive into directory in one quiet call ("kextra
// -qq archive -d directory"), each as a call for it alone would:
// take_entry says which entries of the central directory (by ordinal from
// 0 and name: 1 take, 0 pass over, -1 end the call before it); after each
// member taken, after_entry is told the status of that member alone and
// the path the engine wrote it to (when it wrote a file), in order, and
// says whether to go on.  The call ends after a member whose status is not
// ENGINE_OK.  output_place (may be null) is asked before each member's
// file is created, with the path the engine would create it at, and may
// name another place for it (its folders must exist; null: none): the
// engine creates the file there when nothing stands there yet, else at its
// own path, and after_entry is told where it went.  Returns the engine
// status of the call.
int engine_extract_members(const char *archive, const char *directory,
                           int (*take_entry)(void *context, unsigned ordinal, const char *name),
                           bool (*after_entry)(void *context, int status, const char *path),
                           const char *(*output_place)(void *context, const char *path),
                           void *context);

// The pattern that selects exactly the member name: a character that the
// engine's matching or its argument reading would take for something else
// (a '[' that opens a set, a leading '-' that looks like an option) is
// passed as a set of that one character; a '\', which the engine turns
// into '/', as '?'.
std::string member_pattern(const char *member);

// Tests the data of the members that pattern selects (every member when
// pattern is null) against their check values, writing nothing ("kextra
// -tqq archive [pattern]").  Returns the engine status.
int engine_test(const char *archive, const char *pattern);

// The member table of the last listing: the number of members, each
// member's full name and uncompressed size, and their total.
std::size_t listed_member_count();
const char *listed_member_name(std::size_t index);
uint32_t listed_member_size(std::size_t index);
uint32_t listed_total_size();

// The engine's tests of the user's configuration files that extraction
// keeps, defined by the engine (extract/preserved_names.cpp), which compare
// names as the file system will use them (letter case ignored, and on
// Windows trailing dots and blanks dropped): true when path ends with one
// of those names (XPHONEBK counts), and true when name is one of them.
bool ends_with_preserved_name(const char *path);
bool is_preserved_name(const char *name);
