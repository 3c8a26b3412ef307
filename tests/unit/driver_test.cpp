// The extraction driver called many times in one process, as the setup
// program does: no descriptor may leak, and no reply of an earlier question
// may answer a later one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#define getcwd _getcwd
#define chdir _chdir
#else
#include <unistd.h>
#endif

#include "engine_run.h"
#include "extract/driver.h"
#include "extract/output.h"
#include "extract/path_mapping.h"
#include "platform/platform.h"
#include "temp_tree.h"
#include "zip_builder.h"

namespace
{

// The preserved-name tests compare names as the file system takes them:
// letter case never counts, and where Windows drops the dots and blanks
// that end a name, they do not count either.  The path test is a suffix
// test (XPHONEBK ends with PHONEBK).
TEST(PreservedNames, AsTheFileSystemTakesThem)
{
    const bool windows = platform_has_windows_names() != 0;
    const struct {
        const char *name;
        int whole_name;
        int path_end;
    } cases[] = {
        {"PHONEBK", 1, 1},
        {"phonebk", 1, 1},
        {"Standard.Vok", 1, 1},
        {"STANDARD.VTR", 1, 1},
        {"XPHONEBK", 0, 1},
        {"MYSTANDARD.VOK", 0, 1},
        {"C:/Vok/PHONEBK", 0, 1},
        {"C:/Vok/phonebk/x", 0, 0},
        {"PHONEBK.bak", 0, 0},
        {"HONEBK", 0, 0},
        {"", 0, 0},
        {"PHONEBK.", windows, windows},
        {"PHONEBK ..", windows, windows},
        {"STANDARD.VOK ", windows, windows},
        {"C:/Vok/STANDARD.VOK. ", 0, windows},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(is_preserved_name(c.name), c.whole_name) << c.name;
        EXPECT_EQ(ends_with_preserved_name(c.name), c.path_end) << c.name;
    }
}

struct TestMember {
    std::string name;
    std::string data;
    unsigned local_method = 0;
    unsigned host_needed = 0;
    unsigned version_needed = 20;
};

// A stored archive; a member's local header may name another method.
std::string build_archive(const std::vector<TestMember> &members)
{
    std::string body, central;
    for (const TestMember &m : members) {
        const uint32_t crc = ~update_crc32(
            0xFFFFFFFFu, reinterpret_cast<const unsigned char *>(m.data.data()), m.data.size());
        const uint32_t offset = static_cast<uint32_t>(body.size());
        body += "PK\x03\x04";
        body += static_cast<char>(m.version_needed);
        body += static_cast<char>(m.host_needed);
        put16(body, 0);
        put16(body, m.local_method);
        put16(body, 0x63D6);
        put16(body, 0x2C6F);
        put32(body, crc);
        put32(body, static_cast<uint32_t>(m.data.size()));
        put32(body, static_cast<uint32_t>(m.data.size()));
        put16(body, static_cast<unsigned>(m.name.size()));
        put16(body, 0);
        body += m.name + m.data;

        central += "PK\x01\x02";
        central += static_cast<char>(20);
        central += static_cast<char>(3);
        central += static_cast<char>(m.version_needed);
        central += static_cast<char>(m.host_needed);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x63D6);
        put16(central, 0x2C6F);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(m.data.size()));
        put32(central, static_cast<uint32_t>(m.data.size()));
        put16(central, static_cast<unsigned>(m.name.size()));
        for (int i = 0; i < 4; ++i)
            put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += m.name;
    }
    std::string end = "PK\x05\x06";
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<unsigned>(members.size()));
    put16(end, static_cast<unsigned>(members.size()));
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(body.size()));
    put16(end, 0);
    return body + central + end;
}

int open_descriptors()
{
    return open_descriptor_count();
}

class Driver : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = make_temp_dir("kex-driver-");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_tree(dir); }
    std::string archive(const std::string &name, const std::vector<TestMember> &members)
    {
        std::string path = dir + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        std::string bytes = build_archive(members);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir;
};

TEST_F(Driver, UnknownLocalMethodClosesTheOutput)
{
    const std::string a = archive("m.zip", {{"odd.bin", "data", 9}});
    const int before = open_descriptors();
    for (int i = 0; i < 20; ++i) {
        EngineRun run = run_engine({"kextra", "-qqo", a, "-d", dir + "/out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, dir + "/out/odd.bin:  unknown compression method\n"
                                 "\n1 archive had warnings but no fatal errors.\n");
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(Driver, AnEarlierReplyNeverAnswersTheVmsQuestion)
{
    // The first call replaces an existing file, which leaves 'y' as the
    // overwrite rule's answer; the second call's question gets no line.
    const std::string plain = archive("p.zip", {{"readme.txt", "new"}});
    const std::string vms = archive("v.zip", {{"vms.txt", "v", 0, 2, 42}});
    FILE *f = std::fopen((dir + "/readme.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EngineRun first = run_engine({"kextra", "-qq", plain, "-d", dir});
    EXPECT_EQ(first.status, 0);
    EngineRun second = run_engine({"kextra", "-qq", vms, "-d", dir}, "");
    EXPECT_EQ(second.err, "\nvms.txt:  stored in VMS format.  Extract anyway? (y/n) "
                          "\n1 archive had warnings but no fatal errors.\n");
    EXPECT_EQ(second.status, 1);
    EXPECT_FALSE(path_exists(dir + "/vms.txt"));
}

// On a volume that keeps 8.3 names only, two members whose 8.3 forms are
// one path are never merged: the second is refused, with both names.  The
// volume's answer is the one the path mapping keeps for the run, set here
// (no root is given, so the run does not ask again).
TEST_F(Driver, TwoMembersOfOneEightThreeFormAreNeverMerged)
{
    const std::string a =
        archive("s.zip", {{"verylongname.text", "first"}, {"verylongname.texas", "second"}});
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    paths.short_names_only = 1;
    EngineRun run = run_engine({"kextra", "-qq", a});
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "error:  verylongname.texas would be verylong.tex, written earlier from this "
              "archive, in 8.3 form; not replaced\n\n1 archive had fatal errors.\n");
    FILE *f = std::fopen((dir + "/verylong.tex").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char content[16] = {};
    EXPECT_EQ(std::fread(content, 1, sizeof content, f), 5u);
    std::fclose(f);
    EXPECT_STREQ(content, "first");
    EXPECT_EQ(paths.short_names_only, -1); // asked afresh by the next run
}

// What a member hook was asked and told, and the answers it gives.
struct HookRecord {
    unsigned first = 0;               // the entries before it are passed over
    std::vector<std::string> offered; // "ordinal name"
    std::vector<std::string> told;    // "ordinal status", the ordinal of the take
    std::vector<unsigned> taken;
    std::string pass_over, end_before;
};

int record_take(void *context, unsigned ordinal, const char *name)
{
    HookRecord &r = *static_cast<HookRecord *>(context);
    if (ordinal < r.first)
        return 0;
    r.offered.push_back(std::to_string(ordinal) + " " + name);
    if (r.end_before == name)
        return -1;
    if (r.pass_over == name)
        return 0;
    r.taken.push_back(ordinal);
    return 1;
}

bool record_after(void *context, int status, const char *path)
{
    (void)path;
    HookRecord &r = *static_cast<HookRecord *>(context);
    const std::size_t n = r.told.size();
    r.told.push_back((n < r.taken.size() ? std::to_string(r.taken[n]) : "?") + " " +
                     std::to_string(status));
    return true;
}

// A run with a member hook takes the entries from the first one it names,
// those the hook takes, in order, tells each one's own status and ends at
// the first member that fails (here one of an unknown method) or where the
// hook says; a run without the hook afterwards is a plain run again.
TEST_F(Driver, AMemberHookTakesEntriesInOrderAndTellsEachOnesStatus)
{
    const std::string a = archive("h.zip", {{"before.txt", "0"},
                                            {"a.txt", "1"},
                                            {"b.txt", "2"},
                                            {"c.txt", "3"},
                                            {"odd.bin", "4", 9},
                                            {"e.txt", "5"}});
    HookRecord record;
    record.pass_over = "b.txt";
    record.first = 1;
    MemberHook hook = {record_take, record_after, &record};
    set_member_hook(&hook);
    EngineRun run = run_engine({"kextra", "-qq", a, "-d", dir + "/out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(record.offered,
              (std::vector<std::string>{"1 a.txt", "2 b.txt", "3 c.txt", "4 odd.bin", "5 e.txt"}));
    EXPECT_EQ(record.told, (std::vector<std::string>{"1 0", "3 0", "4 1"}));
    EXPECT_TRUE(path_exists(dir + "/out/a.txt"));
    EXPECT_TRUE(path_exists(dir + "/out/c.txt"));
    for (const char *name : {"before.txt", "b.txt", "e.txt"})
        EXPECT_FALSE(path_exists(dir + "/out/" + name)) << name;

    // The hook ends the run before an entry: nothing of it or after it.
    HookRecord ending;
    ending.end_before = "c.txt";
    hook = {record_take, record_after, &ending};
    EngineRun ended = run_engine({"kextra", "-qq", a, "-d", dir + "/ended"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ending.told, (std::vector<std::string>{"0 0", "1 0", "2 0"}));
    EXPECT_FALSE(path_exists(dir + "/ended/c.txt"));
    EXPECT_FALSE(path_exists(dir + "/ended/e.txt"));

    set_member_hook(nullptr);
    EngineRun plain = run_engine({"kextra", "-qq", a, "-d", dir + "/plain"});
    EXPECT_EQ(plain.status, 1);
    for (const char *name : {"before.txt", "b.txt", "e.txt"})
        EXPECT_TRUE(path_exists(dir + "/plain/" + name)) << name;
}

// A hook that offers each member's file a place in another folder, and
// records where each was written.
struct PlaceRecord {
    std::string folder; // the place offered: folder + "/" + the member's name
    std::string offered;
    std::vector<std::string> told; // "status path"
};

int take_every_entry(void *, unsigned, const char *)
{
    return 1;
}

const char *offer_place(void *context, const char *path)
{
    PlaceRecord &r = *static_cast<PlaceRecord *>(context);
    const char *slash = std::strrchr(path, '/');
    r.offered = r.folder + "/" + (slash ? slash + 1 : path);
    return r.offered.c_str();
}

bool record_place(void *context, int status, const char *path)
{
    static_cast<PlaceRecord *>(context)->told.push_back(std::to_string(status) + " " + path);
    return true;
}

std::string file_text(const std::string &path)
{
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "(missing)";
    char block[64];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        text.append(block, n);
    std::fclose(f);
    return text;
}

// The hook's place takes a member's file only where nothing stands yet:
// the file is then written there (and after_entry told so), never also at
// the run's own path; where a file stands, or the place's folder is
// missing, the member goes to the run's own path and what stands stays.
TEST_F(Driver, AMemberHookPlacesFilesWhereNothingStandsYet)
{
    const std::string a =
        archive("p.zip", {{"a.txt", "1"}, {"b.txt", "2"}, {"c.txt", "3"}, {"PHONEBK", "4"}});
    const std::string place = dir + "/place";
    ASSERT_EQ(
        run_engine({"kextra", "-qq", archive("old.zip", {{"b.txt", "old"}}), "-d", place}).status,
        0);
    PlaceRecord record;
    record.folder = place;
    MemberHook hook = {take_every_entry, record_place, &record, offer_place};
    set_member_hook(&hook);
    EngineRun run = run_engine({"kextra", "-qq", a, "-d", dir + "/out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(record.told,
              (std::vector<std::string>{"0 " + place + "/a.txt", "0 " + dir + "/out/b.txt",
                                        "0 " + place + "/c.txt", "0 " + place + "/PHONEBK"}));
    EXPECT_EQ(file_text(place + "/a.txt"), "1");
    EXPECT_EQ(file_text(place + "/b.txt"), "old");
    EXPECT_EQ(file_text(dir + "/out/b.txt"), "2");
    EXPECT_EQ(file_text(place + "/PHONEBK"), "4");
    for (const char *name : {"a.txt", "c.txt", "PHONEBK"})
        EXPECT_FALSE(path_exists(dir + "/out/" + name)) << name;

    record = PlaceRecord();
    record.folder = dir + "/missing";
    EngineRun elsewhere = run_engine({"kextra", "-qq", a, "-d", dir + "/own"});
    EXPECT_EQ(elsewhere.status, 0);
    EXPECT_EQ(record.told[0], "0 " + dir + "/own/a.txt");
    EXPECT_EQ(file_text(dir + "/own/c.txt"), "3");
    EXPECT_FALSE(path_exists(dir + "/missing"));
    set_member_hook(nullptr);
}

} // namespace
