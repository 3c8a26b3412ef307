// Install state and shared routines.  Owns InstallState, the record that
// every unit of the setup shares, and holds the small routines the pages,
// the transaction, the removal and the runners share.  Includes nothing of
// the layers above it.
#include "install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/pavx.h"
#include "resources.h"

InstallState install_state = {nullptr, nullptr, {0, 0}, DLG_WELCOME, nullptr, nullptr, nullptr,
                              {0},     {0},     {0},    0,           0,       0,       {0}};

namespace
{

const char ALL_ENTRIES[] = "*.*";

// Registry place of each known folder.
struct KnownFolder {
    HKEY root;
    const char *key;
    const char *value;
};
const KnownFolder known_folders[] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
     "Programs"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"},
};

// Registry values and their expansion are read into buffers of this size.
enum : int { VALUE_SIZE = 4096 };

bool ends_with_backslash(const char *text)
{
    std::size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '\\';
}

} // namespace

ATOM register_window_class(const char *class_name, WNDPROC procedure, UINT class_style, int icon_id)
{
    HICON icon = LoadIconA(install_state.instance, MAKEINTRESOURCEA(icon_id));
    if (!icon)
        icon = LoadIconA(install_state.instance, MAKEINTRESOURCEA(ICON_CLASS));
    WNDCLASSA window_class;
    std::memset(&window_class, 0, sizeof(window_class));
    window_class.style = class_style;
    window_class.lpfnWndProc = procedure;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 4; // one 32-bit value per window, at index 0
    window_class.hInstance = install_state.instance;
    window_class.hIcon = icon;
    window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = class_name;
    return RegisterClassA(&window_class);
}

int join_path(char *out, const char *dir, const char *name)
{
    const char *separator = ends_with_backslash(dir) ? "" : "\\";
    int length = std::snprintf(out, PATH_SIZE, "%s%s%s", dir, separator, name);
    if (length < 0 || length >= PATH_SIZE) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

std::string format_text(const char *text, const char *argument)
{
    return expand_text(text, [argument] { return argument; });
}

int copy_file(const char *source, const char *target)
{
    return CopyFileA(source, target, FALSE) ? 1 : 0;
}

int distribution_path(char *out, const char *name)
{
    if (install_state.distribution_dir[0])
        return join_path(out, install_state.distribution_dir, name);
    int length = std::snprintf(out, PATH_SIZE, "%s", name);
    if (length < 0 || length >= PATH_SIZE) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

int font_height(int points, int dots_per_inch)
{
    return -MulDiv(points, dots_per_inch, 72);
}

void set_control_text(HWND window, int id, const char *value)
{
    px_SetWindowText(px_SubWin(window, id), value);
}

HFONT make_font(const char *face, int points, int bold, int italic)
{
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    _px_AssertMsg(reinterpret_cast<intptr_t>(dc), "hdc", "install.cpp", __LINE__, 0);
    int dots_per_inch = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc)
        DeleteDC(dc);
    LOGFONTA font;
    std::memset(&font, 0, sizeof(font));
    font.lfHeight = font_height(points, dots_per_inch);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = static_cast<BYTE>(italic);
    std::strncpy(font.lfFaceName, face, sizeof(font.lfFaceName) - 1);
    return CreateFontIndirectA(&font);
}

void set_default_button(HWND button, int on)
{
    LONG style = GetWindowLongA(button, GWL_STYLE);
    if (on)
        style |= BS_DEFPUSHBUTTON;
    else
        style &= ~static_cast<LONG>(BS_DEFPUSHBUTTON);
    SetWindowLongA(button, GWL_STYLE, style);
    px_InvalidateRect(button, nullptr, 0);
}

// Reads the folder from the registry, expands environment references and
// adds the final backslash.  A value that does not fit a path buffer is
// refused like a missing one.
int query_known_folder(int kind, char *out)
{
    if (kind != KNOWN_FOLDER_PROGRAMS && kind != KNOWN_FOLDER_PROGRAM_FILES)
        return 0;
    const KnownFolder &folder = known_folders[kind];
    HKEY key;
    if (RegCreateKeyA(folder.root, folder.key, &key) != ERROR_SUCCESS)
        return 0;
    // One byte is kept back for a terminating NUL: a stored value need not
    // end with one.
    char value[VALUE_SIZE];
    DWORD size = VALUE_SIZE - 1;
    LONG status = RegQueryValueExA(key, folder.value, nullptr, nullptr,
                                   reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return 0;
    value[size] = '\0';
    char expanded[VALUE_SIZE];
    DWORD needed = ExpandEnvironmentStringsA(value, expanded, VALUE_SIZE);
    if (needed == 0 || needed > VALUE_SIZE)
        return 0;
    std::size_t length = std::strlen(expanded);
    std::size_t total = length + (ends_with_backslash(expanded) ? 0 : 1);
    if (total >= PATH_SIZE)
        return 0;
    std::memcpy(out, expanded, length);
    if (total > length)
        out[length] = '\\';
    out[total] = '\0';
    return 1;
}

// Deletes the plain files of dir, then dir itself if it is empty now.  An
// empty dir is refused: its pattern would name the root of the current
// drive.
int clear_folder(const char *dir)
{
    if (!dir || dir[0] == '\0')
        return 0;
    PxFileFind find;
    std::memset(&find, 0, sizeof(find));
    if (!join_path(find.name, dir, ALL_ENTRIES))
        return 0;
    for (int found = px_FileFindMgr(PX_FIND_FIRST, &find); found == 0;
         found = px_FileFindMgr(PX_FIND_NEXT, &find)) {
        if (find.attributes & PX_FILE_DIRECTORY)
            continue;
        char path[PATH_SIZE];
        if (join_path(path, dir, find.name))
            std::remove(path);
    }
    px_FileFindMgr(PX_FIND_END, &find);
    return RemoveDirectoryA(dir) ? 1 : 0;
}
