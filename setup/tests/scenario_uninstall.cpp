// GUI scenarios of the uninstall mode (SETUP.EXE -remove): an installation
// prepared by hand (files, the Start-menu group, the uninstall entry) that
// No leaves alone and Yes removes, keeping the user's configuration files
// and the other subfolders; a second run that finds nothing; and uninstall
// entries whose path is missing or names no installation directory, which
// must delete nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "resources.h"

namespace
{

const char UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK4";
const char INSTALL_DIR[] = "C:\\Program Files\\Vok";

const char REFUSED[] = "VOK was not removed: the recorded installation directory is not a full "
                       "path, or it is a drive root or the Windows, system or program files "
                       "folder, where VOK cannot be installed. \r\n\r\nNothing was removed.";

// The files of the prepared installation, relative to its directory, and
// whether the uninstall must leave them.
struct InstalledFile {
    const char *name;
    bool stays;
};
const InstalledFile installed_files[] = {
    {"Vok.exe", false},
    {"Readme.txt", false},
    {"PAVXWIN.DLL", false},
    {"PHONEBK", true},
    {"STANDARD.VOK", true},
    {"standard.vtr", true}, // a configuration file written in lower case
    {"Faxcall.Vrx", true},
    {"STANDARD.TXT", false}, // STANDARD with an extension not in the list
    {"STANDARD", false},
    {"PHONEBK.BAK", false},    // begins with a preserved name
    {"MYSTANDARD.VOK", false}, // ends with one: only whole names count
    {"OPTIONS\\colours.cfg", true},
    {"SCRIPT\\login.vrx", true},
    {"log\\session.log", true},
    {"order\\Order.exe", false},
    {"order\\order.txt", false},
};
const char *const group_files[] = {"VOK.LNK", "Readme.LNK", "Order VOK.LNK", "VOK Homepage.URL"};

std::string content_of(const char *name)
{
    return std::string("the file ") + name + "\r\n";
}

std::string programs_folder()
{
    std::string folder;
    read_registry(HKEY_CURRENT_USER,
                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                  "Programs", &folder);
    if (!folder.empty() && folder.back() == '\0')
        folder.pop_back();
    return folder;
}

std::string group_folder()
{
    return join(programs_folder(), "VOK Terminal");
}

void make_group()
{
    std::string group = group_folder();
    CreateDirectoryA(group.c_str(), nullptr);
    for (const char *name : group_files)
        write_file(join(group, name), content_of(name));
}

void prepare_installation()
{
    CreateDirectoryA(INSTALL_DIR, nullptr);
    for (const char *folder : {"OPTIONS", "SCRIPT", "log", "order"})
        CreateDirectoryA(join(INSTALL_DIR, folder).c_str(), nullptr);
    for (const InstalledFile &file : installed_files)
        write_file(join(INSTALL_DIR, file.name), content_of(file.name));
    make_group();
    std::string command = std::string("\"") + INSTALL_DIR + "\\setup.exe\" -remove";
    bool written =
        write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "DisplayName", "VOK/Pro 4.05") &&
        write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString",
                              command.c_str()) &&
        write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallPath", INSTALL_DIR) &&
        write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallStartmenu",
                              group_folder().c_str());
    check(written, "the uninstall entry of the prepared installation is written");
}

bool key_exists()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool file_holds(const std::string &path, const std::string &expected)
{
    std::string data;
    return read_file(path, &data) && data == expected;
}

// Every file of the installation and the group is still there, unchanged.
void check_untouched(const char *when)
{
    int missing = 0;
    for (const InstalledFile &file : installed_files) {
        if (!file_holds(join(INSTALL_DIR, file.name), content_of(file.name))) {
            note("%s: %s changed or missing", when, file.name);
            ++missing;
        }
    }
    for (const char *name : group_files) {
        if (!file_holds(join(group_folder(), name), content_of(name))) {
            note("%s: group file %s changed or missing", when, name);
            ++missing;
        }
    }
    check(missing == 0, "%s: every file of the installation and the group is untouched", when);
}

// Starts SETUP.EXE -remove, checks the question and answers it.
void start_and_answer(bool yes, const char *shot)
{
    if (!start_setup("-remove", false))
        return;
    HWND box = wait_for_box_saying(UNINSTALL_QUESTION, 20000);
    check(box != nullptr, "-remove asks first");
    if (!box)
        return;
    HWND no = GetDlgItem(box, IDNO);
    check(GetDlgItem(box, IDYES) && no && is_default(no),
          "the question has Yes and No, No being the default");
    answer_box(box, UNINSTALL_QUESTION, yes ? IDYES : IDNO, shot);
}

void check_ended(const char *when)
{
    bool ended = setup_ended(10000);
    DWORD status = exit_status();
    check(ended && status == 0, "%s: the program ends with status 0 (%lu)", when,
          static_cast<unsigned long>(status));
    stop_setup();
}

// Answers Yes, expects one report with text and the path line, and the end.
void run_to_report(const std::string &expected, const char *shot, const char *when)
{
    start_and_answer(true, nullptr);
    HWND report = wait_for_box_saying(expected, 15000);
    check(report && !GetDlgItem(report, IDNO), "%s: a report with one button follows", when);
    if (report)
        answer_box(report, expected.c_str(), IDOK, shot);
    check_ended(when);
}

std::string with_path(const char *text, const std::string &path)
{
    return std::string(text) + "\r\n(" + path + ")";
}

} // namespace

// No leaves everything; Yes, from the installed copy of SETUP.EXE, removes
// the program files and keeps the configuration; a second run finds
// nothing.
GUI_SCENARIO(uninstall_remove)
{
    prepare_installation();
    std::string installed_setup = join(INSTALL_DIR, "SETUP.EXE");
    check(CopyFileA(driver.setup_path.c_str(), installed_setup.c_str(), FALSE) != 0,
          "SETUP.EXE is copied into the installation directory");

    start_and_answer(false, "uninstall-question");
    check_ended("after No");
    check_untouched("after No");
    check(key_exists(), "after No: the uninstall entry stays");

    // As the uninstall command registered for the product starts it.
    std::string dist_setup = driver.setup_path;
    driver.setup_path = installed_setup;
    start_and_answer(true, nullptr);
    const std::string report_text = with_path(UNINSTALL_REPORT, INSTALL_DIR);
    HWND report = wait_for_box_saying(report_text, 15000);
    check(report != nullptr, "Yes: the report follows");
    if (report) {
        // The deletions are done before the report, the key is deleted after it.
        int wrong = 0;
        for (const InstalledFile &file : installed_files) {
            bool there = file_holds(join(INSTALL_DIR, file.name), content_of(file.name));
            if (there != file.stays) {
                note("%s is %s", file.name, there ? "still there" : "gone");
                ++wrong;
            }
        }
        check(wrong == 0, "program files are deleted, configuration files and other subfolders "
                          "kept byte for byte");
        check(!file_exists(join(INSTALL_DIR, "order")), "the folder order is emptied and removed");
        check(!file_exists(group_folder()), "the Start-menu group is emptied and removed");
        check(file_exists(INSTALL_DIR), "the installation directory itself stays");
        // The running copy cannot delete itself under Windows; Wine may let it.
        note("the running SETUP.EXE %s", file_exists(installed_setup) ? "stays" : "was deleted");
        check(key_exists(), "the uninstall entry is still there while the report shows");
        answer_box(report, report_text.c_str(), IDOK, "uninstall-report");
    }
    check_ended("after Yes");
    check(!key_exists(), "after Yes: the uninstall entry is deleted");
    driver.setup_path = dist_setup;

    // A second run: the entry is gone, so nothing is touched.
    make_group();
    run_to_report(NOTHING_FOUND, "uninstall-nothing-found", "second run");
    check(file_holds(join(INSTALL_DIR, "PHONEBK"), content_of("PHONEBK")) &&
              file_holds(join(INSTALL_DIR, "OPTIONS\\colours.cfg"),
                         content_of("OPTIONS\\colours.cfg")),
          "second run: the kept files are still there");
    check(file_holds(join(group_folder(), "VOK.LNK"), content_of("VOK.LNK")),
          "second run: a group folder made since is not touched");
    check(!key_exists(), "second run: no uninstall entry is created");
}

// Entries without an installation path, or with a path that no
// installation can have: nothing is deleted, the report says why, the
// entry stays.  Each case puts a file into the folder that the path would
// have emptied.
GUI_SCENARIO(uninstall_refused)
{
    make_group();
    const std::string canary_name = "vok_canary.txt";
    const std::string canary_text = "must stay\r\n";
    char windows[MAX_PATH] = "";
    char system[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    std::string relative = join(driver.dist_dir, "Vok");
    for (const std::string &folder :
         {std::string("C:\\"), std::string(windows), std::string(system),
          std::string("C:\\Program Files"), relative}) {
        CreateDirectoryA(folder.c_str(), nullptr);
        check(write_file(join(folder, canary_name), canary_text), "a file is put into %s",
              folder.c_str());
    }

    // No entry at all, started in a folder of drive C: (an empty path
    // would have named the root of the current drive).
    std::string dist_dir = driver.dist_dir;
    driver.dist_dir = "C:\\users";
    run_to_report(NOTHING_FOUND, nullptr, "no entry");
    check(!key_exists(), "no entry: none is created");
    // An entry with an empty path but a group.
    write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallPath", "");
    write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallStartmenu",
                          group_folder().c_str());
    run_to_report(NOTHING_FOUND, nullptr, "empty path");
    check(key_exists(), "empty path: the entry stays");
    driver.dist_dir = dist_dir;

    // Paths of folders that are no installation directory, in the forms a
    // damaged or forged entry may hold them.
    std::string windows_upper = windows;
    for (char &c : windows_upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The 8.3 form of the program-files folder, where the system makes one.
    char short_form[MAX_PATH] = "";
    GetShortPathNameA("C:\\Program Files", short_form, MAX_PATH);
    note("the short form of C:\\Program Files is \"%s\"", short_form);
    const std::string refused_paths[] = {
        short_form,
        "C:\\",
        "c:/",
        "C:\\Vok\\..",
        windows_upper + "\\",
        std::string(system),
        "C:\\Program Files",
        "\\",
        "Vok",
        "C:Vok",
    };
    for (const std::string &path : refused_paths) {
        write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallPath", path.c_str());
        std::string when = "path \"" + path + "\"";
        run_to_report(with_path(REFUSED, path),
                      path == "C:\\Program Files" ? "uninstall-refused" : nullptr, when.c_str());
        check(key_exists(), "%s: the entry stays", when.c_str());
    }

    for (const std::string &folder :
         {std::string("C:\\"), std::string(windows), std::string(system),
          std::string("C:\\Program Files"), relative})
        check(file_holds(join(folder, canary_name), canary_text), "the file in %s stays",
              folder.c_str());
    int missing = 0;
    for (const char *name : group_files)
        missing += !file_holds(join(group_folder(), name), content_of(name));
    check(missing == 0, "the Start-menu group named by the entries is untouched");

    // A real installation whose entry names the Programs folder itself as
    // its group: the installation goes, the user's other shortcuts stay.
    std::string dir = "C:\\Program Files\\Vok2";
    CreateDirectoryA(dir.c_str(), nullptr);
    write_file(join(dir, "Vok.exe"), content_of("Vok.exe"));
    std::string programs = programs_folder();
    write_file(join(programs, "Other program.lnk"), content_of("Other program.lnk"));
    write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallPath", dir.c_str());
    write_registry_string(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallStartmenu",
                          (programs + "\\").c_str());
    run_to_report(with_path(UNINSTALL_REPORT, dir), nullptr, "group is the Programs folder");
    check(!file_exists(join(dir, "Vok.exe")), "the program file of that installation is deleted");
    check(file_holds(join(programs, "Other program.lnk"), content_of("Other program.lnk")),
          "a shortcut in the Programs folder itself stays");
    check(!key_exists(), "that entry is deleted");
}
