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

    // member (size bytes, its name with backslashes) failed with a status
    // after retries tries again: the engine's, or ENGINE_DISK_FULL when the
    // disk is full, ENGINE_ERROR when the file it replaces could not be
    // moved aside (in use); true to try once more, false to give up on the
    // installation.
    virtual bool retry_member(const char *member, uint32_t size, int status, int retries) = 0;

    // The installation failed (the listing, a member given up on, or a
    // completion step) and everything it had done is undone; the log says
    // so already.  Not called for a cancel.
    virtual void failed() = 0;

    // Asked between members (the listener may hold the transaction here,
    // for instance while the user is asked whether to cancel): true to stop
    // before the next member and undo everything.
    virtual bool stop_requested() { return false; }

    // The rollback could not restore these paths (one per line, "\r\n"
    // between them); called before failed().
    virtual void rollback_incomplete(const char *paths) { (void)paths; }

  protected:
    ~TransactionListener() = default;
};

// Results of install_transaction, each the exit status of the run it ends.
// Every result but TRANSACTION_DONE leaves nothing of the installation:
// what was written is rolled back.
enum : int {
    TRANSACTION_DONE = 0,
    TRANSACTION_LISTING_FAILED = 1,     // no member was extracted
    TRANSACTION_MEMBER_FAILED = 2,      // a member failed and was given up on
    TRANSACTION_NO_SPACE = 6,           // the target's volume cannot take it; nothing written
    TRANSACTION_DAMAGED_PAYLOAD = 7,    // a member failed the test; nothing written
    TRANSACTION_CANCELLED = 9,          // the listener asked to stop
    TRANSACTION_COMPLETION_FAILED = 11, // a registry value, link or copied file failed
};

// The transaction itself, into install_state.install_dir: the listing, the
// members and, when every member is in place, the completion steps; after
// a success the backups of replaced files are deleted and the obsolete
// files removed, after a failure or a stop everything is rolled back.
int install_transaction(TransactionListener &listener);

// Lists archive through the engine, which fills the member table.  Returns
// the engine status.
int list_archive(const char *archive);

// Extracts one member of archive into directory (creating the directory and
// its ancestors first): the engine writes it into the staging folder inside
// the backup folder, from where it takes its place in directory; a file it
// replaces is moved aside while a journal is open.  Returns the engine
// status, ENGINE_DISK_FULL when the disk is full, ENGINE_ERROR when what it
// replaces could not be moved aside.
int install_member(const char *archive, const char *directory, const char *member);

// The bar position after copied of total bytes: floor(copied * 100 / total),
// at most 100; 100 when the total is 0.
uint32_t progress_percent(uint32_t copied, uint32_t total);
