// Preflight checks: what the setup tests before it writes anything.  The
// installation directory's form, the distribution folder, the free space of
// the target's volume and the one-setup-at-a-time guard.  The checks of a
// path's form are pure functions of their arguments (the folders they compare
// with are passed in); the functions ending in _here gather those arguments
// from the running system.  No state of its own; called by the directory page
// on Next and by the unattended runner before the first write.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "install.h"

// What is wrong with an installation directory, in the order the checks run.
enum DirectoryProblem : int {
    DIRECTORY_USABLE = 0,
    DIRECTORY_EMPTY = 1,         // nothing typed (blanks only count as nothing)
    DIRECTORY_NOT_ABSOLUTE = 2,  // no drive letter with colon and backslash, not \\server\share
    DIRECTORY_TOO_LONG = 3,      // the directory and the longest installed name do not fit
    DIRECTORY_BAD_CHARACTER = 4, // < > " | ? * or a control character in a name
    DIRECTORY_SECOND_DRIVE = 5,  // a colon after the drive part ("C:\Program Files\VokD:\VOK")
    DIRECTORY_BAD_NAME = 6,      // a name that Windows refuses: ends in a dot or a blank, ".."
    DIRECTORY_DRIVE_ROOT = 7,    // "C:\", "\\server\share"
    DIRECTORY_SYSTEM_FOLDER = 8, // the Windows, system or program-files folder itself
};

// The longest name below the installation directory that the setup writes
// (its folders and members, "OPTIONS\..." included): a directory is too long
// when it and this many more characters do not fit a path buffer.
enum : int { LONGEST_INSTALLED_NAME = 40 };

// The directory's problem, or DIRECTORY_USABLE.  directory is the text as
// typed or given by /D=; protected_folders are the folders it may not be
// (compared without regard to case, each with or without a final
// backslash).  A directory that one of them merely contains is usable.
DirectoryProblem check_install_directory(const char *directory,
                                         const char *const *protected_folders,
                                         std::size_t protected_count);

// The same with the running system's protected folders: the Windows folder,
// the system folder, the program-files folders (registry and environment)
// and the Start menu's Programs folder.
DirectoryProblem check_install_directory_here(const char *directory);

// The normal form in which directories are compared: blanks at both ends
// removed, '/' turned into '\', runs of '\' after the first two characters
// made one, no final '\' except after a drive ("C:\").  Returns false (out
// empty) when the result does not fit out_size bytes.
bool normal_directory_form(const char *directory, char *out, std::size_t out_size);

// The distribution folder: the first of current_directory and the folder of
// module_path (the full path of SETUP.EXE) that holds archive_name, for which
// holds(folder, name) is asked.  Written to out (out_size bytes) without a
// final backslash except after a drive; false (out empty) when neither holds
// it.
bool choose_distribution_folder(const char *current_directory, const char *module_path,
                                const char *archive_name,
                                bool (*holds)(const char *folder, const char *name), char *out,
                                std::size_t out_size);

// The same for the running program: the current directory
// (GetCurrentDirectoryA), else the folder of GetModuleFileNameA(nullptr),
// with a file test of the system.
bool find_distribution_folder_here(const char *archive_name, char *out, std::size_t out_size);

// The nearest ancestor of directory (directory itself included) for which
// exists(folder) says true: the folder whose volume the installation will be
// written to.  False (out empty) when not even the root exists.
bool nearest_existing_folder(const char *directory, bool (*exists)(const char *folder), char *out,
                             std::size_t out_size);

// The free space that the volume of directory offers this user.
struct FreeSpace {
    bool known;         // false when the volume could not be asked
    uint64_t available; // bytes, GetDiskFreeSpaceExA's free bytes available to the caller
    uint64_t needed;    // bytes, as asked for
    bool enough;        // known and available >= needed; true when not known, so that a
                        // volume that cannot be asked does not block the installation
};

// Asks the volume of the nearest existing ancestor of directory.
FreeSpace check_free_space_here(const char *directory, uint64_t needed);

// A byte count as the refusal shows it: "512 bytes" below a KiB, else one
// decimal in the largest unit that keeps the number at least 1 ("1.5 KB",
// "12.3 MB", "2.0 GB"; units of 1024, rounded up so that a need is never
// shown smaller than it is).  Writes at most out_size bytes.
void format_byte_count(uint64_t bytes, char *out, std::size_t out_size);

// The one-setup-at-a-time guard: the named mutex that every SETUP.EXE
// (install or uninstall) creates before its first window or write.
constexpr char SETUP_MUTEX_NAME[] = "Global\\Norvik.VOK4.Setup";

// What claim_single_setup found.
enum SetupClaim : int {
    CLAIM_HELD = 0,        // this program holds the mutex now; *handle is to be kept until it ends
    CLAIM_OTHER_SETUP = 1, // another setup holds it: say so and end
    CLAIM_UNAVAILABLE = 2, // the mutex could not be created; the guard is not in the way
};

// Creates (or opens) the named mutex and says who holds it.  *handle is the
// mutex for CLAIM_HELD, nullptr otherwise (a handle of another's mutex is
// closed here).
SetupClaim claim_single_setup(const char *mutex_name, HANDLE *handle);

// --- The payload, once SETUP.FIL is listed ---------------------------------

// The bytes an installation writes into its directory: the listed members'
// total, the runtime files that exist in the distribution folder and the
// copy of the setup program (the running one when the distribution holds
// none).  Needs the listing.
uint64_t installation_size();

// What check_payload found, in the order of its checks.
enum PayloadProblem : int {
    PAYLOAD_USABLE = 0,
    PAYLOAD_NO_SPACE = 1, // the target's volume has less free space than installation_size
    PAYLOAD_DAMAGED = 2,  // a member fails the engine's test of its data
};

struct PayloadCheck {
    PayloadProblem problem;
    FreeSpace space;
    char volume[PATH_SIZE]; // the nearest existing folder of the directory, asked for its space
    char member[PATH_SIZE]; // the damaged member with backslashes (empty: the archive as a whole)
    int status;             // the engine's status of the failed test
};

// The free space of directory's volume against installation_size, then
// every member of archive tested whole through the engine (the listing must
// be the one of archive).  Writes nothing.  A payload that passed the test
// is not tested again while the archive's size and time stay the same (the
// assistant checks it on page 1002, the transaction at its start).  Runs
// the engine: on the one thread that runs it.
PayloadCheck check_payload(const char *archive, const char *directory);

// The step log's line of a refusal ("not enough space on ...", "payload
// damaged: ...") and the message that shows it.
void log_payload_refusal(const PayloadCheck &check);
std::string payload_refusal_text(const PayloadCheck &check);

// The refusal of an installation directory: the log's reason and the
// message (TXT_DIRECTORY_...) with the directory as typed.
const char *directory_problem_text(DirectoryProblem problem);
std::string directory_refusal_text(DirectoryProblem problem, const char *directory);
void log_directory_refusal(DirectoryProblem problem, const char *directory);

// The message of SETUP.FIL found neither in the current directory nor
// beside the program, and its log line.
std::string archive_missing_text();
void log_archive_missing();
