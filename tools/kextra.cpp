// kextra and kexlist: the engine as a command-line program.  main copies its
// arguments into writable strings (the engine rewrites them), calls
// engine_main and exits with its status.
//
// On Windows the program name arrives as a path with backslashes
// (C:\tools\kexlist.exe), while the engine finds the name that selects
// its report mode after the last '/': the copy of the name uses '/'.
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/password.h"
#include "engine.h"

int main(int argc, char **argv)
{
    std::vector<std::unique_ptr<char[]>> copies;
    std::vector<char *> vector;
    for (int i = 0; i < argc; ++i) {
        std::size_t length = std::strlen(argv[i]);
        copies.emplace_back(new char[length + 1]);
        std::memcpy(copies.back().get(), argv[i], length + 1);
        vector.push_back(copies.back().get());
    }
#ifdef _WIN32
    if (argc > 0)
        for (char *p = vector[0]; *p != '\0'; ++p)
            if (*p == '\\')
                *p = '/';
#endif
    vector.push_back(nullptr);
    // A password on the command line (-P) is copied above; the process's
    // own copy is cleared so that it shows no longer than the start.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-P") == 0)
            for (char *p = argv[i + 1]; *p != '\0'; ++p)
                *p = '\0';
    // The program may ask for a password on the terminal and read it from
    // KEXTRA_PASSWORD; the setup program's calls never do.
    enable_interactive_passwords();
    return engine_main(argc, vector.data());
}
