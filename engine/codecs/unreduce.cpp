// Unreduce (not built yet).
#include "unreduce.h"

void unreduce_member() {}
