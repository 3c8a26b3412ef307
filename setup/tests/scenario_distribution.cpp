// GUI scenarios of whole installations of the built distribution
// (build-win/dist, copied into the scenario's distribution directory by
// scenarios_distribution.py): the main job's walk on the default directory
// with its report and the uninstall run twice, a typed directory with
// blanks and non-ASCII letters, a reinstall over user-changed configuration
// files, and a configuration carried over from an installation that the
// profile names.  The driver walks the assistant as a user would and prints
// what it sees; the installed tree, the registry and the links are compared
// with the distribution from Linux afterwards (and here with the archive as
// Python's zipfile extracted it, where a scenario goes on past the state).
//
// install_bench is no test (the build makes no CTest test of it): the
// benchmark bench/install_bench.py runs it to time the install transaction
// against one kextra.exe extraction of the same archive.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver.h"
#include "resources.h"

namespace
{

const char UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK4";
const char SHELL_FOLDERS[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char COPY_COMPLETE[] = "Copy Complete";
const char COPY_QUESTION[] = "An existing VOK installation was detected in %s. \r\n\r\nDo you "
                             "want to copy the configuration to the new directory?";

// The directories typed on the directory page; scenarios_distribution.py
// names the same ones.  The typed one holds blanks and letters of the
// Windows ANSI code page outside ASCII (e acute, u umlaut).
const char TYPED_DIR[] = "C:\\Mes Programmes\\VOK T\xE9l\xE9"
                         "com f\xFCr alle";
const char OLD_HOME[] = "C:\\OldVok";
const char NEW_HOME[] = "C:\\Norvik\\VOK 4";

// The files a user changes after the first installation; the new contents
// are in the distribution directory's folder "user" (prepared from Linux).
const char *const USER_CHANGED[] = {"PHONEBK",           "STANDARD.VOK",
                                    "STANDARD.VTR",      "OPTIONS\\MODEM.OPT",
                                    "SCRIPT\\LOGIN.VRX", "OPTIONS\\MINE.OPT"};

std::string with_text(const char *pattern, const std::string &text)
{
    std::string out = pattern;
    return out.replace(out.find("%s"), 2, text);
}

std::string trimmed(std::string text)
{
    // Registry strings come with their terminating NUL.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// --- Files -----------------------------------------------------------------

struct FileEntry {
    std::string name; // relative to the walked directory, '\' between parts
    unsigned long long size;
};

void walk_tree(const std::string &dir, const std::string &prefix, std::vector<FileEntry> *out)
{
    for_each_entry(dir, [&](const WIN32_FIND_DATAA &found) {
        std::string name = found.cFileName;
        std::string relative = prefix.empty() ? name : prefix + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            walk_tree(join(dir, name), relative, out);
        else
            out->push_back({relative, (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) |
                                          found.nFileSizeLow});
    });
    std::sort(out->begin(), out->end(),
              [](const FileEntry &a, const FileEntry &b) { return a.name < b.name; });
}

std::vector<FileEntry> tree(const std::string &dir)
{
    std::vector<FileEntry> files;
    walk_tree(dir, "", &files);
    return files;
}

unsigned long long total_bytes(const std::vector<FileEntry> &files)
{
    unsigned long long total = 0;
    for (const FileEntry &file : files)
        total += file.size;
    return total;
}

bool same_name(const std::string &a, const std::string &b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

// The installed tree holds every file of the archive as Python's zipfile
// extracted it (WORK\expected) and the documentation and SETUP.EXE of the
// distribution directory, byte for byte, and nothing else.
void compare_with_distribution(const std::string &dir)
{
    std::string expected_dir = join(driver.dist_dir, "..\\expected");
    std::vector<std::pair<std::string, std::string>> expected; // installed name, source
    for (const FileEntry &file : tree(expected_dir))
        expected.push_back({file.name, join(expected_dir, file.name)});
    check(expected.size() > 10, "the archive as Python's zipfile extracted it holds %u files",
          static_cast<unsigned>(expected.size()));
    for (const char *name : {"Develop.txt", "Versions.txt", "Problems.txt", "Register.txt",
                             "Features.txt", "Readme.txt", "SETUP.EXE"})
        expected.push_back({name, join(driver.dist_dir, name)});
    int wrong = 0;
    for (const auto &file : expected) {
        std::string want, got;
        if (!read_file(file.second, &want) || !read_file(join(dir, file.first), &got) ||
            want != got) {
            note("%s differs from the distribution or is missing", file.first.c_str());
            ++wrong;
        }
    }
    check(wrong == 0, "all %u files of the distribution are installed byte for byte",
          static_cast<unsigned>(expected.size()));
    int extra = 0;
    for (const FileEntry &file : tree(dir)) {
        bool known = std::any_of(expected.begin(), expected.end(),
                                 [&file](const auto &e) { return same_name(e.first, file.name); });
        if (!known) {
            note("%s is installed but not in the distribution", file.name.c_str());
            ++extra;
        }
    }
    check(extra == 0, "nothing else is installed");
}

// --- Registry and links ---------------------------------------------------

std::string group_folder()
{
    std::string programs;
    read_registry(HKEY_CURRENT_USER, SHELL_FOLDERS, "Programs", &programs);
    char expanded[MAX_PATH] = "";
    ExpandEnvironmentStringsA(trimmed(programs).c_str(), expanded, sizeof(expanded));
    return join(expanded, "VOK Terminal");
}

bool key_exists(HKEY root, const char *key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

void report_uninstall_entry()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        check(false, "the uninstall entry HKLM\\%s exists", UNINSTALL_KEY);
        return;
    }
    note("uninstall entry HKLM\\%s:", UNINSTALL_KEY);
    int values = 0;
    for (DWORD index = 0;; ++index) {
        char name[256];
        BYTE data[1024];
        DWORD name_size = sizeof(name), data_size = sizeof(data) - 1, type = 0;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data, &data_size) !=
            ERROR_SUCCESS)
            break;
        data[data_size] = 0;
        if (type == REG_SZ)
            note("  %-18s = \"%s\"", name, reinterpret_cast<char *>(data));
        else
            note("  %-18s (type %lu, %lu bytes)", name, static_cast<unsigned long>(type),
                 static_cast<unsigned long>(data_size));
        ++values;
    }
    RegCloseKey(key);
    // The eight of the assistant and the unattended removal's command.
    check(values == 9, "the uninstall entry holds 9 values (%d)", values);
}

// Target and working directory of a shell link, read through the shell's
// own link object.
bool read_link(const std::string &path, std::string *target, std::string *directory)
{
    IShellLinkA *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link))))
        return false;
    IPersistFile *file = nullptr;
    bool ok = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char text[MAX_PATH] = "";
            link->GetPath(text, MAX_PATH, nullptr, 0);
            *target = text;
            text[0] = 0;
            link->GetWorkingDirectory(text, MAX_PATH);
            *directory = text;
            ok = true;
        }
        file->Release();
    }
    link->Release();
    return ok;
}

std::string url_of(const std::string &path)
{
    std::string data;
    read_file(path, &data);
    std::size_t at = data.find("URL=");
    if (at == std::string::npos)
        return "";
    std::size_t end = data.find_first_of("\r\n", at);
    return data.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
}

void report_links(const std::string &dir)
{
    std::string group = group_folder();
    std::vector<FileEntry> links = tree(group);
    note("Start-menu group %s: %u links", group.c_str(), static_cast<unsigned>(links.size()));
    int broken = 0;
    for (const FileEntry &entry : links) {
        std::string path = join(group, entry.name);
        std::string target, directory;
        if (entry.name.size() > 4 && same_name(entry.name.substr(entry.name.size() - 4), ".URL")) {
            note("  %-22s -> %s", entry.name.c_str(), url_of(path).c_str());
            continue;
        }
        if (!read_link(path, &target, &directory)) {
            note("  %-22s cannot be read", entry.name.c_str());
            ++broken;
            continue;
        }
        note("  %-22s -> %s (in %s)", entry.name.c_str(), target.c_str(), directory.c_str());
        if (!file_exists(target) || target.compare(0, dir.size(), dir) != 0)
            ++broken;
    }
    check(links.size() == 10, "the group holds 10 links (%u)", static_cast<unsigned>(links.size()));
    check(broken == 0, "every shell link points at an installed file");
}

// --- Walking the assistant --------------------------------------------------

void note_page(const char *when)
{
    note("page %d%s: \"%s\" / \"%s\"", current_page(), when, window_text(button(ID_TITLE)).c_str(),
         window_text(button(ID_SUBTITLE)).c_str());
}

bool start_logged()
{
    SetEnvironmentVariableA("VOK_SETUP_LOG", join(driver.dist_dir, "setup.log").c_str());
    return start_setup();
}

bool wait_transaction_end()
{
    bool ended = wait_for(
        [] {
            return window_text(button(ID_SUBTITLE)) == COPY_COMPLETE &&
                   IsWindowEnabled(button(ID_CANCEL));
        },
        120000);
    check(ended, "the transaction ends with \"%s\"", COPY_COMPLETE);
    settle();
    return ended;
}

// Starts the setup from the distribution directory and walks the whole
// installation to Done.  dir is typed on the directory page (null: the
// proposal stays); question, when not empty, is the configuration question
// expected after Next, answered yes.  Screenshots get the prefix shot.
// Returns the installation directory, empty when the walk failed.
std::string install(const char *dir, const std::string &question, const char *shot)
{
    std::string name = shot;
    if (!start_logged())
        return "";
    note_page("");
    screenshot((name + "-welcome").c_str());
    if (!go(ID_NEXT, DLG_DIRECTORY)) {
        check(false, "Next on the welcome page shows the directory page");
        return "";
    }
    note_page("");
    HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
    note("proposed directory: %s", window_text(field).c_str());
    if (dir) {
        SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dir));
        note("typed directory:    %s", dir);
    }
    std::string chosen = window_text(field);
    screenshot((name + "-directory").c_str());
    click(button(ID_NEXT));
    if (!question.empty()) {
        HWND box = wait_for_box_saying(question, 20000);
        answer_box(box, question.c_str(), IDYES, (name + "-copy-question").c_str());
    }
    bool copying = wait_for([] { return current_page() == DLG_COPYING; }, 20000);
    check(copying, "Next on the directory page starts the copying page");
    if (!copying)
        return "";
    note_page("");
    if (!wait_transaction_end())
        return "";
    note_page(" at the end");
    check(!find_setup_dialog(driver.frame), "the transaction asked nothing and reported no error");
    check(IsWindowEnabled(button(ID_NEXT)) && IsWindowEnabled(button(ID_BACK)),
          "the transaction succeeded: Back and Next are enabled");
    screenshot((name + "-copied").c_str());
    if (!go(ID_NEXT, DLG_ADVERT)) {
        check(false, "Next shows the advertisement page");
        return "";
    }
    note_page("");
    screenshot((name + "-advert").c_str());
    if (!go(ID_NEXT, DLG_FINISH)) {
        check(false, "Next shows the finish page");
        return "";
    }
    note_page("");
    screenshot((name + "-finish").c_str());
    std::size_t before = shell_openings().size();
    click(button(ID_CANCEL));
    bool ended = setup_ended(15000);
    check(ended && exit_status() == 0, "Done ends the setup with status 0");
    stop_setup();
    std::string group = group_folder();
    bool opened = wait_for([before] { return shell_openings().size() > before; }, 10000);
    std::vector<std::string> openings = shell_openings();
    std::string what = opened ? openings[before].substr(0, openings[before].find('\t')) : "";
    check(opened && same_name(what, group), "Done opened the Start-menu group %s (opened: %s)",
          group.c_str(), what.c_str());
    return chosen;
}

// Starts a command line as the shell would, with the driver's record of
// the process, so that the message box helpers find its windows.
bool start_command(const std::string &command)
{
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    driver.frame = nullptr;
    SetEnvironmentVariableA("VOK_SETUP_LOG", join(driver.dist_dir, "setup.log").c_str());
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\", &startup,
                        &driver.process)) {
        check(false, "%s starts (error %lu)", command.c_str(), GetLastError());
        std::memset(&driver.process, 0, sizeof(driver.process));
        return false;
    }
    return true;
}

// Answers the uninstall question with Yes and the report with OK; the
// report must say expected.
// A message box's text on one line.
std::string one_line(HWND box)
{
    std::string text = box ? message_text(box) : "";
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += " / ";
        else if (c != '\r')
            out += c;
    }
    return out;
}

void answer_uninstall(const std::string &expected, const char *shot)
{
    HWND box = wait_for_box_saying(UNINSTALL_QUESTION, 20000);
    note("the uninstall asks: %s (the driver answers Yes)", one_line(box).c_str());
    answer_box(box, UNINSTALL_QUESTION, IDYES, (std::string(shot) + "-question").c_str());
    HWND report = wait_for_box_saying(expected, 20000);
    note("it reports: %s", one_line(report).c_str());
    answer_box(report, expected.c_str(), IDOK, (std::string(shot) + "-report").c_str());
    bool ended = setup_ended(15000);
    check(ended && exit_status() == 0, "the uninstall ends with status 0");
    stop_setup();
}

// The uninstall as the registered command starts it; prints what it
// removed and what it kept.
void uninstall(const std::string &dir)
{
    std::string command;
    read_registry(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString", &command);
    command = trimmed(command);
    std::string expected = "\"" + join(dir, "setup.exe") + "\" -remove";
    check(command == expected, "the registered uninstall command is %s (%s)", expected.c_str(),
          command.c_str());
    std::vector<FileEntry> before = tree(dir);
    std::string group = group_folder();
    unsigned links = static_cast<unsigned>(tree(group).size());
    note("uninstall: %s", command.c_str());
    if (!start_command(command))
        return;
    answer_uninstall(std::string(UNINSTALL_REPORT) + "\r\n(" + dir + ")", "uninstall");
    std::vector<FileEntry> after = tree(dir);
    std::vector<std::string> removed;
    for (const FileEntry &file : before) {
        bool stays = std::any_of(after.begin(), after.end(),
                                 [&file](const FileEntry &e) { return e.name == file.name; });
        if (!stays)
            removed.push_back(file.name);
    }
    note("the uninstall removed %u files of %u, the Start-menu group (%u links) %s, the "
         "uninstall entry %s:",
         static_cast<unsigned>(removed.size()), static_cast<unsigned>(before.size()), links,
         file_exists(group) ? "NOT removed" : "removed",
         key_exists(HKEY_LOCAL_MACHINE, UNINSTALL_KEY) ? "NOT deleted" : "deleted");
    for (const std::string &name : removed)
        note("  %s", name.c_str());
    note("it kept %u files (%llu bytes) in %s (the configuration, the other folders and the "
         "SETUP.EXE that ran, if the system kept it):",
         static_cast<unsigned>(after.size()), total_bytes(after), dir.c_str());
    for (const FileEntry &file : after)
        note("  %s (%llu bytes)", file.name.c_str(), file.size);
    check(!file_exists(group), "the Start-menu group is removed");
    check(!key_exists(HKEY_LOCAL_MACHINE, UNINSTALL_KEY), "the uninstall entry is deleted");
    check(!file_exists(join(dir, "Vok.exe")) && !file_exists(join(dir, "order")),
          "the program files and the folder order are removed");
}

void report_install(const std::string &dir)
{
    std::vector<FileEntry> files = tree(dir);
    note("installed %u files, %llu bytes, in %s:", static_cast<unsigned>(files.size()),
         total_bytes(files), dir.c_str());
    for (const FileEntry &file : files)
        note("  %s (%llu bytes)", file.name.c_str(), file.size);
    compare_with_distribution(dir);
    report_uninstall_entry();
    report_links(dir);
}

// The user's changes after an installation into dir.
void change_configuration(const std::string &dir)
{
    for (const char *name : USER_CHANGED) {
        std::string source = join(join(driver.dist_dir, "user"), name);
        check(CopyFileA(source.c_str(), join(dir, name).c_str(), FALSE) != 0, "the user changes %s",
              name);
    }
}

} // namespace

// The main job (scripts/run.sh runs it too): the whole installation on the
// default directory, a report of what it made, the uninstall as registered,
// and a second uninstall that finds nothing.
GUI_SCENARIO(main_job)
{
    CoInitialize(nullptr);
    std::string dir = install(nullptr, "", "install");
    if (!dir.empty()) {
        report_install(dir);
        uninstall(dir);
        note("a second uninstall, from the distribution's SETUP.EXE -remove:");
        if (start_setup("-remove", false))
            answer_uninstall(NOTHING_FOUND, "uninstall-again");
        check(file_exists(join(dir, "PHONEBK")), "the second uninstall leaves the kept files");
    }
    CoUninitialize();
}

// A typed directory with blanks and non-ASCII letters; checked from Linux.
GUI_SCENARIO(dist_typed_dir)
{
    note("ANSI code page %u", GetACP());
    std::string dir = install(TYPED_DIR, "", "typed");
    check(dir == TYPED_DIR, "the typed directory was taken as typed");
}

// A reinstall over an installation whose configuration the user changed;
// checked from Linux.
GUI_SCENARIO(dist_reinstall)
{
    std::string dir = install(nullptr, "", "first");
    if (dir.empty())
        return;
    change_configuration(dir);
    check(DeleteFileA(join(dir, "Vok.exe").c_str()) != 0, "the user deletes Vok.exe");
    install(nullptr, "", "again");
}

// An installation in OLD_HOME, changed by the user and named by the
// profile; the installation into NEW_HOME offers its configuration, and yes
// carries it over.  Checked from Linux.
GUI_SCENARIO(dist_profile_home)
{
    std::string dir = install(OLD_HOME, "", "old");
    if (dir.empty())
        return;
    change_configuration(dir);
    SetEnvironmentVariableA("PX_PROFILE", join(driver.dist_dir, "profile.ini").c_str());
    if (!start_logged())
        return;
    check(go(ID_NEXT, DLG_DIRECTORY), "the directory page is shown");
    check_text(GetDlgItem(current_page_window(), ID_DIRECTORY), OLD_HOME,
               "the proposal from the profile");
    cancel_and_answer(false, nullptr);
    check(setup_ended(10000), "the setup closes");
    stop_setup();
    install(NEW_HOME, with_text(COPY_QUESTION, OLD_HOME), "new");
}

// --- The benchmark ---------------------------------------------------------

namespace
{

double now_ms()
{
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One kextra.exe -qq SETUP.FIL -d dir from the distribution directory:
// milliseconds from the process's start to its end, or -1.
double time_kextra(const std::string &dir, const char *archive = "SETUP.FIL")
{
    std::string command =
        "\"" + join(driver.dist_dir, "kextra.exe") + "\" -qq " + archive + " -d \"" + dir + "\"";
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    double start = now_ms();
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        driver.dist_dir.c_str(), &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    double elapsed = now_ms() - start;
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status == 0 ? elapsed : -1;
}

// One install transaction into dir: milliseconds from the copying page's
// appearance (its entry starts the thread) to the hand back (Cancel enabled
// again with "Copy Complete"), polled every millisecond; -1 on failure.
double time_install(const std::string &dir)
{
    if (!start_setup())
        return -1;
    if (!go(ID_NEXT, DLG_DIRECTORY))
        return -1;
    HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dir.c_str()));
    click(button(ID_NEXT));
    double start = 0;
    for (int i = 0; i < 20000 && !start; ++i) {
        if (current_page() == DLG_COPYING)
            start = now_ms();
        else
            Sleep(1);
    }
    if (!start)
        return -1;
    // The page is there a moment before its entry disables the buttons;
    // the hand back enables them again.
    HWND cancel = button(ID_CANCEL);
    HWND next = button(ID_NEXT);
    bool disabled = false;
    double end = 0;
    while (!end && now_ms() - start < 300000) {
        if (!IsWindowEnabled(cancel))
            disabled = true;
        else if (disabled && window_text(button(ID_SUBTITLE)) == COPY_COMPLETE)
            end = now_ms();
        if (!end)
            Sleep(1);
    }
    bool ok = end && IsWindowEnabled(next) && !find_setup_dialog(driver.frame);
    cancel_and_answer(false, nullptr);
    setup_ended(10000);
    stop_setup();
    return ok ? end - start : -1;
}

void remove_tree(const std::string &dir)
{
    std::string from = dir + std::string(2, '\0');
    SHFILEOPSTRUCTA operation;
    std::memset(&operation, 0, sizeof(operation));
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&operation);
}

void install_bench()
{
    const char *runs_text = std::getenv("VOK_BENCH_RUNS");
    int runs = runs_text ? std::atoi(runs_text) : 5;
    if (runs < 1)
        runs = 1;
    // The first round warms the file cache and Wine's loaders; it is not
    // counted.
    CreateDirectoryA("C:\\Bench", nullptr);
    for (int round = 0; round <= runs; ++round) {
        std::string extract_dir = "C:\\Bench\\extract";
        std::string install_dir = "C:\\Bench\\install";
        remove_tree(extract_dir);
        remove_tree(install_dir);
        double extract = time_kextra(extract_dir);
        double install = time_install(install_dir);
        check(extract >= 0 && install >= 0, "round %d ran", round);
        // The start and end of a kextra.exe process under Wine, measured
        // with an archive of one small member.
        remove_tree("C:\\Bench\\tiny");
        double tiny = time_kextra("C:\\Bench\\tiny", "TINY.ZIP");
        if (round > 0)
            std::printf("bench kextra %.1f install %.1f tiny %.1f\n", extract, install, tiny);
        else
            std::printf("bench warm-up kextra %.1f install %.1f\n", extract, install);
        std::fflush(stdout);
    }
    unsigned count = static_cast<unsigned>(tree("C:\\Bench\\install").size());
    unsigned extracted = static_cast<unsigned>(tree("C:\\Bench\\extract").size());
    std::printf("bench files extract %u install %u\n", extracted, count);
}

const ScenarioRegistration bench_registration("install_bench", install_bench);

} // namespace

// --- The main job by hand ----------------------------------------------------

namespace
{

// The page and the texts a person sees, printed whenever they change.
std::string page_state()
{
    if (!driver.frame || !IsWindowVisible(driver.frame) || current_page() <= 0)
        return "";
    char line[600];
    std::snprintf(line, sizeof(line), "page %d: \"%s\" / \"%s\"", current_page(),
                  window_text(button(ID_TITLE)).c_str(), window_text(button(ID_SUBTITLE)).c_str());
    return line;
}

// scripts/run.sh on the user's display: a person walks the assistant; the
// driver prints each page as it comes, reports the installation, starts
// the registered uninstall for the person to answer and reports what it
// left.  No time limit: the person takes the time needed.
void main_job_by_hand()
{
    CoInitialize(nullptr);
    if (!start_logged()) {
        check(false, "the assistant is shown on the display");
        CoUninitialize();
        return;
    }
    std::string last;
    while (!setup_ended(100)) {
        std::string state = page_state();
        if (!state.empty() && state != last) {
            note("%s", state.c_str());
            last = state;
            char name[32];
            std::snprintf(name, sizeof(name), "page-%d", current_page());
            screenshot(name);
        }
        HWND box = find_setup_dialog(driver.frame);
        static HWND announced = nullptr;
        if (box && box != announced) {
            note("message: %s", one_line(box).c_str());
            screenshot("message");
            announced = box;
        }
    }
    note("the assistant ended with status %lu", static_cast<unsigned long>(exit_status()));
    stop_setup();
    // Done opens the group; the recorder may write a moment after the end.
    wait_for([] { return !shell_openings().empty(); }, 3000);
    for (const std::string &opening : shell_openings())
        note("the shell was asked to open %s (a recorder stands in for the browser and the "
             "file manager)",
             opening.substr(0, opening.find('\t')).c_str());
    std::string dir;
    read_registry(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallPath", &dir);
    dir = trimmed(dir);
    if (dir.empty()) {
        note("no installation was made (no uninstall entry), so there is nothing to uninstall");
        CoUninitialize();
        return;
    }
    report_install(dir);
    std::string command;
    read_registry(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "UninstallString", &command);
    command = trimmed(command);
    std::vector<FileEntry> before = tree(dir);
    note("now the uninstall, as Windows starts it: %s", command.c_str());
    note("answer its question and its report");
    if (start_command(command)) {
        HWND announced = nullptr;
        while (!setup_ended(100)) {
            HWND box = find_setup_dialog(nullptr);
            if (box && box != announced) {
                note("message: %s", one_line(box).c_str());
                screenshot("uninstall-message");
                announced = box;
            }
        }
        stop_setup();
    }
    std::vector<FileEntry> after = tree(dir);
    note("the uninstall removed %u of %u files; the Start-menu group is %s, the uninstall "
         "entry %s",
         static_cast<unsigned>(before.size() - std::min(before.size(), after.size())),
         static_cast<unsigned>(before.size()),
         file_exists(group_folder()) ? "still there" : "removed",
         key_exists(HKEY_LOCAL_MACHINE, UNINSTALL_KEY) ? "still there" : "deleted");
    note("left in %s: %u files (%llu bytes)", dir.c_str(), static_cast<unsigned>(after.size()),
         total_bytes(after));
    for (const FileEntry &file : after)
        note("  %s (%llu bytes)", file.name.c_str(), file.size);
    CoUninitialize();
}

const ScenarioRegistration by_hand_registration("main_job_by_hand", main_job_by_hand);

} // namespace
