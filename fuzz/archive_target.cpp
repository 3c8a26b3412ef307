// Fuzz target: one input file as an archive, listed verbosely (-v), tested
// (-t) and described by the verbose report (-Z -v -t -z), engine calls
// through engine_main as the setup program and the command line make them,
// and a fourth call with one of several other option sets and member
// patterns, chosen by a hash of the input.  Options that outlive a call
// (-s, -V, -$) are left out: they would change every later input.
// The sequence runs twice; the second run must print and return exactly what
// the first did, or some state of the engine survived a call.
#include "fuzz_support.h"

using Arguments = std::vector<std::string>;

static Arguments other_call(uint32_t hash, const std::string &zip)
{
    const Arguments variants[] = {
        {"-l", zip},
        {"-lqq", zip, "*.txt", "-x", "[a-m]*"},
        {"-v", "-U", zip, "?*/*", "*.TXT"},
        {"-tq", zip, "*", "-x", "*.GIF", "d?r/*"},
        {"-tqq", zip},
        {"-z", zip},
        {"--z", "-l", zip},
        {"-Z", "-1", zip},
        {"-Z", "-2", "-h", "-t", zip},
        {"-Z", "-s", zip, "*"},
        {"-Z", "-m", "-z", zip},
        {"-Z", "-l", "-t", zip, "*.txt", "-x", "b*"},
        {"-Z", "--h", "-v", zip},
        {"-Z", "-h", zip},
    };
    return variants[hash % (sizeof variants / sizeof variants[0])];
}

static std::string run_sequence(uint32_t hash)
{
    const std::string &zip = scratch.input_path;
    std::string record;
    for (const Arguments &arguments :
         {Arguments{"-v", zip}, Arguments{"-t", zip}, Arguments{"-Z", "-v", "-t", "-z", zip},
          other_call(hash, zip)}) {
        record += call_record(run_engine_captured(arguments));
    }
    return record;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    write_input(data, size);
    uint32_t hash = input_hash(data, size);
    require_same_result_twice([hash] { return run_sequence(hash); });
    return 0;
}
