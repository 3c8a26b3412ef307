// Output path mapping: member names to paths below the extraction root,
// 8.3 names on volumes that need them, directory creation, volume labels.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum : int {
    CHECKDIR_SET_ROOT = 0,
    CHECKDIR_INIT_PATH = 1,
    CHECKDIR_APPEND_DIR = 2,
    CHECKDIR_APPEND_NAME = 3,
    CHECKDIR_GET_PATH = 4,
    CHECKDIR_RELEASE_ROOT = 5,
};

// Results of mapname beyond the plain statuses.
enum : int {
    MAPNAME_DIRECTORY_CREATED = 77, // a directory entry, created and announced
    MAPNAME_LABEL_SKIPPED = 78,     // a volume label member that is not applied
};

// The longest directory path and the longest output path, in characters.
constexpr std::size_t DIRECTORY_PATH_LIMIT = 258;
constexpr std::size_t OUTPUT_PATH_LIMIT = 260;

struct PathState {
    std::unique_ptr<char[]> root_path; // always ends in '/'
    int root_length;                   // 0: no root, paths are relative
    std::unique_ptr<char[]> long_path; // components as mapname made them
    std::unique_ptr<char[]> fat_path;  // the same, in 8.3 form where needed
    std::size_t long_end;
    std::size_t fat_end;
    std::size_t path_capacity; // room of each of the two paths, zero included
    int short_names_only = -1; // the root's volume keeps 8.3 names only; -1: not asked yet
    // The long path of the last path handed out when that path is its
    // 8.3 form, else empty.
    std::string short_form_of;
    int directory_created;
    int label_drive;
    int member_name_length;
    // The directories of the previous member's path that were found or
    // created, by depth: the long path up to each one and its 8.3 form.
    // The engine removes no directory, so a member in the same directories
    // reuses them without looking again.  Emptied when the root is set or
    // released, so nothing is kept from one engine call to the next.
    struct KnownDirectory {
        std::string long_path;
        std::string fat_path;
    };
    std::vector<KnownDirectory> known_directories;
    std::size_t directory_depth; // directories appended for this member
};
extern PathState paths;

int mapname();
int checkdir(char *path, int mode);
// Writes the 8.3 form of one component at end and returns the new end.
char *map_component_to_fat(const char *component, char *end);
// True when component names a device on Windows, with or without an
// extension: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 (also with the
// superscript digits 1 to 3), CONIN$, CONOUT$, in any letter case.
bool is_device_name(const char *component);
// Writes component into out (room for its length + 2) as it is to stand
// on Windows: a device name gets a '_' in front, and each dot or blank that
// ends it becomes '_' ("." and ".." stay).
void map_windows_component(const char *component, char *out);
