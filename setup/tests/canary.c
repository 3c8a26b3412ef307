/* The canary DLL of the DLL-planting scenarios: copies of it are placed
 * beside SETUP.EXE under the names of DLLs that the program or the system
 * loads on demand.  When a process loads one, it writes an empty marker
 * file: into the folder that the environment variable KEX_CANARY_MARKERS
 * names, as its own path with '\' and ':' turned into '_' followed by
 * ".loaded" (so that the program under test, which may delete the files
 * beside the canary, cannot remove the evidence), or without the variable
 * beside itself as "<its own path>.loaded".  It exports nothing and needs
 * nothing but KERNEL32, so it has no runtime to start. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    char marker[2 * MAX_PATH + 16];
    DWORD folder = GetEnvironmentVariableA("KEX_CANARY_MARKERS", marker, MAX_PATH);
    if (folder > 0 && folder < MAX_PATH) {
        marker[folder++] = '\\';
        for (DWORD i = 0; i < length; ++i)
            marker[folder + i] = path[i] == '\\' || path[i] == ':' ? '_' : path[i];
        marker[folder + length] = '\0';
    } else {
        lstrcpyA(marker, path);
    }
    lstrcatA(marker, ".loaded");
    HANDLE file =
        CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return TRUE;
}
