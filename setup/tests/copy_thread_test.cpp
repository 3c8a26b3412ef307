// Tests of the install transaction's steps that need no window: the bar's
// percentages, the retry question with a long name, the tree copy of an
// earlier configuration, and the engine calls of list_archive and
// install_member with long directories and member names, with names the
// engine could take for options or sets and with more members than the old
// table held, the journal that undoes an installation, and a member that
// fails amid an engine call of many.  The whole transaction runs in the
// GUI scenarios.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_door.h"
#include "listing.h"
#include "resources.h"
#include "test_support.h"
#include "transaction/completion.h"
#include "transaction/journal.h"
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

TEST_F(EngineCalls, InstallMemberTakesEveryNameAsAName)
{
    // Names that begin like the engine's options, or hold a set's bracket,
    // each select their own member; a name that leaves the directory
    // writes nothing anywhere.
    write_binary(archive, stored_archive({{"-d", "dash d"},
                                          {"-x.txt", "dash x"},
                                          {"-o", "dash o"},
                                          {"[a].txt", "bracket"},
                                          {"a.txt", "plain a"}}));
    std::string dir = root + "\\dir";
    const struct {
        const char *member;
        const char *bytes;
    } cases[] = {{"-d", "dash d"}, {"-x.txt", "dash x"}, {"-o", "dash o"}, {"[a].txt", "bracket"}};
    for (const auto &c : cases) {
        EXPECT_EQ(install_member(archive.c_str(), dir.c_str(), c.member), 0) << c.member;
        EXPECT_EQ(read_all(dir + "\\" + c.member), c.bytes) << c.member;
    }
    EXPECT_FALSE(exists(dir + "\\a.txt")) << "\"[a].txt\" selects only itself";
    // Names Windows would take for a device or change: the file lands where
    // the engine's mapping puts it.
    write_binary(archive, stored_archive({{"nul.txt", "not a device"}, {"dots.", "dots"}}));
    EXPECT_EQ(install_member(archive.c_str(), dir.c_str(), "nul.txt"), 0);
    EXPECT_EQ(read_all(dir + "\\_nul.txt"), "not a device");
    EXPECT_EQ(install_member(archive.c_str(), dir.c_str(), "dots."), 0);
    EXPECT_EQ(read_all(dir + "\\dots_"), "dots");
    write_binary(archive, stored_archive({{"../outside.txt", "outside"}}));
    write_file(root + "\\outside.txt", "the user's file");
    SetFileAttributesA((root + "\\outside.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(install_member(archive.c_str(), dir.c_str(), "../outside.txt"), 0);
    EXPECT_EQ(read_all(root + "\\outside.txt"), "the user's file");
    EXPECT_TRUE(GetFileAttributesA((root + "\\outside.txt").c_str()) & FILE_ATTRIBUTE_READONLY)
        << "nothing outside the directory is touched";
    SetFileAttributesA((root + "\\outside.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(exists(dir + "\\" + BACKUP_FOLDER)) << "no staging folder stays";
}

TEST_F(EngineCalls, TheJournalUndoesEveryFileFolderAndValue)
{
    write_binary(archive, stored_archive({{"prog.dll", "new program"},
                                          {"sub/deep/new.txt", "new file"},
                                          {"STANDARD.VOK", "new options"}}));
    std::string dir = root + "\\inst";
    CreateDirectoryA(dir.c_str(), nullptr);
    write_file(dir + "\\prog.dll", "old program");
    SetFileAttributesA((dir + "\\prog.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    write_file(dir + "\\STANDARD.VOK", "the user's options");
    const char key[] = "Software\\Norvik Journal Test\\Inner";
    const char old_key[] = "Software\\Norvik Journal Test";
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    RegDeleteKeyA(HKEY_CURRENT_USER, old_key);

    for (int commit = 0; commit < 2; ++commit) {
        journal_open(dir.c_str());
        for (const char *member : {"prog.dll", "sub/deep/new.txt", "STANDARD.VOK"})
            ASSERT_EQ(install_member(archive.c_str(), dir.c_str(), member), 0) << member;
        EXPECT_EQ(read_all(dir + "\\prog.dll"), "new program");
        EXPECT_EQ(read_all(dir + "\\STANDARD.VOK"), "the user's options");
        EXPECT_EQ(read_all(dir + "\\" + BACKUP_FOLDER + "\\1"), "old program")
            << "the replaced file waits in the backup folder";
        journal_registry_value(HKEY_CURRENT_USER, key, "Value");
        HKEY opened = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, key, &opened), ERROR_SUCCESS);
        DWORD one = 1;
        RegSetValueExA(opened, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one),
                       sizeof(one));
        RegCloseKey(opened);
        if (commit) {
            journal_commit();
            break;
        }
        EXPECT_EQ(journal_rollback(), "");
        EXPECT_EQ(read_all(dir + "\\prog.dll"), "old program");
        EXPECT_TRUE(GetFileAttributesA((dir + "\\prog.dll").c_str()) & FILE_ATTRIBUTE_READONLY)
            << "the replaced file is back with its attributes";
        EXPECT_EQ(read_all(dir + "\\STANDARD.VOK"), "the user's options");
        EXPECT_FALSE(exists(dir + "\\sub")) << "the folders the members made are gone";
        EXPECT_FALSE(exists(dir + "\\" + BACKUP_FOLDER));
        HKEY gone = nullptr;
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, old_key, 0, KEY_READ, &gone), ERROR_SUCCESS)
            << "the keys the value made are gone";
    }
    // After a success the new files stay and the backups go.
    EXPECT_EQ(read_all(dir + "\\prog.dll"), "new program");
    EXPECT_EQ(read_all(dir + "\\sub\\deep\\new.txt"), "new file");
    EXPECT_FALSE(exists(dir + "\\" + BACKUP_FOLDER));
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    RegDeleteKeyA(HKEY_CURRENT_USER, old_key);
}

TEST_F(EngineCalls, ARollbackNamesWhatItCouldNotRestore)
{
    write_binary(archive, stored_archive({{"held.txt", "new"}, {"free.txt", "new too"}}));
    std::string dir = root + "\\held";
    journal_open(dir.c_str());
    ASSERT_EQ(install_member(archive.c_str(), dir.c_str(), "held.txt"), 0);
    ASSERT_EQ(install_member(archive.c_str(), dir.c_str(), "free.txt"), 0);
    // Another program holds a new file: it cannot be deleted, nor its folder.
    HANDLE held = CreateFileA((dir + "\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string unrestored = journal_rollback();
    CloseHandle(held);
    EXPECT_EQ(unrestored, dir + "\\held.txt\r\n" + dir);
    EXPECT_FALSE(exists(dir + "\\free.txt")) << "the rest is undone";
    DeleteFileA((dir + "\\held.txt").c_str());
    RemoveDirectoryA(dir.c_str());
}

// What the transaction told and asked; the answers are the test's.
struct RecordingListener final : TransactionListener {
    std::vector<uint32_t> positions;
    std::vector<std::string> asked;
    std::vector<int> statuses;
    int failures = 0;
    bool (*answer)(RecordingListener &self, const char *member, int retries) = nullptr;

    void progress(uint32_t percent) override { positions.push_back(percent); }
    bool retry_member(const char *member, uint32_t size, int status, int retries) override
    {
        (void)size;
        asked.push_back(member);
        statuses.push_back(status);
        return answer(*this, member, retries);
    }
    void failed() override { ++failures; }
};

HANDLE held_open(const std::string &path, const char *content)
{
    write_file(path, content);
    return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The members are extracted many to an engine call; one that fails in the
// middle of such a call is asked about alone, with the members before it
// in place and none after it, and once it is retried the rest follow, each
// moving the bar by its bytes.  The second failure, answered no, undoes
// everything.
TEST_F(EngineCalls, AMemberFailingAmidABatchIsAskedAboutAloneAndTheRestFollow)
{
    std::vector<StoredMember> members;
    for (const char *name :
         {"a.txt", "b.txt", "c.txt", "sub/d.txt", "sub/e.txt", "sub/f.txt", "g.txt", "h.txt"})
        members.push_back(
            {name, (std::string("new ") + name + std::string(100, '.')).substr(0, 100)});
    write_binary(archive, stored_archive(members));
    const std::string dir = root + "\\inst";
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
    // Files in use where two members go: they cannot be moved aside.
    static HANDLE held_c, held_f;
    held_c = held_open(dir + "\\c.txt", "old c");
    held_f = held_open(dir + "\\sub\\f.txt", "old f");
    ASSERT_NE(held_c, INVALID_HANDLE_VALUE);
    ASSERT_NE(held_f, INVALID_HANDLE_VALUE);

    static std::string in;
    in = dir;
    RecordingListener listener;
    listener.answer = [](RecordingListener &self, const char *member, int retries) {
        if (std::strcmp(member, "c.txt") == 0 && retries == 0) {
            EXPECT_EQ(read_all(in + "\\b.txt").substr(0, 9), "new b.txt");
            EXPECT_FALSE(exists(in + "\\sub\\d.txt")) << "nothing after the member in question";
            EXPECT_EQ(self.positions, (std::vector<uint32_t>{12, 25}));
            CloseHandle(held_c);
            return true;
        }
        EXPECT_EQ(read_all(in + "\\sub\\e.txt").substr(0, 13), "new sub/e.txt");
        EXPECT_FALSE(exists(in + "\\g.txt"));
        return false;
    };
    std::strcpy(install_state.install_dir, dir.c_str());
    std::strcpy(install_state.distribution_dir, root.c_str());
    const int result = install_transaction(listener);
    install_state.install_dir[0] = '\0';
    install_state.distribution_dir[0] = '\0';
    CloseHandle(held_f);

    EXPECT_EQ(result, TRANSACTION_MEMBER_FAILED);
    EXPECT_EQ(listener.asked, (std::vector<std::string>{"c.txt", "sub\\f.txt"}));
    EXPECT_EQ(listener.statuses, (std::vector<int>{ENGINE_ERROR, ENGINE_ERROR}));
    EXPECT_EQ(listener.positions, (std::vector<uint32_t>{12, 25, 37, 50, 62}));
    EXPECT_EQ(listener.failures, 1);
    // Rolled back: the files in use as they were, nothing else.
    EXPECT_EQ(read_all(dir + "\\c.txt"), "old c");
    EXPECT_EQ(read_all(dir + "\\sub\\f.txt"), "old f");
    for (const char *name : {"a.txt", "b.txt", "sub\\d.txt", "sub\\e.txt", "g.txt", "h.txt"})
        EXPECT_FALSE(exists(dir + "\\" + name)) << name;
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

// The table of the archive listed last is kept while the archive stays as
// it was (the transaction's listing after the directory page's); a change
// of its time alone, a listing of another archive or one that failed has
// it listed afresh.
TEST_F(EngineCalls, ListArchiveListsAgainOnlyWhatChanged)
{
    write_binary(archive, stored_archive({{"a.txt", "1"}}));
    ASSERT_EQ(list_archive(archive.c_str()), 0);
    ASSERT_EQ(setup_file_count(), 1u);
    setup_file_table.member_names[0] = "kept.txt"; // marks the table as it is
    ASSERT_EQ(list_archive(archive.c_str()), 0);
    EXPECT_EQ(setup_file_table.member_names[0], "kept.txt");

    // The same size, another member and another time.
    write_binary(archive, stored_archive({{"b.txt", "2"}}));
    HANDLE file = CreateFileA(archive.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    later.dwHighDateTime += 1;
    SetFileTime(file, nullptr, nullptr, &later);
    CloseHandle(file);
    ASSERT_EQ(list_archive(archive.c_str()), 0);
    EXPECT_EQ(setup_file_table.member_names[0], "b.txt");

    const std::string other = root + "\\OTHER.FIL";
    write_binary(other, stored_archive({{"c.txt", "3"}}));
    ASSERT_EQ(list_archive(other.c_str()), 0);
    ASSERT_EQ(list_archive(archive.c_str()), 0);
    EXPECT_EQ(setup_file_table.member_names[0], "b.txt");

    EXPECT_NE(list_archive((root + "\\missing.fil").c_str()), 0);
    EXPECT_EQ(setup_file_count(), 0u);
    ASSERT_EQ(list_archive(archive.c_str()), 0);
    ASSERT_EQ(setup_file_count(), 1u);
    EXPECT_EQ(setup_file_table.member_names[0], "b.txt");
}

} // namespace
