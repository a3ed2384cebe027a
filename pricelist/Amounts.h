#pragma once

#include "tools/AmountText.h"
#include "tools/Vat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arithmetic of a price list's conversion between two VAT rates, and the reading and
// writing of its amount and rate cells.  Amounts are whole units of the last place their cell
// shows: cents for 0 to 2 decimals, thousandths or ten-thousandths for unit prices such as
// 1,789 €/l or 0,3290 €/kWh.  Rates are kv::VatRate (hundredths of a percent); every quotient is
// exact and rounded half away from zero at the amount's own last place.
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

// A price ending: the prices whose units (the last places shown) modulo `modulus` (10 or 100)
// are `remainder`.
struct Ending {
    int modulus;
    int remainder;
    bool operator==(const Ending&) const = default;
};

// Endings as read from a person's text, or why the text is none.
struct EndingsRead {
    // Empty where the text is no list of endings.
    std::optional<std::vector<Ending>> endings;
    // Where it is none: the reason in German, with the spellings that would read.
    std::string message;
};

// "99", "00", "05", "9", "95, 99", "9 99", "49;99": endings separated by blanks, ";" or ", ",
// two digits naming the last two places, one digit the last place.  An ending written as an
// amount ("0,99", ",99", "0.99", ".99") is that one ending.  A text that reads both as two
// endings and as an amount ("49,99", "9,99") is refused, as is an empty list.
EndingsRead parseEndings(std::string_view text);

struct Rule {
    AmountKind column = AmountKind::Gross;
    Keep keep = Keep::Net;
    Route route = Route::ThroughNet;
    // Only with Keep::Net; empty for none.
    std::vector<Ending> endings;
    Rounding rounding = Rounding::Down;
};

// One row's amounts in units of 10^-decimals: the gross price at the old rate, and net, VAT
// and gross at the new one (net + vat == newGross); difference = newGross - oldGross.
struct Prices {
    std::int64_t oldGross = 0;
    std::int64_t net = 0;
    std::int64_t vat = 0;
    std::int64_t newGross = 0;
    std::int64_t difference = 0;
    int decimals = 2;
    bool operator==(const Prices&) const = default;
};

// The largest amount a cell may hold, in units: 15 digits before the mark for cents, 14 for
// thousandths, 13 for ten-thousandths.  Every product of the conversion stays far inside 64
// bits.
inline constexpr std::int64_t kMaxUnits = 999'999'999'999'999'99;
// The most decimals a price cell may show.
inline constexpr int kMaxDecimals = 4;

// A price cell read: its amount in units of 10^-decimals (decimals 2 for a cell showing 0 to 2,
// else what it shows), and how it is written.
struct Price {
    std::int64_t units = 0;
    int decimals = 2;
    kv::AmountForm form;
};

// Products of amounts and rates, wider than any of them; a compiler extension of GCC and Clang.
__extension__ typedef __int128 Int128;

// numerator / denominator rounded half away from zero; denominator > 0, the quotient within
// 64 bits.
std::int64_t roundedQuotient(Int128 numerator, Int128 denominator);

// Converts `amount` (of the kind rule.column, in units of 10^-decimals, |amount| <=
// kMaxUnits) from rates.first to
// rates.second.  Gross, keep the net, through the net: net = round(gross * 100 / (100 + A)),
// VAT = round(net * B / 100); directly: new gross = round(gross * (100 + B) / (100 + A)) and the
// net from it.  A net column kept: VAT = round(net * B / 100); its old gross is net +
// round(net * A / 100).  Keeping the gross: net = round(gross * 100 / (100 + B)), VAT the rest.
// An ending moves a positive new gross price (keeping the net only), and net and VAT then
// follow from it as when the gross is kept.
// The result carries `decimals`.
Prices convert(std::int64_t amount, int decimals, VatRates rates, const Rule& rule);

// The gross price moved to the nearest ending in the rule's direction; `ab` takes the ending
// above where none lies above zero below, so a positive price never becomes 0.  Unchanged for
// no endings and amounts <= 0.
std::int64_t withEnding(std::int64_t gross, const std::vector<Ending>& endings, Rounding rounding);

// A price cell (UTF-8) read by kv::readAmountText with `mark` (',' or '.') as the decimal mark:
// "1.234,56", "123.456,78", "12,99 €", "€ 12,99", "EUR 12,99", "9,99 Euro", "-5,00", "5,00-",
// "(3,50)", "5,-", "1.299,-", "12,5", "12", "1,789", "0,3290".  Empty for anything else, for
// more than kMaxDecimals decimals, a mark without digits on both sides ("12,", ",50") and beyond
// kMaxUnits.
std::optional<Price> readPrice(std::string_view cell, char mark);

// Which decimal marks a price cell reads with: only ',' ("12,50", "0,899", "1.234,56"), only '.'
// ("12.50", "1,234.56"), both ("12", and "1,789" or "1.789", a group of thousands with one mark
// and three decimals with the other), or neither ("auf Anfrage").  A list's mark is the one its
// cells give evidence for.
enum class MarkEvidence { Comma, Point, Both, Neither };
MarkEvidence markEvidence(std::string_view cell);

// True for a cell of nothing but blanks and no-break spaces.
bool isBlank(std::string_view cell);

// `units` written in the form of the price cell `old` replaces: its currency, blanks, grouping,
// sign place and decimal mark (`mark` where it showed none), the amount's decimals.  A cell
// that showed no decimals ("12", "5,-") stays so where the new amount is whole; otherwise it
// gets the decimals of its unit, as a shop writes a price that is no longer whole.
std::string priceText(const Price& old, std::int64_t units, char mark);
// `units` in units of 10^-decimals appended as a new cell: "-1234,56" with `mark`, no grouping.
void appendAmount(std::string& out, std::int64_t units, int decimals, char mark);
// A rate as a new cell: "16", "5,5" with `mark`.
std::string rateText(VatRate rate, char mark);
// A rate cell (UTF-8) as a rate: "19", "19,00", "19.0", "19 %", "19%", "USt 19%", "MwSt. 7 %"
// (one word before it), with blanks or no-break spaces; a fraction below 1 without "%" is a
// share ("0,19" and "0.07" are 19 % and 7 %, "0" is 0 %).  Empty for anything else.
std::optional<VatRate> readRate(std::string_view cell);
// `cell` (a rate cell as its bytes stand, in any ASCII-compatible encoding) with its number
// replaced by `rate` in the cell's own format: as many decimals as it had (more where the
// rate needs them), its decimal mark (`mark` where it had none), everything around the
// number kept: "19.00" -> "16.00", "19 %" -> "16 %", "USt 19%" -> "USt 16%".  A share stays a
// share: "0,19" -> "0,16".
std::string rewriteRate(std::string_view cell, VatRate rate, char mark);

} // namespace kv::prices
