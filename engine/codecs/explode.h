// Explode (method 6).
#pragma once

#include <cstdint>

extern uint32_t explode_bytes_used;
int explode_member();
