// Setup entry and mode choice.  The entry reads the command line, opens the
// step log, starts the GUI layer, registers the progress bar's window class
// and runs the mode: the unattended runner (/S), the assistant
// (run_assistant, the modal frame) or the uninstall with questions.  Before
// any of them it claims the one-setup-at-a-time mutex and, to install,
// finds the distribution folder.  Called
// by WinMain; the top of the setup's layers.
#include "entry.h"

#include <cstdlib>
#include <cstring>

#include "assistant/frame.h"
#include "assistant/progress_bar.h"
#include "command_line.h"
#include "dll_loading.h"
#include "gui/pavx.h"
#include "install.h"
#include "preflight.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"
#include "unattended.h"
#include "uninstall.h"

namespace
{

// Names the file of the step log when /LOG= does not (tests read it).
const char LOG_VARIABLE[] = "VOK_SETUP_LOG";
const char PROGRESS_BAR_CLASS[] = "ProgressBar";

const char *dll_search_text(int search)
{
    if (search == DLL_SEARCH_SYSTEM_FOLDER)
        return "system folder only";
    if (search == DLL_SEARCH_NO_CURRENT_DIR)
        return "without the current directory";
    return "unchanged";
}

} // namespace

int choose_mode(const char *command_line)
{
    if (command_line && std::strstr(command_line, REMOVE_SWITCH))
        return MODE_UNINSTALL;
    return MODE_INSTALL;
}

int setup_entry(HINSTANCE instance, const char *command_line)
{
    install_state.instance = instance;
    parse_command_line(command_line, &setup_switches);
    start_run_log(command_line, std::getenv(LOG_VARIABLE));
    log_line("DLL search: %s", dll_search_text(dll_loading.search));
    px_Initialize(instance, ".", 0);
    int mode = setup_switches.mode;
    // One setup at a time, install or uninstall: claimed before the first
    // window or write, held until the program ends.
    HANDLE mutex = nullptr;
    if (claim_single_setup(SETUP_MUTEX_NAME, &mutex) == CLAIM_OTHER_SETUP) {
        log_line("another setup is running");
        if (!setup_switches.silent)
            px_MessageBox(nullptr, text(TXT_CAPTION), text(TXT_ANOTHER_SETUP), PX_MB_ERROR);
        log_line("outcome: status %d", SILENT_OTHER_SETUP);
        px_Initialize(PX_SHUTDOWN, nullptr, 0);
        log_close();
        return SILENT_OTHER_SETUP;
    }
    // SETUP.FIL and the files beside it: in the current directory, else
    // beside SETUP.EXE (a start by its full path from another folder).
    if (mode == MODE_INSTALL) {
        if (find_distribution_folder_here(SETUP_ARCHIVE, install_state.distribution_dir,
                                          sizeof(install_state.distribution_dir)))
            log_line("distribution folder: %s", install_state.distribution_dir);
        else
            log_archive_missing();
    }
    register_window_class(PROGRESS_BAR_CLASS, progress_bar_procedure, 0, 0);
    int result;
    if (setup_switches.silent)
        result = run_silent();
    else
        result = mode == MODE_UNINSTALL ? run_uninstall() : run_assistant();
    px_Initialize(PX_SHUTDOWN, nullptr, 0);
    log_close();
    if (mutex)
        CloseHandle(mutex);
    return result;
}
