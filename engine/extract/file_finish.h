// Output file finishing: attributes, time stamps, and the age comparison of
// an existing file with the member.
#pragma once

#include <cstdint>

#include "../platform/platform.h"

// Days of a common year before each month.
extern const int16_t days_before_month[12];

void member_file_attributes();
void close_output_file();
int member_file_time(PlatformFileTime *out);
// Seconds since 1970-01-01 00:00:00 UTC of a DOS date and time (local).
// 64-bit, so that DOS years after 2037 (up to 2107) compare correctly.
int64_t dostime_to_seconds(unsigned date, unsigned time);
int existing_file_newer(const char *path);
