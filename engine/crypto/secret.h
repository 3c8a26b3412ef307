// Clearing memory that held a secret (a password, a key, a cipher's state).
#pragma once

#include <cstddef>

// Overwrites size bytes at p with zeros in a way the compiler may not drop
// as a dead store.
void clear_secret(void *p, std::size_t size);
