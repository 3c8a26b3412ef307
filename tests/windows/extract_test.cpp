// Windows-only behaviour of extraction, run in process under Wine: the
// attribute bits and modification times that finished files carry (read
// back through the Windows API), the drive-relative root of -d C:, volume
// label members, and the volume's name test.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_run.h"
#include "extract/file_finish.h"
#include "extract/output.h"
#include "platform/platform.h"

namespace
{

// Wine's ntdll exports its version; Windows' does not.
bool running_under_wine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct StoredMember {
    std::string name;
    std::string data;
    uint32_t external_attributes;
    unsigned host;          // 0: MS-DOS (FAT)
    uint16_t date = 0x2C6F; // 2002-03-15
    uint16_t time = 0x63D6; // 12:30:44
};

void put16(std::string &s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A ZIP archive of stored members, as a DOS archiver writes it.
std::string stored_archive(const std::vector<StoredMember> &members)
{
    std::string z, central;
    for (const StoredMember &m : members) {
        uint32_t crc = ~update_crc32(
            0xFFFFFFFFu, reinterpret_cast<const unsigned char *>(m.data.data()), m.data.size());
        uint32_t offset = static_cast<uint32_t>(z.size());
        auto common = [&](std::string &s) {
            put16(s, 10); // version needed
            put16(s, 0);  // flags
            put16(s, 0);  // stored
            put16(s, m.time);
            put16(s, m.date);
            put32(s, crc);
            put32(s, static_cast<uint32_t>(m.data.size()));
            put32(s, static_cast<uint32_t>(m.data.size()));
            put16(s, static_cast<unsigned>(m.name.size()));
            put16(s, 0); // extra field
        };
        put32(z, 0x04034b50u);
        common(z);
        z += m.name + m.data;

        put32(central, 0x02014b50u);
        put16(central, (m.host << 8) | 20);
        common(central);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, m.external_attributes);
        put32(central, offset);
        central += m.name;
    }
    uint32_t central_offset = static_cast<uint32_t>(z.size());
    z += central;
    put32(z, 0x06054b50u);
    put16(z, 0);
    put16(z, 0);
    put16(z, static_cast<unsigned>(members.size()));
    put16(z, static_cast<unsigned>(members.size()));
    put32(z, static_cast<uint32_t>(central.size()));
    put32(z, central_offset);
    put16(z, 0);
    return z;
}

// A fresh directory in the Wine prefix's temporary folder (on drive C:),
// removed with everything in it afterwards.
class ExtractOnWindows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        char name[MAX_PATH];
        ASSERT_NE(GetTempFileNameA(temp, "kex", 0, name), 0u);
        DeleteFileA(name);
        ASSERT_TRUE(CreateDirectoryA(name, nullptr));
        dir = name;
        for (char &c : dir)
            if (c == '\\')
                c = '/';
    }
    void TearDown() override { remove_tree(dir); }

    static void remove_tree(const std::string &path)
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((path + "/*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string child = found.cFileName;
                if (child == "." || child == "..")
                    continue;
                std::string full = path + "/" + child;
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(path.c_str());
    }

    std::string archive(const std::vector<StoredMember> &members)
    {
        std::string path = dir + "/a.zip";
        std::string bytes = stored_archive(members);
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    std::string dir;
};

// The archive bit is always set; bits 0 to 6 of the external attributes
// pass on, bit 7 never does.
TEST_F(ExtractOnWindows, FilesCarryTheMembersAttributeBitsWithTheArchiveBit)
{
    const struct {
        const char *name;
        uint32_t external;
        DWORD expected;
    } cases[] = {
        {"plain.txt", 0x00, FILE_ATTRIBUTE_ARCHIVE},
        {"readonly.txt", 0x01, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {"hidden.txt", 0x02, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"system.txt", 0x04, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
        {"archived.txt", 0x20, FILE_ATTRIBUTE_ARCHIVE},
        {"bit7.txt", 0x81, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
    };
    std::vector<StoredMember> members;
    for (const auto &c : cases)
        members.push_back({c.name, "data", c.external, 0});
    std::string zip = archive(members);

    EngineRun run = run_engine({"kextra", "-qq", zip, "-d", dir + "/out"});
    ASSERT_EQ(run.status, ST_OK) << run.err;
    for (const auto &c : cases) {
        DWORD got = GetFileAttributesA((dir + "/out/" + c.name).c_str());
        ASSERT_NE(got, INVALID_FILE_ATTRIBUTES) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// A read-only file left by one extraction refuses the next one over it.
TEST_F(ExtractOnWindows, ReadOnlyFileCannotBeOverwrittenLater)
{
    std::string zip = archive({{"locked.txt", "data", 0x01, 0}});
    ASSERT_EQ(run_engine({"kextra", "-qq", zip, "-d", dir}).status, ST_OK);
    std::string path = dir + "/locked.txt";
    ASSERT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // Wine run by root on a host file system lets root write a read-only
    // file, as the host does; Windows itself never does.
    HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "this host lets read-only files be written";
    }
    EngineRun again = run_engine({"kextra", "-qqo", zip, "-d", dir});
    EXPECT_NE(again.status, ST_OK);
    EXPECT_NE(again.err.find("\nerror:  cannot create " + dir + "/locked.txt\n"), std::string::npos)
        << again.err;
}

// The DOS time of the member (local time) becomes the file's last-write
// time: read back and turned into local time by Windows itself.
TEST_F(ExtractOnWindows, ModificationTimeIsTheMembersLocalTime)
{
    std::string zip = archive({{"t.txt", "time", 0, 0, 0x2C6F, 0x63D6}});
    ASSERT_EQ(run_engine({"kextra", "-qq", zip, "-d", dir}).status, ST_OK);

    HANDLE h = CreateFileA((dir + "/t.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME written, local;
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
    ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(st.wYear, 2002);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wSecond, 44);

    // In a zone without daylight rules UTC is the local time plus the bias.
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_UNKNOWN) {
        SYSTEMTIME member_time = {2002, 3, 5, 15, 12, 30, 44, 0};
        FILETIME as_utc;
        ASSERT_TRUE(SystemTimeToFileTime(&member_time, &as_utc));
        ULARGE_INTEGER want, got;
        want.LowPart = as_utc.dwLowDateTime;
        want.HighPart = as_utc.dwHighDateTime;
        want.QuadPart += static_cast<int64_t>(zone.Bias) * 60 * 10000000;
        got.LowPart = written.dwLowDateTime;
        got.HighPart = written.dwHighDateTime;
        EXPECT_EQ(got.QuadPart, want.QuadPart) << "bias " << zone.Bias;
    }
}

// The member's time in seconds since 1970 (UTC), as the existing-file
// test compares it, in a zone without daylight rules: 2002-03-15 12:30:44
// local is 1016195444 plus the bias.  The suite runs this once in UTC and
// once with TZ=Etc/GMT-1 (bias -60 minutes: 1016191844).
TEST(FileTimes, DosTimeToSecondsUsesTheZonesBias)
{
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) != TIME_ZONE_ID_UNKNOWN)
        GTEST_SKIP() << "needs a zone without daylight rules";
    EXPECT_EQ(dostime_to_seconds(0x2C6F, 0x63D6),
              1016195444 + static_cast<int64_t>(zone.Bias) * 60);
}

// -d C: is the current directory of drive C:, as the root C:./.
TEST_F(ExtractOnWindows, DriveAloneIsTheDrivesCurrentDirectory)
{
    std::string zip = archive({{"here.txt", "here", 0, 0}});
    char saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof saved, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    EngineRun run = run_engine({"kextra", zip, "-d", "C:"});
    SetCurrentDirectoryA(saved);

    EXPECT_EQ(run.status, ST_OK) << run.err;
    EXPECT_NE(run.out.find(" extracting: C:./here.txt"), std::string::npos) << run.out;
    EXPECT_NE(GetFileAttributesA((dir + "/here.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// -d C:/ is the root of drive C:, and -d C:\ the same once the engine has
// turned the backslash round.
TEST_F(ExtractOnWindows, DriveWithSeparatorIsTheDrivesRoot)
{
    const std::string name = "kex-root-" + std::to_string(GetCurrentProcessId()) + ".txt";
    std::string zip = archive({{name, "root", 0, 0}});
    for (const char *root : {"C:/", "C:\\"}) {
        EngineRun run = run_engine({"kextra", "-o", zip, "-d", root});
        EXPECT_EQ(run.status, ST_OK) << run.err;
        EXPECT_NE(run.out.find(" extracting: C:/" + name), std::string::npos) << run.out;
        EXPECT_NE(GetFileAttributesA(("C:\\" + name).c_str()), INVALID_FILE_ATTRIBUTES) << root;
        DeleteFileA(("C:\\" + name).c_str());
    }
}

// A volume-label member (a DOS entry with attribute bit 3) labels nothing
// without -$; drive C: is a fixed disk, so -$ alone refuses it too, and
// -$$ sets the label.
TEST_F(ExtractOnWindows, VolumeLabelMemberNeedsTheLabelOption)
{
    std::string zip = archive({{"KEXLABEL.T01", "", 0x08, 0}, {"file.txt", "x", 0, 0}});
    EngineRun plain = run_engine({"kextra", zip, "-d", dir});
    EXPECT_EQ(plain.status, ST_OK) << plain.err;
    EXPECT_NE(plain.err.find("   skipping: KEXLABELT01             volume label\n"),
              std::string::npos)
        << plain.err;
    EXPECT_NE(GetFileAttributesA((dir + "/file.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((dir + "/KEXLABEL.T01").c_str()), INVALID_FILE_ATTRIBUTES);

    EngineRun fixed = run_engine({"kextra", "-o$", zip, "-d", dir});
    EXPECT_NE(fixed.err.find("   skipping: KEXLABELT01             hard disk volume label\n"),
              std::string::npos)
        << fixed.err;
    // The level stays from one call to the next: lower it again.
    run_engine({"kextra", "-l-$", zip});

    char old_label[MAX_PATH + 1] = {};
    ASSERT_TRUE(GetVolumeInformationA("C:\\", old_label, sizeof old_label, nullptr, nullptr,
                                      nullptr, nullptr, 0));
    EngineRun labelled = run_engine({"kextra", "-o$$", zip, "-d", dir});
    run_engine({"kextra", "-l-$$", zip});
    char label[MAX_PATH + 1] = {};
    ASSERT_TRUE(
        GetVolumeInformationA("C:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    SetVolumeLabelA("C:\\", old_label);

    EXPECT_EQ(labelled.status, ST_OK) << labelled.err;
    EXPECT_NE(labelled.out.find("labelling c: KEXLABELT01"), std::string::npos) << labelled.out;
    // Wine accepts a new label without keeping it; Windows keeps it.
    if (!running_under_wine())
        EXPECT_STREQ(label, "KEXLABELT01");
    EXPECT_EQ(GetFileAttributesA((dir + "/KEXLABEL.T01").c_str()), INVALID_FILE_ATTRIBUTES);
}

// On a removable drive -$ is enough: the suite's Wine prefix has R:, a
// folder that Wine reports as a floppy drive.
TEST_F(ExtractOnWindows, RemovableDriveTakesTheLabelWithOneDollar)
{
    ASSERT_EQ(GetDriveTypeA("R:\\"), static_cast<UINT>(DRIVE_REMOVABLE));
    std::string zip = archive({{"KEXLABEL.T02", "", 0x08, 0}, {"on-r.txt", "r", 0, 0}});
    EngineRun run = run_engine({"kextra", "-o$", zip, "-d", "R:/"});
    run_engine({"kextra", "-l-$", zip});
    EXPECT_EQ(run.status, ST_OK) << run.err;
    EXPECT_EQ(run.out, "Archive:  " + zip +
                           "\n"
                           "labelling r: KEXLABELT02           \n"
                           " extracting: R:/on-r.txt             \n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(GetFileAttributesA("R:\\KEXLABEL.T02"), INVALID_FILE_ATTRIBUTES);
    SetFileAttributesA("R:\\on-r.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileA("R:\\on-r.txt"));
}

// The 8.3 form is for volumes without long names only: the drives here
// keep long names.  The volume is asked, the path never opened, so a
// device name is asked about like any other name.
TEST(ShortNamesOnly, VolumesWithLongNamesAnswerNo)
{
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    const std::string names[] = {temp, std::string(temp) + "no-such-dir/x", "C:/", "NUL", "COM1",
                                 "."};
    for (const std::string &name : names)
        EXPECT_EQ(platform_short_names_only(name.c_str()), 0) << name;
}

// One file under its other names (letter case, a trailing dot, which
// Windows drops) has one identity; two files have two.
TEST(FileIdentity, OneFileUnderItsOtherNames)
{
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    const std::string a = std::string(temp) + "kex-identity-a.txt";
    const std::string b = std::string(temp) + "kex-identity-b.txt";
    for (const std::string &path : {a, b}) {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);
    }
    FileIdentity first, upper, dotted, other;
    ASSERT_EQ(platform_path_identity(a.c_str(), &first), 0);
    std::string shouted = a;
    for (char &c : shouted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(platform_path_identity(shouted.c_str(), &upper), 0);
    ASSERT_EQ(platform_path_identity((a + ".").c_str(), &dotted), 0);
    ASSERT_EQ(platform_path_identity(b.c_str(), &other), 0);
    EXPECT_TRUE(first.volume == upper.volume && first.file == upper.file);
    EXPECT_TRUE(first.volume == dotted.volume && first.file == dotted.file);
    EXPECT_FALSE(first.volume == other.volume && first.file == other.file);
    EXPECT_NE(platform_path_identity((a + "-missing").c_str(), &other), 0);
    DeleteFileA(a.c_str());
    DeleteFileA(b.c_str());
}

} // namespace
