#include "pricelist/Amounts.h"
#include "testing/CaseName.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;

kv::VatRates pair(int from, int to)
{
    return {*kv::VatRate::fromHundredths(from), *kv::VatRate::fromHundredths(to)};
}

// One row of a price list converted by hand: old gross, then net + VAT = new gross.
struct ConversionCase {
    const char* name;
    friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
    AmountKind column;
    Keep keep;
    Route route;
    const char* endings;
    Rounding rounding;
    int from;
    int to;
    std::int64_t amount;
    Prices want;
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, MatchesTheHandComputedRow)
{
    const ConversionCase& c = GetParam();
    Rule rule{c.column, c.keep, c.route, {}, c.rounding};
    if (*c.endings)
        rule.endings = *parseEndings(c.endings);
    const Prices got = convert(c.amount, pair(c.from, c.to), rule);
    EXPECT_EQ(got.oldGross, c.want.oldGross);
    EXPECT_EQ(got.net, c.want.net);
    EXPECT_EQ(got.vat, c.want.vat);
    EXPECT_EQ(got.newGross, c.want.newGross);
    EXPECT_EQ(got.difference, c.want.difference);
}

constexpr auto G = AmountKind::Gross;
constexpr auto N = AmountKind::Net;
constexpr auto KN = Keep::Net;
constexpr auto KG = Keep::Gross;
constexpr auto TN = Route::ThroughNet;
constexpr auto D = Route::Direct;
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
    {"Endings49And99Nearest", G, KN, TN, "49,99", Near, 1900, 1600, 999, {999, 818, 131, 949, -50}},
    // A net of 9.50 at 0 % is a gross of 9.50: equally far from 9.00 and 10.00, so it goes down.
    {"Ending00NearestTieGoesDown", N, KN, TN, "00", Near, 1900, 0, 950, {1131, 900, 0, 900, -231}},
    // 0.06 -> 0.05 + 0.01 = 0.06; no x,99 lies above zero below it, so the one above serves.
    {"Ending99DownWithNoneBelow", G, KN, TN, "99", Down, 1900, 1600, 6, {6, 85, 14, 99, 93}},
    // A price that has its ending stays, and net and VAT follow from it.
    {"EndingAlreadyThere", G, KN, TN, "3", Down, 1900, 1600, 999, {999, 839, 134, 973, -26}},
    {"EndingLeavesNegativeAlone", G, KN, TN, "9", Down, 1900, 1600, -999, {-999, -839, -134, -973, 26}},
};

INSTANTIATE_TEST_SUITE_P(Rows, Conversion, testing::ValuesIn(kConversions), CaseName());

struct PriceCase {
    const char* name;
    friend void PrintTo(const PriceCase& c, std::ostream* os) { *os << c.name; }
    const char* cell;
    char mark;
    std::optional<std::int64_t> want;
};

class PriceCell : public testing::TestWithParam<PriceCase> {};

TEST_P(PriceCell, ReadsAsWritten)
{
    EXPECT_EQ(readPrice(GetParam().cell, GetParam().mark), GetParam().want);
}

const PriceCase kPrices[] = {
    {"Grouped", "1.234,56", ',', 123456},
    {"Plain", "1234,56", ',', 123456},
    {"PointMark", "1234.56", '.', 123456},
    {"PointMarkGrouped", "1,234.56", '.', 123456},
    {"EuroAfter", "12,99 \u20AC", ',', 1299},
    {"EuroBefore", "\u20AC 12,99", ',', 1299},
    {"EurBefore", "EUR 12,99", ',', 1299},
    {"Minus", "-5,00", ',', -500},
    {"TrailingMinus", "5,00-", ',', -500},
    {"TrailingMinusBeforeEuro", "5,00- \u20AC", ',', -500},
    {"MinusBeforeEuro", "-12,99 \u20AC", ',', -1299},
    {"MinusSign", "\u221212,99", ',', -1299},
    {"Blanks", "  1 234,56 ", ',', 123456},
    {"NoBreakSpaces", "1\u00A0234,56\u00A0\u20AC", ',', 123456},
    {"OneDecimal", "12,5", ',', 1250},
    {"NoDecimals", "12", ',', 1200},
    {"ZeroNegative", "-0,00", ',', 0},
    {"Largest", "999999999999999,99", ',', kMaxCents},
    {"TooManyDigits", "1000000000000000", ',', std::nullopt},
    {"Words", "auf Anfrage", ',', std::nullopt},
    {"ThreeDecimals", "12,345", ',', std::nullopt},
    {"OtherMark", "1234.56", ',', std::nullopt},
    {"GroupOfTwo", "1.23,45", ',', std::nullopt},
    {"GroupOfFour", "12.3456,00", ',', std::nullopt},
    {"TwoSigns", "-5,00-", ',', std::nullopt},
    {"MarkWithoutDecimals", "12,", ',', std::nullopt},
    {"NoDigits", "\u20AC", ',', std::nullopt},
    {"Empty", "", ',', std::nullopt},
    {"TwoCurrencies", "EUR 12,99 \u20AC", ',', std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cells, PriceCell, testing::ValuesIn(kPrices), CaseName());

TEST(PriceCell, ShowsItsDecimalMarkOnlyWhereOneMarkReadsIt)
{
    EXPECT_EQ(markOf("12,99"), ',');
    EXPECT_EQ(markOf("1234.56 \u20AC"), '.');
    // Three digits after a mark are a group: a comma mark with a grouping point.
    EXPECT_EQ(markOf("1.234"), ',');
    EXPECT_EQ(markOf("12"), 0);
    EXPECT_EQ(markOf("auf Anfrage"), 0);
}

TEST(PriceCell, WritesCentsWithTwoDecimalsAndALeadingMinus)
{
    EXPECT_EQ(centsText(123456, ','), "1234,56");
    EXPECT_EQ(centsText(-5, '.'), "-0.05");
    EXPECT_EQ(centsText(0, ','), "0,00");
    EXPECT_EQ(centsText(-kMaxCents, ','), "-999999999999999,99");
}

struct RateCase {
    const char* name;
    friend void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }
    const char* cell;
    int rate;
    char mark;
    const char* want;
};

class RateCell : public testing::TestWithParam<RateCase> {};

TEST_P(RateCell, KeepsItsFormat)
{
    const RateCase& c = GetParam();
    EXPECT_EQ(rewriteRate(c.cell, *kv::VatRate::fromHundredths(c.rate), c.mark), c.want);
}

const RateCase kRates[] = {
    {"Point", "19.00", 1600, ',', "16.00"},
    {"Comma", "19,00", 1600, '.', "16,00"},
    {"Percent", "19 %", 1600, ',', "16 %"},
    {"PercentClose", "19%", 1600, ',', "16%"},
    {"Spaced", " 7 ", 500, ',', " 5 "},
    {"Whole", "19", 1600, '.', "16"},
    // The new rate needs a decimal the cell did not have: the column's mark.
    {"NeedsDecimal", "19", 550, ',', "5,5"},
    {"NeedsSecondDecimal", "19,0", 725, '.', "7,25"},
    {"KeepsDecimals", "5,5", 700, ',', "7,0"},
    {"PointWithTwo", "19.00", 550, ',', "5.50"},
};

INSTANTIATE_TEST_SUITE_P(Cells, RateCell, testing::ValuesIn(kRates), CaseName());

TEST(RateCell, ReadsWithBlanksAndNoBreakSpaces)
{
    EXPECT_EQ(readRate("19\u00A0%"), kv::VatRate::fromHundredths(1900));
    EXPECT_EQ(readRate(" 19,00 "), kv::VatRate::fromHundredths(1900));
    EXPECT_EQ(readRate("5.5 %"), kv::VatRate::fromHundredths(550));
    EXPECT_EQ(readRate("frei"), std::nullopt);
}

TEST(Endings, ReadTwoDigitsAsCentsAndOneAsTheLastDigit)
{
    EXPECT_EQ(parseEndings("99"), (std::vector<Ending>{{100, 99}}));
    EXPECT_EQ(parseEndings("00"), (std::vector<Ending>{{100, 0}}));
    EXPECT_EQ(parseEndings("9"), (std::vector<Ending>{{10, 9}}));
    EXPECT_EQ(parseEndings("49, 99"), (std::vector<Ending>{{100, 49}, {100, 99}}));
    for (const char* bad : {"", "999", "9,", "a", ",99", "9 9"})
        EXPECT_EQ(parseEndings(bad), std::nullopt) << bad;
}

} // namespace
