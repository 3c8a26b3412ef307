// Test helper: the conformance archives, real archives written by other
// programs that the project does not hold.  The compile definition
// KEX_CONFORMANCE_DIR names their folder (PKZIP's archives in pkzip/, the
// benchmark archives in the folder bench/ beside it); a test of conformance
// with them is skipped, with its reason, when they are absent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The path of an archive given relative to the folder
// ("pkzip/PKZ204E0.ZIP", "../bench/hw_shrink.zip").
std::string conformance_path(const std::string &relative);

// "" when every named archive is there, else the reason to skip the test
// ("conformance archives absent: FOLDER (KEX_CONFORMANCE_DIR)"), which is
// then also appended with the test's name to the file that $KEX_SKIP_LOG
// names, for the test command's summary.
std::string missing_conformance_archives(const std::vector<std::string> &relative);

// Skips the running test when one of the named archives is absent.
#define SKIP_WITHOUT_CONFORMANCE_ARCHIVES(...)                                                     \
    do {                                                                                           \
        const std::string skip_reason = missing_conformance_archives({__VA_ARGS__});               \
        if (!skip_reason.empty())                                                                  \
            GTEST_SKIP() << skip_reason;                                                           \
    } while (0)
