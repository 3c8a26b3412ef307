// The transaction's preflight step: check_payload on the listed archive and
// the installation directory, its refusal logged.  No state of its own (a
// payload tested on page 1002 is not tested again: check_payload keeps that).
#include "transaction/preflight_step.h"

#include "command_line.h"
#include "install.h"
#include "preflight.h"
#include "transaction/transaction.h"

// The step's results are the exit statuses of the runs they end.
static_assert(static_cast<int>(TRANSACTION_NO_SPACE) == SILENT_NO_SPACE &&
                  static_cast<int>(TRANSACTION_DAMAGED_PAYLOAD) == SILENT_DAMAGED_PAYLOAD,
              "the preflight step's results and the exit statuses");

int transaction_preflight(const char *archive)
{
    PayloadCheck check = check_payload(archive, install_state.install_dir);
    log_payload_refusal(check);
    if (check.problem == PAYLOAD_NO_SPACE)
        return TRANSACTION_NO_SPACE;
    if (check.problem == PAYLOAD_DAMAGED)
        return TRANSACTION_DAMAGED_PAYLOAD;
    return TRANSACTION_DONE;
}
