// Archive directory processing: the end-record search over every size of
// the file's tail after its last full 2048-byte block, and the reuse of the
// engine across many calls in one process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine.h"
#include "engine_run.h"
#include "zip_builder.h"

namespace
{

TEST(EndRecordSearch, FoundWhateverTheTailAfterTheLastFullBlock)
{
    // A member comment pads the archive so that the file is k blocks plus
    // the tail; the end record is the file's last 22 bytes, or stands before
    // an archive comment.
    for (const std::string archive_comment :
         {std::string(), std::string(30, 'c'), std::string(2100, 'C')}) {
        for (std::size_t tail = 0; tail <= 40; ++tail) {
            BuiltMember m;
            m.name = "member";
            const std::size_t bare = central_only_archive({m}, archive_comment).size();
            m.comment = std::string((tail + 4096 - bare % 2048) % 2048 + 2048, 'p');
            const std::string bytes = central_only_archive({m}, archive_comment);
            ASSERT_EQ(bytes.size() % 2048, tail);
            const std::string path = write_temp_file("tail.zip", bytes);
            EngineRun run = run_engine({"kextra", "-qql", path});
            EXPECT_EQ(run.status, ST_OK)
                << "tail " << tail << " comment " << archive_comment.size() << run.err;
            EXPECT_EQ(run.out, "      0  03-01-02  14:00   member\n") << "tail " << tail;
            std::remove(path.c_str());
        }
    }
}

TEST(EndRecordSearch, SignatureInTheLastBytesOfTheFileIsNoRecord)
{
    // A signature with fewer than 22 bytes after its start cannot be a
    // record, whichever block it falls in.
    const struct {
        std::size_t size;
        std::size_t from_end; // where the signature starts
    } cases[] = {{30, 10},  {2048, 10},    {4096 + 10, 10}, {4096 + 20, 10},
                 {4096, 6}, {4096 + 5, 9}, {4096 + 21, 21}};
    for (const auto &c : cases) {
        std::string bytes(c.size, 'x');
        bytes.replace(c.size - c.from_end, 4, std::string("PK\x05\x06", 4));
        const std::string path = write_temp_file("late-signature", bytes);
        EngineRun run = run_engine({"kextra", "-l", path});
        EXPECT_EQ(run.status, ST_NO_ARCHIVE) << c.size;
        EXPECT_EQ(run.out, "Archive:  " + path + "\n") << c.size;
        std::remove(path.c_str());
    }
}

TEST(EngineReuse, ManyCallsInOneProcess)
{
    BuiltMember m;
    m.name = "x";
    m.uncompressed_size = 3;
    const std::string path = write_temp_file("reuse.zip", central_only_archive({m}));
    for (int i = 0; i < 200; ++i) {
        EngineRun bad = run_engine({"kextra", "-l", "/nonexistent-kex-dir/none"});
        ASSERT_EQ(bad.status, ST_NO_ARCHIVE);
        EngineRun good = run_engine({"kextra", "-qql", path});
        ASSERT_EQ(good.status, ST_OK);
        ASSERT_EQ(good.out, "      3  03-01-02  14:00   x\n");
    }
    std::remove(path.c_str());
}

} // namespace
