// Tests of the setup entry's shared routines: the mode choice, path joining,
// font heights, known folders from the registry, emptying a folder and the
// progress bar's window class.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entry.h"
#include "install.h"
#include "resources.h"
#include "test_support.h"

namespace
{

// The switch is found as a plain, case-sensitive substring: "-removeall" and "x y-remove z" both
// contain it, while "-Remove", "-remov" and "/remove" do not and fall back to installing. A null
// command line must be accepted and counts as an install too.
TEST(ModeChoice, RemoveAnywhereSelectsUninstall)
{
    struct Case {
        const char *command_line;
        int mode;
    };
    const Case cases[] = {
        {"-remove", MODE_UNINSTALL},      {"-removeall", MODE_UNINSTALL},
        {"x y-remove z", MODE_UNINSTALL}, {"", MODE_INSTALL},
        {nullptr, MODE_INSTALL},          {"-Remove", MODE_INSTALL},
        {"-remov", MODE_INSTALL},         {"/remove", MODE_INSTALL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choose_mode(c.command_line), c.mode)
            << "command line: " << (c.command_line ? c.command_line : "(null)");
}

TEST(JoinPath, InsertsOneBackslashWhereNeeded)
{
    struct Case {
        const char *dir, *name, *joined;
    };
    // The separator depends only on the last character of the directory, so "C:\\" gets no second
    // backslash. An empty directory has no final backslash either, which makes the result "\\a", a
    // path from the root of the current drive.
    const Case cases[] = {
        {"C:\\", "a", "C:\\a"},
        {"C:\\Programme\\Vok", "PHONEBK", "C:\\Programme\\Vok\\PHONEBK"},
        {"", "a", "\\a"},
        {"D:\\Vok\\", "order", "D:\\Vok\\order"},
    };
    for (const Case &c : cases) {
        char out[PATH_SIZE];
        EXPECT_EQ(join_path(out, c.dir, c.name), 1);
        EXPECT_STREQ(out, c.joined);
    }
}

TEST(JoinPath, RefusesAPathLongerThan259Characters)
{
    // The output buffer is followed by a guard that must stay untouched.
    struct Guarded {
        char out[PATH_SIZE];
        char guard[16];
    } buffer;
    // Buffer and guard are filled with the same letter, so a single byte written past the end of
    // out, even a terminator, shows up in the final loop.
    std::memset(&buffer, 'G', sizeof(buffer));
    std::string dir(250, 'd');
    // 250 characters, one backslash and 8 characters make exactly 259; one more character is
    // refused with 0, and the result is then an empty string rather than a shortened path.
    EXPECT_EQ(join_path(buffer.out, dir.c_str(), "12345678"), 1); // 259 characters
    EXPECT_EQ(std::strlen(buffer.out), 259u);
    EXPECT_EQ(join_path(buffer.out, dir.c_str(), "123456789"), 0); // 260
    EXPECT_STREQ(buffer.out, "");
    // Here the directory alone exceeds the limit, so the length has to be checked before the
    // directory is copied, not just before the name is appended.
    EXPECT_EQ(join_path(buffer.out, std::string(400, 'x').c_str(), "n"), 0);
    for (char g : buffer.guard)
        EXPECT_EQ(g, 'G');
}

TEST(FormatText, ReplacesEveryPlaceholderAndGrowsWithTheArgument)
{
    // Each %s takes the same single argument, "%%" yields one percent sign, and a lone "%" at the
    // end of the text is kept as it is.
    EXPECT_EQ(format_text("%sVOK Terminal", ""), "VOK Terminal");
    EXPECT_EQ(format_text("in %s. %s", "C:\\a"), "in C:\\a. C:\\a");
    EXPECT_EQ(format_text("100%% of %s%", "x"), "100% of x%");
    std::string path(259, 'p');
    std::string text =
        format_text("An existing VOK installation was detected in %s. \r\n", path.c_str());
    EXPECT_EQ(text, "An existing VOK installation was detected in " + path + ". \r\n");
}

TEST(MakeFont, HeightFollowsTheResolution)
{
    // Points become pixels as points * dpi / 72, rounded to nearest: 16 at 120 dpi is 26.67 and
    // gives -27, where truncation would give -26. The minus sign makes Windows take the value as
    // character height instead of cell height.
    EXPECT_EQ(font_height(16, 96), -21);
    EXPECT_EQ(font_height(16, 120), -27);
    EXPECT_EQ(font_height(10, 96), -13);
    EXPECT_EQ(font_height(8, 144), -16);

    // The last two arguments switch bold and italic; the second font below swaps them, so a mix-up
    // of the two would be noticed.
    HFONT font = make_font("Arial", 16, 1, 0);
    ASSERT_NE(font, nullptr);
    LOGFONTA made;
    ASSERT_EQ(GetObjectA(font, sizeof(made), &made), static_cast<int>(sizeof(made)));
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    int dots_per_inch = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);
    EXPECT_EQ(made.lfHeight, font_height(16, dots_per_inch));
    EXPECT_EQ(made.lfWeight, FW_BOLD);
    EXPECT_EQ(made.lfItalic, 0);
    EXPECT_STREQ(made.lfFaceName, "Arial");
    DeleteObject(font);

    // LOGFONTA holds 32 bytes for the face name including the terminator, so a longer name has to
    // be cut to 31 characters.
    HFONT plain = make_font("A face name much longer than thirty-one characters", 10, 0, 1);
    ASSERT_EQ(GetObjectA(plain, sizeof(made), &made), static_cast<int>(sizeof(made)));
    EXPECT_EQ(made.lfWeight, FW_NORMAL);
    EXPECT_EQ(made.lfItalic, 1);
    EXPECT_EQ(std::strlen(made.lfFaceName), 31u);
    DeleteObject(plain);
}

const char CURRENT_VERSION[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char SHELL_FOLDERS[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

TEST(QueryKnownFolder, ExpandsEnvironmentReferencesAndEndsWithABackslash)
{
    RegistryValue program_files(HKEY_LOCAL_MACHINE, CURRENT_VERSION, "ProgramFilesDir");
    char drive[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("SystemDrive", drive, sizeof(drive)), 0u);

    // The value is stored unexpanded, so the lookup itself must replace %SystemDrive%; the final
    // backslash is added as well.
    program_files.set("%SystemDrive%\\Programme", REG_EXPAND_SZ);
    char out[PATH_SIZE] = "untouched";
    EXPECT_EQ(query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, out), 1);
    EXPECT_EQ(std::string(out), std::string(drive) + "\\Programme\\");

    // A value that already ends with a backslash must not get a second one.
    program_files.set("C:\\Program Files\\");
    EXPECT_EQ(query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, out), 1);
    EXPECT_STREQ(out, "C:\\Program Files\\");

    RegistryValue programs(HKEY_CURRENT_USER, SHELL_FOLDERS, "Programs");
    programs.set("C:\\Users\\me\\Start Menu\\Programs");
    EXPECT_EQ(query_known_folder(KNOWN_FOLDER_PROGRAMS, out), 1);
    EXPECT_STREQ(out, "C:\\Users\\me\\Start Menu\\Programs\\");
}

TEST(QueryKnownFolder, MissingOrOverlongValueLeavesTheBufferUntouched)
{
    RegistryValue program_files(HKEY_LOCAL_MACHINE, CURRENT_VERSION, "ProgramFilesDir");
    // On failure the buffer keeps its old content, unlike join_path, which empties it; a caller
    // can therefore put a default there beforehand.
    char out[PATH_SIZE] = "untouched";
    program_files.remove();
    EXPECT_EQ(query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, out), 0);
    EXPECT_STREQ(out, "untouched");

    // 259 characters with the backslash fit; 260 do not.
    program_files.set("C:\\" + std::string(255, 'p'));
    // "C:\\" and 255 letters are 258 characters, and the added backslash makes 259. With 256
    // letters the stored value still has 259, but the backslash no longer fits.
    EXPECT_EQ(query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, out), 1);
    EXPECT_EQ(std::strlen(out), 259u);
    // The successful query has overwritten the marker, so it is restored before the next refusal
    // is tested.
    std::strcpy(out, "untouched");
    program_files.set("C:\\" + std::string(256, 'p'));
    EXPECT_EQ(query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, out), 0);
    EXPECT_STREQ(out, "untouched");
    program_files.set("C:\\" + std::string(3000, 'p'));
    EXPECT_EQ(query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, out), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST(ClearFolder, DeletesPlainFilesAndKeepsAFolderWithASubfolder)
{
    std::string dir = scratch_folder("clear");
    write_file(dir + "\\a.txt", "a");
    write_file(dir + "\\.hidden", "b");
    CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
    write_file(dir + "\\sub\\inner.txt", "c");

    // The result 0 says that the folder still exists, not that nothing was deleted: its plain
    // files go, while the subfolder and its content stay. The name ".hidden" makes sure that only
    // "." and ".." are skipped, not every name with a leading dot.
    EXPECT_EQ(clear_folder(dir.c_str()), 0);
    EXPECT_FALSE(exists(dir + "\\a.txt"));
    EXPECT_FALSE(exists(dir + "\\.hidden"));
    EXPECT_TRUE(exists(dir + "\\sub\\inner.txt"));
    EXPECT_TRUE(exists(dir));
    remove_tree(dir);
}

TEST(ClearFolder, RemovesAFolderThatBecomesEmpty)
{
    std::string dir = scratch_folder("clear-all");
    write_file(dir + "\\Readme.LNK", "a");
    write_file(dir + "\\VOK.LNK", "b");
    // A trailing backslash on the path is accepted, and 1 reports that the folder itself was
    // removed.
    EXPECT_EQ(clear_folder((dir + "\\").c_str()), 1);
    EXPECT_FALSE(exists(dir));
}

TEST(ClearFolder, RefusesAnEmptyPath)
{
    // An empty path would name the root of the current drive.
    EXPECT_EQ(clear_folder(""), 0);
}

TEST(FileCopy, OverwritesAnExistingTarget)
{
    std::string dir = scratch_folder("copy");
    write_file(dir + "\\source", "new");
    write_file(dir + "\\target", "old content");
    EXPECT_NE(copy_file((dir + "\\source").c_str(), (dir + "\\target").c_str()), 0);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA((dir + "\\target").c_str(), GetFileExInfoStandard, &data));
    // The 3 bytes of "new" replace all 11 of "old content"; a copy that wrote over the old file
    // without truncating it would leave 11.
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_EQ(copy_file((dir + "\\missing").c_str(), (dir + "\\target2").c_str()), 0);
    remove_tree(dir);
}

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    return DefWindowProcA(window, message, p1, p2);
}

TEST(RegisterWindowClass, GivesFourExtraBytesGreyBackgroundAndTheClassIcon)
{
    use_own_resources();
    ATOM atom = register_window_class("SetupTestClass", plain_procedure, 0, 0);
    ASSERT_NE(atom, 0);
    WNDCLASSA registered;
    ASSERT_TRUE(GetClassInfoA(install_state.instance, "SetupTestClass", &registered));
    EXPECT_EQ(registered.cbWndExtra, 4);
    EXPECT_EQ(registered.cbClsExtra, 0);
    EXPECT_EQ(registered.style, 0u);
    EXPECT_EQ(registered.hbrBackground, GetStockObject(LTGRAY_BRUSH));
    EXPECT_NE(registered.hIcon, nullptr); // icon 0 is missing: icon 1 is taken
    // Windows refuses a second class of the same name in the same module, and that failure comes
    // back as 0.
    EXPECT_EQ(register_window_class("SetupTestClass", plain_procedure, 0, 0), 0);

    HWND window = CreateWindowA("SetupTestClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                install_state.instance, nullptr);
    ASSERT_NE(window, nullptr);
    // The value fills all four extra bytes at offset 0, so reading it back proves that a window
    // has room for one full LONG of its own.
    SetWindowLongA(window, 0, 0x12345678);
    EXPECT_EQ(GetWindowLongA(window, 0), 0x12345678);
    DestroyWindow(window);
}

} // namespace
