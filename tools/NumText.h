#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// True for a NaN and for every |x| below 1e-11.
bool doubZero(double x);

// The display text of x: fixed point with exactly `decimals` digits after a "." (none
// and no mark for 0), "-" before negative values (also when they round to zero), no
// grouping, whatever the locale.  x is first rounded to 18 significant digits (ties to
// even), then at the last shown place with halves away from zero: 0.125 shows as "0.13".
// Magnitudes from 2^119 (about 6.6e35) on come out as "d.dddddddddddddddddE+dddd";
// NaN and the infinities as "NAN", "INF" and "-INF".  `plus` puts "+" before a value
// that is neither near zero nor negative; `blankZero` gives "" for a near-zero value.
// `decimals` is taken within 0..64.
std::string doubToStr(int decimals, bool plus, bool blankZero, double x);

// x rounded exactly as doubToStr(decimals, ...) shows it, as the integer that text reads
// with its decimal mark removed ("-1.50" -> -150).  Empty where that integer does not
// fit a signed 64-bit integer or x is not a finite number.
std::optional<std::int64_t> doubToScaledInt(double x, int decimals);

// Reads a number typed or pasted by a person, in UTF-8.  White space around it (blank, tab,
// line break, carriage return, vertical tab, form feed, no-break, narrow no-break, figure and
// thin space) is dropped before any reading, so "1e20" with a line break reads as 1e20.  What
// is left being empty, "-" or "+" reads as 0: it is what a person has typed so far.  Blanks
// (U+0020) anywhere in the number are ignored.
// As typed: "," or "." is the decimal mark whatever the locale, a leading sign and an
// exponent ("1e3", "2,5E-1") are accepted.  A text that does not read so is tried as pasted
// from a spreadsheet, an invoice or a bookkeeping export, which cannot change what a typed
// text reads:
//  - a currency "€", "EUR", "eur", "Euro", "EURO" or "euro" may stand before or after it,
//    once, with white space between;
//  - the sign is one of: "+", "-" or U+2212 before the digits; "-" or U+2212 after the last
//    digit ("1.234,56-"); brackets around the amount for a negative one ("(1.234,56)").  The
//    sign belongs to the number, a currency stands outside it or outside the brackets:
//    "12,50- €", "€ -12,50", "(5,00 €)" and "(5,00) €" read, "12,50 €-" and "-€ 12,50" do not;
//  - where both "." and "," occur, the last is the decimal mark and the other groups
//    thousands ("1.234,56", "1,234.56"); a mark that occurs more than once groups
//    ("1.234.567"), as do no-break, narrow no-break and thin space, "'" and U+2019 ("1'234.56");
//  - ",-" or ",--" at the end stands for whole euros, and every mark before it groups
//    ("1.234,-" is 1234, "5,--" is 5); so "5,-" is 5, never a trailing minus;
//  - grouping must be well formed: of one kind, in the integer part only, 1 to 3 digits
//    first, not starting with "0", and exactly 3 in every further group ("1.23.456" and
//    "0.123.456" are unreadable); no exponent.
// A single mark stays the decimal mark ("1.234" is 1.234).  Empty for anything else: other
// text around or inside ("Betrag: 5", "1\n2"), two signs, a sign and brackets, brackets not
// closed, a lone mark or currency, "inf", "nan", hex forms, a value beyond the extended range.
std::optional<long double> readNumber(std::string_view s);

// readNumber(s) for a field that shows `decimals` places: a text with more decimals, such as a
// pasted "2,675", is first rounded at the last shown place in decimal, halves away from zero
// ("2,675" is 2.68, "-2,675" -2.68, "1,005" 1.01), as a binary number would round it the wrong
// way.  A text that rounds to zero and a text with an exponent are read as readNumber reads
// them (so "-0,004" stays negative and shows as "-0.00").
std::optional<long double> readRounded(std::string_view s, int decimals);

// readNumber(s), and 0 where s is no number.
long double strToDoub(std::string_view s);

// x stored into a double; throws EOverflow where it lies beyond the double range.
double toDouble(long double x);

} // namespace kv
