// Helpers of the setup tests: the layer started on the test program's own
// resources, scratch folders below the temporary folder, and registry values
// set for one test.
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

// Sets a registry value for one test and puts the old one back after it.
class RegistryValue
{
  public:
    RegistryValue(HKEY root, const char *key, const char *value) : value_(value)
    {
        RegCreateKeyA(root, key, &key_);
        saved_size_ = sizeof(saved_);
        had_value_ = RegQueryValueExA(key_, value_, nullptr, &saved_type_, saved_, &saved_size_) ==
                     ERROR_SUCCESS;
    }
    ~RegistryValue()
    {
        if (had_value_)
            RegSetValueExA(key_, value_, 0, saved_type_, saved_, saved_size_);
        else
            RegDeleteValueA(key_, value_);
        RegCloseKey(key_);
    }
    void set(const std::string &text, DWORD type = REG_SZ)
    {
        RegSetValueExA(key_, value_, 0, type, reinterpret_cast<const BYTE *>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    }
    void remove() { RegDeleteValueA(key_, value_); }

  private:
    HKEY key_ = nullptr;
    const char *value_;
    BYTE saved_[4096];
    DWORD saved_size_ = 0;
    DWORD saved_type_ = 0;
    bool had_value_ = false;
};
