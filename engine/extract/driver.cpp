// Extraction driver (placeholder).
#include "driver.h"

DriverState driver;
