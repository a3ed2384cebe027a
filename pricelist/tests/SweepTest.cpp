// Every gross amount from 0.01 to 9,999.99 and its negative, in every mode, against a
// reference written here apart from the library: plain 64-bit integer arithmetic in cents and
// hundredths of a percent, and price endings found by walking cent by cent.

#include "pricelist/Amounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace kv::prices;
using std::int64_t;

// n / d, half away from zero: the remainder decides, twice it against the divisor.
int64_t divRound(int64_t n, int64_t d)
{
    int64_t q = n / d;
    const int64_t r = n % d;
    // The sign comes from n because q may already be 0. For n = -5, d = 10, q is 0 and r is -5;
    // twice 5 reaches 10, so the result is -1. d must be positive.
    if (2 * (r < 0 ? -r : r) >= d)
        q += n < 0 ? -1 : 1;
    return q;
}

// The order matters: sweepName uses each value as an index into its table of names.
enum class Mode { ThroughNet, Direct, KeepGross, NetKeepNet, NetKeepGross, Ending9Down, Ending99Up, Ending49And99Nearest };

// Amounts in cents.
struct Reference {
    int64_t oldGross, net, vat, newGross;
};

// Whether the cents of `price` end in one of the mode's endings.
bool hasEnding(Mode mode, int64_t price)
{
    // Expects a positive price, since % would give negative cents for a negative one. reference()
    // only gets here when the gross is above 0.
    const int64_t cents = price % 100;
    switch (mode) {
    case Mode::Ending9Down:
        return cents % 10 == 9;
    case Mode::Ending99Up:
        return cents == 99;
    default:
        return cents == 49 || cents == 99;
    }
}

// Finds the nearest matching price on each side, then lets the mode choose. A price that already
// matches is returned as it is, because both walks stop at once.
int64_t ended(Mode mode, int64_t price)
{
    int64_t down = price;
    // Reaching 0 means there is no matching price below. Ending9Down on 5 cents therefore goes up
    // to 9.
    while (down > 0 && !hasEnding(mode, down))
        --down;
    int64_t up = price;
    while (!hasEnding(mode, up))
        ++up;
    switch (mode) {
    case Mode::Ending9Down:
        return down > 0 ? down : up;
    case Mode::Ending99Up:
        return up;
    default:
        // A tie goes down: 74 lies 25 from both 49 and 99 and becomes 49.
        return down > 0 && price - down <= up - price ? down : up;
    }
}

// Works out the expected result for one amount; a is the old rate and b the new one, in hundredths
// of a percent, so 1900 is 19 %. The products pass the 32-bit range (999999 * 11900), hence
// int64_t throughout.
Reference reference(Mode mode, int64_t amount, int a, int b)
{
    Reference r{};
    const bool netColumn = mode == Mode::NetKeepNet || mode == Mode::NetKeepGross;
    r.oldGross = netColumn ? amount + divRound(amount * a, 10000) : amount;
    switch (mode) {
    case Mode::Direct:
        // One rounding instead of two, which can change the result. For 10 cents from 19 % to 16 %
        // this gives 9.75, so 10; the default branch gives net 8 plus 1, so 9.
        r.newGross = divRound(amount * (10000 + b), 10000 + a);
        r.net = divRound(r.newGross * 10000, 10000 + b);
        break;
    case Mode::KeepGross:
    case Mode::NetKeepGross:
        r.newGross = r.oldGross;
        r.net = divRound(r.newGross * 10000, 10000 + b);
        break;
    case Mode::NetKeepNet:
        r.net = amount;
        r.newGross = r.net + divRound(r.net * b, 10000);
        break;
    default:
        r.net = divRound(amount * 10000, 10000 + a);
        r.newGross = r.net + divRound(r.net * b, 10000);
        break;
    }
    const bool endings = mode == Mode::Ending9Down || mode == Mode::Ending99Up || mode == Mode::Ending49And99Nearest;
    // Refunds and zero keep their plain converted price. Otherwise the net is taken again from the
    // moved gross, so that it still fits rate b.
    if (endings && r.newGross > 0) {
        r.newGross = ended(mode, r.newGross);
        r.net = divRound(r.newGross * 10000, 10000 + b);
    }
    // VAT is the remainder, not rounded by itself, so net plus VAT gives the gross to the cent.
    r.vat = r.newGross - r.net;
    return r;
}

Rule ruleOf(Mode mode)
{
    Rule rule;
    switch (mode) {
    // ThroughNet is the plain Rule, so this case also pins its defaults.
    case Mode::ThroughNet:
        break;
    case Mode::Direct:
        rule.route = Route::Direct;
        break;
    case Mode::KeepGross:
        rule.keep = Keep::Gross;
        break;
    case Mode::NetKeepNet:
        rule.column = AmountKind::Net;
        break;
    case Mode::NetKeepGross:
        rule.column = AmountKind::Net;
        rule.keep = Keep::Gross;
        break;
    case Mode::Ending9Down:
        // No rounding is set here, so the result rests on Rule's default direction, which the
        // reference expects to be down.
        rule.endings = {{10, 9}};
        break;
    case Mode::Ending99Up:
        rule.endings = {{100, 99}};
        rule.rounding = Rounding::Up;
        break;
    case Mode::Ending49And99Nearest:
        rule.endings = {{100, 49}, {100, 99}};
        rule.rounding = Rounding::Nearest;
        break;
    }
    return rule;
}

struct SweepCase {
    int from;
    int to;
    Mode mode;
    // GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a
    // failing case.
    friend void PrintTo(const SweepCase& c, std::ostream* os)
    {
        *os << c.from << " -> " << c.to << " hundredths of a percent, mode " << static_cast<int>(c.mode);
    }
};

class Sweep : public testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, EveryAmountMatchesTheReference)
{
    const auto [a, b, mode] = GetParam();
    // Both results are dereferenced directly, so allCases() may list only rates that
    // fromHundredths accepts.
    const kv::VatRates rates{*kv::VatRate::fromHundredths(a), *kv::VatRate::fromHundredths(b)};
    const Rule rule = ruleOf(mode);
    int mismatches = 0;
    // Stops after about five mismatches, so that one wrong rule does not flood the log with
    // failures.
    for (int64_t cents = 1; cents <= 999999 && mismatches < 5; ++cents) {
        for (const int64_t amount : {cents, -cents}) {
            const Reference want = reference(mode, amount, a, b);
            const Prices got = convert(amount, 2, rates, rule);
            const bool same = got.oldGross == want.oldGross && got.net == want.net && got.vat == want.vat &&
                              got.newGross == want.newGross && got.difference == want.newGross - want.oldGross;
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "amount " << amount << ": got " << got.oldGross << " -> " << got.net << " + " << got.vat
                              << " = " << got.newGross << ", want " << want.oldGross << " -> " << want.net << " + "
                              << want.vat << " = " << want.newGross;
            }
        }
    }
}

std::vector<SweepCase> allCases()
{
    // Six pairs times eight modes make 48 cases. The last pair, 5.5 % and 2.1 %, covers rates that
    // are not whole percents.
    const std::pair<int, int> pairs[] = {{1900, 1600}, {1600, 1900}, {700, 500}, {1900, 700}, {2000, 1000}, {550, 210}};
    const Mode modes[] = {Mode::ThroughNet,   Mode::Direct,      Mode::KeepGross,  Mode::NetKeepNet,
                          Mode::NetKeepGross, Mode::Ending9Down, Mode::Ending99Up, Mode::Ending49And99Nearest};
    std::vector<SweepCase> cases;
    for (const auto& [a, b] : pairs)
        for (Mode m : modes)
            cases.push_back({a, b, m});
    return cases;
}

std::string sweepName(const testing::TestParamInfo<SweepCase>& info)
{
    constexpr const char* kModes[] = {"ThroughNet",   "Direct",      "KeepGross",  "NetKeepNet",
                                      "NetKeepGross", "Ending9Down", "Ending99Up", "Ending49And99Nearest"};
    // GoogleTest names may not contain a dot, so 550 becomes "5Point5" and 1900 becomes "19". Only
    // tenths are shown; rates that differ in hundredths alone would get equal names, which
    // GoogleTest rejects.
    const auto rate = [](int h) { return std::to_string(h / 100) + (h % 100 ? "Point" + std::to_string(h % 100 / 10) : ""); };
    return "From" + rate(info.param.from) + "To" + rate(info.param.to) + kModes[static_cast<int>(info.param.mode)];
}

INSTANTIATE_TEST_SUITE_P(AllGrossAmounts, Sweep, testing::ValuesIn(allCases()), sweepName);

} // namespace
