// Extraction driver (not built yet: extraction is refused).
#include "driver.h"

DriverState driver;

const char *const preserved_files[PRESERVED_FILE_COUNT] = {
    "PHONEBK",      "FAXCALL.VRX",  "MINIHOST.VRX", "VOKEVENT.VRX", "VOKXFER.VRX",  "STANDARD.VOK",
    "STANDARD.FEE", "STANDARD.VKY", "STANDARD.VPA", "STANDARD.VPH", "STANDARD.VTB", "STANDARD.VTR",
};

int extract_or_test_members()
{
    err_printf("error:  extraction is not available in this build\n");
    return ST_ERR;
}

int check_member() { return 0; }
