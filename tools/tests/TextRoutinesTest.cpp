/*
 * Pins down the edge cases of the text helpers: removing blanks, cutting out one piece of a
 * delimited text, testing for emptiness and adding a prefix. The cutting cases come from a table,
 * the others are checked directly.
 */
#include "testing/CaseName.h"
#include "tools/TextRoutines.h"

#include <gtest/gtest.h>

namespace {

using namespace kv;

TEST(DelSpaces, RemovesOnlyBlanks)
{
    EXPECT_EQ(DelSpaces(" 1 2,5 "), "12,5");
    EXPECT_EQ(DelSpaces("   "), "");
    // Tab and newline stay; just the space character counts as a blank here.
    EXPECT_EQ(DelSpaces("a\tb\n"), "a\tb\n");
    EXPECT_EQ(DelSpaces(""), "");
}

struct TokenCase {
    const char* name;
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
    const char* s;
    const char* delim;
    // Counts pieces from 1. An index outside the text gives an empty string, just as an empty
    // piece does: "12" and "1." cut at "." both yield "" for 2, so a caller can't tell them apart.
    int n;
    const char* want;
};

class GetTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(GetTokenTest, CutsAtTheDelimiter)
{
    const auto& c = GetParam();
    EXPECT_EQ(GetToken(c.s, c.delim, c.n), c.want);
}

const TokenCase kTokenCases[] = {
    {"Second", "12.345", ".", 2, "345"},
    {"First", "12.345", ".", 1, "12"},
    {"Missing", "12", ".", 2, ""},
    {"OnlyPiece", "12", ".", 1, "12"},
    {"TrailingDelimiter", "1.", ".", 2, ""},
    {"EmptyMiddle", "a..b", ".", 2, ""},
    {"AfterEmptyMiddle", "a..b", ".", 3, "b"},
    {"LeadingDelimiter", ".5", ".", 1, ""},
    {"LeadingDelimiterSecond", ".5", ".", 2, "5"},
    {"ZeroIndex", "1.2", ".", 0, ""},
    {"NegativeIndex", "1.2", ".", -1, ""},
    {"EmptyText", "", ".", 1, ""},
    {"LongDelimiter", "a<>b<>c", "<>", 3, "c"},
    {"EmptyDelimiterDoesNotCut", "abc", "", 1, "abc"},
    {"EmptyDelimiterSecond", "abc", "", 2, ""},
    {"Comma", "12,34", ",", 2, "34"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GetTokenTest, testing::ValuesIn(kTokenCases), CaseName());

TEST(IsEmptyStr, TrimsBlanksAndControlsOnlyWhenAsked)
{
    EXPECT_TRUE(IsEmptyStr("", false));
    EXPECT_TRUE(IsEmptyStr("", true));
    EXPECT_FALSE(IsEmptyStr(" ", false));
    EXPECT_TRUE(IsEmptyStr(" \t\r\n", true));
    EXPECT_FALSE(IsEmptyStr(" x ", true));
    // These two bytes are the no-break space in UTF-8, which isn't trimmed, so the text counts as
    // filled.
    EXPECT_FALSE(IsEmptyStr("\xc2\xa0", true));
}

TEST(PrefixIfNotEmpty, PrefixesOnlyText)
{
    EXPECT_EQ(PrefixIfNotEmpty(" ", "-a"), " -a");
    EXPECT_EQ(PrefixIfNotEmpty(" ", ""), "");
    EXPECT_EQ(PrefixIfNotEmpty("", "x"), "x");
}

} // namespace
