// Where the installation goes.  The proposal is the directory of /D=, else
// the one of an earlier installation (the profile's "HomePath"), else the
// program-files folder followed by "Vok".  The detection notes whether the
// product is already in the chosen directory and otherwise whether the
// earlier installation's configuration is to be copied.  State: the fields
// install_dir, previous_home_path, previous_install_found and
// copy_configuration of InstallState.
#include "transaction/install_dir.h"

#include <io.h>

#include <cstdint>
#include <cstring>

#include "command_line.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "setup_log.h"

namespace
{

bool is_file(const char *path)
{
    return _access(path, 0) == 0;
}

// True when dir holds one of the marker files.  A marker whose path would
// not fit a path buffer cannot be there.
bool holds_installation(const char *dir)
{
    for (const char *marker : marker_files) {
        char path[PATH_SIZE];
        if (join_path(path, dir, marker) && is_file(path))
            return true;
    }
    return false;
}

} // namespace

void propose_install_dir(char *out)
{
    // A value longer than 259 characters is refused by the profile read and
    // counts as none.
    char home[PATH_SIZE];
    std::memset(home, 0, sizeof(home));
    uint32_t size = sizeof(home);
    if (px_IniMgr(PX_INI_READ_STRING, nullptr, HOME_SECTION, HOME_KEY, home, &size) &&
        home[0] != '\0') {
        std::memcpy(install_state.previous_home_path, home, sizeof(home));
        std::memcpy(out, home, sizeof(home));
        log_line("Earlier installation named by the profile: %s", home);
    } else {
        default_install_dir(out);
    }
    // /D= on the command line comes first; the profile is read all the same,
    // for the earlier installation's configuration.
    if (setup_switches.directory_given)
        std::memcpy(out, setup_switches.directory, sizeof(setup_switches.directory));
}

void detect_installation(ConfigurationQuestion &question)
{
    const char *typed = install_state.install_dir;
    if (typed[0] == '\0')
        return;

    const char *home = install_state.previous_home_path;
    if (holds_installation(typed)) {
        install_state.previous_install_found = 1;
        install_state.copy_configuration = 0;
        log_line("VOK is already installed in %s: its files are updated in place", typed);
    } else if (home[0] != '\0' && is_file(home) && _stricmp(home, typed) != 0) {
        install_state.previous_install_found = 0;
        install_state.copy_configuration = question.copy_configuration(home) ? 1 : 0;
        log_line("Configuration of the earlier installation in %s: %s", home,
                 install_state.copy_configuration ? "to be copied" : "not copied");
    }
    log_line("Installation state: previous_install_found=%d copy_configuration=%d",
             static_cast<int>(install_state.previous_install_found),
             static_cast<int>(install_state.copy_configuration));
}

int default_install_dir(char *out)
{
    // query_known_folder ends the folder with a backslash and refuses one
    // that would not fit, so at most 259 characters are left for "Vok".
    char folder[PATH_SIZE];
    if (query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, folder) &&
        std::strlen(folder) + sizeof(INSTALL_SUBFOLDER) <= PATH_SIZE) {
        std::strcpy(out, folder);
        std::strcat(out, INSTALL_SUBFOLDER);
    } else {
        std::strcpy(out, FALLBACK_INSTALL_DIR);
    }
    return 1;
}
