// The install transaction: lists SETUP.FIL through the engine, extracts its
// members one by one into the installation directory and, when every member
// is in place, runs the completion steps (registry entries, shortcuts,
// runtime files).  It knows no window: what it reports and asks goes
// through a TransactionListener, which the copying page implements with its
// windows and the unattended runner with fixed answers.  Runs on one thread
// at a time (the engine is not re-entrant).
#pragma once

#include <cstdint>

// What the transaction tells and asks while it runs.  Every call comes from
// the thread that runs install_transaction.
struct TransactionListener {
    // The members installed so far hold percent of the listed bytes
    // (progress_percent); called after each member.
    virtual void progress(uint32_t percent) = 0;

    // member (size bytes) failed with an engine status after retries tries
    // again; true to try once more, false to give up on the installation.
    virtual bool retry_member(const char *member, uint32_t size, int status, int retries) = 0;

    // The installation failed (the listing, or a member given up on); the
    // log says so already.  No completion step ran.
    virtual void failed() = 0;

  protected:
    ~TransactionListener() = default;
};

// Results of install_transaction.
enum : int {
    TRANSACTION_DONE = 0,
    TRANSACTION_LISTING_FAILED = 1, // no member was extracted
    TRANSACTION_MEMBER_FAILED = 2,  // the members before it stay; no completion step ran
};

// The transaction itself, into install_state.install_dir: the listing, the
// members and, when every member is in place, the completion steps.
int install_transaction(TransactionListener &listener);

// Lists archive through the engine, which fills the member table.  Returns
// the engine status.
int list_archive(const char *archive);

// Extracts one member of archive into directory (creating the directory's
// ancestors first).  Returns the engine status.
int install_member(const char *archive, const char *directory, const char *member);

// The bar position after copied of total bytes: floor(copied * 100 / total),
// at most 100; 100 when the total is 0.
uint32_t progress_percent(uint32_t copied, uint32_t total);
