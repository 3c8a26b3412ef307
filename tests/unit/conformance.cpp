/*
 * Resolves archive names against the configured folder and stops at the first one that cannot be
 * opened for reading, so a skip reason names one folder even when several archives are absent.
 */
#include "conformance.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

std::string conformance_path(const std::string &relative)
{
    return std::string(KEX_CONFORMANCE_DIR) + "/" + relative;
}

std::string missing_conformance_archives(const std::vector<std::string> &relative)
{
    for (const std::string &name : relative) {
        const std::string path = conformance_path(name);
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            continue;
        }
        // Normalizing drops the parent step: with /t/kex configured, "../bench/a.zip" is reported
        // as /t/bench.
        const std::string folder =
            std::filesystem::path(path).parent_path().lexically_normal().generic_string();
        const std::string reason =
            "conformance archives absent: " + folder + " (KEX_CONFORMANCE_DIR)";
        const char *log_name = std::getenv("KEX_SKIP_LOG");
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Logging is best effort: without a log name or a running test, the reason is still
        // returned.
        if (log_name && *log_name && test) {
            // Binary, so that the line ends in LF on Windows too.
            if (FILE *log = std::fopen(log_name, "ab")) {
                std::fprintf(log, "engine_tests.%s.%s: %s\n", test->test_suite_name(), test->name(),
                             reason.c_str());
                std::fclose(log);
            }
        }
        return reason;
    }
    return "";
}
