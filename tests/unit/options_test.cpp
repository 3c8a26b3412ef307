// Engine entry: the option table with its negations and clusters, the
// combination checks, the mode choice by program name, and the split of the
// arguments into include list, exclude list and target directory.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_run.h"

namespace
{

// A case runs its clusters as separate arguments of one call and then checks a single field. The
// pointer to member lets one table cover int options of different names; to check two effects of a
// cluster, such as -p, the table lists it twice.
struct OptionCase {
    std::vector<std::string> clusters;
    int EngineOptions::*field;
    int expected;
};

TEST(OptionTable, ClustersAndNegations)
{
    // The first minus opens a cluster, and further ones count as negations for the next letter
    // that uses them. In "---qqqq" two negations meet a level of 0, which stays at 0, and the
    // three q left raise it to 3. In "-$$$" followed by "---$" the level goes from 3 down by 2 to
    // 1. The z level has no such floor, so "--z" ends at -1.
    const OptionCase cases[] = {
        {{"-aaa"}, &EngineOptions::text_convert_level, 2},
        {{"-qqq", "--q"}, &EngineOptions::quiet_level, 2},
        {{"-q-q"}, &EngineOptions::quiet_level, 0},
        {{"-qq-", "-q"}, &EngineOptions::quiet_level, 1}, // a negation carries to the next cluster
        {{"-qq-xq"}, &EngineOptions::quiet_level, 1},     // x keeps the negation count
        {{"---qqqq"}, &EngineOptions::quiet_level, 3},
        {{"--z"}, &EngineOptions::comment_only, -1},
        {{"-zz"}, &EngineOptions::comment_only, 2},
        {{"-l"}, &EngineOptions::list_level, 1},
        {{"-v"}, &EngineOptions::list_level, 2},
        {{"-lv"}, &EngineOptions::list_level, 2},
        {{"-vv"}, &EngineOptions::list_level, 3},
        {{"-vv--l"}, &EngineOptions::list_level, 1},
        {{"-p"}, &EngineOptions::quiet_level, 999},
        {{"-p"}, &EngineOptions::extract_to_stdout, 1},
        {{"-aap"}, &EngineOptions::text_convert_level, 0},
        {{"-p", "--p"}, &EngineOptions::quiet_level, 0},
        {{"-p", "--p"}, &EngineOptions::extract_to_stdout, 0},
        {{"-qqp", "--p"}, &EngineOptions::quiet_level, 2},
        {{"-no"}, &EngineOptions::overwrite_existing, 0},
        {{"-no"}, &EngineOptions::skip_prompts, 1},
        {{"-oo", "--o"}, &EngineOptions::skip_prompts, 1},
        {{"-f"}, &EngineOptions::update_only, 1},
        {{"-f", "--f"}, &EngineOptions::freshen_only, 0},
        {{"-aab"}, &EngineOptions::text_convert_level, 0},
        {{"-aa-b"}, &EngineOptions::text_convert_level, 2},
        {{"-U"}, &EngineOptions::keep_case, 1},
        {{"-j", "--j"}, &EngineOptions::junk_paths, 0},
        {{"-$$"}, &EngineOptions::volume_label_level, 2},
        {{"-$$$", "---$"}, &EngineOptions::volume_label_level, 1},
        {{"-l"}, &EngineOptions::create_files, 0},
        {{"-o"}, &EngineOptions::create_files, 1},
    };
    for (const OptionCase &c : cases) {
        std::vector<std::string> vector = {"kextra"};
        vector.insert(vector.end(), c.clusters.begin(), c.clusters.end());
        // An archive name is needed, since a call without one ends in the usage text. The
        // directory does not exist, so the parsed options can be checked without any member being
        // extracted.
        vector.push_back("/nonexistent-kex-dir/a.zip");
        // This level outlives a call, so without the reset the "-$$" case would add to what an
        // earlier case left. The other fields in the table need no reset between cases.
        options.volume_label_level = 0;
        run_engine(vector);
        std::string text;
        for (const std::string &s : c.clusters)
            text += s + " ";
        EXPECT_EQ(options.*c.field, c.expected) << text;
    }
    // Clears the one persistent option this test sets, so that later tests in the same process
    // start from 0.
    options.volume_label_level = 0;
}

TEST(OptionTable, InvalidLettersAndCombinationsPrintUsageOnStandardError)
{
    const char *combination =
        "error:  -fn or any combination of -c, -l, -p, -t, -u and -v options invalid\n";
    // "-k" is an unknown letter and gives the usage without the combination message. In "-t-k" the
    // unknown letter is negated and follows a valid option, yet it is still reported as a plain
    // usage error.
    const struct {
        const char *cluster;
        bool combination_message;
    } cases[] = {
        {"-k", false}, {"-tl", true}, {"-fn", true}, {"-cl", true},
        {"-pt", true}, {"-uv", true}, {"-ft", true}, {"-t-k", false},
    };
    for (const auto &c : cases) {
        EngineRun run = run_engine({"kextra", c.cluster, "a.zip"});
        EXPECT_EQ(run.status, ST_USAGE) << c.cluster;
        EXPECT_TRUE(run.out.empty()) << c.cluster;
        // Finding the text at position 0 makes this a prefix test. It is compared with the flag,
        // so it also fails when the message appears for a merely unknown letter.
        EXPECT_EQ(run.err.rfind(combination, 0) == 0, c.combination_message) << c.cluster;
        EXPECT_NE(run.err.find("Usage: kextra [-Z] [-opts[modifiers]]"), std::string::npos)
            << c.cluster;
    }
}

TEST(OptionTable, NoArchiveNamePrintsUsageOnStandardOutput)
{
    // Options alone do not make up for a missing archive name: "-l -q" gives the same result as no
    // arguments. Unlike a bad option, this counts as a request for help, with status ST_OK and
    // nothing on standard error.
    for (const std::vector<std::string> &v :
         {std::vector<std::string>{"kextra"}, std::vector<std::string>{"kextra", "-l", "-q"}}) {
        EngineRun run = run_engine(v);
        EXPECT_EQ(run.status, ST_OK);
        EXPECT_TRUE(run.err.empty());
        EXPECT_EQ(run.out.rfind("Kextra 5.1 of 7 February 1994", 0), 0u);
    }
}

TEST(OptionTable, EmptyVectorPrintsTheNormalUsageWhateverTheCallBefore)
{
    // Without a program name no mode can be chosen: the normal usage, even
    // right after a report-mode call.
    run_engine({"kexlist"});
    // Confirms the starting state. If report mode were not on here, finding it off after the next
    // call would prove nothing.
    ASSERT_EQ(options.report_mode, 1);
    EngineRun run = run_engine(std::vector<std::string>{});
    EXPECT_EQ(run.status, ST_OK);
    EXPECT_EQ(options.report_mode, 0);
    EXPECT_EQ(run.out.rfind("Kextra 5.1 of 7 February 1994", 0), 0u);
}

TEST(OptionTable, BothNeverAndOverwriteGiveACaution)
{
    // Without an archive name the usage goes to standard output, so standard error holds the
    // caution alone and can be compared whole.
    EngineRun run = run_engine({"kextra", "-no"});
    EXPECT_EQ(run.err, "caution:  both -n and -o specified; ignoring -o\n");
}

TEST(OptionTable, ThreeOptionsSurviveTheCall)
{
    run_engine({"kextra", "-sV$", "/nonexistent-kex-dir/a.zip"});
    // The second call names none of the three options, so the values checked below can only come
    // from the first call.
    run_engine({"kextra", "-l", "/nonexistent-kex-dir/a.zip"});
    EXPECT_EQ(options.spaces_to_underscores, 1);
    EXPECT_EQ(options.keep_versions, 1);
    EXPECT_EQ(options.volume_label_level, 1);
    // One negation takes each option back from 1 to 0. This also leaves the persistent options
    // cleared for the tests that follow.
    run_engine({"kextra", "--s", "--V", "--$", "/nonexistent-kex-dir/a.zip"});
    EXPECT_EQ(options.spaces_to_underscores, 0);
    EXPECT_EQ(options.keep_versions, 0);
    EXPECT_EQ(options.volume_label_level, 0);
}

TEST(ModeChoice, ProgramNameOrFirstArgumentSelectsTheReportMode)
{
    // The name is compared without regard to case and only from its start, after the last slash. A
    // backslash does not separate directories here, so "c:\\tools\\kexlist" is one long name that
    // starts with "c:". The "-Z" argument is case-sensitive and counts only directly after the
    // program name.
    const struct {
        std::vector<std::string> vector;
        int report_mode;
    } cases[] = {
        {{"KEXLIST.EXE"}, 1},
        {{"c:/tools/kexlist"}, 1},
        {{"/usr/bin/KexList"}, 1},
        {{"c:\\tools\\kexlist"}, 0},
        {{"ii"}, 1},
        {{"iiview"}, 1},
        {{"IIx"}, 1},
        {{"i"}, 0},
        {{"kexlis"}, 0},
        {{"kextra", "-Z"}, 1},
        {{"kextra", "-Zv"}, 1},
        {{"kextra", "-z"}, 0},
        {{"kextra"}, 0},
        {{"kextra", "a.zip", "-Z"}, 0},
    };
    for (const auto &c : cases) {
        run_engine(c.vector);
        EXPECT_EQ(options.report_mode, c.report_mode)
            << c.vector[0] << (c.vector.size() > 1 ? c.vector[1] : "");
    }
}

// Expected split of the arguments that follow the archive name. process_all is 1 only in the cases
// with neither include nor exclude patterns; a target directory alone does not change it.
struct SplitCase {
    std::vector<std::string> after_archive;
    std::vector<std::string> includes; // empty with default: the default list
    bool default_includes;
    // Stays 0 when the default list is used, so the count tells given patterns from the default
    // ones.
    int include_count;
    std::vector<std::string> excludes;
    int exclude_count;
    int process_all;
};

// Copies a list that ends with a null pointer. A null list gives an empty result, so callers need
// not tell a missing list from an empty one.
std::vector<std::string> entries(char **list)
{
    std::vector<std::string> v;
    for (; list && *list; ++list)
        v.emplace_back(*list);
    return v;
}

TEST(ArgumentSplit, IncludeExcludeAndDirectory)
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one; otherwise the -d argument would be an empty
    // string.
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp");
    // With no further arguments the include list is empty and is not the default list; the default
    // appears once -x or -d comes first. An include list ends at -d when patterns precede it, so
    // "p1 -d dir p2" keeps p1 and drops p2. After a leading "-d dir", a second -d is taken as an
    // ordinary pattern, which gives three includes for "p -d q".
    const SplitCase cases[] = {
        {{}, {}, false, 0, {}, 0, 1},
        {{"p", "q"}, {"p", "q"}, false, 2, {}, 0, 0},
        {{"-x", "p", "q"}, {}, true, 0, {"p", "q"}, 2, 0},
        {{"-d", dir}, {}, true, 0, {}, 0, 1},
        {{"p1", "-d", dir, "p2"}, {"p1"}, false, 1, {}, 0, 0},
        {{"x\\y.txt", "-d", dir}, {"x/y.txt"}, false, 1, {}, 0, 0},
        {{"-d", dir, "p", "-x", "q"}, {"p"}, false, 1, {"q"}, 1, 0},
        {{"-d", dir, "-x", "q"}, {}, true, 0, {"q"}, 1, 0},
        {{"p", "-x", "q", "-d", dir, "r"}, {"p"}, false, 1, {"q"}, 1, 0},
        {{"p", "-d", dir, "q", "-x", "r"}, {"p"}, false, 1, {"r"}, 1, 0},
        {{"p", "-d"}, {"p"}, false, 1, {}, 0, 0},
        {{"-d", dir, "p", "-d", "q"}, {"p", "-d", "q"}, false, 3, {}, 0, 0},
    };
    for (const SplitCase &c : cases) {
        std::vector<std::string> vector = {"kextra", "-l", "/nonexistent-kex-dir/a.zip"};
        vector.insert(vector.end(), c.after_archive.begin(), c.after_archive.end());
        std::string text;
        for (const std::string &s : c.after_archive)
            text += s + " ";
        // The pattern lists point into the argument vector, so the vector must outlive the call
        // for as long as args is read.
        EngineVector kept(vector);
        run_engine(kept);
        EXPECT_EQ(args.process_all_members, c.process_all) << text;
        // This compares pointers, not contents: the engine must use the shared default list
        // itself.
        if (c.default_includes)
            EXPECT_EQ(args.include_patterns, default_include_patterns) << text;
        else
            EXPECT_EQ(entries(args.include_patterns), c.includes) << text;
        EXPECT_EQ(args.include_count, c.include_count) << text;
        EXPECT_EQ(entries(args.exclude_patterns), c.excludes) << text;
        EXPECT_EQ(args.exclude_count, c.exclude_count) << text;
    }
}

TEST(ArgumentSplit, SetupExtractionVector)
{
    const char *tmp = std::getenv("TMPDIR");
    // The backslash is added on purpose, to show that the directory argument is converted to
    // forward slashes.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "\\kex-split-root";
    EngineVector kept({"kextra", "-qq", "/nonexistent-kex-dir/a.zip", "x/y.txt", "-d", dir});
    // Gives access to the same entries the engine receives, so that its changes to them can be
    // seen after the call. Index 3 is the pattern, 4 is -d and 5 is the directory.
    char **vector = kept.data();
    run_engine(kept);
    EXPECT_EQ(entries(args.include_patterns), std::vector<std::string>{"x/y.txt"});
    EXPECT_EQ(args.include_count, 1);
    EXPECT_EQ(args.exclude_count, 0);
    EXPECT_EQ(vector[4], nullptr); // the -d entry ends the include list
    std::string converted = dir;
    converted[converted.rfind('\\')] = '/';
    EXPECT_EQ(std::string(vector[5]), converted);
    EXPECT_EQ(options.extract_dir_given, 1);
    EXPECT_EQ(args.create_dirs_allowed, 1);
    std::string remove = converted;
    // The result is ignored, so the test does not depend on whether the call created the
    // directory.
    std::remove(remove.c_str());
}

TEST(ArgumentSplit, DirectoryWhileListingIsIgnoredWithACaution)
{
    EngineRun run = run_engine({"kextra", "-l", "/nonexistent-kex-dir/a.zip", "-d", "somewhere"});
    // Only the start of standard error is compared, because the missing archive may add messages
    // of its own after the caution.
    EXPECT_EQ(run.err.rfind("caution:  not extracting; -d ignored\n", 0), 0u);
    // A -d without a directory is reported as an error even while listing, where the directory
    // would have been ignored.
    run = run_engine({"kextra", "-l", "/nonexistent-kex-dir/a.zip", "p", "-d"});
    EXPECT_EQ(
        run.err.rfind("error:  must specify directory to which to extract with -d option\n", 0),
        0u);
}

TEST(ArgumentSplit, EveryCallStartsWithAnEmptyExcludeList)
{
    // Fills the exclude list first, so that a list or count left over from this call would show in
    // the next one.
    run_engine({"kextra", "-l", "/nonexistent-kex-dir/a.zip", "-x", "p"});
    EngineVector kept({"kextra", "-l", "/nonexistent-kex-dir/a.zip"});
    run_engine(kept);
    EXPECT_EQ(args.exclude_count, 0);
    EXPECT_TRUE(entries(args.exclude_patterns).empty());
}

TEST(FatalSignal, HandlersEndTheProcess)
{
    // In this style the child process runs the test binary anew for each death test, instead of
    // continuing from a fork of the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The engine call comes first so that its handlers are in place when the signal is raised.
    // With the default action the process would be killed by the signal, which ExitedWithCode does
    // not accept.
    EXPECT_EXIT(
        {
            run_engine({"kextra"});
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(3),
        "error:  zipfile probably corrupt \\(segmentation violation\\)");
    // An interrupt ends the process with status 0. The empty pattern matches any output, so only
    // the exit status is checked here and for SIGTERM below.
    EXPECT_EXIT(
        {
            run_engine({"kextra"});
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            run_engine({"kextra"});
            std::raise(SIGTERM);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace
{

// The password options take the next entry, which is cleared in the vector
// once copied; the options around them still count, and the archive name
// follows them.
TEST(PasswordOptions, TakeTheNextEntryAndClearIt)
{
    EngineVector v({"kextra", "-q", "-P", "hunter2", "-t", "none.zip"});
    EngineRun r = run_engine(v);
    // Entry 3 held the seven characters of the password. The explicit length makes the string take
    // in the zero bytes; built from the pointer alone it would stop at the first one and show
    // nothing about the rest.
    EXPECT_EQ(std::string(v.strings[3].get(), 7), std::string(7, '\0'));
    EXPECT_EQ(options.quiet_level, 1);
    EXPECT_EQ(options.test_only, 1);
    // The name in the message shows that none.zip was taken as the archive, after the parser had
    // skipped the password entry.
    EXPECT_NE(r.err.find("none.zip"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;

    EngineVector f({"kextra", "--password-file", "/nonexistent/pw", "-t", "none.zip"});
    r = run_engine(f);
    // A file path is not the password itself, so this entry must stay as it was given.
    EXPECT_EQ(std::string(f.strings[2].get()), "/nonexistent/pw");
    EXPECT_EQ(options.test_only, 1);
}

TEST(PasswordOptions, WithoutTheirValueAreUsageErrors)
{
    // The option is the last entry, so there is no value to take, and it must not be passed over
    // silently.
    EXPECT_EQ(run_engine({"kextra", "-P"}).status, ST_USAGE);
    EXPECT_EQ(run_engine({"kextra", "--password-file"}).status, ST_USAGE);
    // Only the whole entry is the option: in a cluster P is unknown.
    EXPECT_EQ(run_engine({"kextra", "-tP", "x", "a.zip"}).status, ST_USAGE);
}

} // namespace
