// Tests of the GUI layer where a fault would show in one process: text
// slots, the string table's special characters, message translation, the
// modal loop, placements, file enumeration and the profile store.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gui/pavx.h"
#include "resources.h"
#include "test_support.h"

namespace
{

// Calls the px_ functions in the test's own process and compares what they return with fixed texts
// or with what Win32 itself reports. Tests that fetch texts or load dialogs call use_own_resources
// before anything else. The dialog tests share recording_procedure, which translates each message
// with px_TranslateMsg, notes the code in seen_codes and leaves what it does not handle to
// px_DefDlgProc. The profile tests read a scratch file named by PX_PROFILE, and the two thread
// tests get their results back through an event or a posted message.
TEST(GetText, TwoResultsStayValidTogether)
{
    use_own_resources();
    const char *caption = px_GetText(TXT_CAPTION, nullptr);
    const char *next = px_GetText(TXT_NEXT, install_state.instance);
    EXPECT_STREQ(caption, "Norvik Install Assistant");
    EXPECT_STREQ(next, "Next");
    // The third fetch may take the place of the oldest result, so caption is not looked at again
    // after it; next must survive.
    const char *third = px_GetText(TXT_BACK, nullptr);
    EXPECT_STREQ(third, "Back");
    EXPECT_STREQ(next, "Next"); // the second-last result is still there
    // An id that yields no text gives an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(px_GetText(2999, nullptr), "");
}

// A text fetched for a message between a failed call and GetLastError
// leaves the thread's last error as it was, on the first call of a thread
// and on later ones.
struct LastErrors {
    DWORD first;
    DWORD later;
    // Set once both errors are stored; null when fetch_texts runs on the test's own thread and
    // nobody waits.
    HANDLE done;
};

// Takes a void pointer so that it can be called directly and also be started by px_CreateThread.
// Each error is read straight after the fetch, with no other call between that could change it.
// The two codes differ, so an error left over from the first round cannot pass for the second.
void fetch_texts(void *argument)
{
    auto &r = *static_cast<LastErrors *>(argument);
    SetLastError(ERROR_ACCESS_DENIED);
    px_GetText(TXT_CAPTION, nullptr);
    r.first = GetLastError();
    SetLastError(ERROR_SHARING_VIOLATION);
    px_GetText(TXT_NEXT, nullptr);
    r.later = GetLastError();
    // Must stay last: the waiting test reads the record as soon as the event is set.
    if (r.done)
        SetEvent(r.done);
}

// The test's own thread may have fetched texts in earlier tests, so only the new thread is sure to
// make its very first px_GetText call here. Both have to give the same result.
TEST(GetText, KeepsTheLastError)
{
    use_own_resources();
    LastErrors main_thread{0, 0, nullptr};
    fetch_texts(&main_thread);
    LastErrors other{0, 0, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    ASSERT_EQ(px_CreateThread(fetch_texts, &other), 1);
    ASSERT_EQ(WaitForSingleObject(other.done, 10000), WAIT_OBJECT_0);
    CloseHandle(other.done);
    // The list holds copies of the records. The event handle in the second copy is already closed,
    // and only the two error fields are read.
    for (const LastErrors &r : {main_thread, other}) {
        EXPECT_EQ(r.first, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(r.later, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
}

// The texts must come back with their line breaks as written, "\r\r" in one and "\r\n\r\n" in
// others, and with "%s" still unfilled, because px_GetText gets no value to put there.
TEST(GetText, TextsKeepTheirSpecialCharacters)
{
    use_own_resources();
    struct Case {
        int id;
        const char *text;
    };
    const Case cases[] = {
        {TXT_WELCOME_LINE_3, "Click 'Next' to continue ...."},
        {TXT_ADVERT_BODY,
         "Skydart is a file transfer package that allows users and developers to do easy and "
         "reliable file transfers either manually or as part of other software solutions. "
         "\r\rPlease find out more at ..."},
        {TXT_GROUP_NAME, "%sVOK Terminal"},
        {TXT_CANCEL_QUESTION, "The program is not completely installed and you are about to "
                              "abort the setup procedure. \r\n\r\nContinue with installation?"},
        {TXT_COPY_CONFIGURATION,
         "An existing VOK installation was detected in %s. \r\n\r\nDo you want to copy the "
         "configuration to the new directory?"},
        {TXT_RETRY_QUESTION, "Error when copying file %s. Please make sure that the file is "
                             "currently not in use. \r\n\r\nRetry?"},
        {TXT_UNINSTALL_QUESTION, "VOK will now be uninstalled. \r\n\r\nContinue?"},
        {TXT_UNINSTALL_REPORT, "VOK has been removed from your system (sad but true). "
                               "\r\n\r\nYour data files were left in the program's directory."},
        {TXT_ADVERT_TITLE, "Do you need a file transfer tool?"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(px_GetText(c.id, nullptr), c.text) << c.id;
    std::string address = px_GetText(TXT_ADVERT_ADDRESS, nullptr);
    // Only the end of the address is compared, 19 characters being the length of
    // "/skydart/index.html". The address must be at least that long for the subtraction to hold.
    EXPECT_EQ(address.substr(address.size() - 19), "/skydart/index.html");
}

TEST(GetText, PlainTextsReadToTheByte)
{
    use_own_resources();
    struct Case {
        int id;
        const char *text;
    };
    const Case cases[] = {
        {TXT_WELCOME_TITLE, "Welcome to VOK"},
        {TXT_WELCOME_LINE_1, "You are about to install the terminal program VOK."},
        {TXT_WELCOME_LINE_2, "This assistant will guide you through the installation."},
        {TXT_DIRECTORY_TITLE, "Choose Installation Directory"},
        {TXT_DIRECTORY_SUBTITLE, "Please select a directory in which to install VOK"},
        {TXT_DIRECTORY_LINE, "Select install directory"},
        {TXT_COPYING_TITLE, "Copying Files"},
        {TXT_COPYING_SUBTITLE, "Please wait while files are copied to your hard drive..."},
        {TXT_COPY_COMPLETE, "Copy Complete"},
        {TXT_ADVERT_HEADLINE, "Then you should definitely test drive our Skydart product!"},
        {TXT_FINISH_TITLE, "Installation finished"},
        {TXT_FINISH_SUBTITLE, "Congratulations! You have successfully installed VOK."},
        {TXT_DONE, "Done"},
        {TXT_INSTALL_FAILED, "An error occurred during install - installation aborted!"},
        {TXT_CANCEL, "Cancel"},
        {TXT_SHORTCUT_ORDER, "Order VOK"},
        {TXT_SHORTCUT_DEVELOPERS, "Developers Readme"},
        {TXT_SHORTCUT_ORDER_INFO, "Order Info"},
        {TXT_SHORTCUT_VERSIONS, "Version History"},
        {TXT_SHORTCUT_FEATURES, "Feature List"},
        {TXT_SHORTCUT_PROBLEMS, "Known Problems"},
        {TXT_SHORTCUT_HELP, "VOK Online Help"},
    };
    // EXPECT_STREQ lets the loop go on after a mismatch, so one run reports every wrong text, each
    // with its id.
    for (const Case &c : cases)
        EXPECT_STREQ(px_GetText(c.id, nullptr), c.text) << c.id;
}

// The code is both returned and stored in the record, and the two must agree. Message 1025, which
// is WM_USER + 1, comes back as its own number; recording_procedure depends on this to recognise
// TEST_DISMISS.
TEST(TranslateMsg, GivesTheCodesTheHandlersActOn)
{
    struct Case {
        UINT message;
        WPARAM p1;
        int32_t code;
    };
    const Case cases[] = {
        {WM_COMMAND, MAKEWPARAM(2090, BN_CLICKED), PX_MSG_COMMAND},
        {WM_CLOSE, 0, PX_MSG_CLOSE},
        {WM_INITDIALOG, 0, PX_MSG_INIT},
        {1025, 2, 1025},
        // Windows messages whose numbers equal the codes must not pass for
        // them: WM_SETCURSOR is 32, WM_COMPAREITEM 57.
        {WM_SETCURSOR, 0, PX_MSG_OTHER},
        {0x0029, 0, PX_MSG_OTHER},
        {0x003B, 0, PX_MSG_OTHER},
        {WM_PAINT, 0, PX_MSG_OTHER},
    };
    for (const Case &c : cases) {
        int32_t out[PX_TM_WORDS];
        EXPECT_EQ(px_TranslateMsg(out, nullptr, c.message, c.p1, 77), c.code) << c.message;
        EXPECT_EQ(out[PX_TM_CODE], c.code);
        // BN_CLICKED is 0, so MAKEWPARAM(2090, BN_CLICKED) is simply 2090 and survives the cast
        // unchanged.
        EXPECT_EQ(out[PX_TM_P1], static_cast<int32_t>(c.p1));
        EXPECT_EQ(out[PX_TM_MESSAGE], static_cast<int32_t>(c.message));
    }
    int32_t out[PX_TM_WORDS];
    px_TranslateMsg(out, nullptr, WM_COMMAND, MAKEWPARAM(2090, BN_CLICKED), 0);
    // The low word of WM_COMMAND's first parameter is the control's id and the high word its
    // notification code, so only the low word is compared.
    EXPECT_EQ(out[PX_TM_COMMAND] & 0xFFFF, 2090);
}

// A dialog procedure that records the codes it sees and ends its modal loop
// from a message it posts to itself.
std::vector<int32_t> seen_codes;
// WM_USER + 7 is 1031, in the private range whose numbers px_TranslateMsg hands through as codes.
enum : UINT { TEST_DISMISS = WM_USER + 7 };

// Handles initialisation and TEST_DISMISS itself; other codes, such as a command or a close, are
// noted and then go on to the default handling. Tests that never run px_ProcessDlg use it merely
// as a plain dialog procedure.
LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    int32_t out[PX_TM_WORDS];
    int32_t code = px_TranslateMsg(out, window, message, p1, p2);
    // Leaving out PX_MSG_OTHER keeps the first and last entries meaningful: Windows sends dialogs
    // messages such as WM_SETFONT before WM_INITDIALOG.
    if (code != PX_MSG_OTHER)
        seen_codes.push_back(code);
    if (code == PX_MSG_INIT) {
        // Posted, not sent: the message waits in the queue until a loop fetches it, so px_LoadDlg
        // can return before the dialog is dismissed.
        px_PostMsg(window, TEST_DISMISS, 0, 0);
        return 0;
    }
    if (code == static_cast<int32_t>(TEST_DISMISS)) {
        // The 7 comes out again as the result of px_ProcessDlg.
        px_DismissDlg(window, 7);
        return 0;
    }
    return px_DefDlgProc(window, message, p1, p2);
}

TEST(LoadDlg, InitialisationComesFirstAndDismissEndsTheModalLoop)
{
    use_own_resources();
    // Every window using recording_procedure adds to this one list, so entries of earlier tests
    // have to go first.
    seen_codes.clear();
    HWND dialog = px_LoadDlg(nullptr, nullptr, recording_procedure, nullptr, DLG_FRAME, nullptr);
    ASSERT_NE(dialog, nullptr);
    // Fatal, because front() must not be called on an empty vector.
    ASSERT_FALSE(seen_codes.empty());
    EXPECT_EQ(seen_codes.front(), PX_MSG_INIT);
    EXPECT_EQ(px_ProcessDlg(dialog), 7);
    EXPECT_TRUE(IsWindow(dialog)); // dismissing does not destroy
    EXPECT_EQ(seen_codes.back(), static_cast<int32_t>(TEST_DISMISS));

    // A child page inside it, and the default handling of its messages.
    HWND page = px_LoadDlg(dialog, nullptr, recording_procedure, nullptr, DLG_WELCOME, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(px_QueryParent(page), dialog);
    char text[32];
    EXPECT_EQ(px_QueryWindowText(px_SubWin(page, ID_LINE_1), sizeof(text), text), 6);
    EXPECT_STREQ(text, "Line 1");
    // Windows destroys child windows with their parent, so the page needs no call of its own.
    EXPECT_EQ(px_DestroyWindow(dialog), 1);
    EXPECT_FALSE(IsWindow(page));
}

TEST(WindowPlacement, QueryAndSetAgreeInTheParentsSpace)
{
    use_own_resources();
    HWND frame = px_LoadDlg(nullptr, nullptr, recording_procedure, nullptr, DLG_FRAME, nullptr);
    ASSERT_NE(frame, nullptr);
    HWND area = px_SubWin(frame, ID_PAGE_AREA);
    RECT expected;
    GetWindowRect(area, &expected);
    // The RECT is passed as two points, its top left and bottom right corners, which turns screen
    // coordinates into the frame's client coordinates in one call.
    MapWindowPoints(HWND_DESKTOP, frame, reinterpret_cast<POINT *>(&expected), 2);

    int32_t place[PX_WP_WORDS];
    ASSERT_EQ(px_QueryWinPos(area, place), 1);
    EXPECT_EQ(place[PX_WP_X], expected.left);
    EXPECT_EQ(place[PX_WP_Y], expected.top);
    EXPECT_EQ(place[PX_WP_WIDTH], expected.right - expected.left);
    EXPECT_EQ(place[PX_WP_HEIGHT], expected.bottom - expected.top);

    int32_t rect[4];
    // Same size as the placement, but measured from the window's own corner, so left and top are
    // 0.
    ASSERT_EQ(px_QueryWinRect(area, rect), 1);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2] - rect[0], place[PX_WP_WIDTH]);
    EXPECT_EQ(rect[3] - rect[1], place[PX_WP_HEIGHT]);

    // Flags 1 change only the size; 11 move, size and show.
    HWND page = px_LoadDlg(frame, nullptr, recording_procedure, nullptr, DLG_WELCOME, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(IsWindowVisible(page));
    int32_t before[PX_WP_WORDS];
    px_QueryWinPos(page, before);
    // The position 50, 60 is a decoy: without PX_SWP_MOVE it must be ignored, while the size 70 by
    // 80 is taken.
    px_SetWindowPos(page, nullptr, 50, 60, 70, 80, PX_SWP_SIZE);
    int32_t after[PX_WP_WORDS];
    px_QueryWinPos(page, after);
    EXPECT_EQ(after[PX_WP_X], before[PX_WP_X]);
    EXPECT_EQ(after[PX_WP_Y], before[PX_WP_Y]);
    EXPECT_EQ(after[PX_WP_WIDTH], 70);
    EXPECT_EQ(after[PX_WP_HEIGHT], 80);
    EXPECT_EQ(after[PX_WP_FLAGS], PX_SWP_HIDE);

    // Windows counts a child as visible only while its parent is visible too, so the frame is
    // shown before the page.
    ShowWindow(frame, SW_SHOW);
    px_SetWindowPos(page, nullptr, place[PX_WP_X], place[PX_WP_Y], place[PX_WP_WIDTH],
                    place[PX_WP_HEIGHT], PX_SWP_SIZE | PX_SWP_MOVE | PX_SWP_SHOW);
    px_QueryWinPos(page, after);
    EXPECT_EQ(after[PX_WP_X], place[PX_WP_X]);
    EXPECT_EQ(after[PX_WP_Y], place[PX_WP_Y]);
    EXPECT_EQ(after[PX_WP_WIDTH], place[PX_WP_WIDTH]);
    EXPECT_EQ(after[PX_WP_HEIGHT], place[PX_WP_HEIGHT]);
    EXPECT_EQ(after[PX_WP_FLAGS], PX_SWP_SHOW);
    // Shown pages lie above the frame's controls.
    EXPECT_EQ(GetWindow(frame, GW_CHILD), page);
    px_DestroyWindow(frame);
}

TEST(WindowPlacement, TopLevelWindowsArePlacedOnTheScreenEvenWhenOwned)
{
    // An owned popup has an owner but no parent: its placement is in screen
    // coordinates, not in its owner's client area.
    use_own_resources();
    HWND owner = px_LoadDlg(nullptr, nullptr, recording_procedure, nullptr, DLG_FRAME, nullptr);
    ASSERT_NE(owner, nullptr);
    // The owner is moved off the screen's origin so that screen coordinates and coordinates
    // relative to it differ.
    SetWindowPos(owner, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND owned = px_LoadDlg(owner, nullptr, recording_procedure, nullptr, DLG_FRAME, nullptr);
    ASSERT_NE(owned, nullptr);
    // Measured from the owner's corner, this position would be 160, 120 instead of 200, 150, so a
    // mix-up of the two spaces shows.
    SetWindowPos(owned, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND window : {owner, owned}) {
        RECT screen;
        GetWindowRect(window, &screen);
        int32_t place[PX_WP_WORDS];
        ASSERT_EQ(px_QueryWinPos(window, place), 1);
        EXPECT_EQ(place[PX_WP_X], screen.left);
        EXPECT_EQ(place[PX_WP_Y], screen.top);
        EXPECT_EQ(place[PX_WP_WIDTH], screen.right - screen.left);
        EXPECT_EQ(place[PX_WP_HEIGHT], screen.bottom - screen.top);
    }
    // The owned window goes first: destroying the owner would take it along and leave a dead
    // handle for the second call.
    px_DestroyWindow(owned);
    px_DestroyWindow(owner);
}

// The name field serves both ways: it carries the search pattern into PX_FIND_FIRST and the name
// of the entry found back out. A result of 0 means an entry was found, anything else that there is
// none.
TEST(FileFindMgr, EnumeratesEntriesWithTheDirectoryMask)
{
    std::string dir = scratch_folder("find");
    write_file(dir + "\\file.txt", "x");
    CreateDirectoryA((dir + "\\folder").c_str(), nullptr);

    PxFileFind find;
    // Starts the record with a null search handle and no leftover attributes.
    std::memset(&find, 0, sizeof(find));
    std::strcpy(find.name, (dir + "\\*.*").c_str());
    std::set<std::string> files, folders;
    for (int found = px_FileFindMgr(PX_FIND_FIRST, &find); found == 0;
         found = px_FileFindMgr(PX_FIND_NEXT, &find))
        (find.attributes & PX_FILE_DIRECTORY ? folders : files).insert(find.name);
    // Ending the search also resets the handle to null, so the same record can be used for the
    // next search.
    EXPECT_EQ(px_FileFindMgr(PX_FIND_END, &find), 0);
    EXPECT_EQ(find.search, nullptr);
    EXPECT_EQ(files, (std::set<std::string>{"file.txt"}));
    EXPECT_EQ(folders, (std::set<std::string>{".", "..", "folder"}));

    // The pattern has to be written anew because the entry names have overwritten it.
    std::strcpy(find.name, (dir + "\\*.none").c_str());
    EXPECT_NE(px_FileFindMgr(PX_FIND_FIRST, &find), 0);
    // Going on after a first call that found nothing must fail as well, not return an old entry.
    EXPECT_NE(px_FileFindMgr(PX_FIND_NEXT, &find), 0);
    px_FileFindMgr(PX_FIND_END, &find);
    remove_tree(dir);
}

// Gives each test a fresh profile file and directs px_IniMgr to it through the environment.
// TearDown also runs after a failed assertion, so the variable does not reach later tests.
class Profile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = scratch_folder("profile");
        path_ = dir_ + "\\PAVX.INI";
        // Both sections have a HomePath key, so a read from the wrong section returns D:\elsewhere
        // and is noticed. The blank before the bracket belongs to the section's name.
        write_file(path_, "[Telmarin ]\r\nHomePath=C:\\Old VOK\r\nEmpty=\r\n"
                          "[Other]\r\nHomePath=D:\\elsewhere\r\n");
        SetEnvironmentVariableA("PX_PROFILE", path_.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("PX_PROFILE", nullptr);
        remove_tree(dir_);
    }
    // On entry size is the room in buffer, including the NUL; after a successful read it is the
    // value's length without it. The buffer must really have that many bytes, as all of them are
    // cleared first, so that text from an earlier read cannot pass for a new one. Returns nonzero
    // when the value was read.
    int read(const char *section, const char *key, char *buffer, uint32_t *size)
    {
        std::memset(buffer, 0, *size);
        // With a null file name the profile named by PX_PROFILE is read.
        return px_IniMgr(PX_INI_READ_STRING, nullptr, section, key, buffer, size);
    }
    std::string dir_, path_;
};

TEST_F(Profile, ReadsTheHomePathOfTheSectionWithTheTrailingBlank)
{
    char buffer[260];
    uint32_t size = sizeof(buffer);
    EXPECT_NE(read("Telmarin ", "HomePath", buffer, &size), 0);
    EXPECT_STREQ(buffer, "C:\\Old VOK");
    EXPECT_EQ(size, 10u);

    // The read before left the value's length, 10, in size, so the full room is set again before
    // each call.
    size = sizeof(buffer);
    // A key with nothing after the equals sign counts as found and gives an empty text, unlike a
    // missing key, which gives 0.
    EXPECT_NE(read("Telmarin ", "Empty", buffer, &size), 0);
    EXPECT_STREQ(buffer, "");

    size = sizeof(buffer);
    EXPECT_EQ(read("Telmarin ", "Missing", buffer, &size), 0);
    size = sizeof(buffer);
    EXPECT_EQ(read("Nowhere", "HomePath", buffer, &size), 0);
}

TEST_F(Profile, RefusesAValueThatDoesNotFit)
{
    char buffer[16];
    uint32_t size = 11; // "C:\Old VOK" and its NUL
    EXPECT_NE(read("Telmarin ", "HomePath", buffer, &size), 0);
    EXPECT_STREQ(buffer, "C:\\Old VOK");
    // Ten bytes hold the characters but not the NUL, so the value is refused whole instead of
    // being cut short. This time read clears only bytes 0 to 9; byte 10 still holds the NUL of the
    // first read, which the last check expects to find untouched.
    size = 10;
    EXPECT_EQ(read("Telmarin ", "HomePath", buffer, &size), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(buffer[10], '\0'); // nothing written past the given size
}

// Calls px_IniMgr directly because read always passes a null file name. PX_PROFILE still names the
// fixture's file, which has the same section and key with another value, so the text returned
// shows which file was used.
TEST_F(Profile, AnExplicitProfileFileIsReadInstead)
{
    std::string other = dir_ + "\\OTHER.INI";
    write_file(other, "[Telmarin ]\r\nHomePath=E:\\Vok\r\n");
    char buffer[260];
    uint32_t size = sizeof(buffer);
    EXPECT_NE(px_IniMgr(PX_INI_READ_STRING, other.c_str(), "Telmarin ", "HomePath", buffer, &size),
              0);
    EXPECT_STREQ(buffer, "E:\\Vok");
}

// Initialising puts the thread's id in the first word and something nonzero in the second;
// cleaning up sets both back to 0.
TEST(InitWinThread, FillsAndClearsTheRecord)
{
    uint32_t record[2] = {0, 0};
    EXPECT_EQ(px_InitWinThread(record, 0, 0), 1);
    EXPECT_EQ(record[0], GetCurrentThreadId());
    EXPECT_NE(record[1], 0u);
    EXPECT_EQ(px_CleanupWinThread(record), 1);
    EXPECT_EQ(record[0], 0u);
    EXPECT_EQ(record[1], 0u);
}

// The thread function of CreateThread: posts its argument back.
DWORD main_thread_id;
// Sends back only the address it was given and never reads what lies there.
void post_back(void *argument)
{
    uint32_t record[2] = {0, 0};
    px_InitWinThread(record, 0, 0);
    PostThreadMessageA(main_thread_id, WM_USER + 9, reinterpret_cast<WPARAM>(argument), 0);
    px_CleanupWinThread(record);
}

TEST(CreateThread, RunsTheFunctionWithItsArgument)
{
    // Set before the thread starts, since post_back reads it to know where to post.
    main_thread_id = GetCurrentThreadId();
    MSG message;
    // Makes Windows create this thread's message queue; PostThreadMessageA fails for a thread that
    // has none. PM_NOREMOVE leaves waiting messages in place.
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    int marker = 0;
    ASSERT_EQ(px_CreateThread(post_back, &marker), 1);
    bool arrived = false;
    // Looks up to 200 times with 10 ms pauses, about two seconds in all, so a thread that never
    // posts fails the test instead of hanging it.
    for (int i = 0; i < 200 && !arrived; ++i) {
        // The filter takes this one message number and leaves other messages in the queue.
        if (PeekMessageA(&message, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE))
            arrived = reinterpret_cast<int *>(message.wParam) == &marker;
        else
            Sleep(10);
    }
    EXPECT_TRUE(arrived);
}

} // namespace
