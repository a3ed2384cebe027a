#include "testing/CaseName.h"
#include "tools/Exceptions.h"
#include "tools/NumText.h"
#include "tools/Recalculation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using kv::Field;

kv::VatRates rates(int first, int second)
{
    return {*kv::VatRate::fromHundredths(first), *kv::VatRate::fromHundredths(second)};
}

// Net, VAT and gross at the first rate, the same at the second, difference: as the fields show
// them with two places; "" where nothing is written (the changed field, fields not reached).
using Shown = std::array<const char*, kv::kFieldCount>;

std::array<std::string, kv::kFieldCount> shown(const kv::Recalculation& r)
{
    std::array<std::string, kv::kFieldCount> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (r.amounts[i])
            texts[i] = kv::doubToStr(2, false, false, *r.amounts[i]);
    return texts;
}

std::array<std::string, kv::kFieldCount> strings(const Shown& s)
{
    std::array<std::string, kv::kFieldCount> texts;
    std::copy(s.begin(), s.end(), texts.begin());
    return texts;
}

struct RecalcCase {
    const char* name;
    friend void PrintTo(const RecalcCase& c, std::ostream* os) { *os << c.name; }
    Field changed;
    double typed;
    int first;
    int second;
    Shown want;
};

class Recalculation : public testing::TestWithParam<RecalcCase> {};

TEST_P(Recalculation, EveryOtherFieldFollows)
{
    const auto& c = GetParam();
    const kv::Recalculation r = kv::recalculate(c.changed, c.typed, rates(c.first, c.second));
    EXPECT_FALSE(r.failure);
    EXPECT_EQ(shown(r), strings(c.want));
}

const RecalcCase kRecalcCases[] = {
    {"Net100", Field::Net, 100, 1900, 1600, {"", "19.00", "119.00", "16.00", "116.00", "3.00"}},
    {"Gross19", Field::FirstGross, 119, 1900, 1600, {"100.00", "19.00", "", "16.00", "116.00", "3.00"}},
    // 1 / 0.19 = 5.263..., 5.26 * 0.16 = 0.8416; the typed VAT counts as typed: 5.26 + 1.
    {"Vat19One", Field::FirstVat, 1, 1900, 1600, {"5.26", "", "6.26", "0.84", "6.10", "0.16"}},
    // 10 / 1.16 = 8.62..., 8.62 * 0.19 = 1.6378
    {"Gross16Ten", Field::SecondGross, 10, 1900, 1600, {"8.62", "1.64", "10.26", "1.38", "", "0.26"}},
    {"Vat16", Field::SecondVat, 16, 1900, 1600, {"100.00", "19.00", "119.00", "", "116.00", "3.00"}},
    {"NegativeNet", Field::Net, -100, 1900, 1600, {"", "-19.00", "-119.00", "-16.00", "-116.00", "-3.00"}},
    {"Zero", Field::SecondVat, 0, 1900, 1600, {"0.00", "0.00", "0.00", "", "0.00", "0.00"}},
    // 1.50 * 19 % = 0.285: half a cent goes away from zero.
    {"HalfCentVat", Field::Net, 1.5, 1900, 1600, {"", "0.29", "1.79", "0.24", "1.74", "0.05"}},
    {"NegativeHalfCentVat", Field::Net, -1.5, 1900, 1600, {"", "-0.29", "-1.79", "-0.24", "-1.74", "-0.05"}},
    {"HalfCentVatLarger", Field::Net, 787.5, 1900, 1600, {"", "149.63", "937.13", "126.00", "913.50", "23.63"}},
    // A net amount of 0.125 counts as the 0.13 its field shows.
    {"NetHalfCent", Field::Net, 0.125, 1900, 1600, {"", "0.02", "0.15", "0.02", "0.15", "0.00"}},
    // A typed gross amount keeps the VAT it contains: 12.61 + 2.39, not 12.61 + 2.40.
    {"Gross19Fifteen", Field::FirstGross, 15, 1900, 1600, {"12.61", "2.39", "", "2.02", "14.63", "0.37"}},
    {"Gross19NinetyNineNinetyNine", Field::FirstGross, 99.99, 1900, 1600,
     {"84.03", "15.96", "", "13.44", "97.47", "2.52"}},
    // 86.22 * 16 % = 13.80 would add up to 100.02.
    {"Gross16HundredPointZeroOne", Field::SecondGross, 100.01, 1900, 1600,
     {"86.22", "16.38", "102.60", "13.79", "", "2.59"}},
    // 0.005 / 0.19 shows as 0.03, and 0.03 + 0.005 = 0.035 rounds up in cents.
    {"PastedHalfCentVat", Field::FirstVat, 0.005, 1900, 1600, {"0.03", "", "0.04", "0.00", "0.03", "0.01"}},
    {"Rates7And5", Field::Net, 100, 700, 500, {"", "7.00", "107.00", "5.00", "105.00", "2.00"}},
    // 100 * 5.5 % = 5.50, 100 * 2.1 % = 2.10
    {"RatesWithDecimals", Field::Net, 100, 550, 210, {"", "5.50", "105.50", "2.10", "102.10", "3.40"}},
    // At 0 % a gross amount is its net amount; the other column follows as ever.
    {"GrossAtZeroRate", Field::FirstGross, 10, 0, 1600, {"10.00", "0.00", "", "1.60", "11.60", "-1.60"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Recalculation, testing::ValuesIn(kRecalcCases), CaseName());

// A failure keeps the amounts reached before it and none after.
struct FailureCase {
    const char* name;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    Field changed;
    double typed;
    int first;
    const char* message;
    Shown reached;
    // The amount the failure is that of, which the error box names.
    Field failedAt;
};

class RecalculationFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RecalculationFailure, KeepsWhatItReached)
{
    const auto& c = GetParam();
    const kv::Recalculation r = kv::recalculate(c.changed, c.typed, rates(c.first, 1600));
    ASSERT_TRUE(r.failure);
    EXPECT_THAT([&] { std::rethrow_exception(r.failure); },
                testing::Throws<std::exception>(testing::Property(&std::exception::what, testing::StrEq(c.message))));
    EXPECT_EQ(shown(r), strings(c.reached));
    EXPECT_EQ(r.failedAt, c.failedAt);
}

const FailureCase kFailureCases[] = {
    // From 2^46 euros on a double no longer holds every cent.
    {"NetAtTheLimit", Field::Net, 70368744177664, 1900, "Ungültige Gleitkommaoperation", {"", "", "", "", "", ""},
     Field::Net},
    {"NetTooLargeForCents", Field::Net, 1e17, 1900, "Ungültige Gleitkommaoperation", {"", "", "", "", "", ""},
     Field::Net},
    // 1.4e13 / 0.19 = 7.4e13 is beyond the limit: not even the net amount is reached.
    {"NetFromVatBeyondTheLimit", Field::FirstVat, 1.4e13, 1900, "Ungültige Gleitkommaoperation",
     {"", "", "", "", "", ""}, Field::Net},
    // The net amount and the VAT are fine, the gross amounts are not: 6e13 * 1.19 = 7.14e13.
    {"GrossBeyondTheLimit", Field::Net, 60000000000000, 1900, "Ungültige Gleitkommaoperation",
     {"", "11400000000000.00", "", "9600000000000.00", "", ""}, Field::FirstGross},
    // At 0 % the first gross amount is the net one; 6.5e13 * 1.16 = 7.54e13 is not.
    {"SecondGrossBeyondTheLimit", Field::Net, 65000000000000, 0, "Ungültige Gleitkommaoperation",
     {"", "0.00", "65000000000000.00", "10400000000000.00", "", ""}, Field::SecondGross},
    // The largest net amount whose gross amounts still fail: the gross is too large, not the net.
    {"LargestNetGrossTooLarge", Field::Net, 70368744177663.99, 1900, "Ungültige Gleitkommaoperation",
     {"", "13370061393756.16", "", "11258999068426.24", "", ""}, Field::FirstGross},
    {"QuotientOverflows", Field::FirstVat, 1e308, 1900, "Gleitkommaüberlauf", {"", "", "", "", "", ""}, Field::Net},
    {"VatAtZeroRate", Field::FirstVat, 5, 0, "Gleitkommadivision durch Null", {"", "", "", "", "", ""}, Field::Net},
    {"NotANumber", Field::FirstGross, std::numeric_limits<double>::quiet_NaN(), 1900,
     "Ungültige Gleitkommaoperation", {"", "", "", "", "", ""}, Field::Net},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecalculationFailure, testing::ValuesIn(kFailureCases), CaseName());

// Every typed gross amount of a range: net, VAT and gross add up in cents in both columns, the
// typed column keeps the typed amount, and the difference is that of the gross amounts.  The
// sums are plain integer arithmetic on the shown texts.
std::int64_t cents(const std::string& text)
{
    const bool negative = text.front() == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    const auto dot = digits.find('.');
    const std::int64_t c = std::stoll(digits.substr(0, dot)) * 100 + std::stoll(digits.substr(dot + 1));
    return negative ? -c : c;
}

TEST(RecalculationSums, NetAndVatAddUpToEveryTypedGross)
{
    for (const auto& pair : {rates(1900, 1600), rates(700, 500), rates(550, 210)}) {
        for (std::int64_t typed = -3000; typed <= 3000; ++typed) {
            for (const std::size_t column : {0u, 1u}) {
                const auto r = kv::recalculate(kv::grossField(column), typed / 100.0, pair);
                ASSERT_FALSE(r.failure);
                auto t = shown(r);
                t[static_cast<std::size_t>(kv::grossField(column))] = kv::doubToStr(2, false, false, typed / 100.0);
                const std::int64_t net = cents(t[0]);
                EXPECT_EQ(net + cents(t[1]), cents(t[2])) << typed << " in column " << column;
                EXPECT_EQ(net + cents(t[3]), cents(t[4])) << typed << " in column " << column;
                EXPECT_EQ(cents(t[2]) - cents(t[4]), cents(t[5])) << typed << " in column " << column;
            }
        }
    }
}

struct RoundCentCase {
    const char* name;
    friend void PrintTo(const RoundCentCase& c, std::ostream* os) { *os << c.name; }
    double x;
    double want;
};

class RoundCent : public testing::TestWithParam<RoundCentCase> {};

TEST_P(RoundCent, RoundsAsTheFieldShows)
{
    EXPECT_EQ(kv::RoundCent(GetParam().x), GetParam().want);
}

const RoundCentCase kRoundCentCases[] = {
    {"Exact", 1.5, 1.5},
    {"HalfUp", 0.125, 0.13},
    {"HalfDownNegative", -0.125, -0.13},
    // 1.005 is stored just below the half.
    {"BinaryBelowHalf", 1.005, 1.0},
    {"LargestAmount", 70368744177663.99, 70368744177663.99},
};

INSTANTIATE_TEST_SUITE_P(Cases, RoundCent, testing::ValuesIn(kRoundCentCases), CaseName());

TEST(RoundCentFailure, FromTheAmountLimitOnOrNotANumber)
{
    for (double x : {70368744177664.0, -1e17, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_THAT([x] { kv::RoundCent(x); },
                    testing::ThrowsMessage<kv::EInvalidOp>(testing::StrEq("Ungültige Gleitkommaoperation")))
            << x;
    }
}

} // namespace
