// Shared helpers of the fuzz targets (see fuzz_support.h).  Owns FuzzScratch.
#include "fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/inflate.h"
#include "engine.h"
#include "extract/output.h"

// Gives the fuzz targets a scratch directory of their own, runs the engine inside the process with
// its text streams caught in memory, and turns any broken expectation into an abort. A target
// stores its input with write_input, which builds the directory on first use, then passes a
// sequence of engine calls to require_same_result_twice. The sequence joins the text of
// call_record and, where files are extracted, of check_sandbox, so comparing two strings compares
// statuses, messages and files. The scratch paths and the engine's global streams and buffers are
// shared state, so calls must follow one another, not overlap.
FuzzScratch scratch;
std::string fuzz_outcome;

// The engine installs its own handler for segmentation faults on every call;
// under AddressSanitizer that would turn a crash into a plain exit with
// status 3 and hide the report, so the sanitizer keeps the handler.
extern "C" const char *__asan_default_options()
{
    return "allow_user_segv_handler=0:detect_leaks=1";
}

// Unsigned overflow wraps, so equal inputs give equal hashes in every process and a failing input
// picks the same option set again. Empty input returns the start value: 2166136261 % 8 is 5, which
// selects -qq in the extract target.
uint32_t input_hash(const uint8_t *data, std::size_t size)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

// Does not return, and callers rely on that: after a failed fopen they go on to use the file
// without another check. abort() skips atexit handlers, so remove_scratch does not run and the
// scratch files stay behind.
void fuzz_fail(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::fprintf(stderr, "\nkexfuzz failure: ");
    std::vfprintf(stderr, format, ap);
    std::fprintf(stderr, "\n");
    va_end(ap);
    std::fflush(stderr);
    std::abort();
}

// A directory that already exists counts as a failure too, so leftovers must be removed before
// this is called.
static void make_dir(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) != 0)
        fuzz_fail("cannot create %s", path.c_str());
}

// Removes everything below path (and path itself when remove_self is set),
// making directories writable and searchable first: extraction may have
// applied read-only attributes.
static void remove_below(const std::string &path, bool remove_self)
{
    // A missing path is harmless: chmod, opendir and rmdir all fail and their results are ignored.
    // fuzz_setup depends on this when there is nothing to clean up.
    chmod(path.c_str(), 0755);
    if (DIR *dir = opendir(path.c_str())) {
        // Names are gathered first because removing entries while readdir is running may upset the
        // scan. It also lets the directory be closed before the recursion, so deep trees do not
        // hold one descriptor per level.
        std::vector<std::string> names;
        while (dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
        for (const std::string &name : names) {
            std::string child = path + "/" + name;
            struct stat st;
            // lstat, not stat: a symbolic link to a directory is unlinked itself, and the removal
            // never follows it out of the scratch directory.
            if (lstat(child.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                remove_below(child, true);
            else
                unlink(child.c_str());
        }
    }
    if (remove_self)
        rmdir(path.c_str());
}

static void remove_scratch()
{
    remove_below(scratch.top, true);
}

void fuzz_setup()
{
    // A non-empty top marks the setup as done, which makes this cheap to call for every input and
    // registers the exit handler only once.
    if (!scratch.top.empty())
        return;
    // A memory file system when there is one: every input is written,
    // opened and extracted several times.
    struct stat st;
    const char *base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    // The process id keeps fuzzers running side by side apart. An earlier process with the same id
    // may have aborted and left its directory, hence the removal before make_dir.
    scratch.top = std::string(base) + "/kexfuzz-" + std::to_string(getpid());
    remove_below(scratch.top, true);
    make_dir(scratch.top);
    make_dir(scratch.top + "/in");
    make_dir(scratch.top + "/box");
    make_dir(scratch.top + "/box/a");
    // The levels above the root catch names that climb: from box/a/b/root, "../x" lands in box/a/b
    // and "../../../../x" in the scratch directory itself, both places that walk inspects. A fifth
    // ".." would leave its view.
    make_dir(scratch.top + "/box/a/b");
    scratch.input_path = scratch.top + "/in/archive.zip";
    scratch.cwd = scratch.top + "/cwd";
    scratch.root = scratch.top + "/box/a/b/root";
    make_dir(scratch.cwd);
    make_dir(scratch.root);
    // Files created through a relative path land in cwd, which is expected to stay empty, so walk
    // reports them.
    if (chdir(scratch.cwd.c_str()) != 0)
        fuzz_fail("cannot enter %s", scratch.cwd.c_str());
    std::atexit(remove_scratch);
}

void write_input(const uint8_t *data, std::size_t size)
{
    fuzz_setup();
    FILE *f = std::fopen(scratch.input_path.c_str(), "wb");
    if (f == nullptr)
        fuzz_fail("cannot write %s", scratch.input_path.c_str());
    // Empty input skips fwrite, as data may then be null; opening with "wb" has already cut the
    // file to zero length.
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        fuzz_fail("short write of the input");
    std::fclose(f);
}

// The stream must be closed first: open_memstream brings buffer and length up to date only on a
// flush or close. Building the string from the length keeps any zero bytes in the output, and the
// buffer is the caller's to free.
static std::string take_stream(FILE *f, char *&buffer, std::size_t &length)
{
    std::fclose(f);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

EngineResult run_engine_captured(const std::vector<std::string> &arguments)
{
    std::vector<std::unique_ptr<char[]>> copies;
    std::vector<char *> vector;
    std::vector<std::string> all = {"kextra"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (const std::string &a : all) {
        // Each argument gets a heap block of exactly its length plus the terminator, so
        // AddressSanitizer can report a read past its end. The copies are writable, as argv is,
        // and changes to them do not reach the caller's strings.
        copies.emplace_back(new char[a.size() + 1]);
        std::memcpy(copies.back().get(), a.c_str(), a.size() + 1);
        vector.push_back(copies.back().get());
    }
    // argv ends with a null pointer that argc does not count, hence all.size() and not
    // vector.size() in the call.
    vector.push_back(nullptr);

    char *out_text = nullptr, *err_text = nullptr;
    std::size_t out_length = 0, err_length = 0;
    EngineStreams saved = streams;
    streams.out = open_memstream(&out_text, &out_length);
    streams.err = open_memstream(&err_text, &err_length);
    // Reading gives end of file at once, so read_reply returns 0 and a question cannot stall the
    // fuzzer.
    streams.in = std::fopen("/dev/null", "rb");
    if (streams.out == nullptr || streams.err == nullptr || streams.in == nullptr)
        fuzz_fail("cannot open the engine's streams");

    EngineResult result;
    result.status = engine_main(static_cast<int>(all.size()), vector.data());
    result.out = take_stream(streams.out, out_text, out_length);
    result.err = take_stream(streams.err, err_text, err_length);
    std::fclose(streams.in);
    // Until this line the global streams still point to closed files, so nothing may print through
    // them in between.
    streams = saved;
    return result;
}

// Output and messages stay in separate sections, so text that moves from one stream to the other
// shows up as a difference.
std::string call_record(const EngineResult &result)
{
    return "status " + std::to_string(result.status) + "\n" + result.out + "\n--\n" + result.err +
           "\n--\n";
}

// A small sound archive (a stored and a deflated member, extra field,
// comments), written by Python's zipfile.
static const uint8_t other_archive[] = {
    0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa3, 0x20, 0x43, 0x2a, 0xa1, 0xa0,
    0x05, 0xfa, 0x24, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00, 0x6f, 0x74,
    0x68, 0x65, 0x72, 0x2f, 0x66, 0x69, 0x72, 0x73, 0x74, 0x2e, 0x74, 0x78, 0x74, 0x70, 0x6c, 0x61,
    0x69, 0x6e, 0x20, 0x6c, 0x69, 0x6e, 0x65, 0x0d, 0x0a, 0x70, 0x6c, 0x61, 0x69, 0x6e, 0x20, 0x6c,
    0x69, 0x6e, 0x65, 0x0d, 0x0a, 0x70, 0x6c, 0x61, 0x69, 0x6e, 0x20, 0x6c, 0x69, 0x6e, 0x65, 0x0d,
    0x0a, 0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x25, 0x49, 0x29, 0x27, 0x0b,
    0x35, 0x42, 0x9e, 0x48, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x0a, 0x00, 0x09, 0x00, 0x53,
    0x45, 0x43, 0x4f, 0x4e, 0x44, 0x2e, 0x42, 0x49, 0x4e, 0x55, 0x54, 0x05, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x63, 0x60, 0x64, 0x62, 0x66, 0x61, 0x65, 0x63, 0xe7, 0xe0, 0xe4, 0xe2, 0xe6, 0xe1,
    0xe5, 0xe3, 0x17, 0x10, 0x14, 0x12, 0x16, 0x11, 0x15, 0x13, 0x97, 0x90, 0x94, 0x92, 0x96, 0x91,
    0x95, 0x93, 0x57, 0x50, 0x54, 0x52, 0x56, 0x51, 0x55, 0x53, 0xd7, 0xd0, 0xd4, 0xd2, 0xd6, 0xd1,
    0xd5, 0xd3, 0x37, 0x30, 0x34, 0x32, 0x36, 0x31, 0x35, 0x33, 0xb7, 0xb0, 0xb4, 0xb2, 0xb6, 0xb1,
    0xb5, 0xb3, 0x67, 0x18, 0xd5, 0x3f, 0xa4, 0xf5, 0x03, 0x00, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x03,
    0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa3, 0x20, 0x43, 0x2a, 0xa1, 0xa0, 0x05, 0xfa, 0x24, 0x00,
    0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6f, 0x74, 0x68, 0x65, 0x72, 0x2f, 0x66, 0x69,
    0x72, 0x73, 0x74, 0x2e, 0x74, 0x78, 0x74, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x00, 0x14, 0x00, 0x00,
    0x00, 0x08, 0x00, 0x25, 0x49, 0x29, 0x27, 0x0b, 0x35, 0x42, 0x9e, 0x48, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x0a, 0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
    0x01, 0x51, 0x00, 0x00, 0x00, 0x53, 0x45, 0x43, 0x4f, 0x4e, 0x44, 0x2e, 0x42, 0x49, 0x4e, 0x55,
    0x54, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x63, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x02, 0x00, 0x7f, 0x00, 0x00, 0x00, 0xca, 0x00, 0x00, 0x00, 0x05, 0x00, 0x63,
    0x6c, 0x65, 0x61, 0x6e};

// The results are dropped; the calls matter only for the state they leave in the engine. The file
// stays in the in directory, where walk has to accept it.
void run_other_archive()
{
    fuzz_setup();
    std::string path = scratch.top + "/in/other.zip";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr ||
        std::fwrite(other_archive, 1, sizeof other_archive, f) != sizeof other_archive)
        fuzz_fail("cannot write %s", path.c_str());
    std::fclose(f);
    run_engine_captured({"-t", path});
    run_engine_captured({"-v", path});
}

// The other archive runs in between so that a value the engine fails to reset comes from different
// data; after the same input twice, the stale value could happen to be right. The sequence must
// itself restore the files it depends on, as the extracting targets do with clear_root.
void require_same_result_twice(const std::function<std::string()> &sequence)
{
    std::string first = sequence();
    run_other_archive();
    std::string second = sequence();
    if (first != second)
        fuzz_fail("a second run of the same input gave another result:\n%s\n==== then ====\n%s",
                  first.c_str(), second.c_str());
}

void clear_root()
{
    remove_below(scratch.root, false);
    chmod(scratch.root.c_str(), 0755);
}

// Walks path; relative is its name below the scratch directory.  Appends
// the root's contents to listing and fails on anything else that should not
// be there.
static void walk(const std::string &path, const std::string &relative, bool in_root,
                 std::vector<std::string> &listing)
{
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        // Extraction may have applied a mode that forbids reading. The new mode stays in place for
        // the later calls of the sequence.
        chmod(path.c_str(), 0755);
        dir = opendir(path.c_str());
        if (dir == nullptr)
            fuzz_fail("cannot read directory %s", path.c_str());
    }
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string &name : names) {
        std::string child = path + "/" + name;
        std::string child_relative = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        if (lstat(child.c_str(), &st) != 0)
            fuzz_fail("cannot query %s", child.c_str());
        // Checked before the root is told apart from the rest, so a link fails inside the root as
        // well.
        if (S_ISLNK(st.st_mode))
            fuzz_fail("symbolic link created: %s", child.c_str());
        bool is_dir = S_ISDIR(st.st_mode);
        if (in_root) {
            // A directory is listed as "docs/" and a 12-byte file as "docs/a.txt 12". File
            // contents, times and modes are not recorded, so differences in those alone go
            // unnoticed here.
            listing.push_back(child_relative + (is_dir ? "/" : " " + std::to_string(st.st_size)));
            if (is_dir)
                walk(child, child_relative, true, listing);
            continue;
        }
        // Only plain entries pass; a directory with one of these names falls through to the
        // failure below. Whether the input file still holds its bytes is checked in check_sandbox.
        if ((child_relative == "in/archive.zip" || child_relative == "in/other.zip") && !is_dir)
            continue;
        if (child_relative == "box/a/b/root" && is_dir) {
            // The relative name restarts as empty, so listed names are relative to the root.
            walk(child, "", true, listing);
            continue;
        }
        bool expected_dir = child_relative == "in" || child_relative == "cwd" ||
                            child_relative == "box" || child_relative == "box/a" ||
                            child_relative == "box/a/b";
        if (!(expected_dir && is_dir))
            fuzz_fail("created outside the extraction root: %s", child.c_str());
        walk(child, child_relative, false, listing);
    }
}

std::string check_sandbox(const uint8_t *data, std::size_t size)
{
    std::vector<std::string> listing;
    walk(scratch.top, "", false, listing);

    FILE *f = std::fopen(scratch.input_path.c_str(), "rb");
    if (f == nullptr)
        fuzz_fail("the input file is gone");
    // One byte of extra room reveals a file that has grown: if a 10-byte input became 12 bytes, 11
    // are read and the count differs.
    std::vector<uint8_t> now(size + 1);
    std::size_t got = std::fread(now.data(), 1, now.size(), f);
    std::fclose(f);
    if (got != size || (size > 0 && std::memcmp(now.data(), data, size) != 0))
        fuzz_fail("the input file was changed");

    // readdir promises no order, so without sorting two equal trees could give different text.
    std::sort(listing.begin(), listing.end());
    std::string text;
    for (const std::string &line : listing)
        text += line + "\n";
    return text;
}

// For targets that call a decompressor directly instead of going through engine_main. The memory
// is not cleared, and each call needs a matching release_engine_buffers once the run is over.
void obtain_engine_buffers()
{
    buffers.input_buffer.reset(new unsigned char[INPUT_BUFFER_SIZE]);
    buffers.output_buffer.reset(new unsigned char[OUTPUT_BUFFER_SIZE]);
}

// Also drops the tables and the conversion buffer a run may have left, so the second run of a
// stream starts without them.
void release_engine_buffers()
{
    release_fixed_tables();
    output.conversion_buffer.reset();
    buffers.output_buffer.reset();
    buffers.input_buffer.reset();
}
