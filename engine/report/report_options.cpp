// Report mode (not built yet: the mode refuses to run).
#include "../engine.h"
#include "report.h"

ReportSettings report = {REPORT_FORMAT_UNSET, 0};

int report_options(int &argc, char **&)
{
    err_printf("kexlist:  report mode is not available in this build\n");
    argc = -1;
    return ST_USAGE;
}

int report_archive_header() { return ST_ERR; }
int report_entries() { return ST_ERR; }
