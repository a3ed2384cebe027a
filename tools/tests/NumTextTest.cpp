/*
 * Checks the conversions between numbers and the text that people type, paste and read, in both
 * directions, plus the narrowing of long double to double. Most checks are table driven: a row
 * struct holds a name, the input and the expected result, an empty fixture class ties that row
 * type to a TEST_P body, and INSTANTIATE_TEST_SUITE_P feeds the table in. Comparisons are exact,
 * without a tolerance, so a result that differs in its last bit fails. Plain TESTs cover what a
 * table cannot: agreement with the C library, another locale, exceptions, and a round trip through
 * text. The locale test changes state of the whole process, which GermanLocale sets back for the
 * tests that run after it.
 */
#include "testing/CaseName.h"
#include "tools/Exceptions.h"
#include "tools/NumText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

using kv::doubToScaledInt;
using kv::doubToStr;
using kv::doubZero;
using kv::readNumber;
using kv::strToDoub;

// NaN compares unequal to everything, itself included, so it serves here as an input and cannot be
// an expected value under EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DoubZero, ThresholdAndNaN)
{
    EXPECT_TRUE(doubZero(0.0));
    // The threshold lies somewhere between 1e-12 and 1e-10 and applies to the magnitude, hence the
    // mirrored negative checks.
    EXPECT_TRUE(doubZero(1e-12));
    EXPECT_TRUE(doubZero(-1e-12));
    // NaN counts as zero. The row BlankNaN below expects the matching result: with blankZero set,
    // a NaN becomes the empty text rather than "NAN".
    EXPECT_TRUE(doubZero(kNaN));
    EXPECT_FALSE(doubZero(1e-10));
    EXPECT_FALSE(doubZero(-1e-10));
    EXPECT_FALSE(doubZero(kInf));
}

struct ToStrCase {
    const char* name;
    // GoogleTest finds this function by argument-dependent lookup and prints the row by its name.
    // Without it a failure would show the raw bytes of the struct, pointers included.
    friend void PrintTo(const ToStrCase& c, std::ostream* os) { *os << c.name; }
    // A negative count is treated as 0: -3 decimals turn 7.6 into "8".
    int decimals;
    // Puts "+" before values above zero, infinity included. Zero stays without a sign, and
    // negative values keep their "-".
    bool plus;
    // Gives the empty text for values that doubZero accepts, not just for an exact 0: 1e-12
    // becomes "", while 1e-10 with four decimals still shows "0.0000".
    bool blankZero;
    double x;
    const char* want;
};

// Holds no state. It exists so that TEST_P can name the suite and GetParam can return the row
// type.
class DoubToStr : public testing::TestWithParam<ToStrCase> {};

TEST_P(DoubToStr, FormatsLikeTheDisplay)
{
    const auto& c = GetParam();
    EXPECT_EQ(doubToStr(c.decimals, c.plus, c.blankZero, c.x), c.want);
}

const ToStrCase kToStrCases[] = {
    {"Plain", 2, false, false, 1234.5, "1234.50"},
    {"Plus", 2, true, false, 1234.5, "+1234.50"},
    {"PlusOnNegative", 2, true, false, -2, "-2.00"},
    {"PlusOnZero", 2, true, false, 0, "0.00"},
    {"BlankZero", 2, false, true, 0, ""},
    {"BlankNearZero", 2, false, true, 1e-12, ""},
    {"BlankZeroKeepsSmallValue", 4, false, true, 1e-10, "0.0000"},
    {"NoDecimalsNoMark", 0, false, false, 12.4, "12"},
    {"NoDecimalsHalfUp", 0, false, false, 2.5, "3"},
    {"ThreeDecimals", 3, false, false, 1.5, "1.500"},
    // 0.125 is exact in binary: the display rounds the half away from zero, printf to even.
    {"HalfAwayFromZero", 2, false, false, 0.125, "0.13"},
    {"NegativeHalfAwayFromZero", 2, false, false, -0.125, "-0.13"},
    {"ThreeEighths", 2, false, false, 0.375, "0.38"},
    // 1.005 is stored as 1.00499999999999989...: no half to round.
    {"BinaryBelowHalf", 2, false, false, 1.005, "1.00"},
    {"CarryThroughNines", 2, false, false, 9.995, "9.99"},
    {"CarryIntoNewDigit", 2, false, false, 99.999, "100.00"},
    {"NegativeRoundsToZeroKeepsSign", 2, false, false, -0.004, "-0.00"},
    {"NegativeZeroIsNotNegative", 2, false, false, -0.0, "0.00"},
    {"SmallRoundsUp", 2, false, false, 0.005, "0.01"},
    {"TinyIsZero", 2, false, false, 1e-20, "0.00"},
    {"TinyNegative", 2, false, false, -1e-20, "-0.00"},
    {"SixDecimals", 6, false, false, 0.1, "0.100000"},
    // Above 18 significant digits the display keeps 18 and pads with zeros.
    {"TwoToTheSeventy", 2, false, false, 1180591620717411303424.0, "1180591620717411300000.00"},
    {"LargeExact", 2, false, false, 9.2e16, "92000000000000000.00"},
    {"OneE20", 2, false, false, 1e20, "100000000000000000000.00"},
    // Whole numbers below 2^64 round their own digits to 18 (worked out with Python's decimal).
    {"EighteenDigitsWhole", 2, false, false, 0x1p59, "576460752303423488.00"},
    {"NineteenDigitsUp", 2, false, false, 1234567890123456768.0, "1234567890123456770.00"},
    {"NineteenDigitsDown", 2, false, false, 1234567890123457024.0, "1234567890123457020.00"},
    {"NineteenDigitsCarry", 2, false, false, 1000000000000000896.0, "1000000000000000900.00"},
    {"NegativeTwoToTheSixtyThree", 2, false, false, -0x1p63, "-9223372036854775810.00"},
    {"LargestBelowTwoToTheSixtyFour", 2, false, false, 0x1p64 - 2048, "18446744073709549600.00"},
    {"TwoToTheSixtyFour", 2, false, false, 0x1p64, "18446744073709551600.00"},
    {"HalfBelowTwoToTheFiftyTwo", 2, false, false, 4503599627370495.5, "4503599627370495.50"},
    {"BelowExponentLimit", 0, false, false, 0x1p118, "332306998946228968000000000000000000"},
    {"ExponentForm", 2, false, false, 1e40, "1.00000000000000003E+0040"},
    {"ExponentFormNegative", 2, false, false, -DBL_MAX, "-1.79769313486231571E+0308"},
    {"ExponentFormPlus", 2, true, false, 1e300, "+1.00000000000000005E+0300"},
    {"NaN", 2, false, false, kNaN, "NAN"},
    {"BlankNaN", 2, false, true, kNaN, ""},
    {"Infinity", 2, true, false, kInf, "+INF"},
    {"NegativeInfinity", 2, false, false, -kInf, "-INF"},
    {"NegativeDecimalsAsZero", -3, false, false, 7.6, "8"},
};

// The last argument supplies the name of each instance. GoogleTest needs these names to be unique
// within the suite and made of ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DoubToStr, testing::ValuesIn(kToStrCases), CaseName());

struct ScaledCase {
    const char* name;
    friend void PrintTo(const ScaledCase& c, std::ostream* os) { *os << c.name; }
    double x;
    int decimals;
    // Empty when there is no integer to give: NaN, infinity, or a scaled value outside the 64-bit
    // range. An optional keeps this apart from a genuine 0, as in the row where -0.004 scales to
    // -0.4 and rounds to 0.
    std::optional<std::int64_t> want;
};

class DoubToScaledInt : public testing::TestWithParam<ScaledCase> {};

TEST_P(DoubToScaledInt, MatchesTheShownText)
{
    const auto& c = GetParam();
    EXPECT_EQ(doubToScaledInt(c.x, c.decimals), c.want);
}

// The scale is a power of ten and halves go away from zero: 0.125 with two decimals is 12.5, so
// 13, and -1.625 is -162.5, so -163. The rows around 9.2e16 sit at the edge of the range. Doubles
// there are 16 apart: 92233720368547744 * 100 = 9223372036854774400 still fits below 2^63 - 1 =
// 9223372036854775807, and the next double gives 9223372036854776000, which does not.
const ScaledCase kScaledCases[] = {
    {"Zero", 0, 2, 0},
    {"Half", 0.125, 2, 13},
    {"NegativeHalf", -1.625, 2, -163},
    {"NegativeToZero", -0.004, 2, 0},
    {"Large", 92233720368547744.0, 2, 9223372036854774400},
    {"LargeNegative", -92233720368547744.0, 2, -9223372036854774400},
    {"NextDoubleTooLarge", 92233720368547760.0, 2, std::nullopt},
    // The 18-digit step shows through: 2^62 = 4611686018427387904.
    {"EighteenDigits", 0x1p62, 0, 4611686018427387900},
    {"TooLarge", 1e17, 2, std::nullopt},
    {"TooSmall", -1e17, 2, std::nullopt},
    {"NaN", kNaN, 2, std::nullopt},
    {"Infinity", kInf, 2, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, DoubToScaledInt, testing::ValuesIn(kScaledCases), CaseName());

struct ReadCase {
    const char* name;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    // Held as long double, with the L suffix on fractions, because strToDoub returns more than a
    // double can hold. 1234.56 rounded to double first would differ from 1234.56L, and 1e400 has
    // no finite double at all. A 0 here may mean either a read zero or a rejected text; NumberCase
    // tells the two apart.
    long double want;
};

class StrToDoub : public testing::TestWithParam<ReadCase> {};

TEST_P(StrToDoub, ReadsTypedNumbers)
{
    const auto& c = GetParam();
    // The quotes in the message make blanks at the ends of the text visible.
    EXPECT_EQ(strToDoub(c.text), c.want) << '"' << c.text << '"';
}

// Some literals are split in two, as in "\xc2\xa0" "2", because a hex escape takes in all hex
// digits that follow it; joined, the 2 would become part of the escape. An ordinary blank is
// dropped even between digits, so " 1 2,5 " is 12.5, but a tab or line break is accepted only at
// the ends. A single point or comma is the decimal mark, even before three digits: "1.234 €" is
// 1.234. Grouping needs a first group of one to three digits and then exactly three in each
// further group. An exponent does not combine with grouping or a currency.
const ReadCase kReadCases[] = {
    {"Empty", "", 0},
    {"Integer", "119", 119},
    {"Point", "12.5", 12.5L},
    {"Comma", "12,5", 12.5L},
    {"Blanks", " 1 2,5 ", 12.5L},
    {"OnlyBlanks", "   ", 0},
    {"Plus", "+3", 3},
    {"Minus", "-0,5", -0.5L},
    {"LoneMinus", "-", 0},
    {"LoneMark", ".", 0},
    {"LeadingMark", ".5", 0.5L},
    {"TrailingMark", "5.", 5},
    // A repeated mark groups thousands, but only in groups of three.
    {"TwoPoints", "1.2.3", 0},
    // Two kinds of mark: the last is the decimal mark, the other groups thousands.
    {"PointAndComma", "1.234,56", 1234.56L},
    {"CommaAndPoint", "1,234.56", 1234.56L},
    {"TwoCommas", "1,2,3", 0},
    // As bookkeeping exports write a negative amount.
    {"TrailingSign", "5-", -5},
    {"DoubleSign", "--5", 0},
    {"Exponent", "1e3", 1000},
    {"ExponentUpperSigned", "2,5E-1", 0.25L},
    {"ExponentNoDigits", "1e", 0},
    {"ExponentOnly", "e5", 0},
    {"Letters", "abc", 0},
    {"DigitsThenLetter", "12a", 0},
    {"Tab", "1\t2", 0},
    {"Inf", "inf", 0},
    {"NaN", "nan", 0},
    {"Hex", "0x10", 0},
    // A no-break space inside groups thousands; a group after the first needs three digits.
    {"NonBreakingSpace", "1\xc2\xa0" "2", 0},
    {"BeyondExtended", "1e5000", 0},
    {"DoubleMax", "1e308", 1e308L},
    {"BeyondDouble", "1e400", 1e400L},
    {"ManyDigits", "123456789012345678901234567890", 123456789012345678901234567890.0L},
    {"LongFraction", "0.1000000000000000000000000001", 0.1000000000000000000000000001L},
    {"UnderflowIsZero", "1e-6000", 0},

    // Pasted: white space around.
    {"SpreadsheetCell", "787,50\n", 787.5L},
    {"WindowsLineBreak", "787,50\r\n", 787.5L},
    {"TabsAround", "\t-12.5\t", -12.5L},
    {"VerticalTabFormFeed", "\v3\f", 3},
    {"NoBreakSpaceAround", "\xc2\xa0" "787,50" "\xc2\xa0", 787.5L},
    {"NarrowNoBreakSpaceAround", "\xe2\x80\xaf" "787,50" "\xe2\x80\xaf", 787.5L},
    {"FigureSpaceAround", "\xe2\x80\x87" "787,50", 787.5L},
    {"ThinSpaceAround", "787,50" "\xe2\x80\x89", 787.5L},
    {"MixedSpaceAround", " \xc2\xa0\t787,50\r\n ", 787.5L},
    {"InnerLineBreak", "787\n50", 0},
    {"InnerFigureSpace", "1\xe2\x80\x87" "234", 0},
    {"TruncatedNoBreakSpace", "787,50\xc2", 0},
    // Without the blank the bytes would make a thin space.
    {"BlankSplitsACharacter", "1\xe2 \x80\x89" "234,5", 0},

    // Pasted: a currency before or after.
    {"EuroAfter", "787,50 \xe2\x82\xac", 787.5L},
    {"EuroAfterTouching", "787,50\xe2\x82\xac", 787.5L},
    {"EuroAfterNoBreakSpace", "787,50\xc2\xa0\xe2\x82\xac\n", 787.5L},
    {"EuroBefore", "\xe2\x82\xac" "787,50", 787.5L},
    {"CodeBefore", "EUR 787,50", 787.5L},
    {"CodeAfterLowerCase", "787,50eur", 787.5L},
    {"NegativeThenEuro", "-12,50 \xe2\x82\xac", -12.5L},
    {"EuroThenNegative", "\xe2\x82\xac -12,50", -12.5L},
    {"SingleMarkWithEuroStaysDecimal", "1.234 \xe2\x82\xac", 1.234L},
    {"SingleCommaWithCodeStaysDecimal", "EUR 1,234", 1.234L},
    {"TwoCurrencies", "\xe2\x82\xac" "787,50 \xe2\x82\xac", 0},
    {"CodeAndEuro", "EUR 787,50\xe2\x82\xac", 0},
    {"CurrencyOnly", "\xe2\x82\xac", 0},
    {"SignBeforeCurrency", "-\xe2\x82\xac" "12,50", 0},
    // The sign belongs to the number, the currency stands outside it.
    {"SignAfterNumber", "12,50- \xe2\x82\xac", -12.5L},
    {"ExponentWithCurrency", "1e3 \xe2\x82\xac", 0},
    {"CodeMisspelt", "EUO 787,50", 0},
    {"CodeSplitByBlank", "E UR 787,50", 0},
    {"BlanksInsideAndAround", " - 1 234 , 5 \xe2\x82\xac", -1234.5L},

    // Pasted: the typographic minus.
    {"TypographicMinus", "\xe2\x88\x92" "12,50", -12.5L},
    {"TypographicMinusAlone", "\xe2\x88\x92", 0},
    {"TypographicMinusExponent", "\xe2\x88\x92" "1e3", 0},
    {"TwoMinusSigns", "-\xe2\x88\x92" "5", 0},

    // Pasted: grouping.
    {"GroupedByPoints", "1.234.567", 1234567},
    {"GroupedByCommas", "1,234,567", 1234567},
    {"GroupedByCommasThenPoint", "1,234,567.89", 1234567.89L},
    {"GroupedByPointsThenComma", "-12.345.678,9", -12345678.9L},
    {"GroupedByNoBreakSpace", "1\xc2\xa0" "234,56", 1234.56L},
    {"GroupedByNarrowNoBreakSpace", "1\xe2\x80\xaf" "234\xe2\x80\xaf" "567,5", 1234567.5L},
    {"GroupedByThinSpace", "12\xe2\x80\x89" "345.6", 12345.6L},
    {"GroupedByApostrophe", "1'234.56", 1234.56L},
    {"GroupedByRightQuote", "1\xe2\x80\x99" "234\xe2\x80\x99" "567", 1234567},
    {"GroupedWithoutFraction", "999\xc2\xa0" "999", 999999},
    {"GroupedEverything", "\tEUR \xe2\x88\x92" "1.234.567,89\xc2\xa0\r\n", -1234567.89L},
    {"GroupTooShort", "1.23.456", 0},
    // "0,123" is a decimal number, so "0" never heads a group of thousands.
    {"FirstGroupWithLeadingZero", "0.123.456", 0},
    {"GroupsOfMixedLength", "12,34.5.6", 0},
    {"LastGroupTooShort", "1.234.56", 0},
    {"GroupTooLong", "1.2345,6", 0},
    {"FirstGroupTooLong", "1234.567,8", 0},
    {"FirstGroupEmpty", ".234.567", 0},
    {"TrailingGroupMark", "1.234.", 0},
    {"TwoGroupingKinds", "1\xc2\xa0" "234.567,8", 0},
    {"ApostropheAndPoints", "1'234.567.890", 0},
    {"GroupingAfterDecimalMark", "1,5\xc2\xa0" "000", 0},
    {"DecimalMarkRepeatedLast", "1.234,567,8", 0},
    {"ExponentWithGrouping", "1.234,5e1", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, StrToDoub, testing::ValuesIn(kReadCases), CaseName());

struct NumberCase {
    const char* name;
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    // Empty for a text that is no number. The value 0 covers a typed zero, a number too small to
    // represent, and input not yet finished, such as "" or a lone "-".
    std::optional<long double> want;
};

class ReadNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, TellsNoNumberFromZero)
{
    const auto& c = GetParam();
    EXPECT_EQ(readNumber(c.text), c.want) << '"' << c.text << '"';
    // Ties the two readers together: strToDoub must give the value of readNumber, with 0 in place
    // of no number. A row added to the table checks both.
    EXPECT_EQ(strToDoub(c.text), c.want.value_or(0)) << '"' << c.text << '"';
}

// A negative amount may be marked by a leading sign, a trailing minus or brackets, but by one of
// them alone: "-5,00-" and "(-5,00)" are no numbers. The currency may stand inside or outside the
// brackets, though just once. One or two dashes after a final comma mean whole euros and carry no
// sign, so "5,-" is 5 and "(1.234,-)" is -1234. That ending also changes how an earlier mark is
// read: "1,234" alone is 1.234, but "1,234,-" is 1234.
const NumberCase kNumberCases[] = {
    // The three outcomes: a value, 0 for what a person has typed so far, no number.
    {"Number", "12,5", 12.5L},
    {"Zero", "0", 0},
    {"Empty", "", 0},
    {"OnlyWhiteSpace", " \t\xc2\xa0\r\n", 0},
    {"LoneMinus", "-", 0},
    {"LonePlus", "+", 0},
    {"LoneSignInWhiteSpace", "\t- \n", 0},
    {"LoneTypographicMinus", "\xe2\x88\x92", std::nullopt},
    {"TwoLoneSigns", "- -", std::nullopt},
    {"LoneMark", ",", std::nullopt},
    {"Letters", "abc", std::nullopt},
    {"CurrencyOnly", "\xe2\x82\xac", std::nullopt},
    {"Inf", "inf", std::nullopt},
    {"BeyondExtended", "1e5000", std::nullopt},
    {"UnderflowIsZero", "1e-6000", 0},

    // White space around goes before any reading, so the typed form keeps its exponent.
    {"ExponentWithLineBreak", "1e20\n", 1e20L},
    {"ExponentWithWindowsLineBreak", "\t2,5E-1\r\n", 0.25L},
    {"ExponentInNoBreakSpaces", "\xc2\xa0" "-1e3" "\xe2\x80\xaf", -1000},
    {"ExponentInnerLineBreak", "1e\n20", std::nullopt},
    {"ExponentWithCurrency", "1e3 \xe2\x82\xac", std::nullopt},

    // A trailing minus.
    {"TrailingMinus", "1.234,56-", -1234.56L},
    {"TrailingMinusCents", "5,00-", -5},
    {"TrailingMinusTyped", "100-", -100},
    {"TrailingMinusAfterBlank", "5,00 -", -5},
    {"TrailingTypographicMinus", "5,00\xe2\x88\x92", -5},
    {"TrailingMinusWithLineBreak", "1.234,56-\r\n", -1234.56L},
    {"TrailingMinusThenEuro", "1.234,56-\xc2\xa0\xe2\x82\xac", -1234.56L},
    {"CodeThenTrailingMinus", "EUR 5,00-", -5},
    // The sign would stand outside the currency, as in "-€ 5".
    {"TrailingMinusAfterEuro", "1.234,56 \xe2\x82\xac-", std::nullopt},
    {"TrailingPlus", "5,00+", std::nullopt},
    {"SignsBeforeAndAfter", "-5,00-", std::nullopt},
    {"PlusBeforeMinusAfter", "+5-", std::nullopt},
    {"TwoTrailingMinus", "5--", std::nullopt},
    // "5.-" is the Swiss way of whole francs, not a negative 5.
    {"TrailingMinusAfterPoint", "5.-", std::nullopt},

    // Accounting brackets.
    {"Brackets", "(1.234,56)", -1234.56L},
    {"BracketsAroundEuro", "(5,00 \xe2\x82\xac)", -5},
    {"BracketsThenEuro", "(5,00) \xe2\x82\xac", -5},
    {"CodeThenBrackets", "EUR (5,00)", -5},
    {"BracketsWithSpaceInside", "( 5,00\xc2\xa0)\n", -5},
    {"BracketsAroundWholeEuros", "(1.234,-)", -1234},
    {"BracketsAndMinus", "(-5,00)", std::nullopt},
    {"BracketsAndPlus", "(+5,00)", std::nullopt},
    {"BracketsAndTrailingMinus", "(5,00-)", std::nullopt},
    {"MinusBeforeBrackets", "-(5,00)", std::nullopt},
    {"BracketNotClosed", "(5,00", std::nullopt},
    {"BracketNotOpened", "5,00)", std::nullopt},
    {"DoubleBrackets", "((5,00))", std::nullopt},
    {"EmptyBrackets", "( )", std::nullopt},
    {"EuroInsideAndOutside", "(5,00 \xe2\x82\xac) \xe2\x82\xac", std::nullopt},
    {"BracketsInsideNumber", "1.2(34),56", std::nullopt},

    // Whole euros: the marks before ",-" only group.
    {"WholeEuros", "1.234,-", 1234},
    {"WholeEurosDoubleDash", "5,--", 5},
    {"WholeEurosUngrouped", "1234,-", 1234},
    {"WholeEurosGroupedTwice", "1.234.567,--", 1234567},
    {"WholeEurosGroupedByComma", "1,234,-", 1234},
    {"WholeEurosWithEuro", "12,- \xe2\x82\xac", 12},
    {"WholeEurosNegative", "-5,-", -5},
    {"WholeEurosBadGroup", "12.34,-", std::nullopt},
    {"WholeEurosAfterDecimals", "1,5,-", std::nullopt},
    {"WholeEurosThenMinus", "5,---", std::nullopt},
    {"WholeEurosThenBlankMinus", "5,- -", std::nullopt},
    {"WholeEurosSplitByBlank", "5, -", std::nullopt},
    {"WholeEurosInside", "5,-3", std::nullopt},
    {"WholeEurosAlone", ",-", std::nullopt},

    // "Euro" as a currency.
    {"EuroWordAfter", "1.234,56 Euro", 1234.56L},
    {"EuroWordBefore", "Euro 1.234,56", 1234.56L},
    {"EuroWordUpperCase", "EURO 5", 5},
    {"EuroWordLowerCaseTouching", "5,50euro", 5.5L},
    {"EuroWordMixedCase", "5 eUrO", std::nullopt},
    {"EuroWordTwice", "Euro 5 Euro", std::nullopt},

    // Text around or inside stays no number.
    {"Label", "Betrag: 1.234,56 \xe2\x82\xac", std::nullopt},
    {"TwoLines", "1\n2", std::nullopt},
    {"TwoAmountLines", "1.234,56\n7,89", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadNumber, testing::ValuesIn(kNumberCases), CaseName());

// A 64-bit significand, as long double has on x86, holds 1234567890123456789 exactly, and also
// 10^27, since 5^27 is about 7.5e18 and below 2^64. A single multiplication or division of two
// exact operands is then correctly rounded, which is what makes bit-for-bit equality with the
// library a fair demand.
TEST(StrToDoubRounding, FastPathIsCorrectlyRounded)
{
    // Texts the exact path converts, checked against the C library's correctly rounded result.
    const char* texts[] = {"0.1", "0.19", "1.16", "123456.78", "9999999999999999999",
                           "0.000000000000000000000000001", "1234567890123456789e27", "-0.3"};
    // strtold reads the decimal mark of the current locale. These texts use a point, so the "C"
    // locale must be in force here.
    for (const char* t : texts)
        EXPECT_EQ(strToDoub(t), std::strtold(t, nullptr)) << t;
}

// A locale with "," as its decimal mark, built into a folder of the test's own, in force
// until the end of the scope, whatever the test's checks found.
class GermanLocale {
public:
    // Each failing step returns early and leaves fActive false instead of throwing. The object is
    // then still fully constructed, so the destructor runs and cleans up whatever was done.
    GermanLocale()
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place.
        char pattern[] = "/tmp/kvtools-locale-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        // Stored before localedef runs, so that the destructor removes the folder even if building
        // the locale fails.
        fDir = pattern;
        // The output name contains a slash, which makes localedef write to that path instead of
        // the system's locale archive.
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + (fDir / "de_DE.UTF-8").string() + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return;
        // The C library consults LOCPATH when setlocale loads a locale, so it has to be set before
        // the next call.
        setenv("LOCPATH", fDir.c_str(), 1);
        // setlocale returns null if it cannot load the locale, and leaves the current one in
        // force.
        fActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale()
    {
        // "C" is the locale a program starts in. Without this call later tests would run with a
        // decimal comma, and the strtold comparison above would stop reading its texts at the
        // point.
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!fDir.empty())
            std::filesystem::remove_all(fDir);
    }
    // A copy would have a destructor of its own, which would reset the locale and delete the
    // folder while the first object still needs them.
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool active() const { return fActive; }

private:
    // Stays empty if no folder could be made, which tells the destructor that there is nothing to
    // remove.
    std::filesystem::path fDir;
    bool fActive = false;
};

TEST(StrToDoubLocale, IgnoresTheLocaleMark)
{
    // Needs a name to live until the end of the test. If the assertion below fails, it returns
    // from the test function, and the destructor still runs.
    const GermanLocale german;
    // localedef and the de_DE definition come with Debian's locales package.
    ASSERT_TRUE(german.active()) << "localedef cannot build de_DE here";
    // Confirms that the comma is really in force; otherwise the checks below would pass without
    // testing anything about the locale.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(strToDoub("12.5"), 12.5L);
    EXPECT_EQ(strToDoub("12,5"), 12.5L);
    EXPECT_EQ(strToDoub("1.234,56"), 1234.56L);
    // The two texts differ on purpose: strtold follows the locale and needs the comma, strToDoub
    // must take the point regardless. With 22 digits the number is also too long for a 64-bit
    // integer, unlike the short texts above.
    EXPECT_EQ(strToDoub("1234567890.123456789012"), std::strtold("1234567890,123456789012", nullptr));
    EXPECT_EQ(doubToStr(2, false, false, 1234.5), "1234.50");
}

TEST(ToDouble, OverflowBeyondTheDoubleRange)
{
    EXPECT_EQ(kv::toDouble(1e308L), 1e308);
    // -0.0 and 0.0 compare equal, so this shows that a negative zero converts without an exception
    // and does not pin down the sign of the result.
    EXPECT_EQ(kv::toDouble(-0.0L), 0.0);
    // The largest double is about 1.8e308, so 1e309 is a valid long double that would become
    // infinity if it were simply cast.
    EXPECT_THROW(kv::toDouble(1e309L), kv::EOverflow);
    EXPECT_THROW(kv::toDouble(-1e400L), kv::EOverflow);
    // Catches by the base type kv::Exception and compares the whole message. The recalculation
    // tests expect the same text when a quotient overflows.
    EXPECT_THAT([] { kv::toDouble(1e400L); }, testing::ThrowsMessage<kv::Exception>(testing::StrEq("Gleitkommaüberlauf")));
}

// The table-driven tests run under the name "Cases/DoubToStr", so this plain TEST forms a suite of
// its own beside them.
TEST(DoubToStr, ReadsBackAsShown)
{
    // Every text the display makes reads back as the value it shows.
    for (double x : {0.125, -7.5, 1234.565, 99999.99, 0.01, 1e15 + 0.25}) {
        const std::string s = doubToStr(2, false, false, x);
        // Compares texts, not numbers, because x itself may be lost in rounding: 0.125 shows as
        // "0.13", reads back as 0.13 and shows as "0.13" again, though 0.13 is not 0.125.
        EXPECT_EQ(doubToStr(2, false, false, static_cast<double>(strToDoub(s))), s) << x;
    }
}

} // namespace
