// Unattended runs.  No state of its own: it reads setup_switches and fills
// InstallState as the directory page would, then runs the same transaction
// and the same removal as the assistant and the uninstall with questions,
// answering every question where it is asked as an unattended run must (no
// retry of a failed member, the earlier configuration kept, the removal
// confirmed) and showing nothing.  Called by the setup entry on the main
// thread, which is then the only thread that runs the engine.
#include "unattended.h"

#include <cstdint>

#include "command_line.h"
#include "engine_door.h"
#include "install.h"
#include "preflight.h"
#include "product.h"
#include "removal/removal.h"
#include "setup_log.h"
#include "transaction/install_dir.h"
#include "transaction/transaction.h"

namespace
{

// An unattended run keeps the user's settings, as a user would.
struct KeepConfiguration final : ConfigurationQuestion {
    bool copy_configuration(const char *home) override
    {
        (void)home;
        return true;
    }
};

// No bar to move and nobody to ask: a failed member is not retried, the
// run gives up as the user's "no" does; the status tells the failure.
struct UnattendedInstall final : TransactionListener {
    void progress(uint32_t percent) override { (void)percent; }
    bool retry_member(const char *member, uint32_t size, int status, int retries) override
    {
        log_line("member %s (%lu bytes) failed (engine status %d, %d retries): not "
                 "retried in an unattended run",
                 member, static_cast<unsigned long>(size), status, retries);
        return false;
    }
    void failed() override {}
};

// The removal's outcome is told by the status alone.
struct UnattendedRemoval final : RemovalListener {
    void nothing_found() override {}
    void refused(const char *path) override { (void)path; }
    void removed(const char *path) override { (void)path; }
    void incomplete(const char *path, const char *left) override
    {
        (void)path;
        (void)left;
    }
};

} // namespace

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
    // The checks of the directory page's Next, in its order, before
    // anything is written: the directory, SETUP.FIL (the entry found none
    // and said so in the log), then the listing, the space and the payload
    // test.  A listing that fails is the transaction's to report.
    DirectoryProblem problem = check_install_directory_here(install_state.install_dir);
    if (problem != DIRECTORY_USABLE) {
        log_directory_refusal(problem, install_state.install_dir);
        return SILENT_DIRECTORY_REFUSED;
    }
    if (!install_state.distribution_dir[0])
        return SILENT_LISTING_FAILED;
    char archive[PATH_SIZE];
    distribution_path(archive, SETUP_ARCHIVE);
    if (list_archive(archive) == ENGINE_OK) {
        PayloadCheck check = check_payload(archive, install_state.install_dir);
        log_payload_refusal(check);
        if (check.problem == PAYLOAD_NO_SPACE)
            return SILENT_NO_SPACE;
        if (check.problem == PAYLOAD_DAMAGED)
            return SILENT_DAMAGED_PAYLOAD;
    }
    // The line the directory page writes when Next is accepted.
    log_line("Installation directory: %s", install_state.install_dir);
    KeepConfiguration keep;
    detect_installation(keep);
    UnattendedInstall listener;
    // The transaction's results are the exit statuses (TRANSACTION_...).
    return install_transaction(listener);
}

int run_silent_uninstall()
{
    if (setup_switches.directory_given)
        log_line("silent uninstall: the directory of /D= is not used; the uninstall entry "
                 "names the installation");
    UnattendedRemoval listener;
    int result = remove_installation(listener);
    if (result == REMOVAL_DONE)
        return SILENT_DONE;
    if (result == REMOVAL_INCOMPLETE)
        return SILENT_UNINSTALL_INCOMPLETE;
    log_line("silent uninstall: %s", result == REMOVAL_REFUSED
                                         ? "the recorded installation path was refused"
                                         : "no installation was found");
    return SILENT_NOTHING_FOUND;
}
