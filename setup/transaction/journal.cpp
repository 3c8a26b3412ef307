// The install transaction's journal.  State: the one open journal (its
// entries in the order they were made, the backup folder, the number of
// the next backup file), used by the thread that runs the transaction.
// Every undo step is written to the step log only when it fails; the
// rollback's summary line names how much it undid.
#include "transaction/journal.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "install.h"
#include "setup_log.h"

namespace
{

// Each change is recorded as one entry whose kind selects the undo step. The journal_ functions
// append entries in the order of the changes, journal_rollback runs undo over them from last to
// first, and journal_commit drops them after deleting the backups. A change has to be recorded
// before the next one that depends on it, since the reverse order is what lets each undo step find
// the state it left.
enum EntryKind {
    FOLDER_MADE,     // path: a folder the transaction made
    FILE_NEW,        // path: a file that did not exist
    FILE_REPLACED,   // path: a file moved to backup
    REGISTRY_KEY,    // root, path: a key level that did not exist
    REGISTRY_VALUE,  // root, path, name: a value as it was (or absent)
    REGISTRY_VALUES, // root, path: every value of a key about to be deleted
    FOLDER_FILES,    // path: the files of a folder as they were
};

// The bytes are kept raw, with whatever terminator was stored, so a restored value matches the old
// one byte for byte whatever its type.
struct SavedValue {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

// The whole content is held in memory, so the copy survives the deletion of the folder it came
// from.
struct SavedFile {
    std::string name;
    DWORD attributes;
    std::vector<char> data;
};

// One record serves all kinds. The field backup counts for FILE_REPLACED, values for
// REGISTRY_VALUES and files for FOLDER_FILES. The flag existed is read for REGISTRY_VALUE and
// FOLDER_FILES, where it decides between putting back and removing.
struct Entry {
    EntryKind kind;
    std::string path;
    std::string backup;
    HKEY root;
    bool existed;
    SavedValue value;
    std::vector<SavedValue> values;
    std::vector<SavedFile> files;
};

struct Journal {
    bool open = false;
    std::string backup_folder;
    std::string staging_folder;
    // The number used last, not the next free one: next_backup_name counts up before it uses it,
    // so the first backup file tried is "1".
    unsigned next_backup = 0;
    std::vector<Entry> entries;
};
Journal journal;
unsigned generation = 0;

bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_folder(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Deletes a file whatever its read-only attribute; true when it is gone
// (looked at afterwards: a deletion can be accepted and yet not happen).
bool delete_file(const std::string &path)
{
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    // A path that is already absent also gives true, so undoing a file that was recorded but not
    // written counts as done.
    return !exists(path);
}

// Removes an empty folder; true when it is gone (Wine accepts the removal
// of a folder that is not empty, which then stays).
bool remove_folder(const std::string &path)
{
    RemoveDirectoryA(path.c_str());
    return !exists(path);
}

// Sets the plain fields to neutral values, because Entry itself gives them none; callers then fill
// in what their kind needs.
Entry new_entry(EntryKind kind, const std::string &path)
{
    Entry entry;
    entry.kind = kind;
    entry.path = path;
    entry.root = nullptr;
    entry.existed = false;
    entry.value.type = REG_NONE;
    return entry;
}

// The name of the next backup file: a number that is not taken yet (the
// folder may hold what an interrupted run left).
std::string next_backup_name()
{
    std::string name;
    do {
        name = journal.backup_folder + "\\" + std::to_string(++journal.next_backup);
    } while (exists(name));
    return name;
}

// Asks for the size first, then reads into a buffer of that size. False when the value is absent
// or the second read fails, for instance because the value grew in between.
bool read_value(HKEY key, const char *name, SavedValue *out)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    out->name = name;
    out->type = type;
    out->data.assign(size, 0);
    // An empty value has no bytes to fetch, so its name, type and empty data already are the full
    // record.
    if (size > 0 &&
        RegQueryValueExA(key, name, nullptr, &type, out->data.data(), &size) != ERROR_SUCCESS)
        return false;
    // The second read sets size to the bytes it delivered, which may be fewer than were announced.
    out->data.resize(size);
    return true;
}

bool key_exists(HKEY root, const std::string &key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

std::string root_name(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE ? "HKLM" : root == HKEY_CURRENT_USER ? "HKCU" : "HK?";
}

bool write_file(const std::string &path, const std::vector<char> &data)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Empty data counts as written, since opening with "wb" has already made an empty file.
    bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // The close comes first in the condition, so it happens even after a failed write. Its result
    // matters because buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

// Reads the files directly inside the folder; subfolders are skipped. The result is empty when the
// folder cannot be searched.
std::vector<SavedFile> read_folder_files(const std::string &folder)
{
    std::vector<SavedFile> files;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        SavedFile file;
        file.name = found.cFileName;
        file.attributes = found.dwFileAttributes;
        FILE *in = std::fopen((folder + "\\" + file.name).c_str(), "rb");
        if (!in)
            continue;
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof(block), in)) > 0;)
            file.data.insert(file.data.end(), block, block + n);
        std::fclose(in);
        files.push_back(file);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

// Each undo step: true when what it stands for is as it was.
bool undo(const Entry &entry)
{
    switch (entry.kind) {
    case FOLDER_MADE:
        return remove_folder(entry.path);
    case FILE_NEW:
        return delete_file(entry.path);
    case FILE_REPLACED:
        // The new file has to go first, because a move with flags 0 refuses an existing target.
        // When it cannot be deleted, the move is not tried and the old file stays in the backup
        // folder.
        return delete_file(entry.path) && MoveFileExA(entry.backup.c_str(), entry.path.c_str(), 0);
    case REGISTRY_KEY:
        // A key that is already gone counts as undone.
        return RegDeleteKeyA(entry.root, entry.path.c_str()) == ERROR_SUCCESS ||
               !key_exists(entry.root, entry.path);
    case REGISTRY_VALUE: {
        HKEY key = nullptr;
        // Without the key there is no value either, which is the old state exactly when the value
        // did not exist before.
        if (RegOpenKeyExA(entry.root, entry.path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return !entry.existed;
        LONG status = entry.existed ? RegSetValueExA(key, entry.value.name.c_str(), 0,
                                                     entry.value.type, entry.value.data.data(),
                                                     static_cast<DWORD>(entry.value.data.size()))
                                    : RegDeleteValueA(key, entry.value.name.c_str());
        RegCloseKey(key);
        return status == ERROR_SUCCESS || (!entry.existed && status == ERROR_FILE_NOT_FOUND);
    }
    case REGISTRY_VALUES: {
        HKEY key = nullptr;
        // The key was probably deleted since it was recorded, so this makes it again, or opens it
        // when it is still there.
        if (RegCreateKeyA(entry.root, entry.path.c_str(), &key) != ERROR_SUCCESS)
            return false;
        bool all = true;
        // The result so far stands last in the condition, so one failed value does not keep the
        // remaining ones from being written.
        for (const SavedValue &value : entry.values)
            all = RegSetValueExA(key, value.name.c_str(), 0, value.type, value.data.data(),
                                 static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS &&
                  all;
        RegCloseKey(key);
        return all;
    }
    case FOLDER_FILES: {
        bool all = true;
        // Clears the files that are there now, including those added since the recording, before
        // the old ones are written back.
        for (const SavedFile &now : read_folder_files(entry.path))
            all = delete_file(entry.path + "\\" + now.name) && all;
        // A folder that did not exist before is removed as well, which succeeds only when no
        // subfolder is left in it.
        if (!entry.existed)
            return remove_folder(entry.path) && all;
        if (!is_folder(entry.path) && !CreateDirectoryA(entry.path.c_str(), nullptr))
            return false;
        for (const SavedFile &file : entry.files) {
            std::string path = entry.path + "\\" + file.name;
            all = write_file(path, file.data) && all;
            // Attributes come after the content: a file made read-only first could not be opened
            // for writing.
            SetFileAttributesA(path.c_str(), file.attributes);
        }
        return all;
    }
    }
    return false;
}

} // namespace

// Starts an empty journal and discards the entries of any earlier one without undoing them. The
// two folders are only named here, not made; journal_set_aside needs the backup folder to exist by
// the time it moves a file.
void journal_open(const char *dir)
{
    journal = Journal();
    journal.open = true;
    journal.backup_folder = usable_backup_folder(dir);
    journal.staging_folder = unused_staging_folder(journal.backup_folder);
    ++generation;
}

// An existing folder of that name is used again, but a file in its place makes the name move on:
// with the plain name taken by a file, the same name followed by 1 is tried, then 2.
std::string usable_backup_folder(const std::string &root)
{
    std::string base = root;
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    std::string folder = base + BACKUP_FOLDER;
    for (unsigned number = 1; exists(folder) && !is_folder(folder); ++number)
        folder = base + BACKUP_FOLDER + std::to_string(number);
    return folder;
}

// Unlike the backup folder, an existing folder is not used again: commit and rollback empty the
// staging folder completely, so its name must be one that was free when the journal was opened.
std::string unused_staging_folder(const std::string &backup_folder)
{
    std::string folder = backup_folder + "\\" + STAGING_FOLDER;
    for (unsigned number = 1; exists(folder); ++number)
        folder = backup_folder + "\\" + STAGING_FOLDER + std::to_string(number);
    return folder;
}

// Changes with each journal_open but not on commit or rollback, so a caller can tell whether
// something it remembers belongs to the current journal.
unsigned journal_generation()
{
    return generation;
}

const std::string &journal_staging_folder()
{
    return journal.staging_folder;
}

// Deletes everything below the folder, depth first, and keeps the folder itself. What cannot be
// deleted stays behind without a report.
void empty_folder(const std::string &folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            empty_folder(path);
            RemoveDirectoryA(path.c_str());
        } else {
            delete_file(path);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

bool journal_is_open()
{
    return journal.open;
}

// Refers to the journal's own string, which is empty after a commit or rollback and changes with
// the next journal_open.
const std::string &journal_backup_folder()
{
    return journal.backup_folder;
}

void journal_folder_made(const char *path)
{
    if (journal.open)
        journal.entries.push_back(new_entry(FOLDER_MADE, path));
}

// Makes the missing levels of path from the outermost inwards and records each one made, so a
// rollback removes the innermost first. For "C:\Vok\bin" the loop skips "C:", then looks at
// "C:\Vok" and at the whole path. The folders are made even when no journal is open.
bool journal_make_folders(const char *path)
{
    std::string folder = path;
    // Trailing separators are dropped, but three characters are kept so that "C:\" does not shrink
    // to "C:", which means the current folder of that drive.
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (folder.empty() || is_folder(folder))
        return true;
    // Each ancestor in turn, at every separator except the one after a
    // drive letter and colon (and the two of a network path's start).
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '\\' && folder[i] != '/')
            continue;
        if (i == 2 && folder[1] == ':')
            continue;
        std::string prefix = folder.substr(0, i);
        if (prefix.size() <= 2 || is_folder(prefix))
            continue;
        if (!CreateDirectoryA(prefix.c_str(), nullptr)) {
            DWORD error = GetLastError();
            // The folder may have appeared since the check. It is then not recorded, because the
            // transaction did not make it, and a rollback leaves it alone.
            if (is_folder(prefix))
                continue;
            // The check just made may have changed the last error, so the one from the failed
            // creation is put back for the caller.
            SetLastError(error);
            return false;
        }
        log_line("created folder %s", prefix.c_str());
        journal_folder_made(prefix.c_str());
    }
    return true;
}

void journal_file_made(const char *path)
{
    if (journal.open)
        journal.entries.push_back(new_entry(FILE_NEW, path));
}

// Call it before writing to path. An absent file is recorded as new, and an existing one is moved
// to the backup folder. A folder of that name gives false. With no journal open an existing file
// stays where it is, for the caller to overwrite.
bool journal_set_aside(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (journal.open)
            journal.entries.push_back(new_entry(FILE_NEW, path));
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!journal.open)
        return true;
    Entry entry = new_entry(FILE_REPLACED, path);
    entry.backup = next_backup_name();
    if (!MoveFileExA(path, entry.backup.c_str(), 0))
        return false;
    // Recorded only once the move has worked: undoing an entry whose file was not moved would
    // delete the original.
    journal.entries.push_back(entry);
    return true;
}

// Call it before the value is written. Missing key levels are recorded ahead of the value, so a
// rollback deals with the value first and then deletes the keys from the innermost outwards.
void journal_registry_value(HKEY root, const char *key, const char *name)
{
    if (!journal.open)
        return;
    // The levels of the key that do not exist yet, outermost first.
    std::string path = key;
    // The step past the last character takes in the whole key: "A\B" gives "A" at 1 and "A\B" at
    // 3.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\')
            continue;
        std::string level = path.substr(0, i);
        if (!key_exists(root, level)) {
            Entry entry = new_entry(REGISTRY_KEY, level);
            entry.root = root;
            journal.entries.push_back(entry);
        }
    }
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
        journal_registry_value_in(opened, root, key, name);
        RegCloseKey(opened);
        return;
    }
    // The key is not there, so the entry keeps existed false and its undo removes the value.
    Entry entry = new_entry(REGISTRY_VALUE, key);
    entry.root = root;
    entry.value.name = name;
    journal.entries.push_back(entry);
}

// For a caller that holds the key open already; it skips the look at the key's levels, which must
// therefore exist or have been recorded before.
void journal_registry_value_in(HKEY opened, HKEY root, const char *key, const char *name)
{
    if (!journal.open)
        return;
    Entry entry = new_entry(REGISTRY_VALUE, key);
    entry.root = root;
    entry.existed = read_value(opened, name, &entry.value);
    // Set again because read_value leaves the name empty when the value is absent, and the undo
    // needs it to delete the value.
    entry.value.name = name;
    journal.entries.push_back(entry);
}

// Call it before the key is deleted. It saves the values but not any subkeys, and an absent key
// leaves no entry, so a rollback does not make one.
void journal_registry_key(HKEY root, const char *key)
{
    if (!journal.open)
        return;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return;
    Entry entry = new_entry(REGISTRY_VALUES, key);
    entry.root = root;
    char name[16384];
    for (DWORD index = 0;; ++index) {
        // The call replaces length with that of the name found, so the full buffer size has to be
        // given again each round.
        DWORD length = sizeof(name);
        if (RegEnumValueA(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        SavedValue value;
        if (read_value(opened, name, &value))
            entry.values.push_back(value);
    }
    RegCloseKey(opened);
    journal.entries.push_back(entry);
}

// Call it before the folder's files change. An empty name, as for an unknown group folder, is
// ignored; an absent folder is recorded as such, so a rollback removes it.
void journal_folder_files(const char *folder)
{
    if (!journal.open || folder[0] == '\0')
        return;
    Entry entry = new_entry(FOLDER_FILES, folder);
    entry.existed = is_folder(folder);
    if (entry.existed)
        entry.files = read_folder_files(folder);
    journal.entries.push_back(entry);
}

// Makes the changes final: the old files are deleted and the journal is closed, after which the
// recording functions record nothing and a rollback does nothing.
void journal_commit()
{
    if (!journal.open)
        return;
    // What the engine left in the staging folder (its folders) goes first.
    if (is_folder(journal.staging_folder))
        empty_folder(journal.staging_folder);
    for (const Entry &entry : journal.entries) {
        if (entry.kind == FILE_REPLACED && !delete_file(entry.backup))
            log_line("backup %s of %s could not be deleted", entry.backup.c_str(),
                     entry.path.c_str());
    }
    // The backup folder (and what the transaction made inside it) goes
    // when it is empty.
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        // Runs backwards so that inner folders go before the one that holds them. Folders without
        // a FOLDER_MADE entry, such as a backup folder that stood there before, are not tried.
        if (entry->kind == FOLDER_MADE &&
            entry->path.compare(0, journal.backup_folder.size(), journal.backup_folder) == 0)
            RemoveDirectoryA(entry->path.c_str());
    }
    journal = Journal();
}

// Undoes every entry and goes on after a failure. Returns the paths that could not be restored,
// separated by line breaks, or an empty string when all went well or no journal was open.
std::string journal_rollback()
{
    std::string unrestored;
    if (!journal.open)
        return unrestored;
    // The staging folder is emptied first, since its files would keep the undo of the folders
    // around them from succeeding.
    if (is_folder(journal.staging_folder))
        empty_folder(journal.staging_folder);
    std::size_t undone = 0;
    // Last change first: a path recorded twice, first as new and then as replaced, gets its backup
    // back and is then deleted, which is the state at the start.
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        if (undo(*entry)) {
            ++undone;
            continue;
        }
        std::string shown = entry->path;
        if (entry->kind == REGISTRY_KEY || entry->kind == REGISTRY_VALUE ||
            entry->kind == REGISTRY_VALUES)
            shown = root_name(entry->root) + "\\" + shown +
                    (entry->kind == REGISTRY_VALUE ? "\\" + entry->value.name : "");
        log_line("rollback could not restore %s (error %lu)", shown.c_str(),
                 static_cast<unsigned long>(GetLastError()));
        // Line breaks around both texts make this compare whole lines, so "C:\Vok" is still added
        // when "C:\Vok\a.txt" is already listed, while a repeated path is shown once.
        if (("\r\n" + unrestored + "\r\n").find("\r\n" + shown + "\r\n") == std::string::npos)
            unrestored += (unrestored.empty() ? "" : "\r\n") + shown;
    }
    log_line("rolled back: %lu of %lu changes undone", static_cast<unsigned long>(undone),
             static_cast<unsigned long>(journal.entries.size()));
    journal = Journal();
    return unrestored;
}
