// Extraction driver: one extract or test run over the open archive.
#pragma once

#include "../headers.h"

constexpr int MEMBER_GROUP_SIZE = 64;
constexpr int PRESERVED_FILE_COUNT = 12;

// The product's user configuration files: extraction keeps an existing one,
// uninstall leaves them.
extern const char *const preserved_files[PRESERVED_FILE_COUNT];

// The preserved-name tests, which compare names as the file system will
// use them: letter case ignored, and where the system drops the dots and
// blanks that end a name (Windows), without them.
//
// True when name (a file name without directories) is one of preserved_files:
// "phonebk", "PHONEBK." and "STANDARD.VOK " are, "XPHONEBK" is not.
bool is_preserved_name(const char *name);
// True when path ends with one of preserved_files, with or without a
// separator in front: "C:/Vok/PHONEBK", "phonebk" and "XPHONEBK" do.  The
// extraction driver's rule for existing files.
bool ends_with_preserved_name(const char *path);

struct DriverState {
    MemberInfo member_group[MEMBER_GROUP_SIZE];
    char reply_line[9];
};
extern DriverState driver;

// A caller that extracts many members in one call and acts on each before
// the next (the setup moves each into place, moves its bar and may stop)
// sets a member hook for that call.  take_entry is asked about every entry
// of the central directory with its ordinal (from 0) and name: 1 takes it,
// 0 passes over it, -1 ends the run before it.  After each entry taken the
// run calls after_entry, in the order they were taken, with the status of
// that entry alone (one passed over for its method or encryption has
// ST_WARN, one with a damaged Zip64 field that error, as a call for it
// alone would end) and the member's output path (the one its file was
// written to, when it was written; otherwise whatever name the run last
// had for it).  The run ends after an entry for which after_entry returns
// false or whose status is not ST_OK.  Without a hook (the default, and
// kextra's) runs are as they always were.
//
// output_place may be null.  Otherwise it is asked, just before the output
// file of an entry taken is created, with the path the run would create it
// at, and may name another place for it (a path whose folders exist, or
// null for none): the run then creates the file there when nothing stands
// there yet, and after_entry is told that place.  When something stands
// there, or the file cannot be made there, the file goes to the run's own
// path as without the hook.  A member whose name goes through the wide
// file functions (a UTF-8 name) is never offered: only the part of its
// path below the root is UTF-8.
struct MemberHook {
    int (*take_entry)(void *context, unsigned ordinal, const char *name);
    bool (*after_entry)(void *context, int status, const char *path);
    void *context;
    const char *(*output_place)(void *context, const char *path);
};
// The hook of the engine calls that follow, or none (nullptr).  The hook
// must stay valid while it is set.
void set_member_hook(const MemberHook *hook);

int extract_or_test_members();
int check_member();
