/* The canary DLL of the DLL-planting scenarios: copies of it are placed
 * beside SETUP.EXE under the names of DLLs that the program or the system
 * loads on demand.  When a process loads one, it writes the empty file
 * "<its own path>.loaded", which the scenario looks for.  It exports
 * nothing and needs nothing but KERNEL32, so it has no runtime to start. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char marker[MAX_PATH + 16];
        DWORD length = GetModuleFileNameA(self, marker, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcpyA(marker + length, ".loaded");
            HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
    }
    return TRUE;
}
