// Name matching.  pattern_match() selects members by shell-style wildcards:
// '*' (any run of characters, '/' included), '?' (one character), bracketed
// sets with ranges and '!'/'^' negation, and '\' to make the next character
// ordinary; case can be ignored for names from case-blind systems.
// compare_nocase() is a bounded case-insensitive compare, used to recognise
// program names and file extensions.  Owns no state; called by the listing,
// the extraction driver, the report mode and the engine entry.
#include "matching.h"

#include <cctype>

static inline int fold(unsigned char c, int ignore_case)
{
    return ignore_case ? std::tolower(c) : c;
}

static inline bool same(unsigned char a, unsigned char b, int ignore_case)
{
    return fold(a, ignore_case) == fold(b, ignore_case);
}

// Matches the set that starts at p (just after '[') against the byte c.
// Returns the pattern position after the closing ']' through *after, or
// nullptr when the set has no closer; *matched tells whether c is a member
// (before negation is applied).
static const unsigned char *match_set(const unsigned char *p, unsigned char c, int ignore_case,
                                      bool *negated, bool *matched)
{
    *negated = (*p == '!' || *p == '^');
    if (*negated)
        ++p;

    // Find the closer: the first ']' that no '\' makes ordinary.
    const unsigned char *closer = p;
    while (*closer && *closer != ']') {
        if (*closer == '\\') {
            ++closer;
            if (!*closer)
                break;
        }
        ++closer;
    }
    if (!*closer)
        return nullptr;

    *matched = false;
    bool literal = (*p == '-');
    const unsigned char *range_start = nullptr;
    for (const unsigned char *q = p; q < closer; ++q) {
        if (!literal && *q == '\\') {
            literal = true;
            continue;
        }
        if (!literal && *q == '-') {
            range_start = q - 1;
            continue;
        }
        if (q + 1 < closer && q[1] == '-') {
            // x only opens a range; the member comes with the range's end.
            // The literal flag stays as it was for the '-' that follows.
            continue;
        }
        unsigned low = range_start ? *range_start : *q;
        for (unsigned v = low; v <= *q; ++v) {
            if (same(static_cast<unsigned char>(v), c, ignore_case)) {
                *matched = true;
                break;
            }
        }
        literal = false;
        range_start = nullptr;
        if (*matched)
            break;
    }
    return closer + 1;
}

static int match_from(const unsigned char *p, const unsigned char *s, int ignore_case)
{
    for (;;) {
        unsigned char c = *p++;
        switch (c) {
        case '\0':
            return *s == '\0' ? MATCH_YES : MATCH_NO;
        case '?':
            if (*s == '\0')
                return MATCH_NO;
            ++s;
            continue;
        case '*':
            if (*p == '\0')
                return MATCH_YES;
            for (; *s; ++s) {
                int result = match_from(p, s, ignore_case);
                if (result != MATCH_NO)
                    return result;
            }
            return MATCH_ABORT;
        case '[': {
            if (*s == '\0')
                return MATCH_NO;
            bool negated = false;
            bool matched = false;
            const unsigned char *after = match_set(p, *s, ignore_case, &negated, &matched);
            if (after == nullptr)
                return MATCH_NO;
            if (matched == negated)
                return MATCH_NO;
            p = after;
            ++s;
            continue;
        }
        case '\\':
            c = *p++;
            if (c == '\0')
                return MATCH_NO;
            break;
        default:
            break;
        }
        if (*s == '\0' || !same(c, *s, ignore_case))
            return MATCH_NO;
        ++s;
    }
}

int match_recursive(const char *pattern, const char *name, int ignore_case)
{
    return match_from(reinterpret_cast<const unsigned char *>(pattern),
                      reinterpret_cast<const unsigned char *>(name), ignore_case);
}

int pattern_match(const char *name, const char *pattern, int ignore_case)
{
    return match_recursive(pattern, name, ignore_case) == MATCH_YES ? 1 : 0;
}

int compare_nocase(const char *first, const char *second, int count)
{
    const unsigned char *a = reinterpret_cast<const unsigned char *>(first);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(second);
    for (; count > 0; --count, ++a, ++b) {
        int fa = std::tolower(*a);
        int fb = std::tolower(*b);
        if (fa != fb)
            return fa > fb ? 1 : -1;
        if (*a == '\0')
            return 0;
    }
    return 0;
}
