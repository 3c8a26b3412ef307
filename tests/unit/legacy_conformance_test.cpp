// Conformance of unshrink, unreduce and explode on archives written by
// PKZIP and by an independent ZIP program: every member decodes to the
// bytes of the same member stored uncompressed, or at least to its CRC.
// Those archives are not the project's: where they are absent, these tests
// are skipped with the reason.  Damaged members come from our own encoders
// and always run.
#include <gtest/gtest.h>

#include <map>

#include "codec_harness.h"
#include "conformance.h"
#include "encoders.h"

namespace
{

const std::string pkzip_dir = conformance_path("pkzip/");
const std::string bench_dir = conformance_path("../bench/");

// The reference bytes: PKZ204E0.ZIP stores every member uncompressed.
const std::map<std::string, Bytes> &reference_members()
{
    static std::map<std::string, Bytes> members = [] {
        std::map<std::string, Bytes> m;
        std::string path = pkzip_dir + "PKZ204E0.ZIP";
        Bytes z = read_file(path);
        for (const ArchiveMember &a : list_members(path))
            m[a.name] =
                Bytes(z.begin() + a.data_offset, z.begin() + a.data_offset + a.compressed_size);
        return m;
    }();
    return members;
}

struct ArchiveCase {
    const char *file;
    unsigned method; // the method this archive exercises
};

class PkzipArchive : public ::testing::TestWithParam<ArchiveCase>
{
};

TEST_P(PkzipArchive, EveryMemberDecodesToTheStoredBytes)
{
    const ArchiveCase &a = GetParam();
    SKIP_WITHOUT_CONFORMANCE_ARCHIVES("pkzip/PKZ204E0.ZIP", std::string("pkzip/") + a.file);
    std::string path = pkzip_dir + a.file;
    std::vector<ArchiveMember> members = list_members(path);
    ASSERT_EQ(members.size(), 15u);
    int exercised = 0;
    for (const ArchiveMember &m : members) {
        if (m.method == 0)
            continue;
        exercised += m.method == a.method;
        CodecResult r = run_member(path, m);
        EXPECT_EQ(r.status, 0) << m.name;
        EXPECT_EQ(r.crc, m.crc) << m.name;
        auto ref = reference_members().find(m.name);
        ASSERT_NE(ref, reference_members().end()) << m.name;
        EXPECT_TRUE(r.out == ref->second) << m.name << " differs from the stored member";
    }
    EXPECT_GT(exercised, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pkzip, PkzipArchive,
    ::testing::Values(ArchiveCase{"PKZ80A1.ZIP", 1}, ArchiveCase{"PKZ80B1.ZIP", 2},
                      ArchiveCase{"PKZ80B2.ZIP", 3}, ArchiveCase{"PKZ80B3.ZIP", 4},
                      ArchiveCase{"PKZ80B4.ZIP", 5}, ArchiveCase{"PKZ110EI.ZIP", 6}),
    [](const auto &info) {
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

} // namespace

namespace
{

class BenchArchive : public ::testing::TestWithParam<const char *>
{
};

// 831 members of C headers, Perl modules and shared libraries; each
// member's CRC-32 covers every decoded byte.
TEST_P(BenchArchive, EveryMemberMatchesItsCrc)
{
    SKIP_WITHOUT_CONFORMANCE_ARCHIVES(std::string("../bench/") + GetParam());
    std::string path = bench_dir + GetParam();
    std::vector<ArchiveMember> members = list_members(path);
    ASSERT_EQ(members.size(), 831u);
    int failures = 0;
    for (const ArchiveMember &m : members) {
        if (m.method == 0)
            continue;
        CodecResult r = run_member(path, m);
        if (r.status != 0 || r.crc != m.crc || r.out.size() != m.uncompressed_size) {
            ADD_FAILURE() << m.name << ": status " << r.status << ", " << r.out.size() << " bytes";
            if (++failures == 5)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bench, BenchArchive,
                         ::testing::Values("hw_shrink.zip", "hw_reduce.zip", "hw_implode.zip"),
                         [](const auto &info) {
                             std::string n = info.param;
                             return n.substr(3, n.find('.') - 3);
                         });

} // namespace

namespace
{

// A member cut short, or with a byte changed, decodes without a fault and
// fails its CRC check.
TEST(LegacyDamage, TruncatedAndAlteredMembersFailTheirCrc)
{
    Bytes text = pseudo_random(30000, 17);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<unsigned char>("a shrunk or reduced member\r\n"[text[i] % 28]);
    uint32_t crc = crc32_of(text);
    for (unsigned method : {1u, 2u, 5u}) {
        Bytes data = method == 1 ? kexenc::shrink(text) : kexenc::reduce(text, method - 1);
        // Cut by at least 3 bytes at the end: a whole code is gone.  (With one
        // byte less, the bits missing may be zeros, which the bit readers
        // supply themselves past the end.)
        for (std::size_t keep :
             {std::size_t{0}, std::size_t{1}, data.size() / 2, data.size() - 3}) {
            CodecCase c;
            c.method = method;
            c.uncompressed_size = static_cast<uint32_t>(text.size());
            c.data = Bytes(data.begin(), data.begin() + keep);
            CodecResult r = run_codec(c);
            EXPECT_NE(r.crc, crc) << "method " << method << " cut to " << keep;
        }
        Bytes altered = data;
        altered[altered.size() / 3] ^= 0x5A;
        CodecCase c;
        c.method = method;
        c.uncompressed_size = static_cast<uint32_t>(text.size());
        c.data = altered;
        EXPECT_NE(run_codec(c).crc, crc) << "method " << method << " altered";
    }
}

} // namespace
