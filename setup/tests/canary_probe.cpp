// canary_probe NAME...: loads each DLL by its bare name, as a program that
// does not limit its DLL search would, and prints where each came from.
// The planting scenarios run it from the distribution folder first, to show
// that Wine, told to prefer the native DLLs, would take the canaries there.
#include <windows.h>

#include <cstdio>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryA(argv[i]);
        char path[MAX_PATH] = "not loaded";
        if (module)
            GetModuleFileNameA(module, path, MAX_PATH);
        std::printf("%s: %s\n", argv[i], path);
    }
    return 0;
}
