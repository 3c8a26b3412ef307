// The setup's one door to the extraction engine: the argument vectors of
// the listing and of a member's extraction, the table the listing fills,
// and the engine's rule for the user's configuration files.  No other file
// of the setup includes an engine header.  The engine keeps process-wide
// state and is not re-entrant: one call at a time, from one thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The engine's status of a run that did all it was asked.
enum : int { ENGINE_OK = 0 };

// Lists archive ("kextra -v archive"), which fills the member table from
// an empty one.  Returns the engine status.
int engine_list(const char *archive);

// Extracts the members that pattern selects from archive into directory,
// quietly ("kextra -qq archive pattern -d directory").  Returns the engine
// status.
int engine_extract(const char *archive, const char *pattern, const char *directory);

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
