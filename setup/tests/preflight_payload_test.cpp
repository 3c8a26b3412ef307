// Tests of the preflight checks that need the listing: every member's data
// tested through the engine before anything is written (a damaged member
// named, with backslashes; a payload that passed is not tested twice), the
// bytes an installation needs, and the refusals' texts and their arguments
// in order.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_door.h"
#include "install.h"
#include "preflight.h"
#include "resources.h"
#include "test_support.h"

namespace
{

// Builds small ZIP archives byte by byte, has the engine list them and checks what check_payload
// reports. write_stored_zip rests on the checksum and byte-order helpers and can record a wrong
// check value for a chosen member. Each payload test calls engine_list before check_payload, which
// works from that listing. The fixture saves and restores install_state.distribution_dir, because
// that state is shared with the code under test. The remaining tests pass hand-made results to the
// text functions and compare whole messages.
uint32_t crc32_of(const std::string &data)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Read as unsigned char, since a signed byte such as 0x80 would be extended to 0xFFFFFF80 and
    // spoil the upper bits of the checksum.
    for (unsigned char byte : data) {
        crc ^= byte;
        // One round for each bit. 0u - (crc & 1u) is either 0 or 0xFFFFFFFF, a mask that applies
        // the polynomial only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final inversion is part of CRC-32; for empty data it turns the starting value into 0.
    return ~crc;
}

// Appends the low 16 bits, lowest byte first as ZIP requires, whatever the byte order of the
// machine.
void put16(std::string &out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first: 0x04034b50 becomes the bytes 50 4B 03 04, which begin with the letters
// PK.
void put32(std::string &out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// One archive entry. Names use forward slashes, as ZIP does, while check_payload reports them with
// backslashes.
struct StoredMember {
    std::string name;
    std::string data;
    bool damaged; // the recorded check value does not match the bytes
};

// A ZIP archive of stored members, written to path.
void write_stored_zip(const std::string &path, const std::vector<StoredMember> &members)
{
    std::string out;
    // The central directory is collected in the same pass as the members and appended after the
    // last one, since it has to follow all member data.
    std::string directory;
    for (const StoredMember &m : members) {
        // XOR with a nonzero constant always changes the value, so a damaged member never matches
        // its check by chance.
        uint32_t crc = crc32_of(m.data) ^ (m.damaged ? 0x5A5A5A5Au : 0u);
        // Taken before the header is appended, because the directory entry must point to the start
        // of the member's local header.
        uint32_t offset = static_cast<uint32_t>(out.size());
        // The fields that a local header and a directory entry have in common, in the same order.
        // Both get the same check value, so a damaged member is wrong in both places.
        auto common = [&](std::string &to) {
            put16(to, 10);   // version needed
            put16(to, 0);    // flags
            put16(to, 0);    // stored
            put16(to, 0);    // time
            // Day 1 in the low five bits and month 1 above them give 1 + 32 = 0x21; the year
            // counts from 1980 and is 0.
            put16(to, 0x21); // date: 1980-01-01
            put32(to, crc);
            // Packed and unpacked size are equal because the data is stored uncompressed.
            put32(to, static_cast<uint32_t>(m.data.size()));
            put32(to, static_cast<uint32_t>(m.data.size()));
            put16(to, static_cast<uint32_t>(m.name.size()));
            put16(to, 0); // extra field
        };
        put32(out, 0x04034b50);
        common(out);
        out += m.name;
        out += m.data;
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        common(directory);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += m.name;
    }
    // Where the directory begins; the end record needs this offset and the directory's size to
    // lead a reader to it.
    uint32_t start = static_cast<uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice: entries on this disk and entries in all, which are equal for an
    // archive in one piece.
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, start);
    put16(out, 0);
    FILE *file = std::fopen(path.c_str(), "wb");
    // The ASSERT macros return from the function they stand in, which is why this one returns
    // void; the calling test carries on.
    ASSERT_NE(file, nullptr);
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
}

// The engine's lines go nowhere during a test.
class PayloadCheckTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        use_own_resources();
        folder_ = scratch_folder("payload");
        // The whole buffer is saved, not just the string, so TearDown can put it back byte for
        // byte.
        std::memcpy(saved_distribution_, install_state.distribution_dir, PATH_SIZE);
    }
    void TearDown() override
    {
        std::memcpy(install_state.distribution_dir, saved_distribution_, PATH_SIZE);
        remove_tree(folder_);
    }
    std::string folder_;
    char saved_distribution_[PATH_SIZE];
};

TEST_F(PayloadCheckTest, ADamagedMemberIsNamedAndNothingIsWritten)
{
    std::string archive = folder_ + "\\DAMAGED.FIL";
    write_stored_zip(archive, {{"first.txt", std::string(300, 'a'), false},
                               {"sub/second.txt", std::string(200, 'b'), false},
                               {"sub/deeper/broken.bin", "these bytes fail their check", true},
                               {"last.txt", "after it", false}});
    // Listing succeeds although a member is damaged; the wrong check value only shows when the
    // data itself is tested.
    ASSERT_EQ(engine_list(archive.c_str()), ENGINE_OK);
    std::string directory = folder_ + "\\Vok";
    PayloadCheck check = check_payload(archive.c_str(), directory.c_str());
    EXPECT_EQ(check.problem, PAYLOAD_DAMAGED);
    EXPECT_STREQ(check.member, "sub\\deeper\\broken.bin");
    // The engine's own status is kept beside the problem, so the cause is not lost.
    EXPECT_NE(check.status, ENGINE_OK);
    EXPECT_FALSE(exists(directory)) << "the test writes nothing";
    EXPECT_EQ(payload_refusal_text(check),
              "The installation files are damaged (sub\\deeper\\broken.bin). \r\n\r\nPlease copy "
              "or download the VOK installation files again. Nothing was installed.");
    // Tested again, it fails again: a damaged payload is never remembered.
    check = check_payload(archive.c_str(), directory.c_str());
    EXPECT_EQ(check.problem, PAYLOAD_DAMAGED);
}

TEST_F(PayloadCheckTest, AWholePayloadPassesAndNeedsItsBytesAndTheRuntimeFiles)
{
    std::string archive = folder_ + "\\SETUP.FIL";
    write_stored_zip(archive, {{"Vok.exe", std::string(5000, 'v'), false},
                               {"OPTIONS/colors.opt", std::string(1000, 'o'), false}});
    ASSERT_EQ(engine_list(archive.c_str()), ENGINE_OK);
    // The distribution: two runtime files and the setup program.
    write_file(folder_ + "\\PAVXWIN.DLL", "0123456789");
    write_file(folder_ + "\\SETUP.EXE", "MZ setup program");
    std::snprintf(install_state.distribution_dir, PATH_SIZE, "%s", folder_.c_str());
    // 5000 + 1000 bytes from the listing and 10 + 16 from the two files just written make 6026.
    // The archive lies in the same folder but is not counted.
    EXPECT_EQ(installation_size(), 5000u + 1000u + 10u + 16u);
    std::string directory = folder_ + "\\Vok";
    PayloadCheck check = check_payload(archive.c_str(), directory.c_str());
    EXPECT_EQ(check.problem, PAYLOAD_USABLE);
    EXPECT_TRUE(check.space.known);
    EXPECT_EQ(check.space.needed, installation_size());
    // The Vok folder does not exist yet, so the free space is asked of its parent.
    EXPECT_STREQ(check.volume, folder_.c_str()) << "the nearest existing folder is asked";
    EXPECT_FALSE(exists(directory));
}

TEST_F(PayloadCheckTest, TheSpaceRefusalShowsItsThreeValuesInOrder)
{
    PayloadCheck check;
    std::memset(&check, 0, sizeof(check));
    check.problem = PAYLOAD_NO_SPACE;
    // The available bytes come before the needed ones here, while the text names the required
    // space first. The two values differ, so a swap would show as 1.0 MB required.
    check.space = {true, 1024 * 1024, 1536 * 1024, false};
    std::snprintf(check.volume, sizeof(check.volume), "E:\\");
    EXPECT_EQ(payload_refusal_text(check),
              "There is not enough space on the disk E:\\ to install VOK. \r\n\r\nSpace required: "
              "1.5 MB\r\nSpace available: 1.0 MB\r\n\r\nPlease make room on the disk or choose "
              "another directory.");
}

TEST(DirectoryRefusal, EveryProblemHasItsText)
{
    use_own_resources();
    // "D" stands for the directory and must appear in each text except the one for an empty entry,
    // which has no path to show.
    struct {
        DirectoryProblem problem;
        const char *shown;
    } const cases[] = {
        {DIRECTORY_EMPTY, "Please enter the directory in which to install VOK."},
        {DIRECTORY_NOT_ABSOLUTE,
         "The directory D is not a full path. \r\n\r\nPlease enter a path that begins with a "
         "drive letter, such as C:\\Program Files\\Vok, or a network path."},
        {DIRECTORY_BAD_CHARACTER,
         "The directory D contains a character that is not allowed in a name (< > \" | ? * or a "
         "control character). \r\n\r\nPlease choose another directory."},
        {DIRECTORY_SECOND_DRIVE, "The directory D names a drive in the middle of the path. "
                                 "\r\n\r\nPlease choose another directory."},
        {DIRECTORY_BAD_NAME,
         "The directory D contains a name that Windows does not allow (\"..\", or a name that "
         "ends in a dot or a blank). \r\n\r\nPlease choose another directory."},
        {DIRECTORY_DRIVE_ROOT, "VOK cannot be installed into the root of a drive (D). "
                               "\r\n\r\nPlease choose a folder, such as C:\\Program Files\\Vok."},
        {DIRECTORY_SYSTEM_FOLDER,
         "VOK cannot be installed into the Windows, system or program files folder itself (D). "
         "\r\n\r\nPlease choose a folder inside it, such as C:\\Program Files\\Vok."},
        {DIRECTORY_TOO_LONG, "The directory D is too long. \r\n\r\nPlease choose a shorter path."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(directory_refusal_text(c.problem, "D"), c.shown) << c.problem;
    // A usable directory gives an empty text, so there is nothing to display.
    EXPECT_EQ(directory_refusal_text(DIRECTORY_USABLE, "D"), "");
    EXPECT_EQ(std::string(px_GetText(TXT_ANOTHER_SETUP, install_state.instance)),
              "Another setup is running. \r\n\r\nPlease finish it before you start this setup "
              "again.");
}

} // namespace
