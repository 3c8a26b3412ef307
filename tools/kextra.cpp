// kextra and kexlist: the engine as a command-line program.  main copies its
// arguments into writable strings (the engine rewrites them), calls
// engine_main and exits with its status.
#include <cstring>
#include <memory>
#include <vector>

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
    vector.push_back(nullptr);
    return engine_main(argc, vector.data());
}
