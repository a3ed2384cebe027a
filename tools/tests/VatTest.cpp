/*
 * Checks the VAT arithmetic in both directions, between net, VAT and gross, together with the
 * reading and writing of rates. Amounts appear both as whole cents and as doubles in euros, with
 * toCents and fromCents leading from one to the other. Tables hold rounding cases with their
 * expected cents, and a loop compares the VAT in a gross amount with integer arithmetic. Further
 * tests fix the limit of the amount range, the exception type and German message for each failure,
 * and the texts accepted as rates.
 */
#include "testing/CaseName.h"
#include "tools/Exceptions.h"
#include "tools/Vat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kv::VatRate;

// Takes hundredths of a percent, so 1900 is 19 % and 550 is 5.5 %. The argument must lie between 0
// and 9999: outside that range fromHundredths returns an empty result, and there is nothing to
// dereference.
VatRate rate(int hundredths)
{
    return *VatRate::fromHundredths(hundredths);
}

// The VAT of a net amount, and of a gross amount, for the rate pairs users work with.
struct VatCase {
    const char* name;
    friend void PrintTo(const VatCase& c, std::ostream* os) { *os << c.name; }
    int rate;
    std::int64_t cents;  // the net amount for vatCents, the gross amount for vatInGross
    std::int64_t vat;
};

class VatOfNet : public testing::TestWithParam<VatCase> {};

TEST_P(VatOfNet, ExactCentsHalfAwayFromZero)
{
    const auto& c = GetParam();
    EXPECT_EQ(kv::vatCents(c.cents, rate(c.rate)), c.vat);
}

// The expected value is cents * rate / 10000, rounded half away from zero. 78750 * 1900 / 10000 is
// 14962.5 and gives 14963; 9 cents at 5 % is 0.45 and gives 0.
const VatCase kNetCases[] = {
    {"Net100At19", 1900, 10000, 1900},
    {"Net100At16", 1600, 10000, 1600},
    // 1.50 * 19 % = 0.285: the half goes up, not to the even cent.
    {"HalfAt19", 1900, 150, 29},
    {"NegativeHalfAt19", 1900, -150, -29},
    {"Net787Point50At19", 1900, 78750, 14963},
    {"Net787Point50At16", 1600, 78750, 12600},
    {"HalfAt7", 700, 150, 11},
    {"NegativeHalfAt7", 700, -150, -11},
    {"HalfAt5", 500, 30, 2},
    {"BelowHalfAt5", 500, 9, 0},
    {"OneCentAt20", 2000, 1, 0},
    {"HalfAt10", 1000, 5, 1},
    {"HalfAt5Point5", 550, 100, 6},
    {"NegativeHalfAt5Point5", 550, -100, -6},
    {"At2Point1", 210, 1000, 21},
    // 2.50 * 2.1 % = 0.0525
    {"BelowHalfAt2Point1", 210, 250, 5},
    {"ZeroRate", 0, 123456, 0},
    // The product outgrows 64 bits; the result does not.
    {"LargestNet", 1900, std::numeric_limits<std::int64_t>::max(), 1752440687002407403},
    {"LargestNegativeNetHighestRate", 9999, -std::numeric_limits<std::int64_t>::max(), -9222449699651090329},
    // Just below 2^46 euros, the largest amount: 7036874417766399 cents * 19 % = ...615.81
    {"LargestAmount", 1900, 7036874417766399, 1337006139375616},
};

INSTANTIATE_TEST_SUITE_P(Cases, VatOfNet, testing::ValuesIn(kNetCases), CaseName());

class VatOfGross : public testing::TestWithParam<VatCase> {};

TEST_P(VatOfGross, IsTheTaxContainedInTheGross)
{
    const auto& c = GetParam();
    // vatInGross and netFromGross take euros as a double, so the cents of the table are converted
    // first.
    const double gross = kv::fromCents(c.cents);
    const std::int64_t vat = kv::vatInGross(gross, rate(c.rate));
    EXPECT_EQ(vat, c.vat);
    // Net and VAT add up to the gross amount.
    EXPECT_EQ(kv::toCents(kv::netFromGross(gross, rate(c.rate))) + vat, c.cents);
}

const VatCase kGrossCases[] = {
    // From the rounded net (12.61 * 19 % = 2.40) the VAT would not add up to 15.00.
    {"Gross15At19", 1900, 1500, 239},
    {"Gross9Point99At19", 1900, 999, 160},
    {"Gross99Point99At19", 1900, 9999, 1596},
    {"Gross100Point05At19", 1900, 10005, 1597},
    {"Gross100Point01At16", 1600, 10001, 1379},
    {"NegativeGrossAt19", 1900, -1500, -239},
    {"Gross10Point70At7", 700, 1070, 70},
    {"Gross2Point10At5", 500, 210, 10},
    {"Gross105Point50At5Point5", 550, 10550, 550},
    {"Gross102Point10At2Point1", 210, 10210, 210},
    {"Gross110At10", 1000, 11000, 1000},
    {"Gross120At20", 2000, 12000, 2000},
    {"OneCentAt19", 1900, 1, 0},
    {"ZeroRate", 0, 4711, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, VatOfGross, testing::ValuesIn(kGrossCases), CaseName());

TEST(VatOfGross, EqualsGrossTimesRateOverHundredPlusRateFor19And16)
{
    // Every gross amount from 0.01 to 2000.00, against the exact fraction rounded half away
    // from zero.
    for (const int r : {1900, 1600}) {
        for (std::int64_t g = 1; g <= 200000; ++g) {
            // Doubling both sides keeps the denominator even, so den / 2 is exactly one half.
            // Adding it before the truncating division rounds a positive value half up. For g =
            // 1500 and r = 1900 that is (5700000 + 11900) / 23800, which truncates to 239.
            const std::int64_t num = g * r * 2;
            const std::int64_t den = (10000 + r) * 2;
            const std::int64_t want = (num + den / 2) / den;
            // ASSERT ends the test at the first wrong amount, so one error in the formula doesn't
            // report up to 400000 failures.
            ASSERT_EQ(kv::vatInGross(kv::fromCents(g), rate(r)), want) << g << " cents at " << r;
        }
    }
}

// Mixes units: net and gross are cents, while vat is in euros and may carry fractions of a cent. A
// net of 0 with a VAT of 0.125 is 12.5 cents and gives 13.
struct GrossCase {
    const char* name;
    friend void PrintTo(const GrossCase& c, std::ostream* os) { *os << c.name; }
    std::int64_t net;
    double vat;
    std::int64_t gross;
};

class GrossOfNet : public testing::TestWithParam<GrossCase> {};

TEST_P(GrossOfNet, AddsTheVatAsShown)
{
    const auto& c = GetParam();
    EXPECT_EQ(kv::grossCents(c.net, c.vat), c.gross);
}

const GrossCase kGrossOfNetCases[] = {
    {"Net100Vat19", 10000, 19.0, 11900},
    // 0.03 + 0.005 is 0.035, which rounds up, though the double sum lies below the half.
    {"PastedHalfCentVat", 3, 0.005, 4},
    {"NegativeHalf", -3, -0.005, -4},
    {"Negative", -150, -0.29, -179},
    {"VatWithMorePlaces", 0, 0.125, 13},
};

INSTANTIATE_TEST_SUITE_P(Cases, GrossOfNet, testing::ValuesIn(kGrossOfNetCases), CaseName());

struct NetCase {
    const char* name;
    friend void PrintTo(const NetCase& c, std::ostream* os) { *os << c.name; }
    int rate;
    double amount;
    // Selects the divisor. A gross amount is divided by one plus the rate, 119 / 1.19 = 100, and a
    // VAT amount by the rate itself, 19 / 0.19 = 100. That is why a zero rate appears just with a
    // gross amount: there the net equals the gross, while netFromVat would divide by zero.
    bool fromGross;
    std::int64_t netCents;
};

class NetOf : public testing::TestWithParam<NetCase> {};

TEST_P(NetOf, QuotientShownToTheCent)
{
    const auto& c = GetParam();
    const double net = c.fromGross ? kv::netFromGross(c.amount, rate(c.rate)) : kv::netFromVat(c.amount, rate(c.rate));
    EXPECT_EQ(kv::toCents(net), c.netCents);
}

const NetCase kNetOfCases[] = {
    {"Vat19", 1900, 19.0, false, 10000},
    // 1 / 0.19 = 5.263...
    {"Vat19One", 1900, 1.0, false, 526},
    {"Vat16", 1600, 8.0, false, 5000},
    {"Vat7", 700, 0.07, false, 100},
    {"Vat5Point5", 550, 5.5, false, 10000},
    {"Vat2Point1Negative", 210, -2.1, false, -10000},
    {"Gross19", 1900, 119.0, true, 10000},
    // 10 / 1.16 = 8.62...
    {"Gross16Ten", 1600, 10.0, true, 862},
    {"Gross15At19", 1900, 15.0, true, 1261},
    {"Gross7", 700, 10.7, true, 1000},
    {"Gross20", 2000, 1.2, true, 100},
    {"Gross10Negative", 1000, -11.0, true, -1000},
    {"GrossZeroRate", 0, 12.34, true, 1234},
};

INSTANTIATE_TEST_SUITE_P(Cases, NetOf, testing::ValuesIn(kNetOfCases), CaseName());

// EXPECT_EQ allows no tolerance, so both values must be formed in long double. Where that type is
// wider than double, a 0.19 first rounded to double no longer equals 0.19L.
TEST(VatRateConstants, CorrectlyRoundedInExtendedPrecision)
{
    // The compiler rounds each literal correctly to the nearest long double.
    EXPECT_EQ(rate(1900).fraction(), 0.19L);
    EXPECT_EQ(rate(1900).grossFactor(), 1.19L);
    EXPECT_EQ(rate(1600).fraction(), 0.16L);
    EXPECT_EQ(rate(1600).grossFactor(), 1.16L);
    EXPECT_EQ(rate(550).fraction(), 0.055L);
    EXPECT_EQ(rate(550).grossFactor(), 1.055L);
    EXPECT_EQ(rate(210).fraction(), 0.021L);
    EXPECT_EQ(rate(9999).grossFactor(), 1.9999L);
}

TEST(VatErrors, CarryTheirGermanMessages)
{
    using testing::StrEq;
    using testing::ThrowsMessage;
    // 1e308 / 0.19 is about 5.3e308, beyond the largest double of about 1.8e308. This raises
    // EOverflow, unlike a quotient that merely leaves the range of amounts, which raises
    // EInvalidOp.
    EXPECT_THAT([] { kv::netFromVat(1e308, rate(1900)); }, ThrowsMessage<kv::EOverflow>(StrEq("Gleitkommaüberlauf")));
    EXPECT_THAT([] { kv::netFromVat(-1e308, rate(1600)); }, ThrowsMessage<kv::EOverflow>(StrEq("Gleitkommaüberlauf")));
    EXPECT_THAT([] { kv::netFromVat(1, rate(0)); },
                ThrowsMessage<kv::EZeroDivide>(StrEq("Gleitkommadivision durch Null")));
    const auto invalid = ThrowsMessage<kv::EInvalidOp>(StrEq("Ungültige Gleitkommaoperation"));
    // From 2^46 euros on a double cannot hold every cent.
    for (double x : {kv::kAmountLimit, -kv::kAmountLimit, 1e17, std::nan(""), std::numeric_limits<double>::infinity()}) {
        // The limit itself is already refused, with either sign, as are NaN and infinity.
        EXPECT_THAT([x] { kv::toCents(x); }, invalid) << x;
        EXPECT_THAT([x] { kv::checkedAmount(x); }, invalid) << x;
        EXPECT_THAT([x] { kv::netFromGross(x, rate(1900)); }, invalid) << x;
    }
    // The VAT amount is within range here, but its net isn't: 1.4e13 / 0.19 is about 7.37e13,
    // above 2^46, which is about 7.04e13. The result has to be checked as well as the argument.
    EXPECT_THAT([] { kv::netFromVat(1.4e13, rate(1900)); }, invalid);
    EXPECT_THAT([] { kv::netFromVat(-kv::kAmountLimit, rate(9999)); }, invalid);
    // 7036874417766400 cents are exactly 2^46 euros. One cent less is the largest amount accepted,
    // as the toCents check below shows.
    EXPECT_THAT([] { kv::fromCents(7036874417766400); }, invalid);
    // Each summand is valid, but the sum reaches the limit. With a net one cent smaller, the last
    // check of this test succeeds.
    EXPECT_THAT([] { kv::grossCents(7036874417766399, 0.01); }, invalid);
    EXPECT_EQ(kv::toCents(70368744177663.99), 7036874417766399);
    EXPECT_EQ(kv::fromCents(-7036874417766399), -70368744177663.99);
    EXPECT_EQ(kv::grossCents(7036874417766398, 0.01), 7036874417766399);
}

struct ParseCase {
    const char* text;
    // Empty when the text must be refused, written {} in the table.
    std::optional<int> hundredths;
};

TEST(VatRateParse, ReadsRatesAsPeopleWriteThem)
{
    // Point and comma both separate decimals, blanks are dropped even between digits, and one
    // percent sign may follow. Signs, exponents, a third decimal place and a missing digit on
    // either side of the separator are refused, as is 100, which lies above the highest rate of
    // 99.99.
    const ParseCase cases[] = {
        {"19", 1900},   {"5,5", 550},    {"5.50", 550},   {"7 %", 700},   {"16%", 1600}, {" 0 ", 0},
        {"99.99", 9999}, {"0.05", 5},    {"07", 700},     {"100", {}},     {"-1", {}},     {"5.555", {}},
        {"", {}},       {"%", {}},       {"5.", {}},      {".5", {}},      {"a", {}},      {"1e1", {}},
        {"5%%", {}},    {"5,5,", {}},    {"1 9", 1900},   {"+5", {}},
        // Digits enough to overflow an int, had they all been summed.
        {"222222222222", {}}, {"22222222222222222222,5", {}},
    };
    for (const auto& c : cases) {
        const auto r = VatRate::parse(c.text);
        // Mapping the result to an optional int lets one comparison cover both outcomes, without
        // dereferencing a refused rate.
        EXPECT_EQ(r ? std::optional(r->hundredths()) : std::nullopt, c.hundredths) << '"' << c.text << '"';
    }
}

TEST(VatRateText, ShortestTextReadsBack)
{
    EXPECT_EQ(rate(1900).text(), "19");
    EXPECT_EQ(rate(550).text(), "5.5");
    EXPECT_EQ(rate(725).text(), "7.25");
    EXPECT_EQ(rate(5).text(), "0.05");
    EXPECT_EQ(rate(0).text(), "0");
    // Covers the whole valid range, so no rate may change when it is written and read again. 725
    // becomes "7.25" and must return as 725.
    for (int h = 0; h <= VatRate::kMaxHundredths; ++h)
        ASSERT_EQ(VatRate::parse(rate(h).text()), rate(h)) << h;
    EXPECT_FALSE(VatRate::fromHundredths(-1));
    EXPECT_FALSE(VatRate::fromHundredths(10000));
}

TEST(VatRates, PairsReadAndWrite)
{
    EXPECT_EQ(kv::parseRates("19/16"), kv::kDefaultRates);
    // A comma belongs to the number, so just the slash separates the two rates; blanks around it
    // are allowed.
    EXPECT_EQ(kv::parseRates("5,5 / 2,1"), (kv::VatRates{rate(550), rate(210)}));
    EXPECT_EQ(kv::ratesText({rate(550), rate(210)}), "5.5/2.1");
    // For people the German way, a blank before the percent sign; the command line keeps points.
    EXPECT_EQ(kv::ratesCaption({rate(550), rate(210)}), "5,5 % / 2,1 %");
    EXPECT_EQ(kv::ratesCaption(kv::kDefaultRates), "19 % / 16 %");
    EXPECT_EQ(rate(725).caption(), "7,25 %");
    EXPECT_EQ(rate(5).caption(), "0,05 %");
    // A pair needs exactly two valid rates. One rate, three rates, an empty side, another
    // separator or a side that isn't a number makes the whole text invalid.
    for (const char* bad : {"19", "19/16/7", "/16", "19/", "19;16", "19/x"})
        EXPECT_FALSE(kv::parseRates(bad)) << bad;
}

} // namespace
