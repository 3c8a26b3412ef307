// Fuzz target: one input file as an archive, listed verbosely (-v), tested
// (-t) and described by the verbose report (-Z -v -t -z), three engine calls
// through engine_main as the setup program and the command line make them.
// The sequence runs twice; the second run must print and return exactly what
// the first did, or some state of the engine survived a call.
#include "fuzz_support.h"

static std::string run_sequence()
{
    const std::string &zip = scratch.input_path;
    std::string record;
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"-v", zip}, std::vector<std::string>{"-t", zip},
          std::vector<std::string>{"-Z", "-v", "-t", "-z", zip}}) {
        EngineResult r = run_engine_captured(arguments);
        record += "status " + std::to_string(r.status) + "\n" + r.out + "\n--\n" + r.err + "\n--\n";
    }
    return record;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    write_input(data, size);
    std::string first = run_sequence();
    std::string second = run_sequence();
    if (first != second)
        fuzz_fail("a second run of the same input gave another result:\n%s\n==== then ====\n%s",
                  first.c_str(), second.c_str());
    return 0;
}
