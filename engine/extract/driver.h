// Extraction driver: one extract or test run over the open archive.
#pragma once

#include "../headers.h"

constexpr int MEMBER_GROUP_SIZE = 64;
constexpr int PRESERVED_FILE_COUNT = 12;

// The product's user configuration files: extraction keeps an existing one,
// uninstall leaves them.
extern const char *const preserved_files[PRESERVED_FILE_COUNT];

struct DriverState {
    MemberInfo member_group[MEMBER_GROUP_SIZE];
    char reply_line[9];
};
extern DriverState driver;

int extract_or_test_members();
int check_member();
