// Output path mapping: member names to paths below the extraction root,
// 8.3 names on volumes that need them, directory creation, volume labels.
#pragma once

enum : int {
    CHECKDIR_SET_ROOT = 0,
    CHECKDIR_INIT_PATH = 1,
    CHECKDIR_APPEND_DIR = 2,
    CHECKDIR_APPEND_NAME = 3,
    CHECKDIR_GET_PATH = 4,
    CHECKDIR_RELEASE_ROOT = 5,
};

int mapname();
int checkdir(char *path, int mode);
