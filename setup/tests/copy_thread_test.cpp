// Tests of the install transaction's steps that need no window: the bar's
// percentages, the retry question with a long name, the tree copy of an
// earlier configuration, and the engine calls of list_archive and
// install_member with long directories and member names and with more
// members than the old table held.  The whole transaction runs in the GUI
// scenarios.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "listing.h"
#include "resources.h"
#include "test_support.h"
#include "transaction/completion.h"
#include "transaction/transaction.h"

namespace
{

// The quotient is rounded down: 1 of 3 gives 33, and 4000000000 of 4294967295, about 93.1, gives
// 93.
TEST(ProgressPercent, FollowsTheBytesExactly)
{
    struct Case {
        uint32_t copied, total, percent;
    };
    // The row with 42949673 bytes is the smallest whole copy whose product overflows: times 100 it
    // is 4294967300, which wraps to 4 in 32 bits and would show 0 percent instead of 100.
    const Case cases[] = {
        {250, 1000, 25},
        {500, 1000, 50},
        {1000, 1000, 100},
        {1, 3, 33},
        {0, 1000, 0},
        // copied * 100 would overflow 32 bits above 42,949,672 bytes.
        {42949673, 42949673, 100},
        {4000000000u, 4294967295u, 93},
        {4294967295u, 4294967295u, 100},
        {2147483648u, 4294967295u, 50},
        // Members without bytes: every step is complete.
        {0, 0, 100},
        // More than the total (a table whose total wrapped) stays full.
        {2000, 1000, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(progress_percent(c.copied, c.total), c.percent) << c.copied << " of " << c.total;
}

TEST(RetryQuestion, HoldsTheWholeMemberName)
{
    use_own_resources();
    const char *pattern = px_GetText(TXT_RETRY_QUESTION, install_state.instance);
    EXPECT_EQ(format_text(pattern, "sub/VOK.EXE"),
              "Error when copying file sub/VOK.EXE. Please make sure that the file is currently "
              "not in use. \r\n\r\nRetry?");
    // A member name longer than any fixed message buffer stays whole.
    std::string long_name(600, 'n');
    // The search below includes the pattern's own words on both sides of the name, so a name cut
    // at either end, or a lost tail of the message, fails the test.
    std::string question = format_text(pattern, long_name.c_str());
    EXPECT_NE(question.find("file " + long_name + ". Please"), std::string::npos);
}

// Returns a file's bytes, with a marker text for one that cannot be opened, so that a missing file
// is told apart from an empty one, which gives "". The loop also ends on a read error, and the
// result is then what was read up to there.
std::string read_all(const std::string &path)
{
    std::string data;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        data.append(buffer, got);
    CloseHandle(file);
    return data;
}

class CopyTree : public ::testing::Test
{
  protected:
    // Only names the two folders; neither is created here. Each test makes the ones it needs,
    // which lets the tests cover a missing source and a target that does not exist yet.
    void SetUp() override
    {
        use_own_resources();
        root = scratch_folder("copy-tree");
        source = root + "\\OPTIONS";
        target = root + "\\new";
    }
    void TearDown() override { remove_tree(root); }

    std::string root, source, target;
};

TEST_F(CopyTree, CopiesSubfoldersAndFilesButNoDotFolders)
{
    // CreateDirectoryA makes a single level, so parents have to come before their subfolders.
    CreateDirectoryA(source.c_str(), nullptr);
    CreateDirectoryA((source + "\\keys").c_str(), nullptr);
    CreateDirectoryA((source + "\\keys\\deep").c_str(), nullptr);
    CreateDirectoryA((source + "\\.cache").c_str(), nullptr);
    write_file(source + "\\standard.vok", "options");
    write_file(source + "\\.hidden", "dot file");
    write_file(source + "\\keys\\f1.key", "key one");
    write_file(source + "\\keys\\deep\\d.txt", "deep");
    write_file(source + "\\.cache\\c.tmp", "cache");
    // The target exists beforehand with a file of the same name, so the copy has to merge into a
    // folder and replace a file, not just fill a new one.
    CreateDirectoryA(target.c_str(), nullptr);
    write_file(target + "\\standard.vok", "older options");

    EXPECT_EQ(copy_tree(source.c_str(), target.c_str()), 1);
    EXPECT_EQ(read_all(target + "\\standard.vok"), "options"); // overwritten
    EXPECT_EQ(read_all(target + "\\.hidden"), "dot file");
    EXPECT_EQ(read_all(target + "\\keys\\f1.key"), "key one");
    EXPECT_EQ(read_all(target + "\\keys\\deep\\d.txt"), "deep");
    // The leading dot excludes folders only: .hidden, a file, was copied above, while .cache is
    // left out together with its contents.
    EXPECT_FALSE(exists(target + "\\.cache"));
}

TEST_F(CopyTree, MissingSourceGivesAnEmptyTarget)
{
    EXPECT_EQ(copy_tree((root + "\\absent").c_str(), target.c_str()), 1);
    EXPECT_TRUE(exists(target));
}

TEST_F(CopyTree, RefusesWhatCannotBeCopied)
{
    CreateDirectoryA(source.c_str(), nullptr);
    write_file(source + "\\a", "a");
    // The whole path is put in upper case, not just its last folder. It therefore ends in OPTIONS
    // exactly as source does, and any difference lies in the letters of root.
    std::string upper = root + "\\options";
    for (char &c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // These paths are named variables because the table below keeps their c_str() pointers; a
    // temporary string would be gone before the loop reads it.
    std::string inside = source + "\\copy";
    std::string orphan = root + "\\no\\such\\target";
    struct Case {
        const char *source, *target, *why;
    };
    const Case cases[] = {
        {"", target.c_str(), "empty source"},
        {source.c_str(), "", "empty target"},
        {source.c_str(), upper.c_str(), "the same folder in other letter case"},
        {source.c_str(), inside.c_str(), "a target inside the source"},
        {source.c_str(), orphan.c_str(), "a target whose parent is missing"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(copy_tree(c.source, c.target), 0) << c.why;
    }
    // A refusal must also leave no trace: no folder begun inside the source, no missing parent
    // created, and the source file unchanged.
    EXPECT_FALSE(exists(inside));
    EXPECT_FALSE(exists(root + "\\no"));
    EXPECT_EQ(read_all(source + "\\a"), "a");
}

// --- Engine calls ----------------------------------------------------------

uint32_t crc32_of(const std::string &data)
{
    // CRC-32 as ZIP uses it, computed bit by bit: the register starts with all ones and is
    // inverted at the end, so empty data gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// ZIP fields are little-endian, so the low byte goes first. Bits above the sixteenth are dropped.
void put16(std::string &out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &out, uint32_t v)
{
    // Low half first: the signature 0x04034b50 is written as the bytes 50 4B 03 04, which begin
    // with "PK".
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct StoredMember {
    std::string name, data;
};

// A ZIP archive of stored members made on an NTFS host (names keep their
// case), dated 2002-03-15 12:30:44.
std::string stored_archive(const std::vector<StoredMember> &members)
{
    // Packed DOS values. 0x2C6F holds year 22 after 1980, month 3 and day 15; 0x63D6 holds hour
    // 12, minute 30 and 22 units of two seconds, hence 44.
    const uint32_t date = 0x2C6F, time = 0x63D6;
    // The local headers and data grow in out while the directory records collect in central,
    // because the directory has to follow the last member.
    std::string out, central;
    for (const StoredMember &m : members) {
        // Taken before the local header is appended, since the directory record must point at the
        // header's first byte.
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint32_t crc = crc32_of(m.data);
        uint32_t size = static_cast<uint32_t>(m.data.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        // Method 0 means stored, which is why the compressed and the uncompressed size below are
        // the same number.
        put16(out, 0);
        put16(out, time);
        put16(out, date);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<uint32_t>(m.name.size()));
        put16(out, 0);
        out += m.name + m.data;
        put32(central, 0x02014b50);
        put16(central, (11 << 8) | 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, time);
        put16(central, date);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<uint32_t>(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0x20);
        put32(central, offset);
        central += m.name;
    }
    // Must be read before central is appended; the end record needs the position where the
    // directory starts.
    uint32_t central_offset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive; they agree because the
    // archive has one part. Both are 16-bit fields, so this helper can describe at most 65535
    // members.
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

void write_binary(const std::string &path, const std::string &data)
{
    // CREATE_ALWAYS truncates an existing file, so a test can write a second, shorter archive
    // under the same name without old bytes remaining at its end.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

class EngineCalls : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        use_own_resources();
        root = scratch_folder("engine-calls");
        archive = root + "\\SETUP.FIL";
        // The engine's listing goes nowhere, as in the setup program.
        quiet_output = std::fopen("NUL", "w");
        saved_output = streams.out;
        streams.out = quiet_output;
    }
    void TearDown() override
    {
        // The engine's stream is put back before the file is closed, so that streams.out never
        // refers to a closed file.
        streams.out = saved_output;
        if (quiet_output)
            std::fclose(quiet_output);
        remove_tree(root);
    }

    std::string root, archive;
    FILE *quiet_output = nullptr;
    FILE *saved_output = nullptr;
};

TEST_F(EngineCalls, InstallMemberMakesEveryAncestorOfALongDirectory)
{
    // Both the directory and the member name are longer than 100
    // characters, which a fixed argument slot of 100 bytes would cut.
    std::string member = std::string(50, 'm') + "/" + std::string(55, 'n') + ".txt";
    // The long name is 110 characters and contains a folder of its own, which the installation has
    // to create as well.
    write_binary(archive,
                 stored_archive(
                     {{member, "member bytes"}, {"other.txt", "x"}, {"notes[1].txt", "bracket"}}));
    std::string dir = root;
    // Each level adds 21 characters, 63 in all, and none of these folders exists yet.
    for (int level = 0; level < 3; ++level)
        dir += "\\level-" + std::to_string(level) + "-" + std::string(12, 'd');
    // These guard the test's premise, as the length of root depends on the machine. Below 259, the
    // directory, one separator, the member and the final null still fit in the 260 characters of
    // MAX_PATH.
    ASSERT_GT(dir.size(), 100u);
    ASSERT_LT(dir.size() + member.size(), 259u);

    EXPECT_EQ(install_member(archive.c_str(), dir.c_str(), member.c_str()), 0);
    std::string installed = dir + "\\" + member;
    for (char &c : installed)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(read_all(installed), "member bytes");
    EXPECT_FALSE(exists(dir + "\\other.txt")) << "only the named member is extracted";

    // A directory given with a final separator and forward slashes.
    std::string slashed = root + "/a/b/c/";
    EXPECT_EQ(install_member(archive.c_str(), slashed.c_str(), "other.txt"), 0);
    EXPECT_EQ(read_all(root + "\\a\\b\\c\\other.txt"), "x");

    // The name is a pattern to the engine: one that holds a set's bracket
    // must still select its member, or nothing would be installed at all
    // while the engine reports success.
    EXPECT_EQ(install_member(archive.c_str(), dir.c_str(), "notes[1].txt"), 0);
    EXPECT_EQ(read_all(dir + "\\notes[1].txt"), "bracket");
    EXPECT_NE(install_member((root + "\\missing.fil").c_str(), dir.c_str(), "other.txt"), 0);
}

TEST_F(EngineCalls, InstallMemberReplacesAReadOnlyFileButKeepsConfiguration)
{
    write_binary(archive,
                 stored_archive({{"prog.dll", "new program"}, {"STANDARD.VOK", "new options"}}));
    std::string program = root + "\\prog.dll";
    std::string options = root + "\\STANDARD.VOK";
    write_file(program, "old program");
    write_file(options, "the user's options");
    SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(options.c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(install_member(archive.c_str(), root.c_str(), "prog.dll"), 0);
    EXPECT_EQ(read_all(program), "new program");
    // The comparison is for equality, so it shows both that the read-only attribute is gone and
    // that no other one was added.
    EXPECT_EQ(GetFileAttributesA(program.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(install_member(archive.c_str(), root.c_str(), "STANDARD.VOK"), 0);
    EXPECT_EQ(read_all(options), "the user's options");
    EXPECT_TRUE(GetFileAttributesA(options.c_str()) & FILE_ATTRIBUTE_READONLY)
        << "a kept configuration file keeps its attributes";
    // Windows does not delete a read-only file, so the attribute is cleared before TearDown
    // removes the folder.
    SetFileAttributesA(options.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(EngineCalls, ListArchiveRecordsEveryMemberOfALargeArchive)
{
    std::vector<StoredMember> members;
    // The sizes cycle from 0 to 6 bytes, so empty members are listed too; member 299 has 299 % 7 =
    // 5 bytes.
    for (int i = 0; i < 300; ++i)
        members.push_back({"files/f" + std::to_string(i) + ".dat", std::string(i % 7, 'z')});
    members.push_back({std::string(180, 'L') + ".txt", "long"});
    write_binary(archive, stored_archive(members));

    ASSERT_EQ(list_archive(archive.c_str()), 0);
    // An ASSERT, because the lines below index up to entry 300 and must not run on a shorter
    // table.
    ASSERT_EQ(setup_file_count(), 301u);
    EXPECT_EQ(setup_file_table.member_names[299], "files/f299.dat");
    EXPECT_EQ(setup_file_table.member_sizes[299], 299u % 7);
    EXPECT_EQ(setup_file_table.member_names[300], std::string(180, 'L') + ".txt");

    // A second, shorter listing leaves nothing of the first behind.
    write_binary(archive, stored_archive({{"only.txt", "1"}}));
    ASSERT_EQ(list_archive(archive.c_str()), 0);
    EXPECT_EQ(setup_file_count(), 1u);
    // The single member has one byte, so a total of 1 shows that the sum was started afresh and
    // not added to the first listing's.
    EXPECT_EQ(setup_file_table.total_size, 1u);

    EXPECT_NE(list_archive((root + "\\missing.fil").c_str()), 0);
}

} // namespace
