// Inflate (not built yet: every deflated member is refused as invalid).
#include "inflate.h"

int inflate_member() { return 2; }
int release_fixed_tables() { return 0; }
