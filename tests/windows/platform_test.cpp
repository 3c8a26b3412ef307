// Windows-only checks of the engine's Win32 platform layer, run under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace
{

std::string temp_file_name()
{
    char directory[MAX_PATH];
    char name[MAX_PATH];
    EXPECT_NE(GetTempPathA(sizeof directory, directory), 0u);
    EXPECT_NE(GetTempFileNameA(directory, "kex", 0, name), 0u);
    return name;
}

} // namespace

// Archive data must come back byte for byte: a descriptor opened in the
// runtime's text mode would turn CR LF into LF and stop at a control-Z.
TEST(Win32Platform, ReadsBinaryDataUnchanged)
{
    std::string path = temp_file_name();
    const char data[] = "a\r\nb\x1a"
                        "c\n";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data, 1, sizeof data - 1, f);
    std::fclose(f);

    FileStatus status;
    ASSERT_EQ(platform_stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.size, static_cast<int64_t>(sizeof data - 1));
    EXPECT_FALSE(status.is_directory);

    int fd = platform_open_read(path.c_str());
    ASSERT_GE(fd, 0);
    char got[32] = {};
    EXPECT_EQ(platform_read(fd, got, sizeof got), static_cast<int>(sizeof data - 1));
    EXPECT_EQ(std::string(got, sizeof data - 1), std::string(data, sizeof data - 1));
    EXPECT_EQ(platform_seek(fd, 3), 3);
    EXPECT_EQ(platform_read(fd, got, 1), 1);
    EXPECT_EQ(got[0], 'b');
    EXPECT_EQ(platform_close(fd), 0);
    DeleteFileA(path.c_str());
}

TEST(Win32Platform, StatsDirectories)
{
    char directory[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof directory, directory), 0u);
    std::string path(directory);
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    FileStatus status;
    ASSERT_EQ(platform_stat(path.c_str(), &status), 0);
    EXPECT_TRUE(status.is_directory);
    EXPECT_EQ(platform_stat("Z:/no/such/file/here", &status), -1);
}
