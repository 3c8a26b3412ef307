// File finishing: DOS times to seconds in a given zone, the age test of an
// existing file, attributes and time stamps of a finished file.
// These tests use POSIX calls to set up files and zones; the Windows build
// checks the same behaviour end to end.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "archive.h"
#include "extract/file_finish.h"
#include "extract/output.h"
#include "headers.h"

namespace
{

// Runs the body with TZ set to zone, then puts the old zone back.
class Zone
{
  public:
    explicit Zone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        had = old != nullptr;
        if (had)
            saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~Zone()
    {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had = false;
    std::string saved;
};

unsigned dos_date(unsigned y, unsigned m, unsigned d)
{
    return ((y - 1980) << 9) | (m << 5) | d;
}
unsigned dos_time(unsigned h, unsigned m, unsigned s)
{
    return (h << 11) | (m << 5) | (s / 2);
}

TEST(DostimeToSeconds, CountsDaysLeapYearsAndTheZone)
{
    Zone utc("UTC0");
    const struct {
        unsigned date, time;
        int64_t seconds;
    } cases[] = {
        {0x2C6F, 0x63D6, 1016195444},                              // 2002-03-15 12:30:44
        {dos_date(2000, 3, 1), 0, 11017LL * 86400},                // 2000 has its leap day
        {dos_date(2000, 2, 29), 0, 11016LL * 86400},               //
        {dos_date(1980, 1, 1), 0, 315532800},                      // the first DOS day
        {dos_date(2038, 1, 19), dos_time(3, 14, 8), 2147483648LL}, // past 32 bits
        {dos_date(2100, 3, 1), 0, 4107542400LL},                   // 2100 is no leap year
        {dos_date(2107, 12, 31), dos_time(23, 59, 58), 4354819198LL},
        // Month fields that name no month count as January and December.
        {dos_date(2002, 0, 1), 0, 1009843200},
        {dos_date(2002, 13, 1), 0, 1038700800},
        {dos_date(2002, 15, 1), 0, 1038700800},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dostime_to_seconds(c.date, c.time), c.seconds) << std::hex << c.date;
}

TEST(DostimeToSeconds, AddsTheZoneBias)
{
    Zone plus_one("<+01>-1"); // a bias of -60 minutes, no daylight time
    EXPECT_EQ(dostime_to_seconds(0x2C6F, 0x63D6), 1016191844);
}

TEST(DostimeToSeconds, UsesTheDaylightRuleOfTheDate)
{
    Zone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(dostime_to_seconds(dos_date(2002, 1, 15), dos_time(12, 0, 0)),
              1011096000 - 3600); // 12:00 CET is 11:00 UTC
    EXPECT_EQ(dostime_to_seconds(dos_date(2002, 7, 15), dos_time(12, 0, 0)),
              1026734400 - 7200); // 12:00 CEST is 10:00 UTC
}

class FinishedFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kex-finish-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/f.txt";
        std::snprintf(headers.member_name, sizeof headers.member_name, "%s", path.c_str());
        member = MemberInfo{};
        headers.current_member = &member;
        saved = streams;
        streams.out = std::tmpfile();
        streams.err = std::tmpfile();
    }
    void TearDown() override
    {
        std::fclose(streams.out);
        std::fclose(streams.err);
        streams = saved;
        chmod(path.c_str(), 0644);
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, path;
    MemberInfo member;
    EngineStreams saved;
};

TEST_F(FinishedFile, CarriesTheMemberTimeAndReadOnlyBit)
{
    Zone plus_one("<+01>-1");
    const struct {
        uint32_t external;
        uint32_t attributes;
        bool writable;
    } cases[] = {
        {0x00, 0x20, true},
        {0x01, 0x21, false},
        {0xA1, 0x21, false}, // bit 7 never reaches the file
    };
    for (const auto &c : cases) {
        archive.central.external_attributes = c.external;
        member_file_attributes();
        EXPECT_EQ(member.file_attributes & 0x7F, c.attributes);

        chmod(path.c_str(), 0644);
        output.output_file = platform_create_output(path.c_str());
        ASSERT_GE(output.output_file, 0);
        archive.local.mod_date = 0x2C6F;
        archive.local.mod_time = 0x63D6;
        close_output_file();

        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1016191844);
        EXPECT_EQ((st.st_mode & 0222) != 0, c.writable) << c.external;
    }
}

TEST_F(FinishedFile, AnInvalidDateLeavesTheTimeAndSaysSo)
{
    output.output_file = platform_create_output(path.c_str());
    ASSERT_GE(output.output_file, 0);
    archive.local.mod_date = dos_date(2002, 13, 1);
    archive.local.mod_time = 0;
    member.file_attributes = 0x20;
    const time_t before = time(nullptr);
    close_output_file();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, before - 5);
    std::fflush(streams.out);
    std::rewind(streams.out);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, streams.out), nullptr);
    EXPECT_STREQ(line, "DosDateTime failed: 22\n");
}

TEST_F(FinishedFile, ExistingFileAgeRoundsUpToEvenSeconds)
{
    Zone utc("UTC0");
    archive.local.mod_date = 0x2C6F;
    archive.local.mod_time = 0x63D6; // 1016195444, even
    EXPECT_EQ(existing_file_newer(path.c_str()), -1);
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const struct {
        time_t mtime;
        int result;
    } cases[] = {
        {1016195443, 1}, // one second earlier but odd: same age
        {1016195442, 0},
        {1016195444, 1},
        {1016195500, 1},
    };
    for (const auto &c : cases) {
        struct timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_EQ(existing_file_newer(path.c_str()), c.result) << c.mtime;
    }
}

} // namespace

#endif // _WIN32
