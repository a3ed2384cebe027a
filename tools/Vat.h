#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A VAT rate from 0 to 99.99 %, held exactly in hundredths of a percent: 1900 is 19 %, 550 is
// 5.5 %.
class VatRate {
public:
    static constexpr int kMaxHundredths = 9999;

    // Empty outside 0..kMaxHundredths.
    static constexpr std::optional<VatRate> fromHundredths(int hundredths)
    {
        if (hundredths < 0 || hundredths > kMaxHundredths)
            return std::nullopt;
        return VatRate(hundredths);
    }
    // A rate as a person writes it: "19", "5,5", "5.50", "7 %", "16%" (blanks anywhere, "." or
    // "," as the mark, at most two decimals, an optional "%" at the end).  Empty for anything
    // else, and outside 0 to 99.99.
    static std::optional<VatRate> parse(std::string_view text);

    constexpr int hundredths() const { return fHundredths; }
    // The shortest text that reads back as the rate: "19", "5.5", "7.25", "0.05"; with `mark`
    // for the point ("5,5" as Germans write it).
    std::string text(char mark = '.') const;
    // The rate for people, as Germans write it: "19 %", "5,5 %", "7,25 %".
    std::string caption() const;
    // rate / 100 and 1 + rate / 100, each correctly rounded in extended precision: for 19 % the
    // constants 0.19L and 1.19L.
    long double fraction() const;
    long double grossFactor() const;

    constexpr bool operator==(const VatRate&) const = default;

private:
    constexpr explicit VatRate(int hundredths) : fHundredths(hundredths) {}
    int fHundredths;
};

// The two rates the calculator compares; the first is the left column.
struct VatRates {
    VatRate first;
    VatRate second;
    constexpr bool operator==(const VatRates&) const = default;
};

inline constexpr VatRates kDefaultRates{*VatRate::fromHundredths(1900), *VatRate::fromHundredths(1600)};

// The pairs offered ready-made: the changeover of the standard rate, of the reduced rate, and
// from the standard to the reduced rate.
inline constexpr std::array<VatRates, 3> kPresetRates = {{
    kDefaultRates,
    {*VatRate::fromHundredths(700), *VatRate::fromHundredths(500)},
    {*VatRate::fromHundredths(1900), *VatRate::fromHundredths(700)},
}};

// "19/16", "7/5", "5,5 / 2,1": two rates as VatRate::parse reads them, separated by "/".
std::optional<VatRates> parseRates(std::string_view text);
// The pair for a command line, as parseRates reads it back: "19/16", "5.5/2.1".
std::string ratesText(const VatRates& rates);
// The pair for people, in menus, lists and messages: "19 % / 16 %", "5,5 % / 2,1 %".
std::string ratesCaption(const VatRates& rates);

// The cent arithmetic of the calculator.  Amounts arrive as doubles (what a field shows) and
// leave as whole cents or as doubles for a field to show; quotients are formed in extended
// precision.

// Amounts stay below 2^46 euros (about 7.0e13) in magnitude: from there on neighbouring
// doubles lie more than a cent apart, and a double could not hold every cent.
inline constexpr double kAmountLimit = 0x1p46;

// x as an amount: throws EOverflow beyond the double range, EInvalidOp from kAmountLimit on
// and for a NaN.
double checkedAmount(long double x);
// x in whole cents exactly as its two-decimal text shows it (half a cent away from zero).
// Throws EInvalidOp from kAmountLimit on and where x is not a number.
std::int64_t toCents(double x);
// cents / 100 as the double nearest to it; throws EInvalidOp from kAmountLimit on.
double fromCents(std::int64_t cents);

// The VAT on netCents: netCents * rate, to the cent, half a cent away from zero, exact in
// integers.
std::int64_t vatCents(std::int64_t netCents, VatRate rate);
// The gross amount of netCents and a VAT as its field shows it (which may hold more than two
// places), to the cent, half a cent away from zero.  Throws EInvalidOp from kAmountLimit on.
std::int64_t grossCents(std::int64_t netCents, double vat);
// The net amount whose VAT is vat, and the one whose gross amount is gross: the quotients by
// rate / 100 and by 1 + rate / 100 in extended precision, not rounded to the cent.  Throw
// EOverflow where the quotient is beyond the double range, EInvalidOp where the amount or the
// quotient reaches kAmountLimit, and EZeroDivide for a VAT at 0 %.
double netFromVat(double vat, VatRate rate);
double netFromGross(double gross, VatRate rate);
// The VAT contained in gross: gross less its net amount (netFromGross) as a field shows it,
// both in cents, so that net + VAT = gross to the cent.  For 19 % and 16 % this is
// gross * rate / (100 + rate), rounded half away from zero.  Throws as toCents and netFromGross.
std::int64_t vatInGross(double gross, VatRate rate);

} // namespace kv
