// UTF-8 names: the validation that decides whether a name is taken as
// UTF-8 (shortest forms only, no surrogates, nothing above U+10FFFF, no cut
// sequence), and how shown_name shows a UTF-8 name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "headers.h"

namespace
{

bool valid(const std::string &s)
{
    return is_valid_utf8(reinterpret_cast<const unsigned char *>(s.data()), s.size());
}

TEST(Utf8Names, ValidSequencesOfEveryLength)
{
    EXPECT_TRUE(valid("plain.txt"));
    EXPECT_TRUE(valid("caf\xc3\xa9"));              // U+00E9
    EXPECT_TRUE(valid("\xe6\x97\xa5\xe6\x9c\xac")); // U+65E5 U+672C
    EXPECT_TRUE(valid("\xf0\x9f\x98\x80"));         // U+1F600
    EXPECT_TRUE(valid("\xf4\x8f\xbf\xbf"));         // U+10FFFF
    EXPECT_TRUE(valid("\xc2\x85"));                 // U+0085, valid if a control
}

TEST(Utf8Names, InvalidSequencesAreRefused)
{
    EXPECT_FALSE(valid("\xc0\xaf"));         // '/' in two bytes
    EXPECT_FALSE(valid("\xc1\xae"));         // '.' in two bytes
    EXPECT_FALSE(valid("\xe0\x80\xaf"));     // '/' in three bytes
    EXPECT_FALSE(valid("\xf0\x80\x80\xaf")); // '/' in four bytes
    EXPECT_FALSE(valid("\xed\xa0\x80"));     // a surrogate, U+D800
    EXPECT_FALSE(valid("\xf4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(valid("\xe6\x9b"));         // cut short
    EXPECT_FALSE(valid("\x9b"));             // a lone continuation byte
    EXPECT_FALSE(valid("\xff"));
}

class ShownUtf8Name : public ::testing::Test
{
  protected:
    void TearDown() override { headers.name_is_utf8 = false; }
};

TEST_F(ShownUtf8Name, Utf8NameShowsAsUtf8WithControlsEscaped)
{
    headers.name_is_utf8 = true;
    EXPECT_STREQ(shown_name("\xe6\x97\xa5/\xf0\x9f\x98\x80.txt"),
                 "\xe6\x97\xa5/\xf0\x9f\x98\x80.txt");
    // U+0085 and U+009B as M-^E and M-^[, a C0 byte as ^A, a stray byte as ever.
    EXPECT_STREQ(shown_name("a\xc2\x85"
                            "b\xc2\x9b"
                            "c\x01"
                            "d\x9b"),
                 "aM-^EbM-^[c^AdM-^[");
}

TEST_F(ShownUtf8Name, ClassicNameShowsEveryC1ByteEscaped)
{
    headers.name_is_utf8 = false;
    // Byte 97 of U+65E5 shows as M-^W in a classic name.
    EXPECT_STREQ(shown_name("\xe6\x97\xa5"), "\xe6M-^W\xa5");
}

} // namespace
