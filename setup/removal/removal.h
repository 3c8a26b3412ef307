// The removal of an installed copy: what the uninstall deletes and what it
// refuses to touch.  It knows no window: its outcome goes to a
// RemovalListener, which the uninstall with questions implements with its
// report and the unattended runner with nothing (its status tells).
#pragma once

// Told once per removal, at the point where the outcome is known.
struct RemovalListener {
    // No entry, or one without an installation path: nothing was removed.
    virtual void nothing_found() = 0;
    // The recorded path (possibly empty) cannot be this product's folder:
    // nothing was removed.
    virtual void refused(const char *path) = 0;
    // The files of path are deleted; the uninstall entry is deleted when
    // this returns.
    virtual void removed(const char *path) = 0;

  protected:
    ~RemovalListener() = default;
};

// Results of remove_installation.
enum : int {
    REMOVAL_DONE = 0,
    REMOVAL_NOTHING_FOUND = 1, // no entry, or one without an installation path
    REMOVAL_REFUSED = 2,       // the recorded path cannot be this product's folder
};

// The removal after the confirmation: the deletions, the listener's
// outcome and the deletion of the entry.
int remove_installation(RemovalListener &listener);
