// The report mode's option parser: letters, negations carried between
// option entries, and the settling of format, header and totals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_run.h"
#include "report/report.h"
#include "zip_builder.h"

namespace
{

struct Parsed {
    int status;
    int argc;
    std::string archive;
};

// Runs report_options on "kexlist" followed by arguments, from the given
// starting format.
Parsed parse(const std::vector<std::string> &arguments, int start_format = REPORT_FORMAT_UNSET)
{
    std::vector<std::unique_ptr<char[]>> copies;
    std::vector<char *> vector;
    std::vector<std::string> all = {"kexlist"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (const std::string &a : all) {
        copies.emplace_back(new char[a.size() + 1]);
        std::memcpy(copies.back().get(), a.c_str(), a.size() + 1);
        vector.push_back(copies.back().get());
    }
    vector.push_back(nullptr);

    report.report_format = start_format;
    options.test_only = 0;
    options.comment_only = 0;
    FILE *saved_out = streams.out, *saved_err = streams.err;
    streams.out = std::tmpfile();
    streams.err = std::tmpfile();
    int argc = static_cast<int>(all.size());
    char **argv = vector.data();
    Parsed parsed;
    parsed.status = report_options(argc, argv);
    parsed.argc = argc;
    if (argc >= 0 && parsed.status == ST_OK)
        parsed.archive = argv[0];
    std::fclose(streams.out);
    std::fclose(streams.err);
    streams.out = saved_out;
    streams.err = saved_err;
    return parsed;
}

TEST(ReportOptions, SettlesFormatHeaderAndTotals)
{
    struct Case {
        std::vector<std::string> arguments;
        int format, header, totals, comment;
    } cases[] = {
        // Line formats print header and totals unless patterns narrow them.
        {{"a.zip"}, REPORT_SHORT, 1, 1, 0},
        {{"a.zip", "p"}, REPORT_SHORT, 0, 0, 0},
        {{"-h", "a.zip"}, REPORT_HEADER_TOTALS, 1, 0, 0},
        {{"-t", "a.zip"}, REPORT_HEADER_TOTALS, 0, 1, 0},
        {{"-ht", "a.zip"}, REPORT_HEADER_TOTALS, 1, 1, 0},
        {{"-h", "a.zip", "p"}, REPORT_SHORT, 1, 0, 0},
        {{"-t", "a.zip", "p"}, REPORT_SHORT, 0, 1, 0},
        {{"-m", "a.zip"}, REPORT_MEDIUM, 1, 1, 0},
        {{"-l", "a.zip", "-x", "q"}, REPORT_LONG, 0, 0, 0},
        // The verbose format has its header, totals only when asked.
        {{"-v", "a.zip"}, REPORT_VERBOSE, 1, 0, 0},
        {{"-vt", "a.zip", "p"}, REPORT_VERBOSE, 1, 1, 0},
        {{"-v", "--h", "a.zip"}, REPORT_VERBOSE, 0, 0, 0},
        // Names only keeps everything else off; -2 allows it.
        {{"-1t", "a.zip"}, REPORT_NAMES_ONLY, 0, 0, 0},
        {{"-1hz", "a.zip"}, REPORT_NAMES_ONLY, 0, 0, 0},
        {{"-2", "a.zip"}, REPORT_NAMES, 0, 0, 0},
        {{"-2htz", "a.zip"}, REPORT_NAMES, 1, 1, 1},
        // Negations: a negated letter, dashes carried into the next entry,
        // a negated format falling back to the short one.
        {{"--h", "a.zip"}, REPORT_SHORT, 0, 1, 0},
        {{"--", "-h", "a.zip"}, REPORT_SHORT, 0, 1, 0},
        {{"-h-", "-t", "a.zip"}, REPORT_HEADER_TOTALS, 1, 0, 0},
        {{"-h--h", "a.zip", "p"}, REPORT_SHORT, 0, 0, 0},
        {{"-v", "--v", "a.zip"}, REPORT_SHORT, 1, 1, 0},
        {{"-z--z", "a.zip"}, REPORT_SHORT, 1, 1, 0},
        {{"-Zz", "a.zip"}, REPORT_SHORT, 1, 1, 1},
        {{"-l-Zh", "a.zip", "p"}, REPORT_LONG, 0, 0, 0},
        {{"-sm", "a.zip"}, REPORT_MEDIUM, 1, 1, 0},
    };
    for (const Case &c : cases) {
        std::string label;
        for (const std::string &a : c.arguments)
            label += a + " ";
        Parsed parsed = parse(c.arguments);
        EXPECT_EQ(parsed.status, ST_OK) << label;
        EXPECT_EQ(report.report_format, c.format) << label;
        EXPECT_EQ(report.report_header, c.header) << label;
        EXPECT_EQ(options.test_only, c.totals) << label;
        EXPECT_EQ(options.comment_only, c.comment) << label;
        EXPECT_EQ(parsed.archive, "a.zip") << label;
    }
}

TEST(ReportOptions, VectorPointsAtArchiveName)
{
    Parsed parsed = parse({"-v", "-t", "b.zip", "p1", "-x", "p2"});
    EXPECT_EQ(parsed.status, ST_OK);
    EXPECT_EQ(parsed.archive, "b.zip");
    EXPECT_EQ(parsed.argc, 3);
}

TEST(ReportOptions, FormatCarriesOverToTheNextCall)
{
    // A call that names no format keeps the previous call's, even when it
    // only asks for the header line.
    parse({"-h", "a.zip"}, REPORT_VERBOSE);
    EXPECT_EQ(report.report_format, REPORT_VERBOSE);
    EXPECT_EQ(report.report_header, 1);
    parse({"a.zip"}, REPORT_LONG);
    EXPECT_EQ(report.report_format, REPORT_LONG);
}

TEST(ReportOptions, UsageOnBadLetterOrMissingArchive)
{
    Parsed bad = parse({"-k", "a.zip"});
    EXPECT_EQ(bad.status, ST_USAGE);
    Parsed dash_x = parse({"-x", "a.zip"});
    EXPECT_EQ(dash_x.status, ST_USAGE);
    Parsed none = parse({"-v"});
    EXPECT_EQ(none.status, ST_OK);
    EXPECT_EQ(none.argc, -1);
    Parsed empty = parse({});
    EXPECT_EQ(empty.status, ST_OK);
    EXPECT_EQ(empty.argc, -1);
}

} // namespace

namespace
{

TEST(ReportMode, SecondCallWithOnlyHeaderKeepsTheFormat)
{
    const int saved = report.report_format;
    std::vector<BuiltMember> members(3);
    members[0].name = "NOTES.ME";
    members[1].name = "PHONEBK";
    members[2].name = "README.TXT";
    for (BuiltMember &m : members)
        m.host = 0;
    const std::string archive = write_temp_file("report.zip", central_only_archive(members));
    report.report_format = REPORT_FORMAT_UNSET;

    EngineRun first = run_engine({"kexlist", "-v", archive});
    ASSERT_EQ(first.status, ST_OK) << first.err;
    EXPECT_NE(first.out.find("Central directory entry #2:"), std::string::npos);
    EngineRun second = run_engine({"kexlist", "-h", archive});
    EXPECT_EQ(second.status, ST_OK) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(report.report_format, REPORT_VERBOSE);

    // A call through the -Z entry shares the setting: -1 replaces it, and a
    // following call without options keeps names only.
    EngineRun names = run_engine({"kextra", "-Z1", archive, "NOTES.ME"});
    EXPECT_EQ(names.out, "NOTES.ME\n");
    EngineRun again = run_engine({"kexlist", archive, "README.TXT"});
    EXPECT_EQ(again.out, "README.TXT\n");
    EXPECT_EQ(again.err, "");

    report.report_format = saved;
    std::remove(archive.c_str());
}

} // namespace
