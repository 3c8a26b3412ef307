// Unattended runs.  No state of its own: it reads setup_switches and fills
// InstallState as the directory page would, then runs the same transaction
// and the same removal as the assistant and the uninstall with questions,
// answering every question as an unattended run must (no retry of a failed
// member, the earlier configuration kept, the removal confirmed) and showing
// nothing.  Called by the setup entry on the main thread, which is then the
// only thread that runs the engine.
#include "unattended.h"

#include <cstdio>

#include "command_line.h"
#include "copy_thread.h"
#include "directory_page.h"
#include "install.h"
#include "setup_log.h"
#include "uninstall.h"

namespace
{

const char *mode_name()
{
    if (setup_switches.silent)
        return setup_switches.mode == MODE_UNINSTALL ? "silent uninstall" : "silent install";
    return setup_switches.mode == MODE_UNINSTALL ? "uninstall" : "install assistant";
}

} // namespace

void start_run_log(const char *command_line, const char *fallback_file)
{
    if (setup_switches.log_file[0]) {
        if (!log_open(setup_switches.log_file) && setup_switches.fault == SWITCH_OK) {
            setup_switches.fault = SWITCH_LOG_NOT_OPENED;
            std::snprintf(setup_switches.fault_word, sizeof(setup_switches.fault_word), "%s",
                          setup_switches.log_file);
            log_open(fallback_file);
        }
    } else {
        log_open(fallback_file);
    }
    log_line("setup started: %s, command line \"%s\"", mode_name(),
             command_line ? command_line : "");
    if (setup_switches.fault != SWITCH_OK && !setup_switches.silent)
        log_line("command line: %s \"%s\" passed over", switch_fault_text(setup_switches.fault),
                 setup_switches.fault_word);
}

int run_silent()
{
    if (setup_switches.fault != SWITCH_OK) {
        log_line("bad command line: %s \"%s\"; nothing was changed",
                 switch_fault_text(setup_switches.fault), setup_switches.fault_word);
        log_line("outcome: status %d", SILENT_BAD_COMMAND_LINE);
        return SILENT_BAD_COMMAND_LINE;
    }
    int status =
        setup_switches.mode == MODE_UNINSTALL ? run_silent_uninstall() : run_silent_install();
    log_line("outcome: status %d", status);
    return status;
}

int run_silent_install()
{
    // The directory page's proposal: /D=, else the earlier installation's,
    // else the default.
    propose_install_dir(install_state.install_dir);
    log_line("silent install: the directory is %s",
             setup_switches.directory_given ? "the one given by /D=" : "the proposed one");
    // The line the directory page writes when Next is pressed.
    log_line("Installation directory: %s", install_state.install_dir);
    detect_installation(nullptr);
    switch (install_transaction(nullptr, nullptr)) {
    case TRANSACTION_DONE:
        return SILENT_DONE;
    case TRANSACTION_MEMBER_FAILED:
        return SILENT_MEMBER_FAILED;
    default:
        return SILENT_LISTING_FAILED;
    }
}

int run_silent_uninstall()
{
    if (setup_switches.directory_given)
        log_line("silent uninstall: the directory of /D= is not used; the uninstall entry "
                 "names the installation");
    int result = remove_installation(1);
    if (result == REMOVAL_DONE)
        return SILENT_DONE;
    log_line("silent uninstall: %s", result == REMOVAL_REFUSED
                                         ? "the recorded installation path was refused"
                                         : "no installation was found");
    return SILENT_NOTHING_FOUND;
}
