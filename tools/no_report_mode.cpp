// The report mode's entry points in an engine built without it
// (KEX_REPORT_MODE 0, SETUP.EXE's copy): engine_main never selects the
// mode there, so the archive loop never calls them.  The settings keep
// their starting values.
#include "report/report.h"

ReportSettings report = {REPORT_FORMAT_UNSET, 0};

int report_options(int &, char **&)
{
    return ST_ERR;
}

int report_archive_header()
{
    return ST_ERR;
}

int report_entries()
{
    return ST_ERR;
}
