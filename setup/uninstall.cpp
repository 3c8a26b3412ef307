// Uninstall with questions: the two message boxes of the uninstall, the
// confirmation before the removal and the report after it; the removal
// itself is removal/removal.cpp.  Called by the program entry on the main
// thread.
#include "uninstall.h"

#include <windows.h>

#include <cstdio>

#include "gui/pavx.h"
#include "product.h"
#include "removal/removal.h"
#include "resources.h"
#include "setup_log.h"

namespace
{

const char REPORT_FORMAT[] = "%s\r\n(%s)";

enum : int {
    REPORT_SIZE = 500,
    // The pause between the deletions and the report.
    SETTLE_MILLISECONDS = 2000,
};

void report(int text_id, const char *path, int style)
{
    char message[REPORT_SIZE];
    if (path)
        std::snprintf(message, sizeof(message), REPORT_FORMAT, text(text_id), path);
    else
        std::snprintf(message, sizeof(message), "%s", text(text_id));
    px_MessageBox(nullptr, text(TXT_CAPTION), message, style);
}

struct ReportedRemoval final : RemovalListener {
    void nothing_found() override { report(TXT_UNINSTALL_NOTHING, nullptr, PX_MB_INFORMATION); }
    void refused(const char *path) override
    {
        report(TXT_UNINSTALL_REFUSED, path[0] ? path : nullptr, PX_MB_ERROR);
    }
    void removed(const char *path) override
    {
        Sleep(SETTLE_MILLISECONDS);
        report(TXT_UNINSTALL_REPORT, path, PX_MB_INFORMATION);
    }
};

} // namespace

int run_uninstall()
{
    if (!px_MessageBox(nullptr, text(TXT_CAPTION), text(TXT_UNINSTALL_QUESTION),
                       PX_MB_DEFAULT_NO | PX_MB_YESNO | PX_MB_QUESTION)) {
        log_line("uninstall declined; nothing changed");
        return 0;
    }
    ReportedRemoval listener;
    remove_installation(listener);
    return 0;
}
