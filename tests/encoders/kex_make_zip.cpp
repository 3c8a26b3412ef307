// kex_make_zip: writes a test archive with the project's own encoders.
//
//   kex_make_zip OUT.zip METHOD NAME=FILE... [METHOD NAME=FILE...]...
//
// Each METHOD (stored, shrink, reduce1 to reduce4, implode, implode-lit,
// implode8k, implode8k-lit) applies to the members named after it; a member
// is NAME in the archive with the bytes of FILE.  For the end-to-end tests,
// the GUI scenarios' archives, the benchmarks and the fuzz seed corpus.
#include <cstdio>
#include <cstring>
#include <string>

#include "encoders.h"

static bool read_file(const char *path, kexenc::Bytes &data)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: kex_make_zip OUT.zip METHOD NAME=FILE... [METHOD NAME=FILE...]...\n");
        return 2;
    }
    std::vector<kexenc::ZipMember> members;
    std::string method;
    for (int i = 2; i < argc; ++i) {
        const char *eq = std::strchr(argv[i], '=');
        if (!eq) {
            unsigned m, f;
            if (!kexenc::method_by_name(argv[i], &m, &f)) {
                std::fprintf(stderr, "kex_make_zip: unknown method %s\n", argv[i]);
                return 2;
            }
            method = argv[i];
            continue;
        }
        if (method.empty()) {
            std::fprintf(stderr, "kex_make_zip: no method before %s\n", argv[i]);
            return 2;
        }
        kexenc::Bytes data;
        if (!read_file(eq + 1, data)) {
            std::fprintf(stderr, "kex_make_zip: cannot read %s\n", eq + 1);
            return 2;
        }
        members.push_back(kexenc::pack_member(
            std::string(argv[i], static_cast<std::size_t>(eq - argv[i])), method, data));
    }
    kexenc::Bytes zip = kexenc::write_zip(members);
    FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(zip.data(), 1, zip.size(), f) != zip.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "kex_make_zip: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
