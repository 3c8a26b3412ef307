// GUI scenarios of DLL planting.  gui_scenarios.py places copies of the
// canary DLL (canary.c) in the distribution folder under the names of DLLs
// that SETUP.EXE or the system loads on demand, and the scenario tells Wine
// to prefer native DLLs of those names for SETUP.EXE, as Windows takes a
// DLL found in the program's folder before the system's.  A program that
// does not limit its DLL search (canary_probe) loads them from there; the
// setup, walked through what it does, must load none of them.
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "resources.h"

namespace
{

const char PROBE[] = "CANARY_PROBE.EXE";
const char MARKER_SUFFIX[] = ".loaded";
const char LOG_NAME[] = "setup.log";

// The names of the files a search pattern (a folder and a wildcard) finds.
std::vector<std::string> names_matching(const std::string &pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(entry.cFileName);
    while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

// The canaries: every DLL of the distribution folder.
std::vector<std::string> canary_names()
{
    return names_matching(join(driver.dist_dir, "*.dll"));
}

std::string without_extension(const std::string &name)
{
    return name.substr(0, name.rfind('.'));
}

// Wine's per-program load order: the native DLL first, where one is found.
bool prefer_native(const char *program, const std::vector<std::string> &names)
{
    std::string key = std::string("Software\\Wine\\AppDefaults\\") + program + "\\DllOverrides";
    bool ok = true;
    for (const std::string &name : names)
        ok = write_registry_string(HKEY_CURRENT_USER, key.c_str(), without_extension(name).c_str(),
                                   "native,builtin") &&
             ok;
    return ok;
}

// The canaries write their markers into this folder of the distribution
// directory (KEX_CANARY_MARKERS), which no run of the setup touches.
std::string marker_folder()
{
    return join(driver.dist_dir, "markers");
}

void use_marker_folder()
{
    CreateDirectoryA(marker_folder().c_str(), nullptr);
    SetEnvironmentVariableA("KEX_CANARY_MARKERS", marker_folder().c_str());
}

// The markers written so far: each names the path of a canary that was
// loaded.
std::vector<std::string> markers()
{
    return names_matching(join(marker_folder(), std::string("*") + MARKER_SUFFIX));
}

// Whether a marker says that the canary name was loaded from any folder.
bool marked(const std::string &name)
{
    std::string tail = "_" + name + MARKER_SUFFIX;
    for (const std::string &found : markers())
        if (found.size() >= tail.size() &&
            _stricmp(found.c_str() + found.size() - tail.size(), tail.c_str()) == 0)
            return true;
    return false;
}

std::string loaded_canaries()
{
    std::string loaded;
    for (const std::string &found : markers())
        loaded += (loaded.empty() ? "" : ", ") + found;
    return loaded;
}

void remove_markers()
{
    for (const std::string &found : markers())
        DeleteFileA(join(marker_folder(), found).c_str());
}

// Runs the probe in the distribution folder with every canary's name.
bool run_probe(const std::vector<std::string> &names)
{
    std::string command = std::string("\"") + join(driver.dist_dir, PROBE) + "\"";
    for (const std::string &name : names)
        command += " " + name;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        driver.dist_dir.c_str(), &startup, &process))
        return false;
    bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ended;
}

// The control: a program in the folder that does not limit its DLL search
// takes every canary there.  Its markers are removed afterwards.
void check_canaries_would_be_taken(const std::vector<std::string> &names)
{
    use_marker_folder();
    check(!names.empty(), "the distribution folder holds canary DLLs");
    check(prefer_native(PROBE, names) && prefer_native("SETUP.EXE", names),
          "Wine prefers the native canaries for the probe and SETUP.EXE");
    check(run_probe(names), "the probe ran");
    for (const std::string &name : names)
        check(marked(name),
              "a program that does not limit its DLL search loads the canary %s from its folder",
              name.c_str());
    remove_markers();
}

// The shell's folder dialog behind "...", opened and cancelled.
void open_and_cancel_folder_dialog()
{
    click(GetDlgItem(current_page_window(), ID_BROWSE));
    HWND dialog = wait_for_folder_dialog();
    check(dialog != nullptr, "\"...\" opens the folder dialog");
    if (!dialog)
        return;
    settle();
    Sleep(500);
    screenshot("folder-dialog");
    click(GetDlgItem(dialog, IDCANCEL));
    wait_for([dialog] { return !IsWindow(dialog); });
    check(!IsWindow(dialog), "the folder dialog closes on Cancel");
    settle();
}

// The uninstall mode asks first; No ends it without a change.
void run_uninstall_mode()
{
    if (start_setup("-remove", false)) {
        wait_for([] { return setup_ended(0) || find_box_saying(UNINSTALL_QUESTION) != nullptr; },
                 10000);
        HWND box = find_box_saying(UNINSTALL_QUESTION);
        if (box)
            click(GetDlgItem(box, IDNO));
        check(setup_ended(10000), "the uninstall mode ends");
    }
    stop_setup();
}

void check_no_canary_loaded(const std::string &log_path)
{
    std::string loaded = loaded_canaries();
    check(loaded.empty(), "SETUP.EXE loaded no canary (loaded: %s)", loaded.c_str());
    std::string log;
    check(read_file(log_path, &log) &&
              log.find("DLL search: system folder only") != std::string::npos,
          "the step log says that the DLL search is limited to the system folder");
}

// Walks the pages the assistant has (with the folder dialog when asked),
// cancels, then starts the uninstall mode and answers its question with No;
// finally no canary may have been loaded, and the step log must say that
// the search was limited.
void walk_and_check(bool folder_dialog)
{
    std::vector<std::string> names = canary_names();
    check_canaries_would_be_taken(names);

    std::string log_path = join(driver.dist_dir, LOG_NAME);
    SetEnvironmentVariableA("VOK_SETUP_LOG", log_path.c_str());
    if (start_setup()) {
        check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002");
        screenshot("directory-page");
        if (folder_dialog)
            open_and_cancel_folder_dialog();
        cancel_and_answer(false, nullptr);
        check(setup_ended(10000), "No to the cancel question ends the program");
    }
    stop_setup();

    run_uninstall_mode();
    SetEnvironmentVariableA("VOK_SETUP_LOG", nullptr);
    check_no_canary_loaded(log_path);
}

} // namespace

// With every canary, COMCTL32's among them.
GUI_SCENARIO(planting_canaries)
{
    walk_and_check(false);
}

// With the folder dialog, whose helpers Wine's SHELL32 brings in through
// delay-load stubs that ignore the program's search limit (COMCTL32 among
// them): its distribution has no COMCTL32 canary.
GUI_SCENARIO(planting_folder_dialog)
{
    walk_and_check(true);
}

// A whole installation of the built distribution (build-win/dist) with every
// canary beside it: the transaction lists and extracts SETUP.FIL, writes the
// registry, makes the Start-menu group's links through the shell's objects
// and copies the runtime files (the canaries of the product's DLLs among
// them) into the installation directory; then the closing pages and Done.
// The installed copy then removes the installation as the registered
// uninstall command does, with the other canaries placed beside it too.
GUI_SCENARIO(planting_install)
{
    const std::string dir = "C:\\Planted Vok";
    std::vector<std::string> names = canary_names();
    check_canaries_would_be_taken(names);

    std::string log_path = join(driver.dist_dir, LOG_NAME);
    SetEnvironmentVariableA("VOK_SETUP_LOG", log_path.c_str());
    if (start_setup()) {
        check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002");
        HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
        SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dir.c_str()));
        click(button(ID_NEXT));
        check(wait_for([] { return current_page() == DLG_COPYING; }),
              "Next on 1002 loads the copying page");
        bool ended = wait_for(
            [] {
                return window_text(button(ID_SUBTITLE)) == "Copy Complete" &&
                       IsWindowEnabled(button(ID_CANCEL));
            },
            120000);
        check(ended, "the transaction ends");
        settle();
        check(!find_setup_dialog(driver.frame) && IsWindowEnabled(button(ID_NEXT)),
              "the transaction succeeded without a message");
        screenshot("copy-complete");
        check(file_exists(join(dir, "Vok.exe")) && file_exists(join(dir, "PAVXWIN.DLL")),
              "the members and the runtime files are in %s", dir.c_str());
        check(go(ID_NEXT, DLG_ADVERT), "Next loads page 1004");
        check(go(ID_NEXT, DLG_FINISH), "Next loads page 1005");
        screenshot("finish");
        // Done closes without a question.
        click(button(ID_CANCEL));
        check(setup_ended(10000), "Done closes the assistant");
    }
    stop_setup();

    // The removal, started as the uninstall entry starts it: the installed
    // copy, with every canary beside it.
    for (const std::string &name : names)
        CopyFileA(join(driver.dist_dir, name).c_str(), join(dir, name).c_str(), FALSE);
    std::string dist_setup = driver.setup_path;
    driver.setup_path = join(dir, "SETUP.EXE");
    check(file_exists(driver.setup_path), "SETUP.EXE was copied into %s", dir.c_str());
    if (start_setup("-remove", false)) {
        HWND question = wait_for_box_saying(UNINSTALL_QUESTION, 15000);
        check(question != nullptr, "the uninstall mode asks");
        if (question)
            click(GetDlgItem(question, IDYES));
        HWND report = nullptr;
        wait_for(
            [&report, question] {
                report = find_box_saying(UNINSTALL_REPORT, true);
                return report && report != question && IsWindow(report);
            },
            30000);
        check(report != nullptr && report != question, "the removal reports");
        if (report)
            click(GetDlgItem(report, IDOK));
        check(setup_ended(15000), "the uninstall mode ends");
    }
    stop_setup();
    driver.setup_path = dist_setup;
    check(!file_exists(join(dir, "Vok.exe")), "the removal deleted the program files");
    SetEnvironmentVariableA("VOK_SETUP_LOG", nullptr);
    check_no_canary_loaded(log_path);
}
