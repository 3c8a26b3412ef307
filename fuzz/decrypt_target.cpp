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
    // The walk comes after the call.
    const std::string record = call_record(run_engine_captured(arguments));
    return record + check_sandbox(data, size) + "\n--\n";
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
    require_same_result_twice([data, size] { return run_sequence(data, size); });
    return 0;
}
