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

int extract_or_test_members();
int check_member();
