/*
 * Passes run_engine a single argument and requires a zero status.
 */
#include <gtest/gtest.h>

#include "engine_run.h"

TEST(EngineEntry, RunsInProcess)
{
    EngineRun run = run_engine({"kextra"});
    EXPECT_EQ(run.status, 0);
}
