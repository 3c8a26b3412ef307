// Engine entry and options.  engine_main() resets the per-call options,
// installs the fatal-signal handlers, chooses between the normal and the
// report mode by the program's name, parses the option clusters, splits the
// rest of the vector into archive name, include list, exclude list and
// target directory, obtains the two engine buffers and runs the archive
// loop, which releases them.
//
// Owns EngineOptions (options), ArgumentState (args) and EngineBuffers
// (buffers).  Callers: tools/kextra.cpp and the setup program, one call at a
// time; every engine unit reads the options.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "archive.h"
#include "crypto/password.h"
#include "engine.h"
#include "extract/path_mapping.h"
#include "matching.h"
#include "platform/terminal.h"
#include "report/report.h"

// An engine built without the report mode (SETUP.EXE's, whose calls never
// select it) defines KEX_REPORT_MODE as 0: no program name or option then
// selects it, and its usage text is left out.
#ifndef KEX_REPORT_MODE
#define KEX_REPORT_MODE 1
#endif

EngineOptions options;
ArgumentState args;
EngineBuffers buffers;

static char default_pattern[] = "*";
char *default_include_patterns[2] = {default_pattern, nullptr};
static char *empty_pattern_list[1] = {nullptr};

static const char COMBINATION_ERROR[] =
    "error:  -fn or any combination of -c, -l, -p, -t, -u and -v options invalid\n";

// Applies one option letter.  k is the negation count, carried from letter
// to letter and from one cluster to the next.
static void apply_option_letter(char letter, int &k, int &usage_error)
{
    auto lower = [](int &value, int by) {
        value -= by;
        if (value < 0)
            value = 0;
    };
    EngineOptions &o = options;
    switch (letter) {
    case '-':
        ++k;
        return;
    case '$':
        if (k)
            lower(o.volume_label_level, k);
        else
            ++o.volume_label_level;
        break;
    case 'a':
        if (k)
            lower(o.text_convert_level, k);
        else
            ++o.text_convert_level;
        break;
    case 'b':
        if (!k)
            o.text_convert_level = 0;
        break;
    case 'c':
        o.extract_to_stdout = k ? 0 : 1;
        break;
    case 'd':
    case 'e':
    case 'x':
        return; // accepted and ignored; the negation count is kept
    case 'f':
        o.update_only = o.freshen_only = k ? 0 : 1;
        break;
    case 'j':
        o.junk_paths = k ? 0 : 1;
        break;
    case 'l':
        if (k)
            lower(o.list_level, k);
        else
            ++o.list_level;
        break;
    case 'n':
        o.never_overwrite = k ? 0 : 1;
        break;
    case 'o':
        if (k) {
            lower(o.overwrite_existing, k);
            lower(o.skip_prompts, k);
        } else {
            ++o.overwrite_existing;
            ++o.skip_prompts;
        }
        break;
    case 'p':
        if (k) {
            o.extract_to_stdout = 0;
            lower(o.quiet_level, 999);
        } else {
            o.quiet_level += 999;
            o.text_convert_level = 0;
            o.extract_to_stdout = 1;
        }
        break;
    case 'q':
        if (k)
            lower(o.quiet_level, k);
        else
            ++o.quiet_level;
        break;
    case 's':
        o.spaces_to_underscores = k ? 0 : 1;
        break;
    case 't':
        o.test_only = k ? 0 : 1;
        break;
    case 'u':
        o.update_only = k ? 0 : 1;
        break;
    case 'U':
        o.keep_case = k ? 0 : 1;
        break;
    case 'V':
        o.keep_versions = k ? 0 : 1;
        break;
    case 'v':
        if (k)
            lower(o.list_level, k);
        else if (o.list_level == 0)
            o.list_level = 2;
        else
            ++o.list_level;
        break;
    case 'z':
        if (k)
            o.comment_only -= k;
        else
            ++o.comment_only;
        break;
    default:
        usage_error = 1;
        return; // the negation count is kept
    }
    k = 0;
}

int parse_options(int &argc, char **&argv)
{
    int n = argc - 1;
    int position = 1;
    int negation_count = 0;
    int usage_error = 0;

    while (n > 0 && argv[position][0] == '-') {
        // The password options take the next entry: -P PASSWORD and
        // --password-file FILE.
        const bool password_value = std::strcmp(argv[position], "-P") == 0;
        if (password_value || std::strcmp(argv[position], "--password-file") == 0) {
            if (n < 2) {
                usage_error = 1;
                --n;
                ++position;
                continue;
            }
            if (password_value)
                password_from_command_line(argv[position + 1]);
            else
                password_from_file(argv[position + 1]);
            n -= 2;
            position += 2;
            continue;
        }
        for (const char *letter = argv[position] + 1; *letter; ++letter)
            apply_option_letter(*letter, negation_count, usage_error);
        --n;
        ++position;
    }

    const EngineOptions &o = options;
    if ((o.extract_to_stdout && (o.test_only || o.update_only || o.list_level)) ||
        (o.test_only && (o.update_only || o.list_level)) || (o.update_only && o.list_level) ||
        (o.freshen_only && o.never_overwrite)) {
        err_printf("%s", COMBINATION_ERROR);
        usage_error = 1;
    }
    if (options.text_convert_level > 2)
        options.text_convert_level = 2;
    if (options.overwrite_existing && options.never_overwrite) {
        err_printf("caution:  both -n and -o specified; ignoring -o\n");
        options.overwrite_existing = 0;
    }

    argc = n - 1;
    argv += position;
    if (n == 0 || usage_error)
        return print_usage(usage_error);

    options.create_files =
        (options.extract_to_stdout == 0 && options.test_only == 0 && options.list_level == 0) ? 1
                                                                                              : 0;
    return ST_OK;
}

// The first line of each mode's usage, which is also what "--version"
// prints.
static const char VERSION_LINE[] = "Kextra 5.1 of 7 February 1994, by the Kextra developers.\n";
static const char REPORT_VERSION_LINE[] =
    "KexList 2.0 of 7 February 1994, by the KexList developers.\n";

// The usage texts print through one of the two streams, chosen by the error
// flag.
#define USAGE_PRINT(...) ((error) ? err_printf(__VA_ARGS__) : out_printf(__VA_ARGS__))

int print_usage(int error)
{
    if (KEX_REPORT_MODE && options.report_mode) {
        USAGE_PRINT("%s\n", REPORT_VERSION_LINE);
        USAGE_PRINT(
            "List name, date/time, attribute, size, compression method, etc., about files\n"
            "in list (excluding those in xlist) contained in the specified .zip archive(s).\n"
            "\"file[.zip]\" may be a wildcard name containing *, ?, [] (e.g., \"[a-j]*.zip\").\n"
            "\n"
            "   usage:  kexlist [-12smlvhtz] file[.zip] [list...] [-x xlist...]\n"
            "      or:  kextra %s-Z%s [-12smlvhtz] file[.zip] [list...] [-x xlist...]\n",
            "", "");
        USAGE_PRINT(
            "\nmain listing-format options:             -s  short Unix \"ls -l\" format (def.)\n"
            "  -1  filenames ONLY, one per line       -m  medium Unix \"ls -l\" format\n"
            "  -2  just filenames but allow -h/-t/-z  -l  long Unix \"ls -l\" format\n"
            "                                         -v  verbose, multi-page format\n"
            "miscellaneous options:\n"
            "  -h  print header line      -t  print totals for files listed or for all files\n"
            "  -z  print zipfile comment  -x  exclude filenames that follow from listing\n");
    } else {
        USAGE_PRINT("%sSend bug reports to the maintainers of this build.\n\n", VERSION_LINE);
        USAGE_PRINT(
            "Usage: kextra %s[-opts[modifiers]] file[.zip] [list] [-x xlist] [-d exdir]\n"
            "  Default action is to extract files in list, except those in xlist, to exdir;\n"
            "  file[.zip] may be a wildcard.  %s\n\n",
            "[-Z] ", "-Z => KexList mode (\"kextra -Z\" for usage).");
        USAGE_PRINT(
            "  -c  extract files to stdout/screen (CRT)   -l  list files (short format)\n"
            "  -p  extract files to pipe, no messages     -v  list files (verbose format)\n"
            "  -f  freshen existing files, create none    -t  test compressed archive data\n"
            "  -u  update files, create if necessary      -z  display archive comment\n"
            "  -x  exclude files which follow (in xlist)  -d  extract files into exdir\n\n");
        USAGE_PRINT(
            "modifiers:                                   -q  quiet mode (-qq => quieter)\n"
            "  -n  never overwrite existing files         -a  auto-convert any text files\n"
            "  -o  overwrite files WITHOUT prompting      -aa treat ALL files as text\n"
            "  -j  junk paths (don't make directories)   %c-U%c don't make names lowercase\n"
            " %-42s %c-V%c retain VMS version numbers\n%s",
            ' ', ' ', " -$  label removables (-$$ => fixed disks)", ' ', ' ',
            "                                             -s  spaces in filenames => '_'\n");
        USAGE_PRINT(
            "Examples (see kextra.doc for more info):\n"
            "  kextra data1 -x joe   => extract all files except joe from zipfile data1.zip\n"
            "  %s\n"
            "  kextra -fo foo %-6s => quietly replace existing %s if archive file newer\n",
            "kextra -p foo | more  => send contents of foo.zip via pipe into program more",
            "ReadMe", "ReadMe");
    }
    return error ? ST_USAGE : ST_OK;
}

#undef USAGE_PRINT

void fatal_signal_handler(int signal_number)
{
    platform_restore_terminal();
    if (signal_number == SIGSEGV) {
        err_printf("error:  zipfile probably corrupt (%s)\n", "segmentation violation");
        std::fflush(streams.err);
        std::_Exit(3);
    }
    std::fflush(streams.out);
    std::fflush(streams.err);
    std::_Exit(0);
}

// True when the program name selects the report mode: its base name (after
// the last '/') begins with "kexlist" or "ii" in any case, or the first
// argument begins with "-Z".
static int report_mode_selected(int argc, char **argv)
{
    if (!KEX_REPORT_MODE)
        return 0;
    const char *base = std::strrchr(argv[0], '/');
    base = base ? base + 1 : argv[0];
    if (compare_nocase(base, "kexlist", 7) == 0 || compare_nocase(base, "ii", 2) == 0)
        return 1;
    return argc > 1 && std::strncmp(argv[1], "-Z", 2) == 0;
}

// "--help" and "--version", each a whole argument among the options before
// the archive name, print the usage or the version line on the standard
// output, and the call ends with status 0; the first of them decides.
// Returns -1 when neither is given, so that every other command line is
// read as before.
static int long_option_status(int argc, char **argv)
{
    for (int k = 1; k < argc && argv[k][0] == '-'; ++k) {
        // The value of a password option is no option, whatever it reads.
        if (!options.report_mode &&
            (std::strcmp(argv[k], "-P") == 0 || std::strcmp(argv[k], "--password-file") == 0)) {
            ++k;
            continue;
        }
        if (std::strcmp(argv[k], "--help") == 0)
            return print_usage(0);
        if (std::strcmp(argv[k], "--version") == 0) {
            out_printf("%s", options.report_mode ? REPORT_VERSION_LINE : VERSION_LINE);
            return ST_OK;
        }
    }
    return -1;
}

// Splits the entries after the archive name (rest[0 .. count-1]) into the
// include list, the exclude list and the target directory, setting the
// extraction root when files are created.  Returns ST_OK, or the status of
// a failed root setting that ends the call.
static int split_arguments(char **rest, int count)
{
    bool in_include = false;
    bool in_exclude = false;
    // Patterns after a directory that is not the first entry belong to no
    // list; they must not reopen the include list, whose count a later "-x"
    // would then stretch over the null entry that ended it.
    bool after_late_dir = false;
    for (int k = 0; k < count; ++k) {
        char *entry = rest[k];
        if (!options.extract_dir_given && std::strcmp(entry, "-d") == 0) {
            options.extract_dir_given = 1;
            if (in_include) {
                rest[k] = nullptr;
                args.include_count = static_cast<int>(rest + k - args.include_patterns);
                in_include = false;
            } else if (in_exclude) {
                rest[k] = nullptr;
                args.exclude_count = static_cast<int>(rest + k - args.exclude_patterns);
            }
            if (k + 1 >= count) {
                err_printf("error:  must specify directory to which to extract with -d option\n");
                return ST_OK;
            }
            if (options.create_files) {
                args.create_dirs_allowed = options.freshen_only ? 0 : 1;
                int root = checkdir(rest[k + 1], CHECKDIR_SET_ROOT);
                if (root > 2)
                    return root;
            } else {
                err_printf("caution:  not extracting; -d ignored\n");
            }
            if (k == 0) {
                if (k + 2 >= count) {
                    args.process_all_members = 1;
                    args.include_patterns = default_include_patterns;
                    args.include_count = 0;
                    return ST_OK;
                }
                args.include_patterns = rest + 2;
                args.include_count = count - 2;
            } else {
                after_late_dir = true;
            }
            ++k; // past the directory
            continue;
        }
        if (in_exclude)
            continue;
        if (std::strcmp(entry, "-x") == 0) {
            in_exclude = true;
            if (k == 0 || (k == 2 && options.extract_dir_given)) {
                args.include_patterns = default_include_patterns;
                args.include_count = 0;
            } else if (in_include) {
                rest[k] = nullptr;
                args.include_count = static_cast<int>(rest + k - args.include_patterns);
                in_include = false;
            }
            args.exclude_patterns = rest + k + 1;
            args.exclude_count = count - (k + 1);
            continue;
        }
        if (!after_late_dir)
            in_include = true;
    }
    return ST_OK;
}

int engine_main(int argc, char **argv)
{
    EngineOptions &o = options;
    o.comment_only = o.list_level = o.update_only = o.keep_case = o.test_only = 0;
    o.quiet_level = o.junk_paths = o.freshen_only = o.extract_dir_given = 0;
    o.extract_to_stdout = o.text_convert_level = o.skip_prompts = 0;
    o.overwrite_existing = o.never_overwrite = 0;
    // A password given to this call is forgotten however the call ends.
    clear_passwords();
    struct PasswordsForCall {
        ~PasswordsForCall() { clear_passwords(); }
    } passwords_guard;
    args = ArgumentState{};
    args.exclude_patterns = empty_pattern_list;
    args.exclude_count = 0;

    std::signal(SIGINT, fatal_signal_handler);
    std::signal(SIGTERM, fatal_signal_handler);
    std::signal(SIGSEGV, fatal_signal_handler);

    // Without a program name no mode can be chosen: the normal one, not the
    // mode of an earlier call.
    options.report_mode = 0;
    if (argc < 1 || argv == nullptr || argv[0] == nullptr)
        return print_usage(0);
    options.report_mode = report_mode_selected(argc, argv);
    int long_status = long_option_status(argc, argv);
    if (long_status >= 0)
        return long_status;

    int status = options.report_mode ? report_options(argc, argv) : parse_options(argc, argv);
    if (status != ST_OK || argc < 0)
        return status;

    for (char **entry = argv; *entry; ++entry)
        for (char *c = *entry; *c; ++c)
            if (*c == '\\')
                *c = '/';

    args.archive_argument = argv[0];
    char **rest = argv + 1;
    args.include_patterns = rest;
    args.include_count = argc;
    args.exclude_count = 0;

    if (argc <= 0) {
        args.process_all_members = 1;
    } else {
        args.process_all_members = 0;
        status = split_arguments(rest, argc);
        if (status != ST_OK)
            return status;
    }

    buffers.input_buffer.reset(new (std::nothrow) unsigned char[INPUT_BUFFER_SIZE]);
    buffers.output_buffer.reset(new (std::nothrow) unsigned char[OUTPUT_BUFFER_SIZE]);
    if (!buffers.input_buffer || !buffers.output_buffer) {
        err_printf("error:  can't allocate kextra buffers\n");
        buffers.input_buffer.reset();
        buffers.output_buffer.reset();
        checkdir(nullptr, CHECKDIR_RELEASE_ROOT);
        return ST_MEM;
    }
    return run_archive_loop();
}
