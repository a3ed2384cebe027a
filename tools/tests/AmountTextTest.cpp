/*
 * Checks amounts on their way from text to digits and back, and the rounding of numbers typed with
 * too many places. Tables of rows drive three parameterized suites, one test to a row.
 * readAmountText splits a text into sign, digit strings and a form: the first suite compares sign
 * and digits under three choices of decimal mark, the second hands the form to writeAmountText and
 * expects the text it began with. A plain test builds forms by hand, and the last suite compares
 * readRounded with the expected numbers.
 */
#include "tools/AmountText.h"
#include "tools/NumText.h"

#include "testing/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::AmountForm;
using kv::readAmountText;
using kv::writeAmountText;

// The sign and digits read, as "-1234.56"; "none" where the text does not read.
std::string digitsOf(std::string_view text, char mark)
{
    const auto a = readAmountText(text, mark);
    // The point is written even without a fraction, so "12" gives "12." and ".5" stays ".5": a
    // missing part shows up in the comparison instead of being filled with a zero.
    return a ? (a->negative ? "-" : "") + a->integer + "." + a->fraction : "none";
}

struct ReadCase {
    const char* name;
    // Found by gtest through argument-dependent lookup, so that a failing row is printed by its
    // name.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    // As digitsOf shows it, with the window's choice of mark, with ',' and with '.'.
    const char* window;
    const char* comma;
    const char* point;
};

class AmountReading : public testing::TestWithParam<ReadCase> {};

TEST_P(AmountReading, TakesTheMarkAsGiven)
{
    const ReadCase& c = GetParam();
    // A mark of 0 fixes none and leaves the choice to readAmountText.
    EXPECT_EQ(digitsOf(c.text, 0), c.window);
    EXPECT_EQ(digitsOf(c.text, ','), c.comma);
    EXPECT_EQ(digitsOf(c.text, '.'), c.point);
}

// A fixed mark turns the other one into grouping, which must then fit: with '.', "3,50-" does not
// read, as two digits make no group. "5,--" reads under each choice, "1.299,-" not with '.'.
const ReadCase kReads[] = {
    {"GroupedComma", "1.234,56", "1234.56", "1234.56", "none"},
    {"GroupedPoint", "1,234.56", "1234.56", "none", "1234.56"},
    {"FirstGroupOfThree", "123.456,78", "123456.78", "123456.78", "none"},
    // One mark: the window takes it as the decimal mark, a fixed other mark as grouping.
    {"SinglePoint", "1.234", "1.234", "1234.", "1.234"},
    {"SingleComma", "1,789", "1.789", "1.789", "1789."},
    // A first group of "0" is no thousands group.
    {"LeadingZero", "0,899", "0.899", "0.899", "none"},
    {"MarkTwice", "1,234,567", "1234567.", "none", "1234567."},
    {"WholeEuros", "1.299,-", "1299.", "1299.", "none"},
    {"WholeEurosTwoDashes", "5,--", "5.", "5.", "5."},
    {"BracketsAroundEuro", "(3,50 \u20AC)", "-3.50", "-3.50", "none"},
    {"TrailingMinus", "3,50-", "-3.50", "-3.50", "none"},
    {"TrailingMinusSign", "3,50\u2212", "-3.50", "-3.50", "none"},
    {"EuroWordBefore", "Euro 5,00", "5.00", "5.00", "none"},
    {"NarrowSpaces", "\u20AC\u202F1\u202F234,56", "1234.56", "1234.56", "none"},
    {"LeadingMark", ".5", ".5", "none", ".5"},
    {"Plain", "12", "12.", "12.", "12."},
    {"FromPrice", "ab 9,99", "none", "none", "none"},
    {"Words", "auf Anfrage", "none", "none", "none"},
    {"WordAfter", "9,99 \u20AC netto", "none", "none", "none"},
    {"MinusAfterEuro", "12,50 \u20AC-", "none", "none", "none"},
    {"MinusBeforeEuro", "-\u20AC 12,50", "none", "none", "none"},
    {"OnlyAMark", ",", "none", "none", "none"},
    {"OnlyAEuro", "\u20AC", "none", "none", "none"},
};

INSTANTIATE_TEST_SUITE_P(Texts, AmountReading, testing::ValuesIn(kReads), CaseName());

struct FormCase {
    const char* name;
    friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    char mark;
};

class AmountForms : public testing::TestWithParam<FormCase> {};

// Written again with its own digits, each text comes back byte for byte: its form holds
// everything around and between the digits.
TEST_P(AmountForms, WriteTheTextTheyWereReadFrom)
{
    // The ASSERT below leaves the test when the text did not read, before the result is
    // dereferenced.
    const auto a = readAmountText(GetParam().text, GetParam().mark);
    ASSERT_TRUE(a);
    // Joining both digit strings gives the amount in its smallest unit: "0,3290" becomes "03290",
    // so 3290. The size of the fraction, 4, then tells the writer where the mark goes and that a
    // leading zero is due.
    const std::int64_t units = std::stoll(a->integer + a->fraction);
    EXPECT_EQ(writeAmountText(a->negative ? -units : units, a->fraction.size(), a->form), GetParam().text);
}

// "1.234,-" has no fraction digits, so its ",-" can only come back from the form.
const FormCase kForms[] = {
    {"EuroAfter", "9,99 \u20AC", ','},
    {"EuroBefore", "\u20AC 9,99", ','},
    {"EverythingAround", " EUR\u00A0-1.234,56\t", ','},
    {"EuroInsideBrackets", "(1.234,56 \u20AC)", ','},
    {"EuroOutsideBrackets", "(1.234,56) \u20AC", ','},
    {"EuroBeforeBrackets", "\u20AC ( 5,00 )", ','},
    {"TrailingMinus", "3,50-", ','},
    {"TrailingMinusSign", "3,50\u2212", ','},
    {"Plus", "+3,50", ','},
    {"WholeEuros", "1.234,-", ','},
    {"WholeEurosTwoDashes", "5,--", ','},
    {"Apostrophes", "1'234'567.89", '.'},
    {"RightQuotes", "1\u2019234.5", 0},
    {"NarrowSpaces", "1\u202F234\u202F567,5", ','},
    {"EuroWord", "\t12,99 Euro\r\n", ','},
    {"UnitPrice", "0,3290 \u20AC", ','},
};

INSTANTIATE_TEST_SUITE_P(Texts, AmountForms, testing::ValuesIn(kForms), CaseName());

TEST(AmountForms, TheSignFollowsTheAmount)
{
    AmountForm brackets;
    // Brackets stand for the minus, so the same form writes 341 without them, while the euro sign
    // stays in both.
    brackets.signPlace = AmountForm::SignPlace::Brackets;
    brackets.decimalMark = ',';
    brackets.outsideAfter = " \u20AC";
    EXPECT_EQ(writeAmountText(-341, 2, brackets), "(3,41) \u20AC");
    EXPECT_EQ(writeAmountText(341, 2, brackets), "3,41 \u20AC");
    AmountForm plain;
    plain.decimalMark = '.';
    plain.grouping = ",";
    EXPECT_EQ(writeAmountText(-123456789, 2, plain), "-1,234,567.89");
    // Fewer digits than decimals are padded with zeros: 5 with three places is 0.005.
    EXPECT_EQ(writeAmountText(-5, 3, plain), "-0.005");
    // With no decimals the mark is left out, though the form names one.
    EXPECT_EQ(writeAmountText(100000, 0, plain), "100,000");
}

struct RoundCase {
    const char* name;
    friend void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    int decimals;
    // Compared without a tolerance, so a result that is merely close fails.
    long double want;
};

class FieldReading : public testing::TestWithParam<RoundCase> {};

TEST_P(FieldReading, RoundsExtraPlacesInDecimal)
{
    // Places are cut only where there are too many: "2,675" gives 2.68 for two decimals but stays
    // 2.675 for three. With an exponent, "2,675e0" keeps its third place even for two.
    EXPECT_EQ(kv::readRounded(GetParam().text, GetParam().decimals), GetParam().want);
}

// As doubles 2.675, 1.005 and 0.015 lie below their halves: only decimal rounding gets them up.
const RoundCase kRounds[] = {
    {"Half", "2,675", 2, 2.68L},
    {"NegativeHalf", "-2,675", 2, -2.68L},
    {"HalfBelowOne", "1,005", 2, 1.01L},
    {"HalfCent", "0,015", 2, 0.02L},
    {"HalfOfOdd", "1,115", 2, 1.12L},
    {"BelowHalf", "1,114", 2, 1.11L},
    {"CarryIntoNewDigit", "9,995 \u20AC", 2, 10},
    {"WholeField", "99,5", 0, 100},
    {"FitsTheField", "2,675", 3, 2.675L},
    {"Pasted", "1.234,5678", 2, 1234.57L},
    // Rounding to zero would lose the sign the field shows.
    {"NegativeToZero", "-0,004", 2, -0.004L},
    {"Exponent", "2,675e0", 2, 2.675L},
};

INSTANTIATE_TEST_SUITE_P(Texts, FieldReading, testing::ValuesIn(kRounds), CaseName());

} // namespace
