// Restriction of the DLL search and run-time loading of the DLLs that
// SETUP.EXE does not import statically.  See dll_loading.h.
#include "dll_loading.h"

#include "install.h"

DllLoading dll_loading = {DLL_SEARCH_UNCHANGED, nullptr, nullptr};

namespace
{

// Not declared by headers for older systems; the value is Windows'.
const DWORD SEARCH_SYSTEM32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32

// A function of a loaded module as the type the caller names; null when the
// module does not export it.  The detour through void (*)() is the generic
// function pointer type, so the compiler accepts the conversion.
template <typename Function> Function find_function(HMODULE module, const char *name)
{
    FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

} // namespace

int restrict_dll_search()
{
    // kernel32 is loaded in every process: asking for its handle loads
    // nothing.
    return restrict_dll_search_with(find_function<SetDefaultDllDirectoriesFunction>(
        GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"));
}

int restrict_dll_search_with(SetDefaultDllDirectoriesFunction set_default_directories)
{
    if (set_default_directories && set_default_directories(SEARCH_SYSTEM32)) {
        dll_loading.search = DLL_SEARCH_SYSTEM_FOLDER;
        return dll_loading.search;
    }
    // Without it the program's own folder stays in the search (it comes
    // before the system folder), but the current directory goes.
    SetDllDirectoryA("");
    dll_loading.search = DLL_SEARCH_NO_CURRENT_DIR;
    return dll_loading.search;
}

HMODULE load_system_library(const char *name)
{
    char folder[PATH_SIZE];
    UINT length = GetSystemDirectoryA(folder, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE)
        return nullptr;
    char path[PATH_SIZE];
    if (!join_path(path, folder, name))
        return nullptr;
    // With the search limited to the system folder, the DLL's own imports are
    // found there too.  On older systems the altered search starts them in
    // the DLL's folder, the system folder, instead of the program's.
    DWORD flags =
        dll_loading.search == DLL_SEARCH_SYSTEM_FOLDER ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH;
    return LoadLibraryExA(path, nullptr, flags);
}

HBITMAP create_mapped_bitmap(HINSTANCE instance, INT_PTR bitmap_id, UINT flags,
                             LPCOLORMAP color_map, int map_size)
{
    if (!dll_loading.comctl32) {
        dll_loading.comctl32 = load_system_library("comctl32.dll");
        dll_loading.create_mapped_bitmap =
            find_function<CreateMappedBitmapFunction>(dll_loading.comctl32, "CreateMappedBitmap");
    }
    if (!dll_loading.create_mapped_bitmap)
        return nullptr;
    return dll_loading.create_mapped_bitmap(instance, bitmap_id, flags, color_map, map_size);
}
