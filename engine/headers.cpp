// Member headers (placeholder).
#include "headers.h"

HeaderState headers;
