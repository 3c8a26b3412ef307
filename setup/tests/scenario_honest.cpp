// GUI scenarios of an installation that can be stopped and undone, and of a
// truthful uninstall: Cancel while the members are copied (Escape on the
// question goes on, No stops and rolls everything back, the program ends
// with the cancel status), a disk that fills up while copying (the
// disk-full question, with the member's name in backslashes; No rolls back;
// the program ends with the failure's status), and an uninstall while
// Vok.exe is in use (the report names it, the entry stays).  The
// distributions and the checks from outside are in scenarios_honest.py; the
// driver walks the assistant and answers.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver.h"
#include "resources.h"

namespace
{

const char CANCEL_QUESTION_TEXT[] =
    "The program is not completely installed and you are about to abort the setup procedure. "
    "\r\n\r\nContinue with installation?";
const char DISK_FULL_QUESTION[] = "Error when copying file %s: the disk is full. Please make "
                                  "room on the disk. \r\n\r\nRetry?";
const char INSTALL_FAILED[] = "An error occurred during install - installation aborted!";
const char DIRECTORY_EMPTY[] = "Please enter the directory in which to install VOK.";
const char DIRECTORY_ROOT[] =
    "VOK cannot be installed into the root of a drive (%s). \r\n\r\nPlease "
    "choose a folder, such as C:\\Program Files\\Vok.";
const char DIRECTORY_SECOND_DRIVE[] = "The directory %s names a drive in the middle of the path. "
                                      "\r\n\r\nPlease choose another directory.";

// The exit statuses of the assistant, the same as those of /S.
enum : DWORD { STATUS_MEMBER_FAILED = 2, STATUS_CANCELLED = 9 };

const char LOG_FILE[] = "C:\\honest.log";

// The lines of the step log that say a member was extracted.
int extracted_count()
{
    FILE *log = std::fopen(LOG_FILE, "rb");
    if (!log)
        return 0;
    int count = 0;
    char line[1024];
    while (std::fgets(line, sizeof(line), log)) {
        if (std::strstr(line, " extracted "))
            ++count;
    }
    std::fclose(log);
    return count;
}

// Escape on a message box: the dialog's IDCANCEL, which Wine answers for a
// Yes/No box too.
void press_escape(HWND box)
{
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    check(wait_for([box] { return !IsWindow(box) || !IsWindowVisible(box); }),
          "Escape closes the question");
}

bool start_honest(const char *directory)
{
    SetEnvironmentVariableA("PX_PROFILE", nullptr);
    SetEnvironmentVariableA("VOK_SETUP_LOG", LOG_FILE);
    if (!start_setup())
        return false;
    if (!go(ID_NEXT, DLG_DIRECTORY)) {
        check(false, "Next on 1001 loads page 1002");
        return false;
    }
    HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(directory));
    click(button(ID_NEXT));
    bool arrived = wait_for([] { return current_page() == DLG_COPYING; });
    check(arrived, "Next on 1002 loads the copying page");
    return arrived;
}

HWND open_cancel_question(const char *when)
{
    check(IsWindowEnabled(button(ID_CANCEL)) != 0, "%s: Cancel is enabled", when);
    click(button(ID_CANCEL));
    HWND box = wait_for_message_box();
    check(box && message_text(box) == CANCEL_QUESTION_TEXT, "%s: Cancel asks the cancel question",
          when);
    return box;
}

} // namespace

// Next on page 1002 with a directory that cannot be installed into: the
// refusal names the problem, and the assistant stays on page 1002.
void check_refusals()
{
    if (!go(ID_NEXT, DLG_DIRECTORY)) {
        check(false, "Next on 1001 loads page 1002");
        return;
    }
    const struct {
        const char *directory;
        const char *text;
    } refusals[] = {
        {"", DIRECTORY_EMPTY},
        {"C:\\", DIRECTORY_ROOT},
        {"C:\\Program Files\\VokD:\\VOK", DIRECTORY_SECOND_DRIVE},
    };
    for (const auto &refusal : refusals) {
        HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
        SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(refusal.directory));
        click(button(ID_NEXT));
        std::string expected = refusal.text;
        std::size_t at = expected.find("%s");
        if (at != std::string::npos)
            expected.replace(at, 2, refusal.directory);
        HWND box = wait_for_message_box();
        check(box != nullptr, "Next with \"%s\" is refused with a message", refusal.directory);
        if (!box)
            return;
        answer_box(box, expected.c_str(), IDOK, nullptr);
        check(wait_for([] { return current_page() == DLG_DIRECTORY; }) &&
                  !find_setup_dialog(driver.frame),
              "after the refusal of \"%s\" the assistant stays on page 1002", refusal.directory);
        if (current_page() != DLG_DIRECTORY)
            return;
    }
}

// The refusals of page 1002; Escape on the cancel question on page 1001
// continues; on the copying page
// Cancel is enabled, Escape on its question continues the copy, No stops it
// and rolls back; the program ends with the cancel status.  The last member
// is held open, so that the copy cannot end before the driver has
// cancelled it.
GUI_SCENARIO(honest_cancel_copy)
{
    SetEnvironmentVariableA("PX_PROFILE", nullptr);
    if (!start_setup())
        return;
    check_refusals();
    stop_setup();

    if (!start_setup())
        return;
    HWND box = open_cancel_question("on page 1001");
    if (box)
        press_escape(box);
    bool running = !setup_ended(1000);
    check(running && current_page() == DLG_WELCOME,
          "Escape on the cancel question keeps the assistant on page 1001");
    if (!running)
        note("the program ended with %lu", exit_status());
    stop_setup();

    CreateDirectoryA("C:\\VokCancel", nullptr);
    CreateDirectoryA("C:\\VokCancel\\DATA", nullptr);
    HANDLE last = CreateFileA("C:\\VokCancel\\DATA\\zz_last.bin", GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(last != INVALID_HANDLE_VALUE, "the driver holds the last member open");
    if (!start_honest("C:\\VokCancel")) {
        CloseHandle(last);
        return;
    }
    bool under_way = wait_for([] { return extracted_count() >= 20; }, 60000);
    check(under_way, "the copy is under way (%d members extracted)", extracted_count());
    screenshot("copying");
    box = open_cancel_question("while copying");
    if (box) {
        screenshot("cancel-question");
        int before = extracted_count();
        press_escape(box);
        check(wait_for([before] { return extracted_count() > before; }, 30000),
              "after Escape the copy goes on (%d members, %d before)", extracted_count(), before);
        check(current_page() == DLG_COPYING, "after Escape the copying page stays");
        box = open_cancel_question("while copying again");
        if (box)
            answer_box(box, CANCEL_QUESTION_TEXT, IDNO, "cancel-no");
    }
    bool ended = setup_ended(60000);
    check(ended && exit_status() == STATUS_CANCELLED,
          "No stops the copy, and the program ends with the cancel status %lu (got %lu)",
          STATUS_CANCELLED, ended ? exit_status() : 0);
    CloseHandle(last);
    stop_setup();
    check(GetFileAttributesA("C:\\VokCancel\\Vok.exe") == INVALID_FILE_ATTRIBUTES,
          "the members copied before the cancel are removed");
}

// A drive that runs out of file entries while the members are copied: the
// question says the disk is full and names the member with backslashes; No
// gives the failure text, everything is rolled back, and the program ends
// with the failure's status.
GUI_SCENARIO(honest_disk_full)
{
    if (GetFileAttributesA("E:\\") == INVALID_FILE_ATTRIBUTES) {
        note("no small drive E: (no tmpfs could be mounted): skipped");
        return;
    }
    if (!start_honest("E:\\VOK"))
        return;
    HWND box = wait_for_message_box(60000);
    std::string shown = box ? message_text(box) : "";
    check(box && shown.find("DATA\\blob") != std::string::npos &&
              shown.find("DATA/") == std::string::npos,
          "the question names the member with backslashes (\"%s\")", shown.c_str());
    std::string expected = DISK_FULL_QUESTION;
    std::size_t at = shown.find("DATA\\blob");
    if (at != std::string::npos)
        expected.replace(expected.find("%s"), 2, shown.substr(at, 15));
    check(shown == expected, "the question says that the disk is full");
    screenshot("disk-full-question");
    if (box)
        answer_box(box, shown.c_str(), IDNO, nullptr);
    box = wait_for_message_box(30000);
    if (box)
        answer_box(box, INSTALL_FAILED, IDOK, "install-failed");
    check(wait_for([] { return window_text(button(ID_SUBTITLE)) != "Copy Complete"; }),
          "the page does not say \"Copy Complete\"");
    check(wait_for([] { return IsWindowEnabled(button(ID_CANCEL)) != 0; }),
          "Cancel is enabled after the failure");
    cancel_and_answer(false, nullptr);
    bool ended = setup_ended(30000);
    check(ended && exit_status() == STATUS_MEMBER_FAILED,
          "the program ends with the failure's status %lu (got %lu)", STATUS_MEMBER_FAILED,
          ended ? exit_status() : 0);
    stop_setup();
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("E:\\*", &found);
    bool empty = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            empty = empty &&
                    (!std::strcmp(found.cFileName, ".") || !std::strcmp(found.cFileName, ".."));
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    check(empty, "drive E: is empty again");
}

// An uninstall while Vok.exe runs (the driver holds it open): the report
// names the file that could not be removed instead of saying that VOK has
// been removed, the entry stays, and the program ends with the status of an
// incomplete uninstall.
GUI_SCENARIO(honest_uninstall_in_use)
{
    const char directory[] = "C:\\VokInUse";
    const char program[] = "C:\\VokInUse\\Vok.exe";
    const char uninstall_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK4";
    const char incomplete[] = "VOK was not removed completely: some of its files are in use. "
                              "\r\n\r\nThese files could not be removed: %s\r\n\r\nPlease close "
                              "every VOK program and run the uninstall again.";
    std::string arguments = std::string("/S /D=") + directory;
    if (!start_setup(arguments.c_str(), false))
        return;
    bool installed = setup_ended(60000) && exit_status() == 0;
    check(installed, "the silent install ends with 0");
    stop_setup();
    if (!installed)
        return;
    HANDLE held = CreateFileA(program, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    check(held != INVALID_HANDLE_VALUE, "the driver holds %s open", program);

    // As the registered uninstall command starts it.
    std::string dist_setup = driver.setup_path;
    driver.setup_path = std::string(directory) + "\\SETUP.EXE";
    if (start_setup("-remove", false)) {
        HWND box = wait_for_message_box(15000);
        if (box)
            answer_box(box, UNINSTALL_QUESTION, IDYES, nullptr);
        HWND report = wait_for_message_box(15000);
        check(report != nullptr, "Yes: the report follows");
        std::string expected = incomplete;
        expected.replace(expected.find("%s"), 2, program);
        if (report)
            answer_box(report, expected.c_str(), IDOK, "uninstall-incomplete");
        bool ended = setup_ended(15000);
        check(ended && exit_status() == 10,
              "the uninstall ends with the status of an incomplete uninstall, 10 (got %lu)",
              ended ? exit_status() : 0);
        stop_setup();
    }
    driver.setup_path = dist_setup;
    CloseHandle(held);
    check(GetFileAttributesA(program) != INVALID_FILE_ATTRIBUTES, "the program in use stays");
    HKEY key;
    bool entry =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, uninstall_key, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (entry)
        RegCloseKey(key);
    check(entry, "the uninstall entry stays, so that the uninstall can be run again");
}
