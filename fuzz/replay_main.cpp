// Replay driver: runs a fuzz target's LLVMFuzzerTestOneInput over files
// without libFuzzer, so the ordinary test suite (release and sanitizer
// builds) runs every kept finding.  Arguments are files or directories; a
// directory's files run in name order.  A missing argument or a run with no
// inputs at all fails: a replay that replays nothing proves nothing.
// With --outcomes first, it prints on the standard output one line per
// input, its name and what it gave (fuzz_outcome), for comparing builds.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);

static bool read_file(const std::string &path, std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

static bool collect(const std::string &path, std::vector<std::string> &files)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return true;
    }
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        collect(path + "/" + name, files);
    return true;
}

int main(int argc, char **argv)
{
    // Every input is read before the first runs: the targets change the
    // working directory, which relative names depend on.
    std::vector<std::string> files;
    int first = 1;
    const bool outcomes = argc > 1 && std::string(argv[1]) == "--outcomes";
    if (outcomes)
        ++first;
    for (int i = first; i < argc; ++i) {
        if (!collect(argv[i], files)) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 1;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::vector<std::vector<uint8_t>> inputs(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!read_file(files[i], inputs[i])) {
            std::fprintf(stderr, "cannot read %s\n", files[i].c_str());
            return 1;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", files[i].c_str(), inputs[i].size());
        fuzz_outcome.clear();
        LLVMFuzzerTestOneInput(inputs[i].data(), inputs[i].size());
        if (outcomes)
            std::printf("%s %s\n", files[i].c_str(), fuzz_outcome.c_str());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
