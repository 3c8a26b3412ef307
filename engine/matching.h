// Name matching: the wildcard matcher used to select members, and a
// bounded case-insensitive compare.  Owns no state.
#pragma once

enum : int { MATCH_NO = 0, MATCH_YES = 1, MATCH_ABORT = 2 };

int pattern_match(const char *name, const char *pattern, int ignore_case);
int match_recursive(const char *pattern, const char *name, int ignore_case);
int compare_nocase(const char *first, const char *second, int count);
