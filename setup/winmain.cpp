// SETUP.EXE's Windows entry: hands the instance and the command line (the
// text after the program name) to the setup entry and returns its result.
#include <windows.h>

#include "install.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    (void)previous;
    (void)show;
    return setup_entry(instance, command_line);
}
