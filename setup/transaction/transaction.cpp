// The install transaction: the listing of SETUP.FIL through the engine
// (which fills the member table), one quiet extraction per member while
// the listener hears the progress by bytes, the listener's answer for a
// member that fails, and after the last member the completion steps.
//
// State: the transaction fields of InstallState (copied_bytes,
// startmenu_folder).  Every step goes to the setup's step log.
#include "transaction/transaction.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "command_line.h"
#include "engine_door.h"
#include "install.h"
#include "product.h"
#include "setup_log.h"
#include "transaction/completion.h"
#include "transaction/journal.h"
#include "transaction/preflight_step.h"
#include "transaction/shortcuts.h"

// The results are the exit statuses of the runs they end (those above 2
// have no other name).
static_assert(static_cast<int>(TRANSACTION_DONE) == SILENT_DONE &&
                  static_cast<int>(TRANSACTION_LISTING_FAILED) == SILENT_LISTING_FAILED &&
                  static_cast<int>(TRANSACTION_MEMBER_FAILED) == SILENT_MEMBER_FAILED,
              "the transaction's results and the exit statuses");

namespace
{

// Each member is extracted first into the staging folder inside the backup
// folder: the engine writes there, by its own mapping of the member's
// name, and what it wrote is then moved to the same place below the
// installation directory.  So the setup touches only the paths the engine
// would write, and moves a file it replaces aside before the member takes
// its place.  In a batch, a member whose plain name the engine maps to
// itself, in a folder that stands already, is written at once where it
// belongs when nothing stands there yet (the engine makes it only then):
// nothing is moved, and what the move would have found there goes the
// staging way as before.

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool is_folder(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string without_final_separator(const char *directory)
{
    std::string path = directory;
    while (path.size() > 3 && is_separator(path.back()))
        path.pop_back();
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The member's name as messages and the log show it: with backslashes.
std::string shown_member(const char *member)
{
    std::string shown = member;
    for (char &c : shown)
        if (c == '/')
            c = '\\';
    return shown;
}

bool disk_full_error(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// Moves the engine's file source to target: a file there is moved aside
// first, except one of the user's configuration files, which stays as the
// engine itself would keep it.  Returns 0 or the system's error.
DWORD place_file(const std::string &source, const std::string &target)
{
    // The usual case: nothing stands at target yet, and the move alone
    // puts the file there.
    if (MoveFileExA(source.c_str(), target.c_str(), 0)) {
        journal_file_made(target.c_str());
        return 0;
    }
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ends_with_preserved_name(target.c_str())) {
        SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(source.c_str());
        return 0;
    }
    if (!journal_set_aside(target.c_str())) {
        DWORD error = GetLastError();
        log_line("%s could not be moved aside to be replaced (error %lu)", target.c_str(),
                 static_cast<unsigned long>(error));
        return error;
    }
    // Without a journal (nothing to undo) the file is replaced in place,
    // whatever its read-only attribute.
    if (!journal_is_open() && attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        log_line("%s not written (error %lu)", target.c_str(), static_cast<unsigned long>(error));
        return error;
    }
    return 0;
}

// Moves what the engine wrote below from to the same place below to: new
// folders are made (and recorded), a file that is there already is moved
// aside first, except one of the user's configuration files, which stays
// as the engine itself would keep it.  The folders below from go once
// emptied, unless keep_folders (the engine goes on writing there, and
// would not make them again).  Returns 0, or the system's error of the
// first move that failed.
DWORD place_extracted(const std::string &from, const std::string &to, bool keep_folders)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((from + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    DWORD error = 0;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string source = from + "\\" + name;
        std::string target = to + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!is_folder(target)) {
                if (!CreateDirectoryA(target.c_str(), nullptr)) {
                    error = GetLastError();
                    log_line("folder %s not made (error %lu)", target.c_str(),
                             static_cast<unsigned long>(error));
                    break;
                }
                journal_folder_made(target.c_str());
            }
            error = place_extracted(source, target, keep_folders);
            if (!keep_folders)
                RemoveDirectoryA(source.c_str());
            if (error)
                break;
            continue;
        }
        error = place_file(source, target);
        if (error)
            break;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return error;
}

// True when the disk of folder cannot take a new file, or less than size
// bytes: a member that failed there failed for the full disk, whatever the
// engine's status said (a volume out of file entries fails at the file's
// creation).
bool disk_is_full(const std::string &folder, uint32_t size)
{
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr) &&
        available.QuadPart < size)
        return true;
    std::string probe = folder + "\\$probe";
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return disk_full_error(GetLastError());
    CloseHandle(file);
    return false;
}

// What the transaction has made ready and seen: the staging folder (and
// with it the installation directory) and the last folder of the
// installation directory a member was placed into.  Forgotten at every
// new transaction and after every failure.
struct Prepared {
    unsigned generation = 0;
    std::string known_folder;
};
Prepared prepared;

void forget_prepared()
{
    prepared.generation = 0;
    prepared.known_folder.clear();
}

// True when every part of the relative path (backslashes between them) is
// a plain name the system keeps as written: letters, digits, '_', '-' and
// dots but none at its end, no short name's '~', and before its first dot
// other than three or four characters, which a device's name has (CON,
// COM1).
bool plain_relative_name(const char *relative)
{
    for (const char *part = relative;; ++part) {
        std::size_t length = 0;
        std::size_t base = 0; // the length before the first dot
        for (; part[length] != '\0' && part[length] != '\\'; ++length) {
            const char c = part[length];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
                return false;
            if (c == '.' && base == 0)
                base = length;
        }
        if (base == 0)
            base = length;
        if (length == 0 || part[length - 1] == '.' || base == 3 || base == 4)
            return false;
        part += length;
        if (*part == '\0')
            return true;
    }
}

// True when path, with slashes for its backslashes, is engine_path.
bool same_engine_path(const char *path, const char *engine_path)
{
    for (; *path != '\0'; ++path, ++engine_path)
        if ((*path == '\\' ? '/' : *path) != *engine_path)
            return false;
    return *engine_path == '\0';
}

// The usual case, without a look through the staging folder: the member's
// name with backslashes is where the engine wrote it.  A name that could
// select other members too, or that the engine's mapping changes (8.3
// names, characters Windows forbids), or a folder entry, is not found so
// and goes through place_extracted.  written: the path the engine says it
// wrote the member's file to, when known (null otherwise); a plain name
// written exactly there needs no look at the folder.  True when the member
// was placed; false with *error 0 when the engine's file is not at that
// name, with the system's error when the move failed.
bool place_as_named(const std::string &staging, const std::string &root, const char *member,
                    const char *written, DWORD *error)
{
    *error = 0;
    const std::string relative = shown_member(member);
    if (relative.empty() || relative.find_first_of("*?") != std::string::npos ||
        std::strchr(member, '\\') || relative.back() == '\\')
        return false;
    const std::string source = staging + "\\" + relative;
    const std::size_t last = relative.rfind('\\');
    if (!(written && same_engine_path(source.c_str(), written) &&
          plain_relative_name(relative.c_str()))) {
        // The entry itself, under its own name: not a device the name
        // stands for, nor a file whose short name it is.
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(source.c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return false;
        FindClose(find);
        const std::string name = last == std::string::npos ? relative : relative.substr(last + 1);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            _stricmp(found.cFileName, name.c_str()) != 0)
            return false;
    }
    const std::string target = root + "\\" + relative;
    if (last != std::string::npos) {
        std::string folder = root + "\\" + relative.substr(0, last);
        if (folder != prepared.known_folder) {
            if (!journal_make_folders(folder.c_str())) {
                *error = GetLastError();
                log_line("folder %s not made (error %lu)", folder.c_str(),
                         static_cast<unsigned long>(*error));
                return false;
            }
            prepared.known_folder = folder;
        }
    }
    *error = place_file(source, target);
    return *error == 0;
}

// Where the engine may write the member's file at once instead of written,
// its path in the staging folder: below root under the member's own name,
// where place_as_named would move it without a look (a plain name written
// exactly at its name), in a folder known to stand (root, or the one the
// member before went into).  Empty otherwise.
std::string direct_place(const std::string &staging, const std::string &root, const char *member,
                         const char *written)
{
    const std::string relative = shown_member(member);
    if (relative.empty() || relative.find_first_of("*?") != std::string::npos ||
        std::strchr(member, '\\') || relative.back() == '\\' ||
        !same_engine_path((staging + "\\" + relative).c_str(), written) ||
        !plain_relative_name(relative.c_str()))
        return std::string();
    const std::size_t last = relative.rfind('\\');
    if (last != std::string::npos &&
        root + "\\" + relative.substr(0, last) != prepared.known_folder)
        return std::string();
    return root + "\\" + relative;
}

// Deletes the file at path whatever its read-only attribute; true when it
// is gone.
bool delete_file(const std::string &path)
{
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Makes the installation directory and the staging folder, once per
// journal (without one, every time).  Returns ENGINE_OK, or the status of
// a member that cannot be written.
int prepare_folders(const std::string &root, const std::string &staging)
{
    const bool journal = journal_is_open();
    if (journal && prepared.generation == journal_generation())
        return ENGINE_OK;
    forget_prepared();
    for (const std::string &folder : {root, staging}) {
        if (!journal_make_folders(folder.c_str())) {
            DWORD error = GetLastError();
            log_line("folder %s not made (error %lu)", folder.c_str(),
                     static_cast<unsigned long>(error));
            return disk_full_error(error) ? ENGINE_DISK_FULL : ENGINE_ERROR;
        }
    }
    if (journal)
        prepared.generation = journal_generation();
    return ENGINE_OK;
}

// After the engine's work on member (its status): what it wrote into the
// staging folder takes its place below root, or, when it failed, is
// removed.  in_batch: the engine goes on writing into the staging folder,
// whose folders it made stay.  written: the path the engine wrote the
// member's file to, when it says (null otherwise).  Returns the member's status: the engine's,
// ENGINE_DISK_FULL when the disk is full, ENGINE_ERROR when the move
// failed.
int place_member(int status, const std::string &staging, const std::string &root,
                 const char *member, bool in_batch, const char *written)
{
    bool placed = false;
    bool moved_all = false; // by the look through the staging folder
    if (status == ENGINE_OK) {
        DWORD error = 0;
        placed = place_as_named(staging, root, member, written, &error);
        if (!placed && error == 0) {
            error = place_extracted(staging, root, in_batch);
            moved_all = error == 0;
        }
        if (error != 0) {
            status = disk_full_error(error) ? ENGINE_DISK_FULL : ENGINE_ERROR;
            placed = false;
        }
    } else if (status != ENGINE_DISK_FULL && disk_is_full(staging, 0)) {
        status = ENGINE_DISK_FULL;
    }
    if (!placed) {
        // Nothing the engine wrote stays behind (but the folders a batch
        // goes on writing into), and the folders are looked at again for
        // the next member.
        if (!(in_batch && moved_all))
            empty_folder(staging);
        prepared.known_folder.clear();
    }
    return status;
}

// A member in place: the log, the bytes and the bar.
void member_done(TransactionListener &listener, std::size_t index, int status, int retries)
{
    const uint32_t size = listed_member_size(index);
    log_line("extracted %s (%lu bytes, engine status %d, %d retries)", listed_member_name(index),
             static_cast<unsigned long>(size), status, retries);
    install_state.copied_bytes += size;
    listener.progress(progress_percent(install_state.copied_bytes, listed_total_size()));
}

// One engine call for the members from first on (each written into the
// staging folder and moved into place as the engine finishes it), which
// ends at the first member that fails or when the listener asks to stop
// between members.  What it did: the members done, and how it ended.
struct Batch {
    TransactionListener *listener;
    const std::string *root;
    const std::string *staging;
    std::size_t count;      // the listed members
    unsigned *ordinal;      // each member's entry in the central directory
    unsigned first_entry;   // the entries before it are done
    std::size_t next_taken; // the member the next entry taken stands for
    std::size_t next_told;  // the member the engine tells of next
    bool failed;            // next_told failed with failed_status
    int failed_status;
    bool cancelled;     // the listener asked to stop after next_told - 1
    std::string direct; // where next_told's file may be written at once (empty: nowhere)
};

int take_entry(void *context, unsigned ordinal, const char *name)
{
    Batch &batch = *static_cast<Batch *>(context);
    if (ordinal < batch.first_entry)
        return 0;
    if (batch.next_taken >= batch.count)
        return -1;
    // Any other entry than the listing's next (one without a name, which
    // the listing does not record, or an archive changed since) is no
    // concern of this call.
    if (std::strcmp(name, listed_member_name(batch.next_taken)) != 0)
        return -1;
    batch.ordinal[batch.next_taken++] = ordinal;
    return 1;
}

// Before the engine makes next_told's file: the place where it may write
// the file at once, so that nothing is moved afterwards.  The engine does
// so only where nothing stands yet; elsewhere it writes into the staging
// folder as before, and place_member deals with what stands there.
const char *output_place(void *context, const char *path)
{
    Batch &batch = *static_cast<Batch *>(context);
    batch.direct =
        direct_place(*batch.staging, *batch.root, listed_member_name(batch.next_told), path);
    return batch.direct.empty() ? nullptr : batch.direct.c_str();
}

bool member_told(void *context, int status, const char *path)
{
    Batch &batch = *static_cast<Batch *>(context);
    const std::size_t index = batch.next_told;
    if (!batch.direct.empty() && path && batch.direct == path) {
        // Written where it belongs.  A member that failed is looked at as
        // any other (the disk's state with its file still there), then
        // leaves nothing there, as its file in the staging folder would not
        // stay (what cannot be deleted goes with a rollback).
        bool made = status == ENGINE_OK;
        if (!made) {
            status = place_member(status, *batch.staging, *batch.root, listed_member_name(index),
                                  true, path);
            made = !delete_file(batch.direct);
        }
        if (made)
            journal_file_made(batch.direct.c_str());
    } else {
        status = place_member(status, *batch.staging, *batch.root, listed_member_name(index), true,
                              path);
    }
    batch.direct.clear();
    if (status != ENGINE_OK) {
        batch.failed = true;
        batch.failed_status = status;
        return false;
    }
    ++batch.next_told;
    member_done(*batch.listener, index, status, 0);
    if (batch.next_told < batch.count && batch.listener->stop_requested()) {
        batch.cancelled = true;
        return false;
    }
    return true;
}

// Extracts every member the listing recorded, to the table's real end,
// stopping between members when the listener asks.  Returns
// TRANSACTION_DONE, TRANSACTION_MEMBER_FAILED or TRANSACTION_CANCELLED.
int install_members(TransactionListener &listener)
{
    const std::size_t count = listed_member_count();
    char archive[PATH_SIZE];
    distribution_path(archive, SETUP_ARCHIVE);
    const std::string root = without_final_separator(install_state.install_dir);
    // Members go in batches, one engine call for many, while each member
    // gets what a call of its own gives it (its status, the retry question,
    // its log line and its share of the bar); a retry is a call for that
    // member alone.  A batch that ends before a member without saying why
    // leaves the rest to a call each.
    bool batches = journal_is_open();
    std::unique_ptr<unsigned[]> ordinal(new unsigned[count > 0 ? count : 1]());
    std::size_t i = 0;
    while (i < count) {
        if (listener.stop_requested())
            return TRANSACTION_CANCELLED;
        int status = ENGINE_OK;
        if (batches) {
            Batch batch = {&listener,
                           &root,
                           &journal_staging_folder(),
                           count,
                           ordinal.get(),
                           i == 0 ? 0 : ordinal[i - 1] + 1,
                           i,
                           i,
                           false,
                           ENGINE_OK,
                           false,
                           std::string()};
            status = prepare_folders(root, *batch.staging);
            if (status == ENGINE_OK) {
                engine_extract_members(archive, batch.staging->c_str(), take_entry, member_told,
                                       output_place, &batch);
                if (batch.cancelled)
                    return TRANSACTION_CANCELLED;
                i = batch.next_told;
                if (!batch.failed) {
                    batches = false;
                    continue;
                }
                status = batch.failed_status;
            }
        } else {
            status = install_member(archive, install_state.install_dir, listed_member_name(i));
        }
        const std::string name = listed_member_name(i);
        const std::string shown = shown_member(name.c_str());
        const uint32_t size = listed_member_size(i);
        int retries = 0;
        while (status != ENGINE_OK) {
            log_line("member %s (%lu bytes) failed (status %d, %d retries): %s", shown.c_str(),
                     static_cast<unsigned long>(size), status, retries,
                     status == ENGINE_DISK_FULL ? "disk full" : "in use or damaged");
            if (!listener.retry_member(shown.c_str(), size, status, retries))
                return TRANSACTION_MEMBER_FAILED;
            log_line("member %s: retrying", shown.c_str());
            ++retries;
            status = install_member(archive, install_state.install_dir, name.c_str());
        }
        member_done(listener, i, status, retries);
        ++i;
    }
    if (listener.stop_requested())
        return TRANSACTION_CANCELLED;
    return TRANSACTION_DONE;
}

} // namespace

int install_transaction(TransactionListener &listener)
{
    install_state.copied_bytes = 0;
    int result = TRANSACTION_DONE;
    char archive[PATH_SIZE];
    distribution_path(archive, SETUP_ARCHIVE);
    log_line("installation into \"%s\" started", install_state.install_dir);
    if (install_state.install_dir[0] == '\0') {
        // An empty directory would put the files, the runtime files and the
        // uninstall entry into the current drive's root.
        log_line("no installation directory was given");
        result = TRANSACTION_LISTING_FAILED;
    } else if (list_archive(archive) != ENGINE_OK) {
        result = TRANSACTION_LISTING_FAILED;
    } else {
        result = transaction_preflight(archive);
    }
    if (result == TRANSACTION_DONE) {
        // From here every change is recorded, so that a failure or a
        // cancel can undo all of it.
        journal_open(install_state.install_dir);
        prepare_shortcuts();
        forget_prepared();
        result = install_members(listener);
        if (result == TRANSACTION_DONE && !complete_installation())
            result = TRANSACTION_COMPLETION_FAILED;
        end_shortcut_preparation();
        forget_prepared();
        if (result == TRANSACTION_DONE) {
            journal_commit();
            remove_obsolete_files();
        } else {
            std::string unrestored = journal_rollback();
            if (!unrestored.empty())
                listener.rollback_incomplete(unrestored.c_str());
        }
    }
    if (result == TRANSACTION_CANCELLED) {
        log_line("cancelled by the user");
    } else if (result != TRANSACTION_DONE) {
        log_line("installation aborted");
        listener.failed();
    }
    // Logged before the copying page's hand back: once the buttons are
    // enabled the user may start the next transaction at once.
    log_line("installation %s", result == TRANSACTION_DONE        ? "finished"
                                : result == TRANSACTION_CANCELLED ? "cancelled"
                                                                  : "failed");
    return result;
}

int list_archive(const char *archive)
{
    int status = engine_list(archive);
    log_line("listed %s: engine status %d, %lu members, %lu bytes", archive, status,
             static_cast<unsigned long>(listed_member_count()),
             static_cast<unsigned long>(listed_total_size()));
    return status;
}

int install_member(const char *archive, const char *directory, const char *member)
{
    const std::string root = without_final_separator(directory);
    const bool journal = journal_is_open();
    const std::string backup = journal ? journal_backup_folder() : usable_backup_folder(root);
    // Without a journal each member has its own staging folder, made and
    // removed here.
    const std::string staging = journal ? journal_staging_folder() : unused_staging_folder(backup);
    int status = prepare_folders(root, staging);
    if (status != ENGINE_OK)
        return status;
    status = engine_extract(archive, member, staging.c_str());
    status = place_member(status, staging, root, member, false, nullptr);
    if (!journal) {
        empty_folder(staging);
        RemoveDirectoryA(staging.c_str());
        RemoveDirectoryA(backup.c_str());
        forget_prepared();
    }
    return status;
}

uint32_t progress_percent(uint32_t copied, uint32_t total)
{
    if (total == 0)
        return 100;
    uint64_t percent = static_cast<uint64_t>(copied) * 100 / total;
    return percent > 100 ? 100 : static_cast<uint32_t>(percent);
}
