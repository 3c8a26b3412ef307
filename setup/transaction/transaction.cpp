// The install transaction: the listing of SETUP.FIL through the engine
// (which fills the member table), one quiet extraction per member while
// the listener hears the progress by bytes, the listener's answer for a
// member that fails, and after the last member the completion steps.
//
// State: the transaction fields of InstallState (copied_bytes,
// startmenu_folder).  Every step goes to the setup's step log.
#include "transaction/transaction.h"

#include <direct.h>
#include <io.h>

#include <string>

#include "engine_door.h"
#include "install.h"
#include "product.h"
#include "setup_log.h"
#include "transaction/completion.h"

namespace
{

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Extracts every member the listing recorded, to the table's real end.
// Returns 1 when the listener gave up on a member, 0 when all are in place.
int install_members(TransactionListener &listener)
{
    const std::size_t count = listed_member_count();
    const uint32_t total = listed_total_size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = listed_member_name(i);
        const uint32_t size = listed_member_size(i);
        int status = install_member(SETUP_ARCHIVE, install_state.install_dir, name.c_str());
        int retries = 0;
        while (status != ENGINE_OK) {
            if (!listener.retry_member(name.c_str(), size, status, retries))
                return 1;
            log_line("member %s: retrying", name.c_str());
            ++retries;
            status = install_member(SETUP_ARCHIVE, install_state.install_dir, name.c_str());
        }
        log_line("extracted %s (%lu bytes, engine status %d, %d retries)", name.c_str(),
                 static_cast<unsigned long>(size), status, retries);
        install_state.copied_bytes += size;
        listener.progress(progress_percent(install_state.copied_bytes, total));
    }
    return 0;
}

// A member extracted with the read-only attribute leaves a file that a later
// extraction cannot open: installing again over an installation (or going
// back from page 1004) would fail on it however often the user retried.  The
// file about to be replaced loses that attribute; the extraction then sets
// the member's attributes again.  A kept configuration file is left as it
// is.
void release_read_only(const char *directory, const char *member)
{
    std::string path = directory;
    if (!path.empty() && !is_separator(path.back()))
        path += '\\';
    path += member;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) || ends_with_preserved_name(path.c_str()))
        return;
    if (SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        log_line("cleared the read-only attribute of %s to replace it", path.c_str());
}

// The engine takes the member name as a pattern and turns every '\' of its
// arguments into '/'.  A name holding a '[' (which opens a set) or a '\'
// would then not select itself, and the engine reports a pattern that
// selects nothing with status 0: the member would be missing although it
// counted as installed.  Each such character is passed as '?', which
// matches it (and at most members that differ from the name only there,
// which are extracted once more).  '*' and '?' match themselves already.
std::string member_pattern(const char *member)
{
    std::string pattern = member;
    for (char &c : pattern)
        if (c == '[' || c == '\\')
            c = '?';
    return pattern;
}

} // namespace

int install_transaction(TransactionListener &listener)
{
    install_state.copied_bytes = 0;
    int failed = TRANSACTION_DONE;
    log_line("installation into \"%s\" started", install_state.install_dir);
    if (install_state.install_dir[0] == '\0') {
        // An empty directory would put the files, the runtime files and the
        // uninstall entry into the current drive's root.
        log_line("no installation directory was given");
        failed = TRANSACTION_LISTING_FAILED;
    } else if (list_archive(SETUP_ARCHIVE) != ENGINE_OK) {
        failed = TRANSACTION_LISTING_FAILED;
    }
    if (!failed && install_members(listener))
        failed = TRANSACTION_MEMBER_FAILED;
    if (failed) {
        log_line("installation aborted");
        listener.failed();
    } else {
        complete_installation();
    }
    // Logged before the copying page's hand back: once the buttons are
    // enabled the user may start the next transaction at once.
    log_line("installation %s", failed ? "failed" : "finished");
    return failed;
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
    if (_access(directory, 0) != 0) {
        // Each ancestor in turn, at every separator except the one after a
        // drive letter and colon; the engine makes the last component.
        std::string path = directory;
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (!is_separator(path[i]) || i == 2)
                continue;
            const char separator = path[i];
            path[i] = '\0';
            if (_mkdir(path.c_str()) == 0)
                log_line("created folder %s", path.c_str());
            path[i] = separator;
        }
    }
    release_read_only(directory, member);
    std::string pattern = member_pattern(member);
    return engine_extract(archive, pattern.c_str(), directory);
}

uint32_t progress_percent(uint32_t copied, uint32_t total)
{
    if (total == 0)
        return 100;
    uint64_t percent = static_cast<uint64_t>(copied) * 100 / total;
    return percent > 100 ? 100 : static_cast<uint32_t>(percent);
}
