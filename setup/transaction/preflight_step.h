// The transaction's first step after the listing: the checks that need the
// member table (the free space of the target's volume, every member's data
// tested) run before the first file is written.  Called once by
// install_transaction.
#pragma once

// Checks the payload of archive (just listed) against
// install_state.install_dir.  Returns TRANSACTION_DONE to go on, or
// TRANSACTION_NO_SPACE or TRANSACTION_DAMAGED_PAYLOAD, logged; nothing is
// written in either case.
int transaction_preflight(const char *archive);
