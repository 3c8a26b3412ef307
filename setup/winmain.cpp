// SETUP.EXE's Windows entry.  Its first act limits the DLL search to the
// system folder, before any window, shell or other call can load a DLL, so
// that no DLL from the distribution folder or the current directory is ever
// loaded.  Then it hands the instance and the command line (the text after
// the program name) to the setup entry and returns its result.
#include <windows.h>

#include "dll_loading.h"
#include "entry.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    restrict_dll_search();
    (void)previous;
    (void)show;
    return setup_entry(instance, command_line);
}
