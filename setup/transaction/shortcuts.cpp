// Start-menu group and shortcuts.  The transaction's completion steps call
// create_shortcuts, which makes the group "VOK Terminal" in the
// user's Programs folder and fills it from shortcut_table: shell links
// (".LNK") to the programs and documents of the installation directory and
// one Internet shortcut (".URL") to the maker's home page, both through the
// system's component objects.  State: none beyond the group path it hands
// back (the transaction keeps it in startmenu_folder).
#include "transaction/shortcuts.h"

#include <windows.h>

#include <direct.h>
#include <objbase.h>
#include <shlobj.h>

#include <intshcut.h>
#include <isguids.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"

namespace
{

const char INTERNET_PREFIX = '~';
const char INSTALL_PREFIX = '!';
const char LINK_EXTENSION[] = "LNK";
const char INTERNET_EXTENSION[] = "URL";

// SetURL: guess the protocol when the address lacks one.
const DWORD GUESS_PROTOCOL = IURL_SETURL_FL_GUESS_PROTOCOL;
static_assert(IURL_SETURL_FL_GUESS_PROTOCOL == 1, "the flag SetURL is given");

// One shortcut as it is made: every text resolved for the installation.
struct Shortcut {
    bool internet;
    char title[PATH_SIZE];
    char target[PATH_SIZE]; // the link's target, or the shortcut's address
    std::string arguments;
    char working_dir[PATH_SIZE];
    char icon[PATH_SIZE]; // empty: no icon
    char file[PATH_SIZE]; // the shortcut's file in the group
};

bool copy_text(char *out, const char *text)
{
    std::size_t length = std::strlen(text);
    if (length >= PATH_SIZE)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

const char *row_title(const ShortcutRow &row)
{
    if (IS_INTRESOURCE(row.title))
        return text(static_cast<int>(reinterpret_cast<uintptr_t>(row.title)));
    return row.title;
}

// The link target and arguments of a row that is not an Internet shortcut.
bool resolve_target(const ShortcutRow &row, const char *dir, Shortcut *made)
{
    made->arguments = row.arguments;
    if (row.target[0] == INSTALL_PREFIX)
        return join_path(made->target, dir, row.target + 1) != 0;
    DWORD found = SearchPathA(nullptr, row.target, nullptr, PATH_SIZE, made->target, nullptr);
    if (found >= PATH_SIZE)
        return false; // found, but its path does not fit
    if (found > 0)
        return true;
    // Not on the search path: the link points into the installation
    // directory, at the name the arguments give.
    made->arguments.clear();
    return join_path(made->target, dir, row.arguments) != 0;
}

bool resolve_working_dir(const ShortcutRow &row, const char *dir, Shortcut *made)
{
    if (row.working_dir[0] == '\0')
        return copy_text(made->working_dir, dir);
    if (row.working_dir[0] == INSTALL_PREFIX)
        return join_path(made->working_dir, dir, row.working_dir + 1) != 0;
    return copy_text(made->working_dir, row.working_dir);
}

// Fills made from row for an installation in dir and a group folder; false
// when a title or path would not fit its buffer, so the row is skipped
// rather than made under a cut name.
bool resolve_row(const ShortcutRow &row, const char *dir, const char *group, Shortcut *made)
{
    made->internet = row.target[0] == INTERNET_PREFIX;
    if (made->internet) {
        if (!copy_text(made->target, row.target + 1))
            return false;
    } else if (!resolve_target(row, dir, made)) {
        return false;
    }
    if (!copy_text(made->title, row_title(row)))
        return false;
    if (!made->internet)
        made->title[0] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(made->title[0])));
    std::string file = std::string(group) + "\\" + made->title + "." +
                       (made->internet ? INTERNET_EXTENSION : LINK_EXTENSION);
    if (!copy_text(made->file, file.c_str()))
        return false;
    made->working_dir[0] = '\0';
    made->icon[0] = '\0';
    if (made->internet)
        return true;
    if (!resolve_working_dir(row, dir, made))
        return false;
    return row.icon[0] == '\0' || join_path(made->icon, dir, row.icon);
}

// Saves the object's file through its IPersistFile; true when it was
// written.
bool save_object(IUnknown *object, const char *file)
{
    wchar_t wide[PATH_SIZE];
    if (MultiByteToWideChar(CP_ACP, 0, file, -1, wide, PATH_SIZE) == 0)
        return false;
    IPersistFile *persist = nullptr;
    if (FAILED(object->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist))) ||
        !persist)
        return false;
    HRESULT saved = persist->Save(wide, TRUE);
    persist->SaveCompleted(wide);
    persist->Release();
    return SUCCEEDED(saved);
}

// The text of a log line, formatted as log_line formats it.
std::string line_text(const char *format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return length < 0 ? std::string() : std::string(text);
}

// Each maker returns whether the shortcut was saved and puts the log's line
// of it into *line.
bool make_shell_link(const Shortcut &made, std::string *line)
{
    IShellLinkA *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link))) ||
        !link) {
        *line = line_text("Shortcut %s not made: no shell link object", made.file);
        return false;
    }
    link->SetPath(made.target);
    link->SetArguments(made.arguments.c_str());
    link->SetWorkingDirectory(made.working_dir);
    link->SetDescription(made.title);
    if (made.icon[0] != '\0')
        link->SetIconLocation(made.icon, 0);
    bool saved = save_object(link, made.file);
    if (saved)
        *line = line_text("Shortcut made: %s -> %s %s (in %s)", made.file, made.target,
                          made.arguments.c_str(), made.working_dir);
    else
        *line = line_text("Shortcut %s not saved", made.file);
    link->Release();
    return saved;
}

bool make_internet_shortcut(const Shortcut &made, std::string *line)
{
    IUniformResourceLocatorA *locator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IUniformResourceLocatorA,
                                reinterpret_cast<void **>(&locator))) ||
        !locator) {
        *line = line_text("Shortcut %s not made: no Internet shortcut object", made.file);
        return false;
    }
    locator->SetURL(made.target, GUESS_PROTOCOL);
    bool saved = save_object(locator, made.file);
    if (saved)
        *line = line_text("Internet shortcut made: %s -> %s", made.file, made.target);
    else
        *line = line_text("Internet shortcut %s not saved", made.file);
    locator->Release();
    return saved;
}

// One row of the table on its way: resolved, then made on a thread of its
// own (each shortcut object costs the system some milliseconds of waiting,
// which the rows spend side by side), its log line kept for the log's
// order.
struct RowWork {
    Shortcut made;
    bool resolved = false;
    bool saved = false;
    std::string line;
    HANDLE thread = nullptr;
};

void make_row(RowWork &work)
{
    work.saved = work.made.internet ? make_internet_shortcut(work.made, &work.line)
                                    : make_shell_link(work.made, &work.line);
}

DWORD WINAPI make_row_thread(void *argument)
{
    RowWork &work = *static_cast<RowWork *>(argument);
    HRESULT com = CoInitialize(nullptr);
    make_row(work);
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

HANDLE preparation = nullptr;

// One object of each kind, made and released.
DWORD WINAPI prepare_thread(void *argument)
{
    (void)argument;
    HRESULT com = CoInitialize(nullptr);
    IUnknown *object = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void **>(&object))) &&
        object)
        object->Release();
    object = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUniformResourceLocatorA,
                                   reinterpret_cast<void **>(&object))) &&
        object)
        object->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

} // namespace

void prepare_shortcuts()
{
    end_shortcut_preparation();
    preparation = CreateThread(nullptr, 0, prepare_thread, nullptr, 0, nullptr);
}

void end_shortcut_preparation()
{
    if (!preparation)
        return;
    WaitForSingleObject(preparation, INFINITE);
    CloseHandle(preparation);
    preparation = nullptr;
}

bool create_shortcuts(const char *dir, char *out)
{
    return create_shortcuts_from(shortcut_table, dir, out);
}

bool create_shortcuts_from(const ShortcutRow *table, const char *dir, char *out)
{
    end_shortcut_preparation();
    out[0] = '\0';
    std::string name = format_text(text(TXT_GROUP_NAME), "");
    // Without the Programs folder there is no place for the group: a bare
    // group name would put it into whatever directory the setup was started
    // from.
    char programs[PATH_SIZE];
    if (!query_known_folder(KNOWN_FOLDER_PROGRAMS, programs)) {
        log_line("No Start-menu group made: the Programs folder is unknown");
        return false;
    }
    // The folder ends with a backslash.
    std::string group = std::string(programs) + name;
    if (group.size() >= PATH_SIZE) {
        log_line("No Start-menu group made: %s%s is longer than 259 characters", programs,
                 name.c_str());
        return false;
    }
    _mkdir(group.c_str());
    std::strcpy(out, group.c_str());
    log_line("Start-menu group: %s", out);

    HRESULT com = CoInitialize(nullptr);
    std::vector<RowWork> rows;
    for (const ShortcutRow *row = table; row->title; ++row)
        rows.emplace_back();
    std::size_t index = 0;
    for (const ShortcutRow *row = table; row->title; ++row, ++index) {
        RowWork &work = rows[index];
        work.resolved = resolve_row(*row, dir, out, &work.made);
        if (!work.resolved) {
            work.line = line_text(
                "Shortcut for %s skipped: a name or path would be longer than 259 characters",
                row->target);
            continue;
        }
        work.thread = CreateThread(nullptr, 0, make_row_thread, &work, 0, nullptr);
        // Without a thread of its own the row is made here.
        if (!work.thread)
            make_row(work);
    }
    bool all = true;
    for (RowWork &work : rows) {
        if (work.thread) {
            WaitForSingleObject(work.thread, INFINITE);
            CloseHandle(work.thread);
        }
        log_line("%s", work.line.c_str());
        all = work.resolved && work.saved && all;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return all;
}
