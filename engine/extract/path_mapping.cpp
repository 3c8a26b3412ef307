// Output path mapping (not built yet: no extraction root is kept).
#include "path_mapping.h"

int mapname() { return 3; }
int checkdir(char *, int) { return 0; }
