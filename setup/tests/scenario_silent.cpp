// GUI scenario of the switches in the assistant: the whole installation
// clicked through with /LOG= and /D= on the command line; the directory
// page proposes the directory of /D=.  What the log holds is
// compared from Linux with the log of a silent install of the same
// distribution (scenarios_silent.py).
#include <windows.h>

#include "driver.h"
#include "resources.h"

namespace
{

const char LOG_DIRECTORY[] = "C:\\vok logs";
const char INSTALL_DIRECTORY[] = "C:\\Vok Logged";

} // namespace

GUI_SCENARIO(log_switch)
{
    CreateDirectoryA(LOG_DIRECTORY, nullptr);
    if (!start_setup("/LOG=\"C:\\vok logs\\assistant.log\" /D=C:\\Vok Logged"))
        return;
    check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002");
    HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
    check_text(field, INSTALL_DIRECTORY, "the directory page proposes the directory of /D=");
    screenshot("directory-of-switch");
    check(go(ID_NEXT, DLG_COPYING), "Next on 1002 loads the copying page");
    bool done = wait_for([] { return IsWindowEnabled(button(ID_NEXT)) != FALSE; }, 60000);
    check(done, "the transaction ends and enables Next");
    check(!find_setup_dialog(driver.frame), "no message box came");
    screenshot("copy-complete");
    check(go(ID_NEXT, DLG_ADVERT), "Next loads the advertisement page");
    check(go(ID_NEXT, DLG_FINISH), "Next loads the finish page");
    click(button(ID_CANCEL));
    bool ended = setup_ended(20000);
    DWORD status = exit_status();
    check(ended && status == 0, "Done ends the program with status 0 (%lu)",
          static_cast<unsigned long>(status));
    stop_setup();
}
