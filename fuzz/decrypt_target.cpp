// Fuzz target: one input file as an archive of encrypted members, read with
// the fixed password "fuzz" (the seeds' members are encrypted with it, with
// the traditional cipher and with WinZip AES): tested, extracted into an
// empty root (then the walk of everything around it), written to standard
// output, tested with a wrong password and reported verbosely.  The
// sequence runs twice and must give the same result both times.
#include "fuzz_support.h"

using Arguments = std::vector<std::string>;

static std::string run_call(const Arguments &arguments, const uint8_t *data, std::size_t size)
{
    EngineResult r = run_engine_captured(arguments);
    return "status " + std::to_string(r.status) + "\n" + r.out + "\n--\n" + r.err + "\n--\n" +
           check_sandbox(data, size) + "\n--\n";
}

static std::string run_sequence(const uint8_t *data, std::size_t size)
{
    const std::string &zip = scratch.input_path;
    std::string record;
    clear_root();
    record += run_call({"-t", "-P", "fuzz", zip}, data, size);
    record += run_call({"-o", "-P", "fuzz", zip, "-d", scratch.root}, data, size);
    record += run_call({"-p", "-P", "fuzz", zip}, data, size);
    record += run_call({"-t", "-P", "not the password", zip}, data, size);
    record += run_call({"-Z", "-v", zip}, data, size);
    clear_root();
    return record;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    write_input(data, size);
    std::string first = run_sequence(data, size);
    run_other_archive();
    std::string second = run_sequence(data, size);
    if (first != second)
        fuzz_fail("a second run of the same input gave another result:\n%s\n==== then ====\n%s",
                  first.c_str(), second.c_str());
    return 0;
}
