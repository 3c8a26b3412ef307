// Tests of the preflight checks: every refusal of an installation directory
// (one table, with the folders of a made-up system), the distribution folder
// found in the current directory or beside the program, the volume's nearest
// existing folder, the byte counts of the space refusal and the
// one-setup-at-a-time mutex.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include "install.h"
#include "preflight.h"

namespace
{

// Checks the preflight rules mainly against made-up folders, with tables that pair an input with
// its expected answer. Where a rule has to ask whether a folder or archive exists, the test passes
// holds or exists, which look the answer up in a global set; the set is filled before the call, so
// no disk is involved. The functions ending in _here run against the real system, so those tests
// take their paths from Windows. Output buffers are filled beforehand where a failed search must
// leave them empty.
const char *const system_folders[] = {
    "C:\\Windows",
    "C:\\Windows\\system32\\",
    "C:\\Program Files\\",
    "c:\\program files (x86)",
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
};

struct DirectoryCase {
    const char *directory;
    DirectoryProblem problem;
};

// Blanks around the whole path are ignored, but a blank at the end of a name inside it is refused.
// A path with ".." is refused as it stands, not resolved first. A server without a share counts as
// a drive root, not as an incomplete path, and a second colon is reported as a second drive even
// when it names a stream.
const DirectoryCase directory_cases[] = {
    {"C:\\Program Files\\Vok", DIRECTORY_USABLE},
    {"  D:\\Vok  ", DIRECTORY_USABLE},
    {"C:/Program Files/Vok/", DIRECTORY_USABLE},
    {"C:\\Windows\\Vok", DIRECTORY_USABLE}, // below a system folder is not the folder
    {"\\\\server\\share\\Vok", DIRECTORY_USABLE},
    {"C:\\Some Dir\\V.O.K", DIRECTORY_USABLE},
    {"", DIRECTORY_EMPTY},
    {"   ", DIRECTORY_EMPTY},
    {"Vok", DIRECTORY_NOT_ABSOLUTE},
    {"\\Vok", DIRECTORY_NOT_ABSOLUTE},
    {"C:Vok", DIRECTORY_NOT_ABSOLUTE},
    {"C:", DIRECTORY_NOT_ABSOLUTE},
    {"1:\\Vok", DIRECTORY_NOT_ABSOLUTE},
    {"C:\\Vok?", DIRECTORY_BAD_CHARACTER},
    {"C:\\V*k", DIRECTORY_BAD_CHARACTER},
    {"C:\\\"Vok\"", DIRECTORY_BAD_CHARACTER},
    {"C:\\Vok<1>", DIRECTORY_BAD_CHARACTER},
    {"C:\\Vok|Pro", DIRECTORY_BAD_CHARACTER},
    {"C:\\Vok\tPro", DIRECTORY_BAD_CHARACTER},
    {"C:\\Program Files\\VokD:\\VOK", DIRECTORY_SECOND_DRIVE},
    {"C:\\Vok:stream", DIRECTORY_SECOND_DRIVE},
    {"C:\\Vok\\..\\Windows", DIRECTORY_BAD_NAME},
    {"C:\\Vok.", DIRECTORY_BAD_NAME},
    {"C:\\Vok \\bin", DIRECTORY_BAD_NAME},
    {"C:\\", DIRECTORY_DRIVE_ROOT},
    {"c:/", DIRECTORY_DRIVE_ROOT},
    {"D:\\\\", DIRECTORY_DRIVE_ROOT},
    {"\\\\server\\share", DIRECTORY_DRIVE_ROOT},
    {"\\\\server\\share\\", DIRECTORY_DRIVE_ROOT},
    {"\\\\server", DIRECTORY_DRIVE_ROOT},
    {"C:\\Windows", DIRECTORY_SYSTEM_FOLDER},
    {"c:\\windows\\", DIRECTORY_SYSTEM_FOLDER},
    {"C:\\WINDOWS\\System32", DIRECTORY_SYSTEM_FOLDER},
    {"C:\\Program Files", DIRECTORY_SYSTEM_FOLDER},
    {"C:/Program Files (x86)/", DIRECTORY_SYSTEM_FOLDER},
    {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", DIRECTORY_SYSTEM_FOLDER},
};

TEST(Preflight, EveryDirectoryRefusalIsFound)
{
    for (const DirectoryCase &c : directory_cases) {
        // The system folders and the cases differ in letter case, slashes and trailing
        // backslashes: C:\WINDOWS\System32 has to match C:\Windows\system32\. The comparison must
        // therefore ignore all three.
        EXPECT_EQ(check_install_directory(c.directory, system_folders,
                                          sizeof(system_folders) / sizeof(system_folders[0])),
                  c.problem)
            << "directory \"" << c.directory << "\"";
    }
}

TEST(Preflight, DirectoryTooLongForItsNames)
{
    // The longest directory that still works. The 3 is for "C:\", the 2 for the backslash before
    // the installed name and the final NUL; directory, backslash, longest name and NUL together
    // fill PATH_SIZE exactly.
    std::string directory = "C:\\" + std::string(PATH_SIZE - 3 - LONGEST_INSTALLED_NAME - 2, 'v');
    EXPECT_EQ(check_install_directory(directory.c_str(), nullptr, 0), DIRECTORY_USABLE);
    // One more character and the longest installed name no longer fits.
    directory += "v";
    EXPECT_EQ(check_install_directory(directory.c_str(), nullptr, 0), DIRECTORY_TOO_LONG);
    // Longer than a path buffer itself: it must be refused, not cut down to something that looks
    // usable.
    directory = "C:\\" + std::string(2 * PATH_SIZE, 'v');
    EXPECT_EQ(check_install_directory(directory.c_str(), nullptr, 0), DIRECTORY_TOO_LONG);
}

TEST(Preflight, RunningSystemsFoldersAreRefused)
{
    char folder[PATH_SIZE];
    ASSERT_TRUE(GetWindowsDirectoryA(folder, PATH_SIZE));
    EXPECT_EQ(check_install_directory_here(folder), DIRECTORY_SYSTEM_FOLDER) << folder;
    ASSERT_TRUE(GetSystemDirectoryA(folder, PATH_SIZE));
    EXPECT_EQ(check_install_directory_here(folder), DIRECTORY_SYSTEM_FOLDER) << folder;
    ASSERT_TRUE(query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, folder));
    EXPECT_EQ(check_install_directory_here(folder), DIRECTORY_SYSTEM_FOLDER) << folder;
    // Its short name is the same folder.
    char short_form[PATH_SIZE];
    DWORD length = GetShortPathNameA(folder, short_form, PATH_SIZE);
    // 0 means that no short name could be had, and a value of PATH_SIZE or more is the size
    // needed, with nothing usable in the buffer. In both cases the check is skipped.
    if (length > 0 && length < PATH_SIZE)
        EXPECT_EQ(check_install_directory_here(short_form), DIRECTORY_SYSTEM_FOLDER) << short_form;
    // Only the folder itself is refused; a folder inside it remains a valid choice.
    std::string inside = std::string(folder) + "\\Vok";
    EXPECT_EQ(check_install_directory_here(inside.c_str()), DIRECTORY_USABLE) << inside;
    EXPECT_EQ(check_install_directory_here("C:\\"), DIRECTORY_DRIVE_ROOT);
}

std::set<std::string> holding_folders;

// Looks up "folder|name" exactly as spelled, letter case and trailing backslash included. The bar
// cannot occur in a Windows name, so two different pairs never give the same key.
bool holds(const char *folder, const char *name)
{
    return holding_folders.count(std::string(folder) + "|" + name) > 0;
}

// holding_1 and holding_2 are the folders said to contain the archive, null where there are fewer.
// They are not tied to current or module.
struct DistributionCase {
    const char *current;
    const char *module;
    const char *holding_1;
    const char *holding_2;
    const char *found; // null: not found
};

// The folder of E:\SETUP.EXE keeps its backslash, since "E:" alone would mean the current
// directory on that drive. A module name without a folder gives no second place to look, so the
// archive in C:\dist stays unfound in the last row.
const DistributionCase distribution_cases[] = {
    // Started in its folder.
    {"C:\\dist", "C:\\dist\\SETUP.EXE", "C:\\dist", nullptr, "C:\\dist"},
    // Started by its full path from another folder.
    {"C:\\users\\me", "D:\\VOK CD\\SETUP.EXE", "D:\\VOK CD", nullptr, "D:\\VOK CD"},
    {"C:\\", "E:\\SETUP.EXE", "E:\\", nullptr, "E:\\"},
    {"C:\\users\\me\\", "\\\\server\\share\\vok\\SETUP.EXE", "\\\\server\\share\\vok", nullptr,
     "\\\\server\\share\\vok"},
    // The current directory comes first when both hold an archive.
    {"C:\\other", "C:\\dist\\SETUP.EXE", "C:\\dist", "C:\\other", "C:\\other"},
    // Neither holds one.
    {"C:\\users\\me", "C:\\dist\\SETUP.EXE", nullptr, nullptr, nullptr},
    {"", "", nullptr, nullptr, nullptr},
    {"C:\\users\\me", "SETUP.EXE", "C:\\dist", nullptr, nullptr},
};

TEST(Preflight, DistributionFolderIsTheCurrentOrTheProgramsFolder)
{
    for (const DistributionCase &c : distribution_cases) {
        holding_folders.clear();
        for (const char *folder : {c.holding_1, c.holding_2}) {
            if (folder)
                holding_folders.insert(std::string(folder) + "|SETUP.FIL");
        }
        // Prefilled so that the check below shows the buffer being emptied when nothing is found.
        char out[PATH_SIZE] = "untouched";
        bool found =
            choose_distribution_folder(c.current, c.module, "SETUP.FIL", holds, out, sizeof(out));
        EXPECT_EQ(found, c.found != nullptr) << c.current << " / " << c.module;
        EXPECT_STREQ(out, c.found ? c.found : "") << c.current << " / " << c.module;
    }
}

TEST(Preflight, DistributionFolderOfThisProgram)
{
    // The test program's own folder holds the test program.
    char module[PATH_SIZE];
    ASSERT_GT(GetModuleFileNameA(nullptr, module, PATH_SIZE), 0u);
    // Points into module just behind the last backslash; the comparison below uses the distance
    // between the two.
    const char *name = std::strrchr(module, '\\') + 1;
    char here[PATH_SIZE];
    GetCurrentDirectoryA(PATH_SIZE, here);
    char elsewhere[PATH_SIZE];
    ASSERT_TRUE(GetWindowsDirectoryA(elsewhere, PATH_SIZE));
    // The test program is not expected in the Windows folder, so only the program's own folder can
    // give a match.
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere));
    char out[PATH_SIZE];
    bool found = find_distribution_folder_here(name, out, sizeof(out));
    // Restored before the assertion, because a failing ASSERT returns at once and would leave
    // later tests in the Windows folder.
    SetCurrentDirectoryA(here);
    ASSERT_TRUE(found);
    // name - 1 - module is the folder's length without its backslash: for C:\t\a.exe it is 4, and
    // "C:\t" is compared. Letter case is ignored.
    EXPECT_EQ(_strnicmp(out, module, static_cast<std::size_t>(name - 1 - module)), 0) << out;
    EXPECT_FALSE(find_distribution_folder_here("no such archive.fil", out, sizeof(out)));
}

std::set<std::string> existing_folders;

// Matches the exact spelling, so the function under test must ask for a root as "C:\" and for
// other folders without a trailing backslash.
bool exists(const char *folder)
{
    return existing_folders.count(folder) > 0;
}

TEST(Preflight, NearestExistingFolderIsTheVolumeToAsk)
{
    struct {
        const char *directory;
        const char *found;
    } const cases[] = {
        {"C:\\Program Files\\Vok", "C:\\Program Files"},
        {"C:\\Program Files", "C:\\Program Files"},
        {"C:\\new\\deeper\\Vok\\", "C:\\"},
        {"D:\\Vok", "D:\\"},
        {"\\\\server\\share\\a\\b", "\\\\server\\share"},
        {"E:\\Vok", nullptr},
        {"", nullptr},
    };
    existing_folders = {"C:\\", "C:\\Program Files", "D:\\", "\\\\server\\share"};
    for (const auto &c : cases) {
        char out[PATH_SIZE] = "untouched";
        EXPECT_EQ(nearest_existing_folder(c.directory, exists, out, sizeof(out)),
                  c.found != nullptr)
            << c.directory;
        EXPECT_STREQ(out, c.found ? c.found : "") << c.directory;
    }
}

TEST(Preflight, FreeSpaceOfAFolderNotYetMade)
{
    char folder[PATH_SIZE];
    ASSERT_TRUE(GetWindowsDirectoryA(folder, PATH_SIZE));
    std::string missing = std::string(folder) + "\\no such folder\\Vok";
    // Neither of the last two folders exists, so the answer has to come from the Windows folder
    // above them.
    FreeSpace space = check_free_space_here(missing.c_str(), 1);
    EXPECT_TRUE(space.known);
    EXPECT_GT(space.available, 0u);
    EXPECT_TRUE(space.enough);
    // More than a volume can hold, so the answer must be no while the free space itself is still
    // known.
    space = check_free_space_here(missing.c_str(), UINT64_MAX);
    EXPECT_TRUE(space.known);
    EXPECT_FALSE(space.enough);
    EXPECT_EQ(space.needed, UINT64_MAX);
}

TEST(Preflight, ByteCountsAreNeverShownSmaller)
{
    // Values are rounded up to the next tenth: 1025 bytes are 1.001 KB and shown as 1.1 KB. The
    // unit is chosen before rounding, so 1048575 bytes stay 1024.0 KB and do not become 1.0 MB.
    struct {
        uint64_t bytes;
        const char *shown;
    } const cases[] = {
        {0, "0 bytes"},         {1023, "1023 bytes"},
        {1024, "1.0 KB"},       {1025, "1.1 KB"},
        {1536, "1.5 KB"},       {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},    {125 * 1048576ull + 1, "125.1 MB"},
        {3ull << 30, "3.0 GB"},
    };
    for (const auto &c : cases) {
        char out[32];
        format_byte_count(c.bytes, out, sizeof(out));
        EXPECT_STREQ(out, c.shown) << c.bytes;
    }
}

TEST(Preflight, OnlyOneSetupHoldsTheMutex)
{
    const char name[] = "Local\\Norvik.VOK4.Setup.test";
    HANDLE first = nullptr;
    ASSERT_EQ(claim_single_setup(name, &first), CLAIM_HELD);
    ASSERT_NE(first, nullptr);
    // A value that is not null, so that the check below proves a refused claim clears the handle.
    HANDLE second = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(claim_single_setup(name, &second), CLAIM_OTHER_SETUP);
    EXPECT_EQ(second, nullptr);
    // Windows removes a named mutex with its last handle. If the refused claim had kept one open,
    // the name would still exist and the next claim would fail.
    CloseHandle(first);
    EXPECT_EQ(claim_single_setup(name, &second), CLAIM_HELD);
    CloseHandle(second);
}

} // namespace
