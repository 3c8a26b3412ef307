// Tests of the assistant frame in the test process: what its initialisation
// sets, the FRAME_SET_DEFAULT message, the page loader and commands of
// buttons that cannot be pressed.  The walk through the pages with real
// clicks and message boxes is the GUI driver's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "assistant/frame.h"
#include "install.h"
#include "resources.h"
#include "test_support.h"

namespace
{

std::string text_of(HWND window)
{
    char text[512] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

bool is_default(HWND button)
{
    return (GetWindowLongA(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

// One frame as run_assistant makes it, for all tests of the suite (Wine
// takes a while to retire a visible top-level window).  Each test starts
// from the welcome page with the buttons as the frame's initialisation
// leaves them.
class Frame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        use_own_resources();
        install_state.current_page = DLG_WELCOME;
        install_state.page_window = nullptr;
        frame_ = px_LoadDlg(nullptr, nullptr, frame_procedure, nullptr, DLG_FRAME, nullptr);
    }
    static void TearDownTestSuite()
    {
        show_page(-1, frame_);
        px_DestroyWindow(frame_);
        frame_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(frame_, nullptr);
        show_page(-1, frame_);
        install_state.current_page = DLG_WELCOME;
        show_page(DLG_WELCOME, frame_);
        EnableWindow(control(ID_BACK), FALSE);
        ShowWindow(control(ID_BACK), SW_SHOW);
        ShowWindow(control(ID_NEXT), SW_SHOW);
        set_default_button(control(ID_CANCEL), 0);
        set_default_button(control(ID_NEXT), 1);
    }
    static HWND control(int id) { return GetDlgItem(frame_, id); }
    static void command(int id)
    {
        SendMessageA(frame_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(control(id)));
    }
    static HWND frame_;
};
HWND Frame::frame_ = nullptr;

TEST_F(Frame, InitialisationSetsCaptionButtonsTitleFontAndPicture)
{
    EXPECT_EQ(text_of(frame_), "Norvik Install Assistant");
    EXPECT_EQ(text_of(control(ID_NEXT)), "Next");
    EXPECT_EQ(text_of(control(ID_BACK)), "Back");
    EXPECT_EQ(text_of(control(ID_CANCEL)), "Cancel");
    EXPECT_FALSE(IsWindowEnabled(control(ID_BACK)));
    EXPECT_FALSE(GetWindowLongA(frame_, GWL_STYLE) & WS_SYSMENU);

    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control(ID_TITLE), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTA title;
    ASSERT_TRUE(GetObjectA(font, sizeof(title), &title));
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(title.lfHeight, font_height(16, GetDeviceCaps(dc, LOGPIXELSY)));
    DeleteDC(dc);
    EXPECT_EQ(title.lfWeight, FW_BOLD);
    EXPECT_STREQ(title.lfFaceName, "Arial");

    RECT picture, picture_frame;
    GetClientRect(control(ID_PICTURE), &picture);
    GetClientRect(control(ID_PICTURE_FRAME), &picture_frame);
    EXPECT_EQ(picture.right, picture_frame.right);
    EXPECT_EQ(picture.bottom, picture_frame.bottom);
}

TEST_F(Frame, SetDefaultGivesTheButtonTheDefaultLookAndTheFocus)
{
    HWND cancel = control(ID_CANCEL);
    EXPECT_FALSE(is_default(cancel));
    EXPECT_EQ(SendMessageA(frame_, FRAME_SET_DEFAULT, ID_CANCEL, 0), 0);
    EXPECT_TRUE(is_default(cancel));
    EXPECT_EQ(GetFocus(), cancel);
}

TEST_F(Frame, ShowPageReplacesThePageAndPlacesItOverThePageArea)
{
    HWND welcome = install_state.page_window;
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(text_of(control(ID_TITLE)), "Welcome to VOK");
    EXPECT_EQ(text_of(control(ID_SUBTITLE)), "");
    EXPECT_EQ(text_of(GetDlgItem(welcome, ID_LINE_1)),
              "You are about to install the terminal program VOK.");

    show_page(DLG_DIRECTORY, frame_);
    EXPECT_FALSE(IsWindow(welcome));
    EXPECT_EQ(install_state.current_page, DLG_DIRECTORY);
    HWND page = install_state.page_window;
    ASSERT_NE(page, nullptr);
    EXPECT_NE(GetDlgItem(page, ID_DIRECTORY), nullptr);
    EXPECT_TRUE(IsWindowVisible(page));
    RECT area, placed;
    GetWindowRect(control(ID_PAGE_AREA), &area);
    GetWindowRect(page, &placed);
    EXPECT_TRUE(EqualRect(&area, &placed));

    show_page(-1, frame_);
    EXPECT_EQ(install_state.page_window, nullptr);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_EQ(install_state.current_page, DLG_DIRECTORY);
}

TEST_F(Frame, NextAndBackWalkThePageIds)
{
    command(ID_NEXT);
    EXPECT_EQ(install_state.current_page, DLG_DIRECTORY);
    EXPECT_TRUE(IsWindowVisible(control(ID_BACK)));
    EXPECT_TRUE(is_default(control(ID_NEXT)));
    EXPECT_FALSE(is_default(control(ID_BACK)));

    // Back stays disabled until a transaction succeeds: its command (from
    // the keyboard) changes nothing.
    command(ID_BACK);
    EXPECT_EQ(install_state.current_page, DLG_DIRECTORY);

    EnableWindow(control(ID_BACK), TRUE);
    command(ID_BACK);
    EXPECT_EQ(install_state.current_page, DLG_WELCOME);
    EXPECT_FALSE(IsWindowVisible(control(ID_BACK)));

    // Back is hidden on the first page: a command from it must not load a
    // page below the first.
    command(ID_BACK);
    EXPECT_EQ(install_state.current_page, DLG_WELCOME);
    EXPECT_NE(GetDlgItem(install_state.page_window, ID_LINE_3), nullptr);
}

TEST_F(Frame, FinishPageClosesWithoutAQuestion)
{
    EXPECT_EQ(may_close(frame_, DLG_FINISH), 1);
}

TEST(NotifyPage, IgnoresIdsOutsideThePages)
{
    EXPECT_EQ(notify_page(PAGE_ENTER, 1000, nullptr, nullptr), 1);
    EXPECT_EQ(notify_page(PAGE_LEAVE, 1006, nullptr, nullptr), 1);
    EXPECT_EQ(notify_page(PAGE_ENTER, -1, nullptr, nullptr), 1);
}

} // namespace
