// Output file finishing: attributes, time stamps, and the age comparison of
// an existing file with the member.
#pragma once

#include <cstdint>

void member_file_attributes();
void close_output_file();
int32_t dostime_to_seconds(unsigned date, unsigned time);
int existing_file_newer(const char *path);
