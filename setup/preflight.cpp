// Preflight checks: the installation directory's form, the distribution
// folder, the target volume's free space and the one-setup-at-a-time mutex.
// The form checks work on text alone, with the folders to compare passed in,
// so that the unit tests can give any system's folders; the _here functions
// ask the running system for them.  No state of its own.
#include "preflight.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine_door.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"

namespace
{

// Environment variables that name folders of the system, beside the
// registry's program-files folder (a 32-bit program on a 64-bit system sees
// only one of the two program-files folders there).
const char *const system_folder_variables[] = {
    "SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
};

// Characters that Windows forbids in a file or folder name (the
// separators and the drive's colon are judged apart).
const char forbidden_characters[] = "<>\"|?*";

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// The second character is read only after the first proved to be a letter, so an empty string is
// fine. "C:Games" passes too, so callers that need a full path test the character after the colon
// themselves.
bool has_drive(const char *path)
{
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool is_unc(const char *path)
{
    return is_separator(path[0]) && is_separator(path[1]);
}

// Where the names of a normal form begin: after "C:\" or after
// "\\server\share\" (the share is part of the root).
std::size_t names_start(const char *form)
{
    // Relies on a separator at index 2. check_install_directory has made sure of it before it
    // reads the character at the returned index.
    if (has_drive(form))
        return 3;
    // For "\\server\share\dir" the scan starts at 2, counts the separators at 8 and 14 and returns
    // 15, where "dir" begins. For "\\server\share" it runs to the end and returns 14, the index of
    // the terminating NUL, which callers read as "no names".
    std::size_t at = 2;
    for (int parts = 0; form[at]; ++at) {
        if (form[at] == '\\' && ++parts == 2)
            return at + 1;
    }
    return at;
}

// Ignores case, because Windows treats "C:\WINDOWS" and "C:\Windows" as one folder. Both sides
// must already be in normal form, or a final separator alone would make them differ.
bool same_form(const char *a, const char *b)
{
    return _stricmp(a, b) == 0;
}

// A folder that happens to bear the name does not count. The signature is the one
// choose_distribution_folder expects of its holds callback.
bool file_exists(const char *folder, const char *name)
{
    char path[PATH_SIZE];
    if (!join_path(path, folder, name))
        return false;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folder_exists(const char *folder)
{
    DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The long-name form of an existing folder, else the folder as given.
void long_form(const char *folder, char *out, std::size_t out_size)
{
    char full[PATH_SIZE];
    DWORD length = GetLongPathNameA(folder, full, PATH_SIZE);
    // On success the call returns the length without the NUL. It returns 0 for a folder that does
    // not exist and the size it needs when the buffer is too small, so both of those fall back to
    // the folder as given.
    const char *chosen = length > 0 && length < PATH_SIZE ? full : folder;
    std::snprintf(out, out_size, "%s", chosen);
}

// The current directory, or "" when it cannot be read or does not fit.
void current_folder(char (&out)[PATH_SIZE])
{
    const DWORD length = GetCurrentDirectoryA(PATH_SIZE, out);
    if (length == 0 || length >= PATH_SIZE)
        out[0] = '\0';
}

// The running program's path, or "" when it cannot be read or does not fit.
void running_program_path(char (&out)[PATH_SIZE])
{
    const DWORD length = GetModuleFileNameA(nullptr, out, PATH_SIZE);
    // A path that was cut gives a length equal to the buffer size, so the test must be >= and not
    // >.
    if (length == 0 || length >= PATH_SIZE)
        out[0] = '\0';
}

} // namespace

// Brings a typed path to the one spelling that the comparisons here rely on: outer blanks trimmed,
// "/" turned into "\", runs of separators merged, the final one dropped. " C:/Games//Demo/ "
// becomes "C:\Games\Demo", while "C:\" stays as it is. Returns false only when the result does not
// fit; blank input succeeds with an empty form. out must not overlap directory, since it is
// emptied before directory is read.
bool normal_directory_form(const char *directory, char *out, std::size_t out_size)
{
    if (out_size == 0)
        return false;
    out[0] = '\0';
    const char *begin = directory;
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    const char *end = begin + std::strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    std::size_t length = 0;
    for (const char *at = begin; at < end; ++at) {
        char c = is_separator(*at) ? '\\' : *at;
        // A run of separators is one, except the two of a network path.
        if (c == '\\' && length >= 2 && out[length - 1] == '\\')
            continue;
        if (c == '\\' && length == 1 && out[0] == '\\' && at - begin != 1)
            continue;
        // Keeps one byte for the NUL. On overflow out is emptied, so that no caller can go on with
        // a path cut in the middle.
        if (length + 1 >= out_size) {
            out[0] = '\0';
            return false;
        }
        out[length++] = c;
    }
    // No final separator, except the one of a drive's root.
    while (length > 0 && out[length - 1] == '\\' && !(length == 3 && has_drive(out)) && length > 2)
        --length;
    out[length] = '\0';
    return true;
}

// Returns the first problem found, so the order of the tests decides which message the user sees.
// It never touches the disk. Null or empty entries in protected_folders are skipped.
DirectoryProblem check_install_directory(const char *directory,
                                         const char *const *protected_folders,
                                         std::size_t protected_count)
{
    char form[PATH_SIZE];
    if (!normal_directory_form(directory, form, sizeof(form)))
        return DIRECTORY_TOO_LONG;
    if (!form[0])
        return DIRECTORY_EMPTY;
    // "C:Games" has a drive but is relative to that drive's current directory, so the separator
    // after the colon is required. A network form needs at least one character of a server name
    // after its two separators.
    bool drive = has_drive(form) && form[2] == '\\';
    bool unc = is_unc(form) && form[2] && form[2] != '\\';
    if (!drive && !unc)
        return DIRECTORY_NOT_ABSOLUTE;
    // Leaves room for a separator and the longest name installed below the directory. If that name
    // had 12 characters, a form of 246 would pass (246 + 1 + 12 = 259) and one of 247 would be
    // refused.
    if (std::strlen(form) + 1 + LONGEST_INSTALLED_NAME >= PATH_SIZE)
        return DIRECTORY_TOO_LONG;
    // Starts behind the drive's colon, so that any colon met later is one too many. A network path
    // has no such colon and is scanned from its beginning.
    std::size_t start = drive ? 2 : 0;
    for (const char *at = form + start; *at; ++at) {
        unsigned char c = static_cast<unsigned char>(*at);
        // The character is held as unsigned, otherwise accented letters above 127 could be
        // negative and count as control characters.
        if (c < 32 || std::strchr(forbidden_characters, c))
            return DIRECTORY_BAD_CHARACTER;
    }
    // A pass of its own, so that a forbidden character anywhere in the path is reported before a
    // stray colon, even when the colon comes first.
    for (const char *at = form + start; *at; ++at) {
        if (*at == ':')
            return DIRECTORY_SECOND_DRIVE;
    }
    // "C:\", "\\server", "\\server\share".
    std::size_t names = names_start(form);
    if (!form[names])
        return DIRECTORY_DRIVE_ROOT;
    // Each name: not "." or "..", not ending in a dot or a blank (Windows
    // drops those, so the folder would not be the one shown).
    for (const char *name = form + names; *name;) {
        const char *stop = std::strchr(name, '\\');
        std::size_t size = stop ? static_cast<std::size_t>(stop - name) : std::strlen(name);
        // "." and ".." need no test of their own, as both end in a dot.
        if (size == 0 || name[size - 1] == '.' || name[size - 1] == ' ')
            return DIRECTORY_BAD_NAME;
        // Steps over the name and its separator. After the last name there is no separator, so the
        // pointer lands on the NUL and ends the loop.
        name += size + (stop ? 1 : 0);
    }
    // Only the protected folder itself is refused; "C:\Program Files\Demo" passes although
    // "C:\Program Files" does not. Each entry is brought to normal form first, so a final
    // separator in the system's answer makes no difference.
    for (std::size_t i = 0; i < protected_count; ++i) {
        char other[PATH_SIZE];
        if (protected_folders[i] && protected_folders[i][0] &&
            normal_directory_form(protected_folders[i], other, sizeof(other)) &&
            same_form(form, other))
            return DIRECTORY_SYSTEM_FOLDER;
    }
    return DIRECTORY_USABLE;
}

// Collects this system's own folders and runs check_install_directory twice, on the path as typed
// and on its long form. A folder that does not exist yet has no long form, so the second run then
// sees the same text again.
DirectoryProblem check_install_directory_here(const char *directory)
{
    // The calls below add at most nine folders: four from the system and registry queries and five
    // from the variables. A folder beyond the twelfth would be dropped silently, so raise this
    // number when adding many more sources.
    enum : int { MOST_FOLDERS = 12 };
    char folders[MOST_FOLDERS][PATH_SIZE];
    const char *pointers[MOST_FOLDERS];
    std::size_t count = 0;
    // Stores a copy, because the buffer folder is reused for each query. The same folder may be
    // entered more than once, which only costs a repeated comparison.
    auto add = [&](const char *folder) {
        if (count < MOST_FOLDERS && folder[0]) {
            long_form(folder, folders[count], PATH_SIZE);
            pointers[count] = folders[count];
            ++count;
        }
    };
    char folder[PATH_SIZE];
    if (GetWindowsDirectoryA(folder, PATH_SIZE))
        add(folder);
    if (GetSystemDirectoryA(folder, PATH_SIZE))
        add(folder);
    if (query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, folder))
        add(folder);
    if (query_known_folder(KNOWN_FOLDER_PROGRAMS, folder))
        add(folder);
    for (const char *variable : system_folder_variables) {
        DWORD length = GetEnvironmentVariableA(variable, folder, PATH_SIZE);
        // The call returns 0 for a variable that is not set and the size it needs when the value
        // is too long. The buffer holds a usable value in neither case.
        if (length > 0 && length < PATH_SIZE)
            add(folder);
    }
    // A short name typed for an existing folder ("C:\PROGRA~1") is compared
    // in its long form.
    char typed[PATH_SIZE];
    if (!normal_directory_form(directory, typed, sizeof(typed)))
        return DIRECTORY_TOO_LONG;
    DirectoryProblem problem = check_install_directory(typed, pointers, count);
    if (problem != DIRECTORY_USABLE)
        return problem;
    char resolved[PATH_SIZE];
    long_form(typed, resolved, sizeof(resolved));
    // The whole check is repeated, not just the folder comparison, because the long form can be
    // longer than the typed one and may no longer leave room for the installed names.
    return check_install_directory(resolved, pointers, count);
}

// The current directory wins over the program's own folder when both hold the archive. All contact
// with the disk goes through holds, so the choice can be tried with made-up folders.
bool choose_distribution_folder(const char *current_directory, const char *module_path,
                                const char *archive_name,
                                bool (*holds)(const char *folder, const char *name), char *out,
                                std::size_t out_size)
{
    out[0] = '\0';
    char folder[PATH_SIZE];
    if (current_directory && current_directory[0] &&
        normal_directory_form(current_directory, folder, sizeof(folder)) &&
        holds(folder, archive_name)) {
        std::snprintf(out, out_size, "%s", folder);
        return std::strlen(folder) < out_size;
    }
    if (!module_path || !module_path[0])
        return false;
    const char *slash = std::strrchr(module_path, '\\');
    const char *other = std::strrchr(module_path, '/');
    // Takes whichever separator comes last: for "C:\Tools/SETUP.EXE" that is the "/", and the
    // folder is "C:\Tools".
    if (other && (!slash || other > slash))
        slash = other;
    if (!slash)
        return false;
    std::size_t length = static_cast<std::size_t>(slash - module_path);
    char parent[PATH_SIZE];
    // The two spare bytes are for the separator that a drive root gets back below and for the NUL.
    if (length + 2 > sizeof(parent))
        return false;
    std::memcpy(parent, module_path, length);
    // The root keeps its separator: "C:\SETUP.EXE" lies in "C:\".
    if (length == 2 && has_drive(module_path))
        parent[length++] = '\\';
    parent[length] = '\0';
    if (!normal_directory_form(parent, folder, sizeof(folder)) || !holds(folder, archive_name))
        return false;
    if (std::strlen(folder) >= out_size)
        return false;
    std::snprintf(out, out_size, "%s", folder);
    return true;
}

bool find_distribution_folder_here(const char *archive_name, char *out, std::size_t out_size)
{
    char current[PATH_SIZE];
    current_folder(current);
    char module[PATH_SIZE];
    running_program_path(module);
    return choose_distribution_folder(current, module, archive_name, file_exists, out, out_size);
}

// Climbs from the directory towards its root until exists accepts a folder. If only "C:\A" exists,
// "C:\A\B\C" is tried, then "C:\A\B", then "C:\A", which is the answer. Returns false when not
// even the root exists, as with an unknown drive.
bool nearest_existing_folder(const char *directory, bool (*exists)(const char *folder), char *out,
                             std::size_t out_size)
{
    out[0] = '\0';
    char form[PATH_SIZE];
    if (!normal_directory_form(directory, form, sizeof(form)) || !form[0])
        return false;
    // Computed once, before any cutting. The root does not change while names are removed from the
    // end.
    std::size_t names = names_start(form);
    for (;;) {
        if (exists(form)) {
            if (std::strlen(form) >= out_size)
                return false;
            std::snprintf(out, out_size, "%s", form);
            return true;
        }
        std::size_t length = std::strlen(form);
        // Only the root is left and it was just tried. For a drive the length is then 3, equal to
        // names; for a share it is one less, since the cut also took the separator behind the
        // share.
        if (length <= names)
            return false;
        // Up one folder: cut the last name, keep the root's separator.
        char *slash = std::strrchr(form, '\\');
        if (!slash)
            return false;
        std::size_t cut = static_cast<std::size_t>(slash - form);
        // For "C:\A" the separator is at 2, and 2 + 1 equals names, so the cut is made behind it
        // and leaves "C:\". Cutting at the separator would leave "C:", which means the drive's
        // current directory. For "C:\A\B" the cut at 4 gives "C:\A".
        if (cut + 1 == names && has_drive(form))
            form[cut + 1] = '\0';
        else
            form[cut] = '\0';
    }
}

FreeSpace check_free_space_here(const char *directory, uint64_t needed)
{
    // Starts as "unknown but enough": each early return below leaves it so, and a volume that
    // cannot be measured does not block the installation.
    FreeSpace space = {false, 0, needed, true};
    char folder[PATH_SIZE];
    if (!nearest_existing_folder(directory, folder_exists, folder, sizeof(folder)))
        return space;
    // GetDiskFreeSpaceExA wants a folder ending in a separator for a share.
    char asked[PATH_SIZE];
    // Joining with an empty name adds the final separator only where it is lacking, so "C:\" does
    // not become "C:\\".
    if (!join_path(asked, folder, ""))
        return space;
    ULARGE_INTEGER available;
    // The first result counts the bytes available to the calling user, which can be less than the
    // volume's free space when quotas apply.
    if (!GetDiskFreeSpaceExA(asked, &available, nullptr, nullptr))
        return space;
    space.known = true;
    space.available = available.QuadPart;
    space.enough = space.available >= needed;
    return space;
}

void format_byte_count(uint64_t bytes, char *out, std::size_t out_size)
{
    if (bytes < 1024) {
        std::snprintf(out, out_size, "%" PRIu64 " bytes", bytes);
        return;
    }
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    uint64_t scale = 1024;
    // Moves to the next unit while the number would reach 1024 in the current one. 1048576 bytes
    // give "1.0 MB", and one byte less still shows as "1024.0 KB". TB is the last unit, so larger
    // amounts just get a larger number.
    while (unit + 1 < sizeof(units) / sizeof(units[0]) && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    // Tenths, rounded up.
    uint64_t tenths = (bytes * 10 + scale - 1) / scale;
    std::snprintf(out, out_size, "%" PRIu64 ".%" PRIu64 " %s", tenths / 10, tenths % 10,
                  units[unit]);
}

// The mutex is never waited on or owned; that its name exists is the whole signal. On CLAIM_HELD
// the caller receives the handle and must keep it open for as long as the claim shall last,
// because the name vanishes with its last handle. In the other cases the handle is null.
SetupClaim claim_single_setup(const char *mutex_name, HANDLE *handle)
{
    *handle = nullptr;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, mutex_name);
    // Access denied means that the name exists but belongs to a process whose mutex this one may
    // not open, so it counts as another setup.
    if (!mutex)
        return GetLastError() == ERROR_ACCESS_DENIED ? CLAIM_OTHER_SETUP : CLAIM_UNAVAILABLE;
    // The call also succeeds for an existing mutex and tells so only through the last error, which
    // must be read before another API call can change it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Keeping this handle would hold the name alive after the other setup has ended and block
        // later starts.
        CloseHandle(mutex);
        return CLAIM_OTHER_SETUP;
    }
    *handle = mutex;
    return CLAIM_HELD;
}

namespace
{

// The payload that passed the test last: the archive's path, size and time.
struct TestedPayload {
    std::string archive;
    uint64_t size;
    FILETIME written;
};
// Holds one archive at a time, for the life of the process. An empty path means that nothing is
// remembered.
TestedPayload tested_payload;

// Fails for a folder as for a missing file. written may be null when the caller wants only the
// size.
bool file_facts(const char *path, uint64_t *size, FILETIME *written)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (written)
        *written = data.ftLastWriteTime;
    return true;
}

// Compares path, size and time of last writing, so a replaced archive is tested again. The
// contents are not read here.
bool already_tested(const char *archive)
{
    uint64_t size = 0;
    FILETIME written = {0, 0};
    return !tested_payload.archive.empty() &&
           _stricmp(tested_payload.archive.c_str(), archive) == 0 &&
           file_facts(archive, &size, &written) && size == tested_payload.size &&
           CompareFileTime(&written, &tested_payload.written) == 0;
}

void remember_tested(const char *archive)
{
    tested_payload.archive = archive;
    // Without size and time the entry could not be compared later, so it is dropped and the next
    // check tests the archive again.
    if (!file_facts(archive, &tested_payload.size, &tested_payload.written))
        tested_payload.archive.clear();
}

// A text of the string table with its "%s" replaced by the arguments in
// order (format_text puts one argument into every "%s").
std::string format_in_order(const char *text, std::initializer_list<const char *> arguments)
{
    auto next = arguments.begin();
    // A "%s" beyond the last argument becomes empty text, and arguments left over are ignored. The
    // lambda refers to the local iterator, so it must not outlive this call.
    return expand_text(
        text, [&] { return next != arguments.end() ? *next++ : static_cast<const char *>(""); });
}

} // namespace

// Adds the runtime files that lie in the distribution folder to the listed total; files not found
// there count as nothing.
uint64_t installation_size()
{
    uint64_t total = listed_total_size();
    bool setup_program = false;
    for (const char *name : runtime_files) {
        char path[PATH_SIZE];
        uint64_t size = 0;
        if (distribution_path(path, name) && file_facts(path, &size, nullptr)) {
            total += size;
            setup_program = setup_program || _stricmp(name, SETUP_PROGRAM) == 0;
        }
    }
    char module[PATH_SIZE];
    DWORD length = GetModuleFileNameA(nullptr, module, PATH_SIZE);
    uint64_t size = 0;
    // The setup program is counted once: from the distribution folder if it was found there,
    // otherwise by the size of the running program.
    if (!setup_program && length > 0 && length < PATH_SIZE && file_facts(module, &size, nullptr))
        total += size;
    return total;
}

// Works from cheap to costly: free space, the remembered result, one test of the whole archive
// and, only after a failure, tests member by member. The space is measured anew on every call,
// even for an archive already tested. A failed test is not remembered, so the next call repeats
// it.
PayloadCheck check_payload(const char *archive, const char *directory)
{
    PayloadCheck check;
    // Leaves member empty and status 0 until a failure fills them. An empty member later tells the
    // log and the message to name the archive instead. PayloadCheck must stay plain data for this
    // to be allowed.
    std::memset(&check, 0, sizeof(check));
    check.problem = PAYLOAD_USABLE;
    check.space = check_free_space_here(directory, installation_size());
    if (!nearest_existing_folder(directory, folder_exists, check.volume, sizeof(check.volume)))
        std::snprintf(check.volume, sizeof(check.volume), "%s", directory);
    if (!check.space.enough) {
        check.problem = PAYLOAD_NO_SPACE;
        return check;
    }
    if (already_tested(archive)) {
        log_line("payload %s tested before: not tested again", archive);
        return check;
    }
    int status = engine_test(archive, nullptr);
    log_line("payload %s tested: engine status %d, %lu members", archive, status,
             static_cast<unsigned long>(listed_member_count()));
    if (status == ENGINE_OK) {
        remember_tested(archive);
        return check;
    }
    check.problem = PAYLOAD_DAMAGED;
    // The status of the whole test stands unless a single member fails below and replaces it with
    // its own.
    check.status = status;
    // Which member: each is tested alone until one fails.  A damage that no
    // single member shows (the archive's structure) names the archive.
    for (std::size_t i = 0; i < listed_member_count(); ++i) {
        const char *name = listed_member_name(i);
        int member_status = engine_test(archive, member_pattern(name).c_str());
        if (member_status != ENGINE_OK) {
            std::snprintf(check.member, sizeof(check.member), "%s", name);
            // Member names are listed with "/"; they are turned into the Windows form for display,
            // after engine_test has been given the pattern made from the original name.
            for (char *c = check.member; *c; ++c)
                if (*c == '/')
                    *c = '\\';
            check.status = member_status;
            break;
        }
    }
    return check;
}

void log_payload_refusal(const PayloadCheck &check)
{
    if (check.problem == PAYLOAD_NO_SPACE)
        log_line("not enough space on %s: %" PRIu64 " needed, %" PRIu64 " available", check.volume,
                 check.space.needed, check.space.available);
    else if (check.problem == PAYLOAD_DAMAGED)
        log_line("payload damaged: member %s (engine status %d); nothing was written",
                 check.member[0] ? check.member : SETUP_ARCHIVE, check.status);
}

std::string payload_refusal_text(const PayloadCheck &check)
{
    if (check.problem == PAYLOAD_NO_SPACE) {
        char needed[32];
        char available[32];
        format_byte_count(check.space.needed, needed, sizeof(needed));
        format_byte_count(check.space.available, available, sizeof(available));
        // The order volume, needed, available must match the order of the "%s" in the text, also
        // in a translated one.
        return format_in_order(text(TXT_NOT_ENOUGH_SPACE), {check.volume, needed, available});
    }
    if (check.problem == PAYLOAD_DAMAGED)
        return format_text(text(TXT_DAMAGED_PAYLOAD),
                           check.member[0] ? check.member : SETUP_ARCHIVE);
    return std::string();
}

// Wording for the log only; the user's message comes from the string table through
// directory_refusal_text. The results are literals, so nobody frees them.
const char *directory_problem_text(DirectoryProblem problem)
{
    switch (problem) {
    case DIRECTORY_USABLE:
        return "usable";
    case DIRECTORY_EMPTY:
        return "no directory given";
    case DIRECTORY_NOT_ABSOLUTE:
        return "not a full path with a drive letter or a network share";
    case DIRECTORY_TOO_LONG:
        return "too long for the names installed below it";
    case DIRECTORY_BAD_CHARACTER:
        return "a character that Windows forbids in names";
    case DIRECTORY_SECOND_DRIVE:
        return "a second drive part in the path";
    case DIRECTORY_BAD_NAME:
        return "a name that Windows does not allow (\"..\", a final dot or blank)";
    case DIRECTORY_DRIVE_ROOT:
        return "the root of a drive or share";
    case DIRECTORY_SYSTEM_FOLDER:
        return "the Windows, system or program-files folder itself";
    }
    return "refused";
}

std::string directory_refusal_text(DirectoryProblem problem, const char *directory)
{
    // This default stands for a value that none of the cases names, so that a refusal always has a
    // text.
    int id = TXT_DIRECTORY_NOT_ABSOLUTE;
    switch (problem) {
    case DIRECTORY_USABLE:
        return std::string();
    case DIRECTORY_EMPTY:
        id = TXT_DIRECTORY_EMPTY;
        break;
    case DIRECTORY_NOT_ABSOLUTE:
        id = TXT_DIRECTORY_NOT_ABSOLUTE;
        break;
    case DIRECTORY_TOO_LONG:
        id = TXT_DIRECTORY_TOO_LONG;
        break;
    case DIRECTORY_BAD_CHARACTER:
        id = TXT_DIRECTORY_BAD_CHARACTER;
        break;
    case DIRECTORY_SECOND_DRIVE:
        id = TXT_DIRECTORY_SECOND_DRIVE;
        break;
    case DIRECTORY_BAD_NAME:
        id = TXT_DIRECTORY_BAD_NAME;
        break;
    case DIRECTORY_DRIVE_ROOT:
        id = TXT_DIRECTORY_ROOT;
        break;
    case DIRECTORY_SYSTEM_FOLDER:
        id = TXT_DIRECTORY_SYSTEM;
        break;
    }
    return format_text(text(id), directory);
}

void log_directory_refusal(DirectoryProblem problem, const char *directory)
{
    log_line("installation directory \"%s\" refused: %s; nothing was written", directory,
             directory_problem_text(problem));
}

std::string archive_missing_text()
{
    char module[PATH_SIZE];
    running_program_path(module);
    char *slash = std::strrchr(module, '\\');
    // Cuts the program's name off the path: "C:\Demo\SETUP.EXE" becomes "C:\Demo", while
    // "C:\SETUP.EXE", with its separator at index 2, keeps it and becomes "C:\".
    if (slash)
        *(slash == module + 2 ? slash + 1 : slash) = '\0';
    return format_text(text(TXT_ARCHIVE_MISSING), module);
}

// Asks again for the two places that find_distribution_folder_here searches. The line names the
// right folder only if the current directory has not changed since that search.
void log_archive_missing()
{
    char current[PATH_SIZE];
    current_folder(current);
    char module[PATH_SIZE];
    running_program_path(module);
    log_line("%s was found neither in the current directory %s nor beside %s; nothing was "
             "installed",
             SETUP_ARCHIVE, current, module);
}
