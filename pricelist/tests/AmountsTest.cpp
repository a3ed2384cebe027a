/*
 * Checks how prices and VAT rates are read from cells, converted and written back, against tables
 * of results worked out by hand. A table feeds a parameterised suite whose body calls the function
 * under test and compares the outcome, so a new case is usually one new row. Amounts are whole
 * numbers counted in their last decimal place and rates are whole hundredths of a percent, so the
 * comparisons involve no floating point. The writing suite gets its old cell from readPrice and
 * hands it to priceText, so it relies on the reading that another suite checks. The cases share no
 * mutable state.
 */
#include "pricelist/Amounts.h"
#include "testing/CaseName.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;

// Takes hundredths of a percent: pair(1900, 1600) is the change from 19 % to 16 %, pair(550, 210)
// the one from 5.5 % to 2.1 %.
kv::VatRates pair(int from, int to)
{
    // Both results are dereferenced without a check, so the tables may hold only rates that
    // fromHundredths accepts.
    return {*kv::VatRate::fromHundredths(from), *kv::VatRate::fromHundredths(to)};
}

// One row of a price list converted by hand: old gross, then net + VAT = new gross.
struct ConversionCase {
    const char* name;
    // GoogleTest finds this overload by argument-dependent lookup and prints the name when a case
    // fails; without it the struct would be shown as raw bytes.
    friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
    // Says what `amount` is. With Net, 839 is a net of 8.39, and the old gross of 9.98 is derived
    // from it with the old rate.
    AmountKind column;
    Keep keep;
    Route route;
    // In the spelling parseEndings reads, such as "49 99"; an empty text stands for a rule without
    // endings.
    const char* endings;
    Rounding rounding;
    int from;
    int to;
    // In cents, since the test converts with two decimals: 999 is 9.99.
    std::int64_t amount;
    // The rows give five amounts and leave the decimals, the last member, at their default; the
    // test does not compare them.
    Prices want;
};

// Has no body because the cases need no set-up; the class only ties the parameter type to the
// suite name.
class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, MatchesTheHandComputedRow)
{
    const ConversionCase& c = GetParam();
    // The braces fill the members in their order of declaration, so the empty fourth one is the
    // endings, set below if the row has some.
    Rule rule{c.column, c.keep, c.route, {}, c.rounding};
    // parseEndings refuses an empty text and returns no endings, so calling it for such a row
    // would dereference an empty optional.
    if (*c.endings)
        rule.endings = *parseEndings(c.endings).endings;
    const Prices got = convert(c.amount, 2, pair(c.from, c.to), rule);
    // The amounts are compared one by one so that a failing row shows which step went wrong, for
    // instance a right net with a wrong VAT.
    EXPECT_EQ(got.oldGross, c.want.oldGross);
    EXPECT_EQ(got.net, c.want.net);
    EXPECT_EQ(got.vat, c.want.vat);
    EXPECT_EQ(got.newGross, c.want.newGross);
    // New gross minus old gross: 973 - 999 = -26, a price that fell by 26 cents.
    EXPECT_EQ(got.difference, c.want.difference);
}

// Short names keep a row of the table on one line.
constexpr auto G = AmountKind::Gross;
constexpr auto N = AmountKind::Net;
constexpr auto KN = Keep::Net;
constexpr auto KG = Keep::Gross;
constexpr auto TN = Route::ThroughNet;
constexpr auto D = Route::Direct;
// The rounding picks between price endings only. Cents are rounded to the nearest with halves
// going away from zero even in rows marked Down: 0.125 becomes 0.13 there.
constexpr auto Down = Rounding::Down;
constexpr auto Up = Rounding::Up;
constexpr auto Near = Rounding::Nearest;

// Prices: old gross, net, VAT, new gross, difference.
const ConversionCase kConversions[] = {
    // 9.99 * 100/119 = 8.3949 -> 8.39; 8.39 * 16 % = 1.3424 -> 1.34.
    {"ThroughNet999", G, KN, TN, "", Down, 1900, 1600, 999, {999, 839, 134, 973, -26}},
    {"ThroughNetNegative999", G, KN, TN, "", Down, 1900, 1600, -999, {-999, -839, -134, -973, 26}},
    {"ThroughNet119", G, KN, TN, "", Down, 1900, 1600, 11900, {11900, 10000, 1600, 11600, -300}},
    // 0.15 * 100/120 = 0.125: the half cent goes away from zero, for either sign.
    {"ThroughNetHalfAt20", G, KN, TN, "", Down, 2000, 1000, 15, {15, 13, 1, 14, -1}},
    {"ThroughNetNegativeHalfAt20", G, KN, TN, "", Down, 2000, 1000, -15, {-15, -13, -1, -14, 1}},
    {"ThroughNetUp1619", G, KN, TN, "", Down, 1600, 1900, 1160, {1160, 1000, 190, 1190, 30}},
    // 10.55 / 1.055 = 10.00 exactly; 10.00 * 2.1 % = 0.21.
    {"ThroughNet5Point5To2Point1", G, KN, TN, "", Down, 550, 210, 1055, {1055, 1000, 21, 1021, -34}},
    {"Zero", G, KN, TN, "", Down, 1900, 1600, 0, {0, 0, 0, 0, 0}},
    // 9.99 * 116/119 = 9.7381 -> 9.74; 9.74 / 1.16 = 8.3966 -> 8.40.
    {"Direct999", G, KN, D, "", Down, 1900, 1600, 999, {999, 840, 134, 974, -25}},
    {"DirectNegative999", G, KN, D, "", Down, 1900, 1600, -999, {-999, -840, -134, -974, 25}},
    {"Direct7To5", G, KN, D, "", Down, 700, 500, 107, {107, 100, 5, 105, -2}},
    // 9.99 / 1.16 = 8.6121 -> 8.61.
    {"KeepGross999", G, KG, TN, "", Down, 1900, 1600, 999, {999, 861, 138, 999, 0}},
    {"KeepGrossNegative999", G, KG, TN, "", Down, 1900, 1600, -999, {-999, -861, -138, -999, 0}},
    // 8.39 * 19 % = 1.5941 -> 1.59: old gross 9.98.
    {"NetKeepNet839", N, KN, TN, "", Down, 1900, 1600, 839, {998, 839, 134, 973, -25}},
    // 9.98 / 1.16 = 8.6034 -> 8.60.
    {"NetKeepGross839", N, KG, TN, "", Down, 1900, 1600, 839, {998, 860, 138, 998, 0}},
    {"NetKeepNetNegative839", N, KN, TN, "", Down, 1900, 1600, -839, {-998, -839, -134, -973, 25}},
    // 9.73 down to x,x9: 9.69; 9.69 / 1.16 = 8.3534 -> 8.35.
    {"Ending9Down", G, KN, TN, "9", Down, 1900, 1600, 999, {999, 835, 134, 969, -30}},
    {"Ending99Up", G, KN, TN, "99", Up, 1900, 1600, 999, {999, 861, 138, 999, 0}},
    // 9.73 lies 0.74 above 8.99 and 0.26 below 9.99.
    {"Ending99Nearest", G, KN, TN, "99", Near, 1900, 1600, 999, {999, 861, 138, 999, 0}},
    // 9.73: 9.49 is 0.24 below, 9.99 0.26 above.
    {"Endings49And99Nearest", G, KN, TN, "49 99", Near, 1900, 1600, 999, {999, 818, 131, 949, -50}},
    // A net of 9.50 at 0 % is a gross of 9.50: equally far from 9.00 and 10.00, so it goes down.
    {"Ending00NearestTieGoesDown", N, KN, TN, "00", Near, 1900, 0, 950, {1131, 900, 0, 900, -231}},
    // 0.06 -> 0.05 + 0.01 = 0.06; no x,99 lies above zero below it, so the one above serves.
    {"Ending99DownWithNoneBelow", G, KN, TN, "99", Down, 1900, 1600, 6, {6, 85, 14, 99, 93}},
    // A price that has its ending stays, and net and VAT follow from it.
    {"EndingAlreadyThere", G, KN, TN, "3", Down, 1900, 1600, 999, {999, 839, 134, 973, -26}},
    {"EndingLeavesNegativeAlone", G, KN, TN, "9", Down, 1900, 1600, -999, {-999, -839, -134, -973, 26}},
    // 0.59 at 0 %: down to x,00 would be 0.00; a positive price never becomes 0, so 1.00.
    {"Ending00DownNeverToZero", G, KN, TN, "00", Down, 0, 0, 59, {59, 100, 0, 100, 41}},
    // 9.73 down to x,05: 9.05; an ending "05" is the cents 05, not 5.
    {"Ending05", G, KN, TN, "05", Down, 1900, 1600, 999, {999, 780, 125, 905, -94}},
};

// The first argument becomes a prefix of the test name, so these run as
// Rows/Conversion.MatchesTheHandComputedRow/ followed by the case's name, which is what a
// --gtest_filter has to match.
INSTANTIATE_TEST_SUITE_P(Rows, Conversion, testing::ValuesIn(kConversions), CaseName());

struct PriceCase {
    const char* name;
    friend void PrintTo(const PriceCase& c, std::ostream* os) { *os << c.name; }
    const char* cell;
    // The decimal mark assumed for the list; the other of comma and point can then only group
    // thousands. "1,789" is 1.789 with a comma here and 1789 with a point.
    char mark;
    // Empty where readPrice has to refuse the cell.
    std::optional<std::int64_t> units;
    // Compared only for cells that are read, so the number in a refused row has no effect.
    int decimals;
};

// Covers readPrice alone; how the remembered form of a cell is used again is left to PriceWriting.
class PriceCell : public testing::TestWithParam<PriceCase> {};

TEST_P(PriceCell, ReadsAsWritten)
{
    const PriceCase& c = GetParam();
    const auto got = readPrice(c.cell, c.mark);
    // Has to be an ASSERT: the block below dereferences the expected value as soon as a price was
    // read, which is valid only if both sides agree.
    ASSERT_EQ(got.has_value(), c.units.has_value());
    if (got) {
        // Units count in the last place of the price, which is at least the cent: "12,5" gives
        // 1250 with 2 decimals, "1,789" gives 1789 with 3.
        EXPECT_EQ(got->units, *c.units);
        EXPECT_EQ(got->decimals, c.decimals);
    }
}

// The limit holds for the units, not for the euros: kMaxUnits has 17 digits, so 15 digits fit
// before the mark with two decimals, 14 with three and 13 with four. "1000000000000000" has no
// decimals but still counts in cents, which makes it one unit too large.
const PriceCase kPrices[] = {
    {"Grouped", "1.234,56", ',', 123456, 2},
    {"FirstGroupOfThree", "123.456,78", ',', 12345678, 2},
    {"Plain", "1234,56", ',', 123456, 2},
    {"PointMark", "1234.56", '.', 123456, 2},
    {"PointMarkGrouped", "1,234.56", '.', 123456, 2},
    {"EuroAfter", "12,99 \u20AC", ',', 1299, 2},
    {"EuroBefore", "\u20AC 12,99", ',', 1299, 2},
    {"EurBefore", "EUR 12,99", ',', 1299, 2},
    {"EuroWordAfter", "9,99 Euro", ',', 999, 2},
    {"EuroWordBefore", "Euro 5,00", ',', 500, 2},
    {"Minus", "-5,00", ',', -500, 2},
    {"TrailingMinus", "3,50-", ',', -350, 2},
    {"TrailingMinusBeforeEuro", "5,00- \u20AC", ',', -500, 2},
    {"MinusBeforeEuro", "-12,99 \u20AC", ',', -1299, 2},
    {"MinusSign", "\u221212,99", ',', -1299, 2},
    {"Brackets", "(3,50)", ',', -350, 2},
    {"BracketsAroundEuro", "(3,50 \u20AC)", ',', -350, 2},
    {"WholeEuros", "5,-", ',', 500, 2},
    {"WholeEurosTwoDashes", "5,--", ',', 500, 2},
    {"WholeEurosGrouped", "1.299,-", ',', 129900, 2},
    {"Blanks", "  1 234,56 ", ',', 123456, 2},
    {"NoBreakSpaces", "1\u00A0234,56\u00A0\u20AC", ',', 123456, 2},
    {"NarrowNoBreakSpaces", "1\u202F234,56\u202F\u20AC", ',', 123456, 2},
    {"OneDecimal", "12,5", ',', 1250, 2},
    {"NoDecimals", "12", ',', 1200, 2},
    {"ZeroNegative", "-0,00", ',', 0, 2},
    {"Largest", "999999999999999,99", ',', kMaxUnits, 2},
    {"TooManyDigits", "1000000000000000", ',', std::nullopt, 2},
    // Unit prices keep their own last place.
    {"FuelThreeDecimals", "1,789", ',', 1789, 3},
    {"EnergyFourDecimals", "0,3290 \u20AC", ',', 3290, 4},
    {"LeadingZeroIsNoGroup", "0,899", ',', 899, 3},
    {"ThreeDecimalsLargest", "99999999999999,999", ',', kMaxUnits, 3},
    {"ThreeDecimalsTooLarge", "100000000000000,000", ',', std::nullopt, 3},
    {"FourDecimalsLargest", "9999999999999,9999", ',', kMaxUnits, 4},
    {"FourDecimalsFifteenDigits", "999999999999999,9999", ',', std::nullopt, 4},
    {"FiveDecimals", "0,32901", ',', std::nullopt, 5},
    // With a comma list's mark the point groups.
    {"PointGroupsInCommaList", "1.789", ',', 178900, 2},
    {"CommaGroupsInPointList", "1,789", '.', 178900, 2},
    {"Words", "auf Anfrage", ',', std::nullopt, 2},
    {"FromPrice", "ab 9,99", ',', std::nullopt, 2},
    {"OtherMark", "1234.56", ',', std::nullopt, 2},
    // Groups of three after a first group of one to three digits, in plain cells as in any.
    {"FirstGroupOfFour", "1234.567,89", ',', std::nullopt, 2},
    {"LaterGroupOfTwo", "1.234.56,78", ',', std::nullopt, 2},
    {"FirstGroupWithLeadingZero", "0.123,45", ',', std::nullopt, 2},
    {"ZeroGroup", "0.899", ',', std::nullopt, 2},
    {"MarkTwice", "1,234,56", ',', std::nullopt, 2},
    {"GroupOfTwo", "1.23,45", ',', std::nullopt, 2},
    {"GroupOfFour", "12.3456,00", ',', std::nullopt, 2},
    {"TwoSigns", "-5,00-", ',', std::nullopt, 2},
    {"SignAndBrackets", "(-5,00)", ',', std::nullopt, 2},
    {"MarkWithoutDecimals", "12,", ',', std::nullopt, 2},
    {"MarkWithoutInteger", ",50", ',', std::nullopt, 2},
    {"NoDigits", "\u20AC", ',', std::nullopt, 2},
    {"Empty", "", ',', std::nullopt, 2},
    {"TwoCurrencies", "EUR 12,99 \u20AC", ',', std::nullopt, 2},
};

// The prefix Cells is used by several suites; the names stay distinct because the suite's own name
// follows it.
INSTANTIATE_TEST_SUITE_P(Cells, PriceCell, testing::ValuesIn(kPrices), CaseName());

struct EvidenceCase {
    const char* name;
    friend void PrintTo(const EvidenceCase& c, std::ostream* os) { *os << c.name; }
    const char* cell;
    // The marks with which the cell can be read as a price: one of them, both or neither.
    MarkEvidence want;
};

// Shows what a single cell says about the decimal mark of its list, before any mark is known.
class MarkOfCell : public testing::TestWithParam<EvidenceCase> {};

TEST_P(MarkOfCell, CountsForTheMarksItReadsWith)
{
    EXPECT_EQ(markEvidence(GetParam().cell), GetParam().want);
}

// "12,50" speaks for the comma because a group of two digits is refused, so the point reading
// fails. "1,789" works as three decimals and as a group of three, hence Both. "12,34567" has too
// many decimals for one reading and too long a group for the other, hence Neither.
const EvidenceCase kEvidence[] = {
    {"Comma", "12,50", MarkEvidence::Comma},
    // As grouping "0,899" would be 899 with a first group "0", which no one writes.
    {"UnitPriceComma", "0,899", MarkEvidence::Comma},
    {"GroupedComma", "1.234,56 \u20AC", MarkEvidence::Comma},
    {"Point", "12.50", MarkEvidence::Point},
    {"UnitPricePoint", "0.899", MarkEvidence::Point},
    {"GroupedPoint", "1,234.56", MarkEvidence::Point},
    {"Whole", "12", MarkEvidence::Both},
    // 1.789 with one mark, 1789 with the other.
    {"AmbiguousComma", "1,789", MarkEvidence::Both},
    {"AmbiguousPoint", "1.789", MarkEvidence::Both},
    {"Words", "auf Anfrage", MarkEvidence::Neither},
    {"TooManyDecimals", "12,34567", MarkEvidence::Neither},
};

INSTANTIATE_TEST_SUITE_P(Cells, MarkOfCell, testing::ValuesIn(kEvidence), CaseName());

struct WriteCase {
    const char* name;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
    // The old cell, whose currency, blanks, grouping and sign style the new text has to take over.
    const char* cell;
    char mark;
    // The new amount, counted in the last place of the old cell: 973 is 9.73 for "9,99", but 1743
    // is 1.743 for "1,789".
    std::int64_t units;
    const char* want;
};

// Covers readPrice and priceText together, since the form of a cell passes from one to the other
// in the value readPrice returns.
class PriceWriting : public testing::TestWithParam<WriteCase> {};

TEST_P(PriceWriting, KeepsTheFormOfTheCellItReplaces)
{
    const WriteCase& c = GetParam();
    // A row therefore needs a cell that readPrice accepts with this mark; otherwise the test stops
    // here and says nothing about the writing.
    const auto old = readPrice(c.cell, c.mark);
    ASSERT_TRUE(old);
    // Only the sign and the digits come from the new amount. "(3,50)" with -341 stays in brackets
    // as "(3,41)", while with 341 the brackets go, because they would make the price negative.
    EXPECT_EQ(priceText(*old, c.units, c.mark), c.want);
}

// The new amounts are those of the conversions above: 9.99 -> 9.73, 3.50 -> 3.41,
// 1299.00 -> 1266.26, 1.789 -> 1.743 and 0.3290 -> 0.2959 (19 % to 16 % and 7 %).
const WriteCase kWrites[] = {
    {"EuroAfter", "9,99 \u20AC", ',', 973, "9,73 \u20AC"},
    {"EuroBefore", "\u20AC 9,99", ',', 973, "\u20AC 9,73"},
    {"EurWord", "EUR 9,99", ',', 973, "EUR 9,73"},
    {"BlanksAround", " 9,99\u00A0\u20AC ", ',', 973, " 9,73\u00A0\u20AC "},
    {"Grouped", "1.299,00", ',', 126626, "1.266,26"},
    {"GainsAGroup", "9.999,00", ',', 1000000, "10.000,00"},
    {"GainsASecondGroup", "999.999,00", ',', 100000000, "1.000.000,00"},
    {"LosesAGroup", "1.000,00", ',', 99900, "999,00"},
    {"GroupedByNarrowSpace", "1\u202F234,56", ',', 100000, "1\u202F000,00"},
    {"GroupedPointList", "1,299.00", '.', 126626, "1,266.26"},
    {"TrailingMinus", "3,50-", ',', -341, "3,41-"},
    {"Brackets", "(3,50)", ',', -341, "(3,41)"},
    {"BracketsAroundEuro", "(3,50 \u20AC)", ',', -341, "(3,41 \u20AC)"},
    {"BracketsInsideEuro", "(3,50) \u20AC", ',', -341, "(3,41) \u20AC"},
    {"BracketsForAPositiveAmount", "(3,50)", ',', 341, "3,41"},
    {"TrailingMinusForAPositiveAmount", "3,50-", ',', 341, "3,41"},
    {"LeadingMinus", "-3,50", ',', -341, "-3,41"},
    {"MinusSignKept", "\u22123,50", ',', -341, "\u22123,41"},
    {"MinusBehindEuro", "EUR -3,50", ',', -341, "EUR -3,41"},
    {"NoSignGetsAMinus", "3,50", ',', -341, "-3,41"},
    {"PlusKept", "+3,50", ',', 341, "+3,41"},
    {"PlusBecomesMinus", "+3,50", ',', -341, "-3,41"},
    {"WholeEurosNoLongerWhole", "1.299,-", ',', 126626, "1.266,26"},
    {"WholeEurosStillWhole", "1.299,-", ',', 126600, "1.266,-"},
    {"WholeEurosTwoDashes", "5,--", ',', 400, "4,--"},
    {"WholeNoLongerWhole", "12", ',', 1168, "11,68"},
    {"WholeStillWhole", "12", ',', 1100, "11"},
    {"WholeInPointList", "12", '.', 1168, "11.68"},
    {"OneDecimalGetsTwo", "12,5", ',', 1168, "11,68"},
    {"PointList", "9.99", '.', 973, "9.73"},
    {"FuelKeepsThreeDecimals", "1,789", ',', 1743, "1,743"},
    {"EnergyKeepsFourDecimals", "0,3290 \u20AC", ',', 2959, "0,2959 \u20AC"},
    {"Zero", "(3,50)", ',', 0, "0,00"},
};

INSTANTIATE_TEST_SUITE_P(Cells, PriceWriting, testing::ValuesIn(kWrites), CaseName());

// For an amount with no old cell to imitate: there is no grouping, no currency, and a negative
// amount gets a plain minus in front.
TEST(NewCell, WritesTheUnitsDecimalsAndALeadingMinusWithoutGrouping)
{
    const auto text = [](std::int64_t units, int decimals, char mark) {
        // Starts with a character of its own to show that appendAmount adds to the string and
        // leaves what is already there.
        std::string s = "x";
        appendAmount(s, units, decimals, mark);
        return s;
    };
    EXPECT_EQ(text(123456, 2, ','), "x1234,56");
    // The whole part of -5 cents is 0, which has no sign, so a minus taken from -5 / 100 would be
    // lost; the digit 5 also needs a zero before it.
    EXPECT_EQ(text(-5, 2, '.'), "x-0.05");
    EXPECT_EQ(text(0, 2, ','), "x0,00");
    // The lower end of the range, with all 17 digits and the sign.
    EXPECT_EQ(text(-kMaxUnits, 2, ','), "x-999999999999999,99");
    EXPECT_EQ(text(1743, 3, ','), "x1,743");
    // The fraction is filled up to four places: 290 becomes 0290.
    EXPECT_EQ(text(-290, 4, '.'), "x-0.0290");
}

// Here whole Prices are compared, so the decimals count too: the result has to keep the 3 or 4
// places of the price it came from.
TEST(UnitPrices, ConvertAtTheirOwnLastPlace)
{
    // The expected values rest on the defaults of Rule: a gross column, the net kept and the route
    // through the net. The direct route would give 1.789 * 116/119 = 1.7439, rounded to 1.744
    // instead of 1.743.
    const Rule plain;
    // 1.789 / 1.19 = 1.50336 -> 1.503; 1.503 * 16 % = 0.24048 -> 0.240.
    EXPECT_EQ(convert(1789, 3, pair(1900, 1600), plain), (Prices{1789, 1503, 240, 1743, -46, 3}));
    // 0.3290 / 1.19 = 0.276470 -> 0.2765; 0.2765 * 7 % = 0.019355 -> 0.0194.
    EXPECT_EQ(convert(3290, 4, pair(1900, 700), plain), (Prices{3290, 2765, 194, 2959, -331, 4}));
    // The ending 9 is the last digit shown: 1.743 down to 1.739; 1.739 / 1.16 = 1.49914 -> 1.499.
    Rule ending;
    // An ending is a modulus and a remainder: {10, 9} fits units that leave 9 when divided by 10,
    // as 1739 does. It works on units and so needs no knowledge of the decimals.
    ending.endings = {{10, 9}};
    EXPECT_EQ(convert(1789, 3, pair(1900, 1600), ending), (Prices{1789, 1499, 240, 1739, -50, 3}));
}

struct RateCase {
    const char* name;
    friend void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }
    const char* cell;
    // The new rate in hundredths of a percent, even where the cell holds a share: 1600 turns
    // "0,19" into "0,16".
    int rate;
    // The mark of the column, used only if the cell has none of its own; "19.00" keeps its point
    // although the row says comma.
    char mark;
    const char* want;
};

// Covers cells that hold a rate and have to look the same after it changes, including a word in
// front and the blanks around "%".
class RateCell : public testing::TestWithParam<RateCase> {};

TEST_P(RateCell, KeepsItsFormat)
{
    const RateCase& c = GetParam();
    EXPECT_EQ(rewriteRate(c.cell, *kv::VatRate::fromHundredths(c.rate), c.mark), c.want);
}

// The old number of decimals is a minimum. "5,5" becomes "7,0" for 7 %, and "19,0" grows to "7,25"
// because 7.25 % does not fit in one place. A share needs two places more than a percentage, so
// 5.5 % turns "0,07" into "0,055".
const RateCase kRates[] = {
    {"Point", "19.00", 1600, ',', "16.00"},
    {"Comma", "19,00", 1600, '.', "16,00"},
    {"Percent", "19 %", 1600, ',', "16 %"},
    {"PercentClose", "19%", 1600, ',', "16%"},
    {"Spaced", " 7 ", 500, ',', " 5 "},
    {"Whole", "19", 1600, '.', "16"},
    {"Word", "USt 19%", 1600, ',', "USt 16%"},
    {"WordWithPoint", "MwSt. 7 %", 500, ',', "MwSt. 5 %"},
    // The new rate needs a decimal the cell did not have: the column's mark.
    {"NeedsDecimal", "19", 550, ',', "5,5"},
    {"NeedsSecondDecimal", "19,0", 725, '.', "7,25"},
    {"KeepsDecimals", "5,5", 700, ',', "7,0"},
    {"KeepsCommaInPointList", "7", 550, ',', "5,5"},
    {"PointWithTwo", "19.00", 550, ',', "5.50"},
    // A share of 1 stays one.
    {"Share", "0,19", 1600, '.', "0,16"},
    {"SharePoint", "0.07", 500, ',', "0.05"},
    {"ShareNeedsAPlace", "0,07", 550, ',', "0,055"},
    {"ShareToZero", "0,07", 0, ',', "0,00"},
};

INSTANTIATE_TEST_SUITE_P(Cells, RateCell, testing::ValuesIn(kRates), CaseName());

struct RateReadCase {
    const char* name;
    friend void PrintTo(const RateReadCase& c, std::ostream* os) { *os << c.name; }
    const char* cell;
    // The rate in hundredths of a percent, empty where the cell is no rate.
    std::optional<int> hundredths;
};

// Covers readRate, which gets no decimal mark: comma and point are both taken as the mark of a
// rate.
class RateReading : public testing::TestWithParam<RateReadCase> {};

TEST_P(RateReading, ReadsEveryFormAListWrites)
{
    const auto got = readRate(GetParam().cell);
    // Stops on a disagreement, because the expected value is dereferenced below.
    ASSERT_EQ(got.has_value(), GetParam().hundredths.has_value());
    if (got) {
        EXPECT_EQ(got->hundredths(), *GetParam().hundredths);
    }
}

// Without "%", 0,19 is a share and means 19 %, thus 1900; with "%" it is 0.19 %, thus 19.
// "0,19001" would be 19.001 %, finer than a hundredth of a percent, and is refused rather than
// rounded.
const RateReadCase kRateReads[] = {
    {"Whole", "19", 1900},
    {"TwoDecimals", "19,00", 1900},
    {"PointOneDecimal", "19.0", 1900},
    {"Percent", "19 %", 1900},
    {"PercentClose", "19%", 1900},
    {"NoBreakSpace", "19\u00A0%", 1900},
    {"Blanks", " 19,00 ", 1900},
    {"Reduced", "5.5 %", 550},
    {"Word", "USt 19%", 1900},
    {"WordWithPoint", "MwSt. 7 %", 700},
    {"Share", "0,19", 1900},
    {"SharePoint", "0.07", 700},
    {"ShareOfAReducedRate", "0,055", 550},
    {"Zero", "0", 0},
    // With "%" a small number is a percentage.
    {"SmallPercentage", "0,19 %", 19},
    {"OtherWord", "frei", std::nullopt},
    {"WordOnly", "USt", std::nullopt},
    {"TwoWords", "USt MwSt 19", std::nullopt},
    {"TextAfter", "19 % ermäßigt", std::nullopt},
    {"TwoPercent", "19 %%", std::nullopt},
    {"Hundred", "100", std::nullopt},
    {"ShareTooFine", "0,19001", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cells, RateReading, testing::ValuesIn(kRateReads), CaseName());

// Shares its name with the parameterised suite above without a clash, as that one runs as
// Cells/RateCell. rateText has no old cell to follow, so it writes only the decimals the rate
// needs: 1600 is "16" and 550 is "5,5".
TEST(RateCell, NewRateShowsTheListsMark)
{
    EXPECT_EQ(rateText(*kv::VatRate::fromHundredths(550), ','), "5,5");
    EXPECT_EQ(rateText(*kv::VatRate::fromHundredths(725), '.'), "7.25");
    EXPECT_EQ(rateText(*kv::VatRate::fromHundredths(1600), ','), "16");
}

struct EndingsCase {
    const char* name;
    friend void PrintTo(const EndingsCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    // The endings in the order written, or empty for a text that has to be refused.
    std::optional<std::vector<Ending>> want;
};

// Covers parseEndings, where a comma can separate two endings or be the decimal mark of one.
class EndingsText : public testing::TestWithParam<EndingsCase> {};

TEST_P(EndingsText, ReadsAsAPersonMeansIt)
{
    const EndingsRead got = parseEndings(GetParam().text);
    // Compares the optionals as a whole, so a refused text, a missing ending and a wrong order all
    // fail here.
    EXPECT_EQ(got.endings, GetParam().want);
    // Exactly one of the two: the endings, or why there are none.
    EXPECT_EQ(got.message.empty(), got.endings.has_value());
}

// The number of digits written sets the modulus: "9" is {10, 9} and fits 9.79, while "99" is {100,
// 99} and does not. That is why a leading zero counts.
const EndingsCase kEndings[] = {
    {"TwoDigits", "99", std::vector<Ending>{{100, 99}}},
    {"Zeros", "00", std::vector<Ending>{{100, 0}}},
    {"LeadingZeroKept", "05", std::vector<Ending>{{100, 5}}},
    {"OneDigit", "9", std::vector<Ending>{{10, 9}}},
    {"CommaBlank", "95, 99", std::vector<Ending>{{100, 95}, {100, 99}}},
    {"Blank", "9 99", std::vector<Ending>{{10, 9}, {100, 99}}},
    {"Semicolon", "49;99", std::vector<Ending>{{100, 49}, {100, 99}}},
    {"SemicolonBlanks", " 49 ; 99 ", std::vector<Ending>{{100, 49}, {100, 99}}},
    // Written as an amount: one ending, never 0 and 99.
    {"Amount", "0,99", std::vector<Ending>{{100, 99}}},
    {"AmountWithoutZero", ",99", std::vector<Ending>{{100, 99}}},
    {"AmountPoint", "0.99", std::vector<Ending>{{100, 99}}},
    {"AmountPointWithoutZero", ".99", std::vector<Ending>{{100, 99}}},
    {"AmountOfFive", "0,05", std::vector<Ending>{{100, 5}}},
    // Both a list and an amount.
    {"Ambiguous", "49,99", std::nullopt},
    {"AmbiguousOneDigit", "9,99", std::nullopt},
    {"PointAmountAboveOne", "9.99", std::nullopt},
    {"Empty", "", std::nullopt},
    {"ThreeDigits", "999", std::nullopt},
    {"TrailingComma", "9,", std::nullopt},
    {"TrailingSemicolon", "9;", std::nullopt},
    {"TwoSeparators", "9;;99", std::nullopt},
    {"Letter", "a", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Texts, EndingsText, testing::ValuesIn(kEndings), CaseName());

// The refusal has to help the user on: for "49,99" it offers the blank for two endings and the
// leading zero for one amount.
TEST(EndingsText, AnAmbiguousTextShowsTheSpellingOfEachReading)
{
    const std::string message = parseEndings("49,99").message;
    EXPECT_NE(message.find("„49 99“"), std::string::npos) << message;
    EXPECT_NE(message.find("„0,99“"), std::string::npos) << message;
    // The suggestion is built from the text given, not fixed: "9,99" has to bring up „9 99“.
    EXPECT_NE(parseEndings("9,99").message.find("„9 99“"), std::string::npos);
}

} // namespace
