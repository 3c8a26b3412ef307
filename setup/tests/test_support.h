// Helpers of the setup tests: the layer started on the test program's own
// resources, and scratch folders below the temporary folder.
#pragma once

#include <windows.h>

#include <string>

#include "gui/pavx.h"
#include "install.h"

// Starts the GUI layer on this program's resources (which hold the setup's
// dialogs and texts), once per test.
inline void use_own_resources()
{
    install_state.instance = GetModuleHandleA(nullptr);
    px_Initialize(install_state.instance, ".", 0);
}

// A new empty folder below the temporary folder; removed with its files by
// remove_tree.
inline std::string scratch_folder(const char *name)
{
    char base[MAX_PATH];
    GetTempPathA(sizeof(base), base);
    std::string path =
        std::string(base) + "setup-test-" + name + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

inline void write_file(const std::string &path, const char *content)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, content, static_cast<DWORD>(strlen(content)), &written, nullptr);
    CloseHandle(file);
}

inline bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void remove_tree(const std::string &path)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}
