// Shared helpers of the fuzz targets: a per-process scratch directory with
// the input file, the extraction sandbox and the working directory; engine
// calls with their two streams captured in memory; the checks that fail a
// target (nothing outside the extraction root, the same result when an input
// is run twice).  The targets call these from LLVMFuzzerTestOneInput, under
// libFuzzer or under the replay driver of the ordinary test suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The scratch directory /dev/shm/kexfuzz-PID (or /tmp/kexfuzz-PID):
//   in/archive.zip     the current input
//   in/other.zip       the archive run between the two runs of an input
//   cwd/               the process's working directory, kept empty
//   box/a/b/root/      the extraction root, three levels down so that
//                      names climbing out of it land inside the walk
struct FuzzScratch {
    std::string top;
    std::string input_path;
    std::string cwd;
    std::string root;
};
extern FuzzScratch scratch;

// Creates the scratch directory on first use and removes it at exit.
void fuzz_setup();

// Writes the input to scratch.input_path.
void write_input(const uint8_t *data, std::size_t size);

// What one engine call printed and returned.
struct EngineResult {
    std::string out;
    std::string err;
    int status;
};

// Runs engine_main with "kextra" and the given arguments; standard output
// and error go to memory, standard input is empty.
EngineResult run_engine_captured(const std::vector<std::string> &arguments);

// One call's status and both streams, as a record that two runs compare.
std::string call_record(const EngineResult &result);

// A hash of the input, for targets that pick one of several option sets
// by it: the same input always gets the same set.
uint32_t input_hash(const uint8_t *data, std::size_t size);

// Tests and lists a small sound archive of its own (scratch in/other.zip).
// Run between the two runs of an input, it leaves the engine's state as any
// other archive would, so that the second run meets other leftovers than
// the first: state that survives from one input to the next shows as a
// difference between the runs.
void run_other_archive();

// Runs sequence, then run_other_archive, then sequence again, and fails the
// target when the two runs' records differ.
void require_same_result_twice(const std::function<std::string()> &sequence);

// Prints the reason on stderr and aborts, which libFuzzer reports as a crash.
[[noreturn]] void fuzz_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// What the decoder targets' last input gave, in one line: the status, the
// output's CRC-32, size and a hash of its bytes, and a hash of the
// messages.  The replay driver prints it for every input when asked
// (--outcomes), so that two builds of the decoders can be compared input by
// input.  Other targets leave it empty.
extern std::string fuzz_outcome;

// Empties scratch.root (making its contents writable first).
void clear_root();

// Walks the whole scratch directory: everything except the root's contents,
// the input file and the directories above the root must be absent, nothing
// may be a symbolic link, and the input file must be unchanged.  Returns a
// sorted listing of the root's contents (name and size per line) so that two
// runs can be compared.
std::string check_sandbox(const uint8_t *data, std::size_t size);

// Sets the engine's buffers up the way engine_main does for the targets that
// call a decompressor directly, and releases them again.
void obtain_engine_buffers();
void release_engine_buffers();
