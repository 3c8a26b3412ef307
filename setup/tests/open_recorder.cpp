// Stands in for the browser and the file manager in the GUI tests.  The
// test prefix registers it as the shell's "open" command of web addresses
// and of folders (gui_test.sh), so that what SETUP.EXE opens starts nothing
// that stays behind.  It appends one line to opened.txt beside itself:
// the argument it was given (the address or folder), a tab, and the current
// directory it was started in; then it ends at once.
#include <windows.h>

#include <cstring>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR argument, int)
{
    char module[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, module, sizeof(module));
    if (length == 0 || length >= sizeof(module))
        return 2;
    char *slash = std::strrchr(module, '\\');
    if (!slash)
        return 2;
    std::strcpy(slash + 1, "opened.txt");

    // The registered command quotes its one argument; the quotes are taken
    // off by hand, since the C runtime's rules would read the quote after
    // a folder's final backslash as part of the name.
    std::string line = argument;
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof(directory), directory);
    line += '\t';
    line += directory;
    line += "\r\n";

    HANDLE log = CreateFileA(module, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    return ok && written == line.size() ? 0 : 1;
}
