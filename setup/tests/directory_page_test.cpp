// Tests of the install-directory page's default directory, read from the
// registry's program-files folder.  The page itself, its question and the
// folder dialog are driven through SETUP.EXE by the GUI scenarios.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install.h"
#include "test_support.h"
#include "transaction/install_dir.h"

namespace
{

TEST(DefaultInstallDir, ProgramFilesFolderFollowedByVokOrTheFixedPath)
{
    RegistryValue program_files(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                                "ProgramFilesDir");
    struct Case {
        const char *value; // null: no value
        std::string proposal;
    };
    const Case cases[] = {
        {"D:\\Apps", "D:\\Apps\\Vok"},
        {"D:\\Apps\\", "D:\\Apps\\Vok"},
        {nullptr, "C:\\Programme\\Vok"},
    };
    for (const Case &c : cases) {
        if (c.value)
            program_files.set(c.value);
        else
            program_files.remove();
        char out[PATH_SIZE];
        EXPECT_EQ(default_install_dir(out), 1);
        EXPECT_EQ(out, c.proposal) << (c.value ? c.value : "(no value)");
    }

    // 256 characters with the backslash leave room for "Vok"; 257 do not.
    std::string fits = "C:\\" + std::string(252, 'p');
    program_files.set(fits);
    char out[PATH_SIZE];
    default_install_dir(out);
    EXPECT_EQ(out, fits + "\\Vok");
    EXPECT_EQ(std::strlen(out), 259u);
    program_files.set(fits + "q");
    default_install_dir(out);
    EXPECT_STREQ(out, "C:\\Programme\\Vok");
}

} // namespace
