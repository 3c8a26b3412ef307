// GUI scenarios of the install-directory page (1002): the proposal with and
// without an earlier installation in the profile, what Next finds out and
// asks, and the shell's folder dialog behind "...".  What the page stores
// on Next is read back from the setup's step log (VOK_SETUP_LOG), which
// prints the fields of the install state after the page has set them.  The
// folders the cases need are made from Linux by scenarios_directory.py.
#include "driver.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "resources.h"

namespace
{

// Folders that scenarios_directory.py makes on drive C:.
const char OLD_HOME[] = "C:\\Old Vok";                  // an earlier installation
const char PHONEBOOK_DIR[] = "C:\\Vok Phonebook";       // holds PHONEBK only
const char BROWSE_START[] = "C:\\Vok Tree\\Start Here"; // where the folder dialog opens
// A directory of 259 characters, the most a path buffer holds.
std::string long_home()
{
    return "C:\\" + std::string(200, 'a') + "\\" + std::string(55, 'b');
}

const char QUESTION_HEAD[] = "An existing VOK installation was detected in ";
const char QUESTION_TAIL[] =
    ". \r\n\r\nDo you want to copy the configuration to the new directory?";

const char STATE_LINE[] = "Installation state: ";

// Starts SETUP.EXE with a profile whose "HomePath" is home (none when null)
// and a step log of its own, and walks to page 1002.  Returns false when
// the page did not come.
bool start_on_directory_page(const char *home, const std::string &log)
{
    std::string profile = join(driver.dist_dir, "profile.ini");
    if (home) {
        write_file(profile, std::string("[Telmarin ]\r\nHomePath=") + home + "\r\n");
        SetEnvironmentVariableA("PX_PROFILE", profile.c_str());
    } else {
        // PAVX.INI in the Windows directory, which the fresh system lacks.
        SetEnvironmentVariableA("PX_PROFILE", nullptr);
    }
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("VOK_SETUP_LOG", log.c_str());
    if (!start_setup())
        return false;
    bool arrived = go(ID_NEXT, DLG_DIRECTORY);
    check(arrived, "Next on 1001 loads page 1002");
    return arrived;
}

HWND field()
{
    return GetDlgItem(current_page_window(), ID_DIRECTORY);
}

void set_field(const std::string &text)
{
    DWORD_PTR ignored;
    SendMessageTimeoutA(field(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                        2000, &ignored);
}

// The line of the step log that begins with head, once it is there; empty
// when it did not come.
std::string wait_log_line(const std::string &log, const char *head, int milliseconds = 8000)
{
    std::string found;
    wait_for(
        [&] {
            std::string data;
            if (!read_file(log, &data))
                return false;
            std::size_t at = data.find(head);
            if (at == std::string::npos)
                return false;
            std::size_t end = data.find("\r\n", at);
            found = data.substr(at + std::strlen(head), end - at - std::strlen(head));
            return true;
        },
        milliseconds);
    return found;
}

void check_state(const std::string &log, int found, int copy, const char *when)
{
    char expected[96];
    std::snprintf(expected, sizeof(expected), "previous_install_found=%d copy_configuration=%d",
                  found, copy);
    std::string state = wait_log_line(log, STATE_LINE);
    check(state == expected, "%s: the page leaves %s (log: \"%s\")", when, expected, state.c_str());
}

void check_page_texts()
{
    check_text(button(ID_TITLE), "Choose Installation Directory", "the title");
    check_text(button(ID_SUBTITLE), "Please select a directory in which to install VOK",
               "the subtitle");
    check_text(GetDlgItem(current_page_window(), ID_LINE_1), "Select install directory",
               "the prompt");
}

// --- The folder dialog -----------------------------------------------------

// Memory in the setup's process, for the tree view's messages that carry
// pointers.
struct RemoteBlock {
    HANDLE process;
    char *address;
    explicit RemoteBlock(std::size_t size)
    {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                              driver.process.dwProcessId);
        address = process ? static_cast<char *>(
                                VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE))
                          : nullptr;
    }
    ~RemoteBlock()
    {
        if (address)
            VirtualFreeEx(process, address, 0, MEM_RELEASE);
        if (process)
            CloseHandle(process);
    }
};

BOOL CALLBACK find_tree(HWND window, LPARAM parameter)
{
    if (class_name(window) == WC_TREEVIEWA) {
        *reinterpret_cast<HWND *>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK find_static_text(HWND window, LPARAM parameter)
{
    std::pair<const char *, bool> *wanted =
        reinterpret_cast<std::pair<const char *, bool> *>(parameter);
    if (class_name(window) == "Static" && window_text(window) == wanted->first) {
        wanted->second = true;
        return FALSE;
    }
    return TRUE;
}

HWND tree_of(HWND dialog)
{
    HWND tree = nullptr;
    EnumChildWindows(dialog, find_tree, reinterpret_cast<LPARAM>(&tree));
    return tree;
}

HTREEITEM tree_next(HWND tree, UINT how, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

std::string tree_text(HWND tree, HTREEITEM item)
{
    if (!item)
        return "<none>";
    RemoteBlock block(sizeof(TVITEMA) + 512);
    if (!block.address)
        return "<no memory>";
    TVITEMA request;
    std::memset(&request, 0, sizeof(request));
    request.mask = TVIF_TEXT | TVIF_HANDLE;
    request.hItem = item;
    request.pszText = block.address + sizeof(TVITEMA);
    request.cchTextMax = 512;
    SIZE_T moved = 0;
    WriteProcessMemory(block.process, block.address, &request, sizeof(request), &moved);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(block.address));
    char text[512] = "";
    ReadProcessMemory(block.process, block.address + sizeof(TVITEMA), text, sizeof(text) - 1,
                      &moved);
    text[sizeof(text) - 1] = '\0';
    return text;
}

// Opens the folder dialog with "..."; null when it did not come.
HWND open_folder_dialog()
{
    click(GetDlgItem(current_page_window(), ID_BROWSE));
    HWND dialog = wait_for_folder_dialog();
    check(dialog != nullptr, "\"...\" opens the folder dialog");
    if (!dialog)
        return nullptr;
    // The dialog fills its tree and selects the typed folder after it shows.
    wait_for([dialog] {
        HWND tree = tree_of(dialog);
        return tree && tree_next(tree, TVGN_CARET, nullptr) != nullptr;
    });
    settle();
    Sleep(300);
    return dialog;
}

// Ends the folder dialog with button id and waits until it is gone.
void close_folder_dialog(HWND dialog, int id)
{
    click(GetDlgItem(dialog, id));
    wait_for([dialog] { return !IsWindow(dialog); });
    check(!IsWindow(dialog), "the folder dialog closes on button %d", id);
    settle();
}

// Walks up from the tree's selection to the item whose text names drive C:.
HTREEITEM drive_item(HWND tree)
{
    for (HTREEITEM item = tree_next(tree, TVGN_CARET, nullptr); item;
         item = tree_next(tree, TVGN_PARENT, item)) {
        std::string text = tree_text(tree, item);
        if (text.find("C:") != std::string::npos)
            return item;
    }
    return nullptr;
}

} // namespace

// The proposal: the program-files folder followed by "Vok" without a
// profile, the profile's "HomePath" with one, and the default again when
// that value is too long for a path buffer.  The field takes no more than
// 259 characters.
GUI_SCENARIO(directory_proposal)
{
    std::string log = join(driver.dist_dir, "proposal.log");
    std::string program_files;
    check(read_registry(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                        "ProgramFilesDir", &program_files),
          "the system names its program-files folder");
    program_files = program_files.c_str(); // without the stored NUL
    std::string expected = join(program_files, "Vok");

    if (start_on_directory_page(nullptr, log)) {
        check_page_texts();
        check_text(field(), expected.c_str(), "without a profile, the field");
        check_buttons("1002", BACK_DISABLED);
        screenshot("directory-default");

        // A user types more than a path buffer holds: the field stops at 259.
        set_field("");
        HWND edit = field();
        for (int i = 0; i < 300; ++i)
            PostMessageA(edit, WM_CHAR, i < 3 ? "C:\\"[i] : 'x', 1);
        // Posted characters come after any sent message, so the driver waits
        // until the field's thread has handled every one of them.
        check(drain_posted_messages(edit), "the field takes the typed characters");
        std::string typed = window_text(edit);
        check(typed.size() == 259 && typed.compare(0, 4, "C:\\x") == 0,
              "typing 300 characters leaves 259 in the field (%u)",
              static_cast<unsigned>(typed.size()));
        stop_setup();
    }

    if (start_on_directory_page(OLD_HOME, log)) {
        check_text(field(), OLD_HOME, "with \"HomePath\" in the profile, the field");
        screenshot("directory-home-path");
        stop_setup();
    }

    std::string too_long = "C:\\" + std::string(300, 'l');
    if (start_on_directory_page(too_long.c_str(), log)) {
        check_text(field(), expected.c_str(), "with a \"HomePath\" of 303 characters, the field");
        stop_setup();
    }
}

// What Next finds out: an installation in the typed directory (no
// question), an earlier one elsewhere (the question; yes and no, the latter
// with a directory of 259 characters), and the earlier one typed in other
// letter case (no question).  Each case is one run of SETUP.EXE, since the
// page is left for the copying page.
GUI_SCENARIO(directory_next)
{
    std::string log = join(driver.dist_dir, "next.log");

    // PHONEBK alone marks an installation; the profile's directory is not
    // asked about then.
    if (start_on_directory_page(OLD_HOME, log)) {
        set_field(PHONEBOOK_DIR);
        click(button(ID_NEXT));
        check_state(log, 1, 0, "a directory holding PHONEBK");
        // The page asks before it is left, so once the copying page is
        // there no question can come any more.
        check(wait_for([] { return current_page() == DLG_COPYING; }),
              "Next goes on to the copying page");
        check(!find_box_saying(QUESTION_HEAD, true), "no question for a directory holding PHONEBK");
        stop_setup();
    }

    struct Case {
        std::string home;
        int answer;
        int copy;
        const char *shot;
    };
    const Case asked[] = {
        {OLD_HOME, IDYES, 1, "copy-question"},
        {long_home(), IDNO, 0, "copy-question-long-path"},
    };
    for (const Case &c : asked) {
        if (!start_on_directory_page(c.home.c_str(), log))
            continue;
        set_field("C:\\New Vok");
        click(button(ID_NEXT));
        std::string question = QUESTION_HEAD + c.home + QUESTION_TAIL;
        HWND box = wait_for_box_saying(question);
        check(box && GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO),
              "the question has Yes and No");
        answer_box(box, question.c_str(), c.answer, c.shot);
        check_state(log, 0, c.copy, c.answer == IDYES ? "yes to the question" : "no to it");
        stop_setup();
    }

    // The earlier directory itself, typed in other letter case: no question.
    if (start_on_directory_page(OLD_HOME, log)) {
        set_field("c:\\OLD vok");
        click(button(ID_NEXT));
        check_state(log, 0, 0, "the profile's directory in other case");
        check(wait_for([] { return current_page() == DLG_COPYING; }),
              "Next goes on to the copying page");
        check(!find_box_saying(QUESTION_HEAD, true), "no question for the same directory");
        stop_setup();
    }
}

// The folder dialog opens on the typed directory; a drive root picked
// there comes back as the drive letter and colon; Cancel changes nothing.
//
// Under Wine the first folder dialog in a fresh prefix often ignores the
// selection its callback asks for (the shell is still filling its tree and
// shows the desktop); later dialogs take it.  So the first opening is the
// Cancel case, and the selection is checked on the second.
GUI_SCENARIO(directory_browse)
{
    std::string log = join(driver.dist_dir, "browse.log");
    if (!start_on_directory_page(nullptr, log))
        return;
    set_field(BROWSE_START);

    HWND dialog = open_folder_dialog();
    if (!dialog)
        return;
    std::pair<const char *, bool> title("VOK Setup", false);
    EnumChildWindows(dialog, find_static_text, reinterpret_cast<LPARAM>(&title));
    check(title.second, "the folder dialog shows the title \"VOK Setup\"");
    HWND tree = tree_of(dialog);
    note("first folder dialog opened on \"%s\"",
         tree ? tree_text(tree, tree_next(tree, TVGN_CARET, nullptr)).c_str() : "<no tree>");
    close_folder_dialog(dialog, IDCANCEL);
    check_text(field(), BROWSE_START, "after Cancel, the field");

    dialog = open_folder_dialog();
    if (!dialog)
        return;
    tree = tree_of(dialog);
    HTREEITEM selected = tree ? tree_next(tree, TVGN_CARET, nullptr) : nullptr;
    std::string shown = tree ? tree_text(tree, selected) : "<no tree>";
    std::string parent = tree ? tree_text(tree, tree_next(tree, TVGN_PARENT, selected)) : "";
    check(shown == "Start Here" && parent == "Vok Tree",
          "the dialog opens on the typed directory (selected: \"%s\" in \"%s\")", shown.c_str(),
          parent.c_str());
    screenshot("folder-dialog");

    HTREEITEM drive = tree ? drive_item(tree) : nullptr;
    check(drive != nullptr, "the tree holds drive C: above the typed directory");
    if (drive) {
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
        settle();
        screenshot("folder-dialog-drive");
    }
    close_folder_dialog(dialog, IDOK);
    check_text(field(), "C:", "after picking the drive root, the field");
    check(current_page() == DLG_DIRECTORY, "the page stays after the folder dialog");
    screenshot("directory-after-browse");
    stop_setup();
}
