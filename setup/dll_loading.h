// How SETUP.EXE finds DLLs.  An installer runs from a download folder,
// usually elevated, so a DLL that someone dropped beside it must never be
// loaded: restrict_dll_search, the program's first call, limits the search
// for every DLL loaded later (by the program and by the system's own DLLs on
// demand) to the system folder.  The program imports statically only DLLs
// that Windows always takes from its own folder; any other DLL it needs is
// loaded here, by its full path in the system folder, on first use.  Called
// by WinMain and by the pages that need such a DLL (the finish page's
// CreateMappedBitmap of COMCTL32).  Main thread only.
#pragma once

#include <windows.h>

#include <commctrl.h>

// How restrict_dll_search limited the search.
enum : int {
    DLL_SEARCH_UNCHANGED = 0,      // not yet called
    DLL_SEARCH_SYSTEM_FOLDER = 1,  // SetDefaultDllDirectories: the system folder only
    DLL_SEARCH_NO_CURRENT_DIR = 2, // older systems: SetDllDirectoryA("") takes the
                                   // current directory out of the search
};

typedef HBITMAP(WINAPI *CreateMappedBitmapFunction)(HINSTANCE instance, INT_PTR bitmap_id,
                                                    UINT flags, LPCOLORMAP color_map, int map_size);

// The unit's process-wide record.  The DLLs loaded here stay loaded for the
// rest of the run.
struct DllLoading {
    int search;
    HMODULE comctl32;
    CreateMappedBitmapFunction create_mapped_bitmap;
};
extern DllLoading dll_loading;

// Restricts the DLL search to the system folder; SetDefaultDllDirectories is
// looked up at run time because systems without the update that brought it
// lack it.  Returns the DLL_SEARCH_ value now in force.
int restrict_dll_search();

typedef BOOL(WINAPI *SetDefaultDllDirectoriesFunction)(DWORD directory_flags);

// restrict_dll_search with the looked-up function given; null stands for a
// system that lacks it.
int restrict_dll_search_with(SetDefaultDllDirectoriesFunction set_default_directories);

// Loads name (for instance "comctl32.dll") from the system folder by its
// full path; null when it cannot be loaded.
HMODULE load_system_library(const char *name);

// COMCTL32's CreateMappedBitmap (its ordinal 8): COMCTL32 is loaded from the
// system folder on the first call.  Null when the DLL or the function is
// missing or the bitmap cannot be made.
HBITMAP create_mapped_bitmap(HINSTANCE instance, INT_PTR bitmap_id, UINT flags,
                             LPCOLORMAP color_map, int map_size);
