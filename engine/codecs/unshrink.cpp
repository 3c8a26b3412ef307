// Unshrink (not built yet).
#include "unshrink.h"

BitReader bits;
int unshrink_member() { return 5; }
