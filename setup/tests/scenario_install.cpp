// GUI scenarios of the install transaction: a full installation of a test
// SETUP.FIL, a reinstall over an earlier version, members held open (the
// retry question, yes and no), a missing SETUP.FIL and a damaged member,
// and the configuration carried over from an earlier home.  What the
// archives hold and what is checked from outside (bytes, times, the step
// log's bar positions) is in scenarios_install.py; here the driver walks the
// assistant, answers the questions, holds files open and reads back the
// registry, the attributes and the links.
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "resources.h"

namespace
{

const char RETRY_QUESTION[] = "Error when copying file %s. Please make sure that the file is "
                              "currently not in use. \r\n\r\nRetry?";
const char INSTALL_FAILED[] = "An error occurred during install - installation aborted!";
const char COPY_QUESTION[] = "An existing VOK installation was detected in %s. \r\n\r\nDo you "
                             "want to copy the configuration to the new directory?";
const char COPY_COMPLETE[] = "Copy Complete";

const char UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK4";
const char EARLIER_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK";
const char REXX_KEY[] = "Software\\Enterprise Alternatives\\REXX\\ExecOptions";
const char SHELL_FOLDERS[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The group's links and the file each one's target names in the
// installation directory; the last is the Internet shortcut.
struct LinkFile {
    const char *name;
    const char *target;
};
const LinkFile LINK_FILES[] = {
    {"VOK.LNK", "Vok.exe"},
    {"Readme.LNK", "Readme.txt"},
    {"Order VOK.LNK", "order\\Order.exe"},
    {"Feature List.LNK", "Features.txt"},
    {"Known Problems.LNK", "Problems.txt"},
    {"Order Info.LNK", "Register.txt"},
    {"Developers Readme.LNK", "Develop.txt"},
    {"Version History.LNK", "Versions.txt"},
    {"VOK Online Help.LNK", "vok.hlp"},
};
const char INTERNET_SHORTCUT[] = "VOK Homepage.URL";
const char MAKER_ADDRESS[] = "http://www.norvik.example/";

// The target a shell link file names, read through the shell's own link
// object; empty when it cannot be read.
std::string link_target(const std::string &path)
{
    std::string target;
    CoInitialize(nullptr);
    IShellLinkA *link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void **>(&link)))) {
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            wchar_t wide[MAX_PATH];
            MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
            char found[MAX_PATH] = "";
            if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
                SUCCEEDED(link->GetPath(found, MAX_PATH, nullptr, 0)))
                target = found;
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return target;
}

std::string with_name(const char *pattern, const std::string &name)
{
    std::string text = pattern;
    std::size_t at = text.find("%s");
    return text.replace(at, 2, name);
}

// The step log goes into the distribution directory, where the Linux side
// reads it.
bool start_logged()
{
    SetEnvironmentVariableA("VOK_SETUP_LOG", join(driver.dist_dir, "setup.log").c_str());
    return start_setup();
}

// Welcome page, directory page with dir typed into its field, Next.  A
// question may come before the copying page (the configuration copy); the
// caller answers it.
bool type_directory(const char *dir)
{
    if (!go(ID_NEXT, DLG_DIRECTORY)) {
        check(false, "Next on 1001 loads page 1002");
        return false;
    }
    HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dir));
    check_text(field, dir, "the directory field");
    click(button(ID_NEXT));
    return true;
}

bool reach_copying_page()
{
    bool arrived = wait_for([] { return current_page() == DLG_COPYING; });
    check(arrived, "Next on 1002 loads the copying page");
    return arrived;
}

// Waits for the end of the transaction: the subtitle reads "Copy Complete"
// and Cancel is enabled again.
bool wait_transaction_end(int milliseconds = 90000)
{
    bool ended = wait_for(
        [] {
            return window_text(button(ID_SUBTITLE)) == COPY_COMPLETE &&
                   IsWindowEnabled(button(ID_CANCEL));
        },
        milliseconds);
    check(ended, "the transaction ends with the subtitle \"%s\"", COPY_COMPLETE);
    settle();
    return ended;
}

void check_buttons_disabled(const char *when)
{
    check(!IsWindowEnabled(button(ID_BACK)) && !IsWindowEnabled(button(ID_NEXT)) &&
              !IsWindowEnabled(button(ID_CANCEL)),
          "%s: Back, Next and Cancel are disabled", when);
}

void check_only_cancel(const char *when)
{
    check(!IsWindowEnabled(button(ID_BACK)) && !IsWindowEnabled(button(ID_NEXT)) &&
              IsWindowEnabled(button(ID_CANCEL)),
          "%s: only Cancel is enabled", when);
}

void check_copying_texts()
{
    check_text(button(ID_TITLE), "Copying Files", "the copying page's title");
    check_text(GetDlgItem(current_page_window(), ID_LINE_1), "", "the copying page's line");
}

void expect_box(const char *text, int button_id, const char *shot)
{
    HWND box = wait_for_box_saying(text, 60000);
    answer_box(box, text, button_id, shot);
}

bool key_exists(HKEY root, const char *key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

void check_string_value(const char *value, const std::string &expected)
{
    std::string data;
    DWORD type = 0;
    bool found = read_registry(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, value, &data, &type);
    // The data holds the text and its terminating NUL.
    check(found && type == REG_SZ && data == expected + std::string(1, '\0'),
          "uninstall value %s is REG_SZ \"%s\" with its NUL (found %d, type %lu, %u bytes: "
          "\"%s\")",
          value, expected.c_str(), found, static_cast<unsigned long>(type),
          static_cast<unsigned>(data.size()), data.c_str());
}

void check_rexx_value()
{
    std::string data;
    DWORD type = 0;
    bool found = read_registry(HKEY_CURRENT_USER, REXX_KEY, "GlobalSCBs", &data, &type);
    check(found && type == REG_DWORD && data == std::string(4, '\0'),
          "HKCU REXX GlobalSCBs is the REG_DWORD 0 (found %d, type %lu, %u bytes)", found,
          static_cast<unsigned long>(type), static_cast<unsigned>(data.size()));
}

// The group create_shortcuts makes: the Programs folder and "VOK Terminal".
std::string expected_group()
{
    std::string programs;
    if (!read_registry(HKEY_CURRENT_USER, SHELL_FOLDERS, "Programs", &programs))
        return "";
    programs = programs.c_str();
    char expanded[MAX_PATH];
    ExpandEnvironmentStringsA(programs.c_str(), expanded, sizeof(expanded));
    return join(expanded, "VOK Terminal");
}

// The uninstall entry's eight values and the REXX value, then the links.
void check_completion(const std::string &dir)
{
    std::string separator = !dir.empty() && dir.back() == '\\' ? "" : "\\";
    check_string_value("DisplayName", "VOK/Pro 4.05");
    check_string_value("DisplayVersion", "4.05");
    check_string_value("Publisher", "Norvik Innovative Software");
    check_string_value("URLInfoAbout", MAKER_ADDRESS);
    check_string_value("Version", "4.05");
    check_string_value("UninstallString", "\"" + dir + separator + "setup.exe\" -remove");
    check_string_value("UninstallPath", dir);
    check_rexx_value();

    std::string group = expected_group();
    check(file_exists(group), "the Start-menu group %s exists", group.c_str());
    check_string_value("UninstallStartmenu", group);
    for (const LinkFile &link : LINK_FILES) {
        std::string target = link_target(join(group, link.name));
        std::string expected = join(dir, link.target);
        check(_stricmp(target.c_str(), expected.c_str()) == 0, "link %s points to %s (%s)",
              link.name, expected.c_str(), target.c_str());
    }
    std::string shortcut;
    check(read_file(join(group, INTERNET_SHORTCUT), &shortcut) &&
              shortcut.find(std::string("URL=") + MAKER_ADDRESS) != std::string::npos,
          "%s holds the address %s", INTERNET_SHORTCUT, MAKER_ADDRESS);
}

void check_nothing_written()
{
    check(!key_exists(HKEY_LOCAL_MACHINE, UNINSTALL_KEY), "no uninstall entry was written");
    check(!read_registry(HKEY_CURRENT_USER, REXX_KEY, "GlobalSCBs", nullptr),
          "no REXX value was written");
    check(!file_exists(expected_group()), "no Start-menu group was made");
}

void check_attributes(const std::string &path, DWORD expected, const char *what)
{
    DWORD shown = GetFileAttributesA(path.c_str());
    check(shown == expected, "%s has attributes %#lx (shown %#lx)", what,
          static_cast<unsigned long>(expected), static_cast<unsigned long>(shown));
}

// Writes "relative path<TAB>attributes in hex" for every file and folder
// below dir into out, for the Linux side to compare with the archive.
void list_attributes(const std::string &dir, const std::string &prefix, FILE *out)
{
    for_each_entry(dir, [&](const WIN32_FIND_DATAA &entry) {
        std::string name = entry.cFileName;
        std::fprintf(out, "%s%s\t%lx\n", prefix.c_str(), name.c_str(),
                     static_cast<unsigned long>(GetFileAttributesA(join(dir, name).c_str())));
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            list_attributes(join(dir, name), prefix + name + "/", out);
    });
}

void save_attributes(const std::string &dir)
{
    FILE *out = std::fopen(join(driver.dist_dir, "attributes.txt").c_str(), "w");
    if (!out)
        return;
    list_attributes(dir, "", out);
    std::fclose(out);
}

// The last bar position the step log says was sent, -1 before any.
long last_logged_percent()
{
    std::string log;
    if (!read_file(join(driver.dist_dir, "setup.log"), &log))
        return -1;
    const std::string mark = "progress bar at ";
    std::size_t at = log.rfind(mark);
    return at == std::string::npos ? -1 : std::atol(log.c_str() + at + mark.size());
}

// The bar's own position (its window's first 32-bit value) is what the log
// says was sent last.
void check_bar_position(const char *when)
{
    HWND bar = GetDlgItem(current_page_window(), ID_PROGRESS);
    long shown = static_cast<long>(GetWindowLongA(bar, 0));
    long logged = last_logged_percent();
    check(bar && logged >= 0 && shown == logged,
          "%s: the bar stands at %ld%%, the position sent last (%ld%%)", when, shown, logged);
}

// Ends the assistant from a page before the finish page: Cancel, then No
// to the question whether to go on.
void close_assistant()
{
    cancel_and_answer(false, nullptr);
    bool ended = setup_ended(10000);
    check(ended && exit_status() == 0, "the assistant closes and the program ends with 0");
    stop_setup();
}

HANDLE hold_open(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    check(file != INVALID_HANDLE_VALUE, "the driver holds %s open without sharing", path.c_str());
    return file;
}

} // namespace

// Every method, subfolders, attributes, more than 250 members, the runtime
// files and the obsolete files, the registry and the links.
GUI_SCENARIO(install_full)
{
    // Longer than 100 characters: the engine must get it whole.
    const std::string dir = "C:\\VokTest\\Install Dir with a name longer than one hundred "
                            "characters, which fixed argument slots would cut\\Vok";
    if (!start_logged() || !type_directory(dir.c_str()) || !reach_copying_page())
        return;
    check_copying_texts();
    screenshot("copying");
    if (!wait_transaction_end())
        return;
    check(!find_setup_dialog(driver.frame), "no message box was shown");
    check_buttons("1003 after success", BACK_ENABLED);
    check_bar_position("after the last member");
    screenshot("copy-complete");

    check_completion(dir);
    const DWORD archive = FILE_ATTRIBUTE_ARCHIVE;
    check_attributes(join(dir, "VOK.EXE"), archive, "VOK.EXE");
    check_attributes(join(dir, "flags\\readonly.txt"), archive | FILE_ATTRIBUTE_READONLY,
                     "the read-only member");
    check_attributes(join(dir, "flags\\hidden.dat"), archive | FILE_ATTRIBUTE_HIDDEN,
                     "the hidden member");
    check_attributes(join(dir, "flags\\system.sys"), archive | FILE_ATTRIBUTE_SYSTEM,
                     "the system member");
    check_attributes(join(dir, "order"), FILE_ATTRIBUTE_DIRECTORY, "the folder member order/");
    // Every member's attributes are compared with the archive's by the
    // Linux side.
    save_attributes(dir);

    check(go(ID_NEXT, DLG_ADVERT), "Next after the transaction loads page 1004");
    close_assistant();
}

// A reinstall over an earlier version: its uninstall entry and group are
// retired, the user's configuration stays, the rest is replaced; Back from
// page 1004 runs the whole transaction again.
GUI_SCENARIO(install_again)
{
    const std::string dir = "C:\\Vok";
    check(write_registry_string(HKEY_LOCAL_MACHINE, EARLIER_KEY, "UninstallStartmenu",
                                "C:\\OldGroup\\VOK 3"),
          "the earlier version's uninstall entry is in the registry");
    if (!start_logged() || !type_directory(dir.c_str()) || !reach_copying_page())
        return;
    if (!wait_transaction_end())
        return;
    check(!find_setup_dialog(driver.frame), "no question: the directory holds the product");
    check(!key_exists(HKEY_LOCAL_MACHINE, EARLIER_KEY), "the earlier uninstall entry is deleted");
    check_completion(dir);

    check(go(ID_NEXT, DLG_ADVERT), "Next after the transaction loads page 1004");
    check(go(ID_BACK, DLG_COPYING), "Back on page 1004 enters the copying page again");
    check_copying_texts();
    if (!wait_transaction_end())
        return;
    check_buttons("1003 after the second transaction", BACK_ENABLED);
    check_attributes(join(dir, "bin\\readonly.dat"),
                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY,
                     "the read-only member, replaced twice,");
    check_completion(dir);
    close_assistant();
}

// Two members held open: the first is released and retried, the second is
// refused.
GUI_SCENARIO(install_retry)
{
    const std::string dir = "C:\\VokRetry";
    HANDLE first = hold_open(join(dir, "bin\\first.dll"));
    HANDLE second = hold_open(join(dir, "bin\\second.dll"));
    if (!start_logged() || !type_directory(dir.c_str()) || !reach_copying_page()) {
        CloseHandle(first);
        CloseHandle(second);
        return;
    }
    check_copying_texts();
    check_text(button(ID_SUBTITLE), "Please wait while files are copied to your hard drive...",
               "the subtitle while copying");
    const std::string first_question = with_name(RETRY_QUESTION, "bin/first.dll");
    HWND box = wait_for_box_saying(first_question, 60000);
    check_buttons_disabled("while the retry question is open");
    // The question is moved below the frame for a moment, so that the
    // screenshot shows the page and its bar at work.
    RECT placed, frame;
    GetWindowRect(box, &placed);
    GetWindowRect(driver.frame, &frame);
    SetWindowPos(box, nullptr, placed.left, frame.bottom + 10, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
    check_bar_position("at the first question");
    screenshot("copying-at-work");
    SetWindowPos(box, nullptr, placed.left, placed.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
    CloseHandle(first);
    answer_box(box, first_question.c_str(), IDYES, "retry-question");

    const std::string second_question = with_name(RETRY_QUESTION, "bin/second.dll");
    box = wait_for_box_saying(second_question, 60000);
    check_bar_position("at the second question");
    answer_box(box, second_question.c_str(), IDNO, nullptr);
    expect_box(INSTALL_FAILED, IDOK, "install-aborted");
    CloseHandle(second);
    if (!wait_transaction_end())
        return;
    check_only_cancel("after No to the retry question");
    check_bar_position("after No");
    screenshot("after-abort");
    check_nothing_written();
    close_assistant();
}

// No SETUP.FIL: the failure text and nothing written.  Then an empty
// directory, refused the same way.  Then a SETUP.FIL with a member whose
// CRC does not match: the retry question for it, a retry that fails again,
// and No.
GUI_SCENARIO(install_failures)
{
    const std::string dir = "C:\\VokFail";
    if (!start_logged() || !type_directory(dir.c_str()) || !reach_copying_page())
        return;
    expect_box(INSTALL_FAILED, IDOK, "no-setup-fil");
    if (!wait_transaction_end())
        return;
    check_only_cancel("without SETUP.FIL");
    check(!file_exists(dir), "without SETUP.FIL the directory is not even made");
    check_nothing_written();
    close_assistant();

    check(MoveFileA(join(driver.dist_dir, "DAMAGED.FIL").c_str(),
                    join(driver.dist_dir, "SETUP.FIL").c_str()) != 0,
          "the damaged archive becomes SETUP.FIL");
    // An empty directory would put everything into the current drive's
    // root: the transaction refuses it.
    if (!start_logged() || !type_directory("") || !reach_copying_page())
        return;
    expect_box(INSTALL_FAILED, IDOK, nullptr);
    if (!wait_transaction_end())
        return;
    check_only_cancel("with an empty directory");
    check(!file_exists("C:\\good0.txt") && !file_exists("\\good0.txt") &&
              !file_exists(join(driver.dist_dir, "good0.txt")),
          "with an empty directory no member was extracted anywhere");
    check_nothing_written();
    close_assistant();

    if (!start_logged() || !type_directory(dir.c_str()) || !reach_copying_page())
        return;
    std::string question = with_name(RETRY_QUESTION, "damaged.bin");
    expect_box(question.c_str(), IDYES, "damaged-member");
    expect_box(question.c_str(), IDNO, nullptr);
    expect_box(INSTALL_FAILED, IDOK, nullptr);
    if (!wait_transaction_end())
        return;
    check_only_cancel("after the damaged member");
    check_nothing_written();
    close_assistant();
}

// The profile names an earlier home; the new directory holds no marker, so
// the configuration is offered and carried over, and the earlier version's
// entry is left alone.
GUI_SCENARIO(install_configuration)
{
    // Typed with a final backslash: the uninstall command gets a single one.
    const std::string dir = "C:\\Programs\\Norvik\\NewVok\\";
    SetEnvironmentVariableA("PX_PROFILE", join(driver.dist_dir, "profile.ini").c_str());
    check(
        write_registry_string(HKEY_LOCAL_MACHINE, EARLIER_KEY, "UninstallStartmenu", "C:\\OldVok"),
        "an earlier version's uninstall entry is in the registry");
    if (!start_logged() || !type_directory(dir.c_str()))
        return;
    expect_box(with_name(COPY_QUESTION, "C:\\OldVok").c_str(), IDYES, nullptr);
    if (!reach_copying_page() || !wait_transaction_end())
        return;
    check_buttons("1003 after success", BACK_ENABLED);
    check(key_exists(HKEY_LOCAL_MACHINE, EARLIER_KEY),
          "without a marker in the new directory the earlier entry stays");
    check(file_exists("C:\\OldVok\\VOK.EXE"), "the earlier home's files stay");
    check_completion(dir);
    close_assistant();
}

// Three members of 0 bytes (a total of 0): they install and the completion
// steps run.  Then an archive without members, which the engine lists with
// a warning: a warning fails the transaction like an error.
GUI_SCENARIO(install_empty)
{
    const std::string dir = "C:\\VokEmpty";
    if (!start_logged() || !type_directory(dir.c_str()) || !reach_copying_page() ||
        !wait_transaction_end())
        return;
    check(!find_setup_dialog(driver.frame), "members without bytes install without a question");
    check_buttons("1003 after members without bytes", BACK_ENABLED);
    check_completion(dir);
    close_assistant();

    check(MoveFileExA(join(driver.dist_dir, "NOMEMBERS.FIL").c_str(),
                      join(driver.dist_dir, "SETUP.FIL").c_str(), MOVEFILE_REPLACE_EXISTING) != 0,
          "an archive without members becomes SETUP.FIL");
    if (!start_logged() || !type_directory(dir.c_str()) || !reach_copying_page())
        return;
    expect_box(INSTALL_FAILED, IDOK, nullptr);
    if (!wait_transaction_end())
        return;
    check_only_cancel("after a listing with a warning");
    close_assistant();
}
