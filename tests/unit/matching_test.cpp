// Name matching: wildcards, sets, escapes, case folding, and the bounded
// case-insensitive compare.
#include <gtest/gtest.h>

#include <string>

#include "matching.h"

namespace
{

TEST(PatternMatch, Cases)
{
    // The less obvious rows: a final star accepts any rest, even an empty one, but a star followed
    // by another needs at least one character left, so "**" fails on "". A hyphen is literal at
    // the start of a set but not at its end, where "[a-]" matches neither character. A reversed
    // range matches nothing, not even its own ends. An unclosed set or a trailing backslash makes
    // the pattern fail.
    const struct {
        const char *pattern;
        const char *name;
        int ignore_case;
        int matches;
    } cases[] = {
        {"*", "", 0, 1},
        {"*", "anything/at all", 0, 1},
        {"**", "", 0, 0},
        {"**", "a", 0, 1},
        {"a**", "a", 0, 0},
        {"*.txt", "readme.txt", 0, 1},
        {"*.txt", "docs/readme.txt", 0, 1},
        {"*.txt", "readme.TXT", 0, 0},
        {"*.txt", "readme.TXT", 1, 1},
        {"*.txt", "readme.txt.gz", 0, 0},
        {"?", "a", 0, 1},
        {"?", "", 0, 0},
        {"?", "ab", 0, 0},
        {"?", "/", 0, 1},
        {"[a-c]x", "ax", 0, 1},
        {"[a-c]x", "bx", 0, 1},
        {"[a-c]x", "cx", 0, 1},
        {"[a-c]x", "dx", 0, 0},
        {"[!a-c]x", "dx", 0, 1},
        {"[!a-c]x", "ax", 0, 0},
        {"[^a]", "a", 0, 0},
        {"[^a]", "b", 0, 1},
        {"[-a]", "-", 0, 1},
        {"[-a]", "a", 0, 1},
        {"[-a]", "b", 0, 0},
        {"[a-]", "a", 0, 0},
        {"[a-]", "-", 0, 0},
        {"[z-a]", "m", 0, 0},
        {"[z-a]", "z", 0, 0},
        {"[\\]]", "]", 0, 1},
        {"[\\]]", "\\", 0, 0},
        {"a\\*", "a*", 0, 1},
        {"a\\*", "ab", 0, 0},
        {"a\\", "a", 0, 0},
        {"[ab", "a", 0, 0},
        {"[ab", "[ab", 0, 0},
        {"[A-Z]*", "readme", 1, 1},
        {"[A-Z]*", "README", 1, 1},
        {"[A-Z]*", "1readme", 1, 0},
        {"[A-Z]*", "readme", 0, 0},
        {"[]", "", 0, 0},
        {"x[abc]y", "xby", 0, 1},
        {"*a*b", "xaxxb", 0, 1},
        {"*a*b", "xaxx", 0, 0},
        {"[\xe0-\xff]", "\xf0", 0, 1},
        {"README.TXT", "readme.txt", 1, 1},
        {"README.TXT", "readme.txt", 0, 0},
    };
    // pattern_match takes the name first, while match_recursive below takes the pattern first.
    for (const auto &c : cases)
        EXPECT_EQ(pattern_match(c.name, c.pattern, c.ignore_case), c.matches)
            << "pattern " << c.pattern << " name " << c.name << " ic " << c.ignore_case;
}

TEST(PatternMatch, StarGivesUpWhenTheNameRunsOut)
{
    EXPECT_EQ(match_recursive("*x", "abc", 0), MATCH_ABORT);
    // The first star finds its x, but the second runs out of name looking for y. That abort must
    // pass up through the first star, because retrying from a later position leaves even less name
    // to search.
    EXPECT_EQ(match_recursive("*x*y", "axbbbb", 0), MATCH_ABORT);
    EXPECT_EQ(match_recursive("b", "a", 0), MATCH_NO);
    // Many stars against a long name that cannot match stay fast.
    std::string name(250, 'a');
    // No time is measured here; lost pruning would show as a test that seems to hang.
    EXPECT_EQ(pattern_match(name.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*b", 0), 0);
}

TEST(CompareNocase, Cases)
{
    // At most n characters count, so "KEXLIST.EXE" equals "kexlist" at 7 and anything is equal at
    // 0. A string that ends first sorts lower, and the result is exactly -1, 0 or 1.
    const struct {
        const char *a;
        const char *b;
        int n;
        int result;
    } cases[] = {
        {"KEXLIST.EXE", "kexlist", 7, 0},
        {"kexl", "kexlist", 7, -1},
        {"kexlist", "kexl", 7, 1},
        {"ab", "AB", 10, 0},
        {"abc", "abd", 3, -1},
        {"abc", "abd", 2, 0},
        {"b", "A", 1, 1},
        {"x", "y", 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compare_nocase(c.a, c.b, c.n), c.result) << c.a << " " << c.b;
}

} // namespace
