// Fuzz target: one input file as an archive, extracted into an empty root
// twice, once with -o (overwrite without asking) and once with -a (line-end
// conversion of text members), then over the first extraction with one of
// several other option sets chosen by a hash of the input.  After each engine call the whole
// scratch directory is walked: nothing may have been created outside the root.  The pair runs twice
// and must give the same messages, statuses and files.
#include "fuzz_support.h"

using Arguments = std::vector<std::string>;

// Options of the third call; it runs over what the first call extracted,
// so the existing-file rules apply.  Options that outlive a call (-s, -V,
// -$) are left out: they would change every later input.
static Arguments other_options(uint32_t hash)
{
    const Arguments variants[] = {
        {"-j", "-o"}, {"-aa"}, {"-n"}, {"-u"}, {"-f"}, {"-qq"}, {"-U", "-o"}, {"-jaa", "-q"},
    };
    return variants[hash % (sizeof variants / sizeof variants[0])];
}

static std::string run_call(const Arguments &options, const uint8_t *data, std::size_t size)
{
    Arguments arguments = options;
    arguments.insert(arguments.end(), {scratch.input_path, "-d", scratch.root});
    // The walk comes after the call.
    const std::string record = call_record(run_engine_captured(arguments));
    return record + check_sandbox(data, size) + "\n--\n";
}

static std::string run_sequence(const uint8_t *data, std::size_t size)
{
    std::string record;
    clear_root();
    record += run_call({"-a"}, data, size);
    clear_root();
    record += run_call({"-o"}, data, size);
    record += run_call(other_options(input_hash(data, size)), data, size);
    clear_root();
    return record;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    write_input(data, size);
    require_same_result_twice([data, size] { return run_sequence(data, size); });
    return 0;
}
