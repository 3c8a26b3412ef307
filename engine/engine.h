// Engine entry, options and the state shared by every engine unit.
//
// The engine is a ZIP reader entered through engine_main() with an argument
// vector.  It keeps its settings in process-wide records (options, args,
// buffers, streams) that every call resets or rebuilds; the few that survive
// from one call to the next are named in EngineOptions.  Callers: the
// command-line tools and the setup program's copy thread, one call at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// Engine status codes: one scale for every engine operation.
enum : int {
    ST_OK = 0,
    ST_WARN = 1,
    ST_ERR = 2,
    ST_BADERR = 3,
    ST_MEM = 4,
    ST_DECOMP_MEM = 5,
    ST_NO_ARCHIVE = 9,
    ST_USAGE = 10,
    ST_MULTIDISK = 11,
    ST_DISK_FULL = 50,
    ST_EARLY_EOF = 51,
    ST_IS_DIRECTORY = 76,
};

// The option set.  spaces_to_underscores, volume_label_level and
// keep_versions are not reset between calls.
struct EngineOptions {
    int text_convert_level;
    int extract_to_stdout;
    int freshen_only;
    int junk_paths;
    int list_level;
    int never_overwrite;
    int overwrite_existing;
    int skip_prompts;
    int quiet_level;
    int spaces_to_underscores;
    int test_only;
    int update_only;
    int keep_case;
    int keep_versions;
    int comment_only;
    int volume_label_level;
    int extract_dir_given;
    int create_files;
    int report_mode;
};
extern EngineOptions options;

// The split of the argument vector, rebuilt by every call.
struct ArgumentState {
    char *archive_argument;
    char **include_patterns;
    int include_count;
    char **exclude_patterns;
    int exclude_count;
    int process_all_members;
    int create_dirs_allowed;
};
extern ArgumentState args;

// The include list used when none is given: the single pattern "*".
extern char *default_include_patterns[2];

constexpr std::size_t INPUT_DATA_SIZE = 2048;
constexpr std::size_t INPUT_BUFFER_SIZE = INPUT_DATA_SIZE + 4; // + hold_bytes
constexpr std::size_t OUTPUT_DATA_SIZE = 65536;
constexpr std::size_t OUTPUT_BUFFER_SIZE = OUTPUT_DATA_SIZE + 1;

// The two buffers every call obtains on entry and releases at the end of
// its archive loop.
struct EngineBuffers {
    std::unique_ptr<unsigned char[]> input_buffer;
    std::unique_ptr<unsigned char[]> output_buffer;
};
extern EngineBuffers buffers;

// The engine's three text streams.  They are stdout, stderr and stdin unless
// a caller (a test, for instance) points them elsewhere before a call.
struct EngineStreams {
    FILE *out;
    FILE *err;
    FILE *in;
};
extern EngineStreams streams;

#if defined(__GNUC__)
#define KEX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KEX_PRINTF(fmt, args)
#endif

// Formatted text on the engine's standard output and standard error.
void out_printf(const char *format, ...) KEX_PRINTF(1, 2);
void err_printf(const char *format, ...) KEX_PRINTF(1, 2);

// The decimal digits of a 64-bit count, written at the end of text, for
// messages (the runtime's printf may not know the long long conversion).
const char *decimal_digits(uint64_t value, char (&text)[24]);

// Reads one line of at most size - 1 characters from the engine's standard
// input into line.  Returns 1 when a line was read, 0 when none came (end of
// input); line is then left empty, so no earlier reply can answer.
int read_reply(char *line, std::size_t size);

int engine_main(int argc, char **argv);
int parse_options(int &argc, char **&argv);
int print_usage(int error);
void fatal_signal_handler(int signal_number);
