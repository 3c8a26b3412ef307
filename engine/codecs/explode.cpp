// Explode (not built yet).
#include "explode.h"

uint32_t explode_bytes_used;
int explode_member() { return 2; }
