#pragma once

#include "tools/Vat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arithmetic of a price list's conversion between two VAT rates, and the reading and
// writing of its amount and rate cells.  Amounts are whole cents; rates are kv::VatRate
// (hundredths of a percent); every quotient is exact and rounded half away from zero.
namespace kv::prices {

// What the price column holds.
enum class AmountKind { Net, Gross };
// Which amount stays: the net (the change is passed on to the gross price) or the gross price.
enum class Keep { Net, Gross };
// How a gross price kept at its net reaches the new rate: through the net amount in whole
// cents, or directly as gross * (100 + B) / (100 + A).
enum class Route { ThroughNet, Direct };
// Which way a new gross price moves to a price ending.
enum class Rounding { Down, Up, Nearest };

// A price ending: the prices whose cents modulo `modulus` (10 or 100) are `remainder`.
struct Ending {
    int modulus;
    int remainder;
    bool operator==(const Ending&) const = default;
};

// "99", "00", "9", "49,99", "95, 99": comma-separated endings, two digits naming the cents,
// one digit the last digit of the cents.  Empty for an empty list or anything else.
std::optional<std::vector<Ending>> parseEndings(std::string_view list);

struct Rule {
    AmountKind column = AmountKind::Gross;
    Keep keep = Keep::Net;
    Route route = Route::ThroughNet;
    // Only with Keep::Net; empty for none.
    std::vector<Ending> endings;
    Rounding rounding = Rounding::Down;
};

// One row's amounts in cents: the gross price at the old rate, and net, VAT and gross at the
// new one (net + vat == newGross); difference = newGross - oldGross.
struct Prices {
    std::int64_t oldGross = 0;
    std::int64_t net = 0;
    std::int64_t vat = 0;
    std::int64_t newGross = 0;
    std::int64_t difference = 0;
    bool operator==(const Prices&) const = default;
};

// The largest amount a cell may hold, in cents (15 digits before the mark): every product of
// the conversion stays far inside 64 bits.
inline constexpr std::int64_t kMaxCents = 999'999'999'999'999'99;

// Products of amounts and rates, wider than any of them; a compiler extension of GCC and Clang.
__extension__ typedef __int128 Int128;

// numerator / denominator rounded half away from zero; denominator > 0, the quotient within
// 64 bits.
std::int64_t roundedQuotient(Int128 numerator, Int128 denominator);

// Converts `amount` (of the kind rule.column, |amount| <= kMaxCents) from rates.first to
// rates.second.  Gross, keep the net, through the net: net = round(gross * 100 / (100 + A)),
// VAT = round(net * B / 100); directly: new gross = round(gross * (100 + B) / (100 + A)) and the
// net from it.  A net column kept: VAT = round(net * B / 100); its old gross is net +
// round(net * A / 100).  Keeping the gross: net = round(gross * 100 / (100 + B)), VAT the rest.
// An ending moves a positive new gross price (keeping the net only), and net and VAT then
// follow from it as when the gross is kept.
Prices convert(std::int64_t amount, VatRates rates, const Rule& rule);

// The gross price moved to the nearest ending in the rule's direction; `ab` takes the ending
// above where none lies above zero below.  Unchanged for no endings and amounts <= 0.
std::int64_t withEnding(std::int64_t gross, const std::vector<Ending>& endings, Rounding rounding);

// A price cell (UTF-8) as shops and spreadsheets write it, with `mark` ('.' or ',') as the
// decimal mark and the other one as grouping in threes: "1.234,56", "1234,56", "12,99 €",
// "€ 12,99", "EUR 12,99", "-5,00", "5,00-", "12,5", "12", with blanks or no-break spaces
// anywhere.  Empty for anything else and beyond kMaxCents.
std::optional<std::int64_t> readPrice(std::string_view cell, char mark);
// The decimal mark a price cell shows: ',' or '.' where the cell reads with only that mark,
// 0 where it reads with both ("12") or with neither.
char markOf(std::string_view cell);
// True for a cell of nothing but blanks and no-break spaces.
bool isBlank(std::string_view cell);

// Cents as a cell: "-1234,56" with `mark`, two decimals, no grouping.
std::string centsText(std::int64_t cents, char mark);
// The same appended to `out`.
void appendCents(std::string& out, std::int64_t cents, char mark);
// A rate as a cell: "16", "5,5" with `mark`.
std::string rateText(VatRate rate, char mark);
// A rate cell (UTF-8) as a rate: "19", "19 %", "19,00", "19.00", with blanks or no-break spaces.
std::optional<VatRate> readRate(std::string_view cell);
// `cell` (a rate cell as its bytes stand, in any ASCII-compatible encoding) with its number
// replaced by `rate` in the cell's own format: as many decimals as it had (more where the
// rate needs them), its decimal mark (`mark` where it had none), everything around the
// number kept: "19.00" -> "16.00", "19 %" -> "16 %".
std::string rewriteRate(std::string_view cell, VatRate rate, char mark);

} // namespace kv::prices
