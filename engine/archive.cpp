// Archive directory processing (placeholder).
#include "archive.h"

ArchiveState archive;
