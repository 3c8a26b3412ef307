// Archive listing: the ratio computation, and the setup file table that a
// listing fills (names, sizes, total; no fixed limit on members or name
// length; the overwrite by a second listing).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_run.h"
#include "headers.h"
#include "listing.h"
#include "zip_builder.h"

namespace
{

TEST(CompressionRatio, PerMilleValues)
{
    // The ratio is the saving in parts per thousand of the uncompressed size: 1000 bytes packed to
    // 455 save 545, and 100 bytes grown to 150 give -500. An uncompressed size of 0 gives 0
    // whatever the compressed size, since nothing can be divided by it. The large rows guard the
    // arithmetic: 3000000 times 1000 no longer fits a signed 32-bit integer, and 4000000000 does
    // not fit one even before scaling.
    const struct {
        uint32_t u, c;
        int ratio;
    } cases[] = {
        {1000, 1000, 0},
        {1000, 455, 545},
        {100, 150, -500},
        {0, 0, 0},
        {0, 77, 0},
        {1000, 1004, -4},
        {3000000, 1500000, 500},
        {3000000, 4500000, -500},
        {2000000, 1000000, 500},
        {4000000000u, 0, 1000},
        {7, 0, 1000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compression_ratio(c.u, c.c), c.ratio) << c.u << " " << c.c;
}

class SetupTable : public ::testing::Test
{
  protected:
    // The table is a global that outlives each engine run, so it starts empty here; otherwise
    // slots or a total left by an earlier test could show up in this one.
    void SetUp() override { setup_file_table = SetupFileTable{}; }
    void TearDown() override
    {
        for (const std::string &p : paths)
            std::remove(p.c_str());
    }

    std::string archive(const std::string &name, const std::vector<BuiltMember> &members)
    {
        // The path is remembered so that TearDown can delete the file even when an assertion ends
        // the test early.
        paths.push_back(write_temp_file(name, central_only_archive(members)));
        return paths.back();
    }

    // Copies just the counted part of member_names; anything the vector holds beyond
    // setup_file_count() is not compared.
    static std::vector<std::string> names()
    {
        const SetupFileTable &t = setup_file_table;
        return std::vector<std::string>(t.member_names.begin(),
                                        t.member_names.begin() + setup_file_count());
    }

    std::vector<std::string> paths;
};

BuiltMember member(const std::string &name, uint32_t size)
{
    BuiltMember m;
    m.name = name;
    m.uncompressed_size = m.compressed_size = size;
    return m;
}

TEST_F(SetupTable, RecordsNamesSizesAndTotal)
{
    std::string path =
        archive("table3.zip", {member("a.txt", 10), member("dir/b.bin", 2000), member("c", 0)});
    EngineRun run = run_engine({"kextra", "-v", path});
    ASSERT_EQ(run.status, ST_OK) << run.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "dir/b.bin", "c"}));
    EXPECT_EQ(setup_file_table.member_sizes, (std::vector<uint32_t>{10, 2000, 0}));
    EXPECT_EQ(setup_file_table.total_size, 2010u);
    EXPECT_EQ(setup_file_count(), 3u);
}

TEST_F(SetupTable, HoldsEveryMemberAndWholeLongNames)
{
    std::vector<BuiltMember> members;
    uint32_t total = 0;
    for (int i = 0; i < 300; ++i) {
        // Sizes run 0, 7, 14 up to 2093, so a size stored in the wrong slot shows up, and total
        // gathers the sum the listing must reach.
        members.push_back(member("file" + std::to_string(i), static_cast<uint32_t>(i * 7)));
        total += static_cast<uint32_t>(i * 7);
    }
    // 190 letters plus the 10 characters of "/long.name" make a name of 200, which must come back
    // uncut.
    const std::string long_name = std::string(190, 'n') + "/long.name";
    members.push_back(member(long_name, 5));
    std::string path = archive("table301.zip", members);
    EngineRun run = run_engine({"kextra", "-qv", path});
    ASSERT_EQ(run.status, ST_OK) << run.err;
    ASSERT_EQ(setup_file_count(), 301u);
    EXPECT_EQ(setup_file_table.member_names[299], "file299");
    EXPECT_EQ(setup_file_table.member_sizes[299], 299u * 7);
    EXPECT_EQ(setup_file_table.member_names[300], long_name);
    EXPECT_EQ(setup_file_table.total_size, total + 5);
}

TEST_F(SetupTable, MemberWithoutANameDoesNotEndTheTable)
{
    // The table ends at its first empty name: a damaged entry without one
    // must not hide the members after it from the setup program.
    std::string path = archive("noname.zip", {member("a", 1), member("", 2), member("c", 4)});
    EngineRun run = run_engine({"kextra", "-l", path});
    ASSERT_EQ(run.status, ST_OK) << run.err;
    // The nameless member gets no slot, so sizes and names stay in step, yet its 2 bytes still
    // count in the total: 1 + 2 + 4 = 7.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(setup_file_table.member_sizes, (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(setup_file_table.total_size, 7u);
}

TEST_F(SetupTable, RecordsOnlySelectedMembers)
{
    std::string path =
        archive("select.zip", {member("a.txt", 1), member("b.bin", 2), member("c.txt", 4)});
    // "*.txt" selects a.txt and c.txt, then the exclusion "c*" drops c.txt; one slot and a total
    // of 1 remain.
    run_engine({"kextra", "-l", path, "*.txt", "-x", "c*"});
    EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(setup_file_table.total_size, 1u);
}

TEST_F(SetupTable, SecondListingOverwritesFromTheFirstSlot)
{
    std::string three = archive("first.zip", {member("a", 1), member("b", 2), member("c", 3)});
    std::string one = archive("second.zip", {member("z", 9)});
    run_engine({"kextra", "-l", three});
    // A very quiet listing stores no total: the old one stays.
    EngineRun run = run_engine({"kextra", "-qql", one});
    // With -qq the member's line is the whole output, without heading or summary.
    EXPECT_EQ(run.out, "      9  03-01-02  14:00   z\n");
    // Only slot 0 is rewritten. Slots 1 and 2 keep b and c from the first listing, and the total
    // keeps its 1 + 2 + 3 = 6.
    EXPECT_EQ(names(), (std::vector<std::string>{"z", "b", "c"}));
    EXPECT_EQ(setup_file_table.member_sizes[0], 9u);
    EXPECT_EQ(setup_file_table.total_size, 6u);
}

TEST_F(SetupTable, ListingRestoresTheCurrentMember)
{
    // The pointer itself is compared, not what it points to: code that runs after a listing must
    // find the same member selected as before.
    MemberInfo *before = headers.current_member;
    std::string path = archive("restore.zip", {member("a", 1)});
    run_engine({"kextra", "-l", path});
    EXPECT_EQ(headers.current_member, before);
}

} // namespace
