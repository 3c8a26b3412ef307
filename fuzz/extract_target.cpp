// Fuzz target: one input file as an archive, extracted into an empty root
// twice, once with -o (overwrite without asking) and once with -a (line-end
// conversion of text members).  After each engine call the whole scratch
// directory is walked: nothing may have been created outside the root.  The
// pair runs twice and must give the same messages, statuses and files.
#include "fuzz_support.h"

static std::string run_sequence(const uint8_t *data, std::size_t size)
{
    const std::string &zip = scratch.input_path;
    std::string record;
    for (const char *option : {"-o", "-a"}) {
        clear_root();
        EngineResult r = run_engine_captured({option, zip, "-d", scratch.root});
        record += "status " + std::to_string(r.status) + "\n" + r.out + "\n--\n" + r.err +
                  "\n--\n" + check_sandbox(data, size) + "\n--\n";
    }
    clear_root();
    return record;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    write_input(data, size);
    std::string first = run_sequence(data, size);
    std::string second = run_sequence(data, size);
    if (first != second)
        fuzz_fail("a second run of the same input gave another result:\n%s\n==== then ====\n%s",
                  first.c_str(), second.c_str());
    return 0;
}
