#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// How an amount is written around and between its digits, so that a new amount can be written
// the way the old one was.  The texts are the bytes of the original (UTF-8).
struct AmountForm {
    // Where a negative amount shows its sign; a text without a sign counts as Before.
    enum class SignPlace { Before, After, Brackets };
    // Everything before and after the sign and digits: white space, a currency ("€", "EUR",
    // "Euro", ...) and the white space between it and the number.  With brackets, `outside*`
    // stands outside them and `inside*` within them; without, the `inside*` texts are empty.
    std::string outsideBefore;
    std::string insideBefore;
    std::string insideAfter;
    std::string outsideAfter;
    SignPlace signPlace = SignPlace::Before;
    // The sign as written: "+", "-", the minus sign U+2212, or empty (also with brackets).
    std::string sign;
    // What groups the thousands (".", ",", a no-break, narrow or thin space, "'", U+2019), or
    // empty where the text groups none.
    std::string grouping;
    // The decimal mark shown, ',' or '.', or 0 where the text shows none.
    char decimalMark = 0;
    // ",-" or ",--" where the amount is written as whole euros so, else empty.
    std::string wholeEuros;
    bool operator==(const AmountForm&) const = default;
};

// An amount text taken apart: sign, digits and form.
struct AmountText {
    bool negative = false;
    // The digits before and after the decimal mark, as written (leading zeros kept); either may
    // be empty, not both.
    std::string integer;
    std::string fraction;
    AmountForm form;
};

// Reads an amount as a spreadsheet cell, an invoice, a bookkeeping export or a price list
// writes it (UTF-8), without an exponent:
//  - white space around it (blank, tab, line break, carriage return, vertical tab, form feed,
//    no-break, narrow no-break, figure and thin space) and blanks (U+0020) anywhere in the
//    number are ignored;
//  - a currency "€", "EUR", "eur", "Euro", "EURO" or "euro" may stand before or after it,
//    once, with white space between;
//  - the sign is one of: "+", "-" or U+2212 before the digits; "-" or U+2212 right after the
//    last digit ("1.234,56-"); brackets around the amount for a negative one ("(1.234,56)").
//    A currency stands outside the sign and outside or inside the brackets: "12,50- €",
//    "€ -12,50", "(5,00 €)" and "(5,00) €" read, "12,50 €-" and "-€ 12,50" do not;
//  - ",-" or ",--" at the end stands for whole euros, and every mark before it groups
//    ("1.234,-" is 1234, "5,--" is 5); so "5,-" is 5, never a trailing minus;
//  - the decimal mark: with `mark` ',' or '.', that mark where it is the last mark and occurs
//    once; with `mark` 0, the last mark where it is "." or "," and occurs once ("1.234" is
//    1.234, "1.234,56" and "1,234.56" are 1234.56);
//  - every other mark groups thousands: ".", "," (never the fixed `mark`), no-break, narrow
//    no-break and thin space, "'" and U+2019.  Grouping must be well formed: of one kind, in
//    the integer part only, 1 to 3 digits first, not starting with "0" (so "0,899" never
//    reads as 899), and exactly 3 in every further group.
// Empty for anything else: no digit, other text around or inside ("ab 9,99", "auf Anfrage"),
// two signs, a sign and brackets, brackets not closed, two currencies, a mark with no digit on
// either side.  The digits are kept as text: their number is not limited here.
std::optional<AmountText> readAmountText(std::string_view text, char mark);

// `units` in units of the last of `decimals` places (0 to 18), written in `form`: its texts
// around the number; its grouping; its decimal mark (which must be ',' or '.' where decimals
// > 0); ",-"/",--" for decimals == 0 where the form has them.  A negative amount takes the
// form's sign place and sign ("-" where the form shows "+" or none); an amount >= 0 shows only
// a "+" the form had, no brackets and no minus.
std::string writeAmountText(std::int64_t units, int decimals, const AmountForm& form);

// `text` without the white space readAmountText ignores around an amount.
std::string_view trimAmountSpace(std::string_view text);

} // namespace kv
