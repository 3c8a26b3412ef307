// Tests of the Start-menu group: create_shortcuts into a test Programs
// folder (the registry value the group is placed by, set for the test and
// put back after it), with every shell link read back through the system's
// IShellLinkA and IPersistFile and the Internet shortcut's file read as
// text.  The rules the product's table does not use (lookup on the search
// path, icons, lower-case titles, overlong names) run with tables of the
// tests' own.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install.h"
#include "resources.h"
#include "setup_log.h"
#include "test_support.h"
#include "transaction/shortcuts.h"

namespace
{

const char SHELL_FOLDERS[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A shell link as the system reads it back.
struct LinkFile {
    bool loaded = false;
    std::string path, arguments, working_dir, description, icon;
    int icon_index = -1;
};

LinkFile read_link(const std::string &file)
{
    LinkFile read;
    IShellLinkA *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link))))
        return read;
    IPersistFile *persist = nullptr;
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist)))) {
        if (SUCCEEDED(persist->Load(wide, STGM_READ))) {
            char text[1024];
            read.loaded = true;
            text[0] = '\0';
            link->GetPath(text, sizeof(text), nullptr, SLGP_RAWPATH);
            read.path = text;
            text[0] = '\0';
            link->GetArguments(text, sizeof(text));
            read.arguments = text;
            text[0] = '\0';
            link->GetWorkingDirectory(text, sizeof(text));
            read.working_dir = text;
            text[0] = '\0';
            link->GetDescription(text, sizeof(text));
            read.description = text;
            text[0] = '\0';
            link->GetIconLocation(text, sizeof(text), &read.icon_index);
            read.icon = text;
        }
        persist->Release();
    }
    link->Release();
    return read;
}

std::string read_text(const std::string &path)
{
    std::string data;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return data;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0)
        data.append(block, got);
    CloseHandle(file);
    return data;
}

std::set<std::string> folder_entries(const std::string &dir)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.insert(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

// A test Programs folder and an installation directory holding the files
// the product's shortcuts point at.
class Group : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        use_own_resources();
        CoInitialize(nullptr);
        programs_dir_ = scratch_folder("programs");
        install_dir_ = scratch_folder("install");
        CreateDirectoryA((install_dir_ + "\\order").c_str(), nullptr);
        for (const char *name :
             {"Vok.exe", "Readme.txt", "order\\Order.exe", "Features.txt", "Problems.txt",
              "Register.txt", "Develop.txt", "Versions.txt", "vok.hlp"})
            write_file(install_dir_ + "\\" + name, "x");
        // Without the final backslash, which the group's code supplies.
        programs_.set(programs_dir_);
        group_ = programs_dir_ + "\\VOK Terminal";
    }
    void TearDown() override
    {
        remove_tree(programs_dir_);
        remove_tree(install_dir_);
        CoUninitialize();
    }
    std::string make(const ShortcutRow *table = nullptr)
    {
        char out[PATH_SIZE];
        std::memset(out, 'x', sizeof(out));
        if (table)
            create_shortcuts_from(table, install_dir_.c_str(), out);
        else
            create_shortcuts(install_dir_.c_str(), out);
        return out;
    }
    RegistryValue programs_{HKEY_CURRENT_USER, SHELL_FOLDERS, "Programs"};
    std::string programs_dir_, install_dir_, group_;
};

TEST_F(Group, MakesTheTenShortcutsOfTheTable)
{
    EXPECT_EQ(make(), group_);
    struct Expected {
        const char *file, *target, *working_dir, *description;
    };
    const Expected links[] = {
        {"VOK.LNK", "Vok.exe", "", "VOK"},
        {"Readme.LNK", "Readme.txt", "", "Readme"},
        {"Order VOK.LNK", "order\\Order.exe", "order", "Order VOK"},
        {"Feature List.LNK", "Features.txt", "", "Feature List"},
        {"Known Problems.LNK", "Problems.txt", "", "Known Problems"},
        {"Order Info.LNK", "Register.txt", "", "Order Info"},
        {"Developers Readme.LNK", "Develop.txt", "", "Developers Readme"},
        {"Version History.LNK", "Versions.txt", "", "Version History"},
        {"VOK Online Help.LNK", "vok.hlp", "", "VOK Online Help"},
    };
    std::set<std::string> expected_files = {"VOK Homepage.URL"};
    for (const Expected &e : links) {
        expected_files.insert(e.file);
        LinkFile link = read_link(group_ + "\\" + e.file);
        ASSERT_TRUE(link.loaded) << e.file;
        EXPECT_EQ(link.path, install_dir_ + "\\" + e.target) << e.file;
        EXPECT_EQ(link.arguments, "") << e.file;
        std::string working = *e.working_dir ? install_dir_ + "\\" + e.working_dir : install_dir_;
        EXPECT_EQ(link.working_dir, working) << e.file;
        EXPECT_EQ(link.description, e.description) << e.file;
        EXPECT_EQ(link.icon, "") << e.file;
    }
    EXPECT_EQ(folder_entries(group_), expected_files);

    // The maker's home page: the host of the advertised product's address.
    std::string advert = px_GetText(TXT_ADVERT_ADDRESS, install_state.instance);
    std::size_t host_end = advert.find('/', advert.find("//") + 2);
    ASSERT_NE(host_end, std::string::npos);
    std::string home_page = advert.substr(0, host_end + 1);
    EXPECT_EQ(home_page, "http://www.norvik.example/");
    std::string shortcut = read_text(group_ + "\\VOK Homepage.URL");
    EXPECT_NE(shortcut.find("[InternetShortcut]"), std::string::npos) << shortcut;
    EXPECT_NE(shortcut.find("URL=" + home_page + "\r\n"), std::string::npos) << shortcut;

    // A second run replaces the files and keeps the group.
    EXPECT_EQ(make(), group_);
    EXPECT_EQ(folder_entries(group_), expected_files);
}

TEST_F(Group, TitleTargetIconAndLengthRules)
{
    std::string long_title(250, 't');
    std::string long_name(260, 'n');
    std::string long_address = "~http://" + std::string(260, 'a');
    const ShortcutRow table[] = {
        // A lower-case title: upper-case first letter in the link's name and
        // description only; an Internet shortcut keeps its title as it is.
        {"lower title", "!Readme.txt", "", "", ""},
        {"lower web", "~http://www.norvik.example/page", "", "", ""},
        // Not on the search path: the arguments name the target in the
        // installation directory, and the link has none.
        {"Missing", "no-such-program-here.exe", "Readme.txt", "", ""},
        // On the search path: found there, arguments kept, the working
        // directory used as it stands.
        {"Found", "cmd.exe", "/c exit", "C:\\fixed", ""},
        {"Icon", "!Vok.exe", "-x", "!order", "vok.ico"},
        {MAKEINTRESOURCEA(TXT_SHORTCUT_HELP), "!vok.hlp", "", "", ""},
        // Names that do not fit 259 characters: skipped, never cut.
        {long_title.c_str(), "!Vok.exe", "", "", ""},
        {"Long fallback", "no-such-program-here.exe", long_name.c_str(), "", ""},
        {"Long working directory", "!Vok.exe", "", long_name.c_str(), ""},
        {"Long icon", "!Vok.exe", "", "", long_name.c_str()},
        {"Long address", long_address.c_str(), "", "", ""},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(make(table), group_);

    LinkFile lower = read_link(group_ + "\\Lower title.LNK");
    ASSERT_TRUE(lower.loaded);
    EXPECT_EQ(lower.description, "Lower title");
    EXPECT_EQ(lower.path, install_dir_ + "\\Readme.txt");
    std::string web = read_text(group_ + "\\lower web.URL");
    EXPECT_NE(web.find("URL=http://www.norvik.example/page\r\n"), std::string::npos) << web;

    LinkFile missing = read_link(group_ + "\\Missing.LNK");
    ASSERT_TRUE(missing.loaded);
    EXPECT_EQ(missing.path, install_dir_ + "\\Readme.txt");
    EXPECT_EQ(missing.arguments, "");
    EXPECT_EQ(missing.working_dir, install_dir_);

    char system_dir[MAX_PATH];
    GetSystemDirectoryA(system_dir, sizeof(system_dir));
    LinkFile found = read_link(group_ + "\\Found.LNK");
    ASSERT_TRUE(found.loaded);
    EXPECT_EQ(_stricmp(found.path.c_str(), (std::string(system_dir) + "\\cmd.exe").c_str()), 0)
        << found.path;
    EXPECT_EQ(found.arguments, "/c exit");
    EXPECT_EQ(found.working_dir, "C:\\fixed");

    LinkFile icon = read_link(group_ + "\\Icon.LNK");
    ASSERT_TRUE(icon.loaded);
    EXPECT_EQ(icon.arguments, "-x");
    EXPECT_EQ(icon.working_dir, install_dir_ + "\\order");
    EXPECT_EQ(icon.icon, install_dir_ + "\\vok.ico");
    EXPECT_EQ(icon.icon_index, 0);

    std::set<std::string> files = {"Lower title.LNK", "lower web.URL", "Missing.LNK",
                                   "Found.LNK",       "Icon.LNK",      "VOK Online Help.LNK"};
    EXPECT_EQ(folder_entries(group_), files);
}

TEST_F(Group, NoGroupWithoutAProgramsFolderOrWhenItsPathIsTooLong)
{
    // The setup's current directory: the group must not land there.
    std::string started_in = scratch_folder("current");
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof(previous), previous);
    SetCurrentDirectoryA(started_in.c_str());

    programs_.remove();
    EXPECT_EQ(make(), "");
    EXPECT_TRUE(folder_entries(started_in).empty());

    // 246 characters, the backslash and "VOK Terminal" make 259.
    std::string fits = programs_dir_ + "\\" + std::string(245 - programs_dir_.size(), 'f');
    ASSERT_EQ(fits.size(), 246u);
    programs_.set(fits);
    const ShortcutRow none[] = {{nullptr, nullptr, nullptr, nullptr, nullptr}};
    EXPECT_EQ(make(none), fits + "\\VOK Terminal");
    programs_.set(fits + "g");
    EXPECT_EQ(make(), "");

    EXPECT_TRUE(folder_entries(started_in).empty());
    SetCurrentDirectoryA(previous);
    remove_tree(started_in);
}

// The log names every row in the table's order, each made, skipped or
// failed, and one row that cannot be saved fails the group while the rows
// after it are still made.
TEST_F(Group, LogsEveryRowInTheTablesOrderAndAFailedRowFailsTheGroup)
{
    CreateDirectoryA(group_.c_str(), nullptr);
    // A folder where a link's file would go: the link cannot be saved.
    CreateDirectoryA((group_ + "\\Blocked.LNK").c_str(), nullptr);
    std::string long_title(250, 't');
    const ShortcutRow table[] = {
        {"First", "!Readme.txt", "", "", ""},
        {"Blocked", "!Vok.exe", "", "", ""},
        {long_title.c_str(), "!Develop.txt", "", "", ""},
        {"Web", "~http://www.norvik.example/", "", "", ""},
        {"Last", "!Versions.txt", "", "", ""},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    std::string log_file = programs_dir_ + "\\shortcuts.log";
    ASSERT_EQ(log_open(log_file.c_str()), 1);
    char out[PATH_SIZE];
    EXPECT_FALSE(create_shortcuts_from(table, install_dir_.c_str(), out));
    log_close();
    EXPECT_EQ(out, group_);

    std::vector<std::string> lines;
    std::istringstream log(read_text(log_file));
    for (std::string line; std::getline(log, line);) {
        // "YYYY-MM-DD HH:MM:SS " and the line's CR go.
        ASSERT_GT(line.size(), 21u) << line;
        lines.push_back(line.substr(20, line.size() - 21));
    }
    const std::string dir = install_dir_;
    const std::vector<std::string> expected = {
        "Start-menu group: " + group_,
        "Shortcut made: " + group_ + "\\First.LNK -> " + dir + "\\Readme.txt  (in " + dir + ")",
        "Shortcut " + group_ + "\\Blocked.LNK not saved",
        "Shortcut for !Develop.txt skipped: a name or path would be longer than 259 characters",
        "Internet shortcut made: " + group_ + "\\Web.URL -> http://www.norvik.example/",
        "Shortcut made: " + group_ + "\\Last.LNK -> " + dir + "\\Versions.txt  (in " + dir + ")",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(read_link(group_ + "\\First.LNK").loaded);
    EXPECT_TRUE(read_link(group_ + "\\Last.LNK").loaded);
    EXPECT_NE(read_text(group_ + "\\Web.URL").find("[InternetShortcut]"), std::string::npos);
}

} // namespace
