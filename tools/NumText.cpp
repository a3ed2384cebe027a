#include "tools/NumText.h"

#include "tools/AmountText.h"
#include "tools/Exceptions.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kv {

namespace {

constexpr long double kZeroThreshold = 1e-11L;
constexpr int kMaxDecimals = 64;
constexpr int kSignificantDigits = 18;
// From here on the fixed-point text would carry more zeros than meaning.
constexpr double kFixedLimit = 0x1p119;

// |x| rounded for display: `digits` are the decimal digits of the rounded |x| * 10^decimals
// (no leading zeros, "0" for zero), so the value is digits * 10^-decimals.
struct Rounded {
    std::array<char, kSignificantDigits + 2 * kMaxDecimals + 40> digits;
    int length = 0;
};

// The 18 significant digits of an integral ax below 2^64 (correctly rounded) and the decimal
// exponent of the first one.  The integer's own digits are exact, so they round without the
// 17-digit floating-point conversion, which costs more than all the rest of a large amount's
// text.
int integerSignificantDigits(double ax, char* out)
{
    char digits[20];
    char* end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(ax)).ptr;
    const int length = static_cast<int>(end - digits);
    if (length <= kSignificantDigits) {
        std::fill(std::copy(digits, end, out), out + kSignificantDigits, '0');
        return length - 1;
    }
    std::copy(digits, digits + kSignificantDigits, out);
    // No tie to settle: from 10^18 on the doubles are multiples of 128, so one dropped digit is
    // never a lone 5, and from 10^19 on multiples of 2048, so two are never 50.  Nor can the
    // carry run past the first digit: no double lies between 10^19 - 2048 and 10^19.
    if (digits[kSignificantDigits] >= '5') {
        int i = kSignificantDigits - 1;
        while (out[i] == '9')
            out[i--] = '0';
        ++out[i];
    }
    return length - 1;
}

// The 18 significant digits of |x| (correctly rounded, ties to even) and the decimal
// exponent of the first one.
int significantDigits(double ax, char* out)
{
    if (ax < 0x1p64 && ax == std::trunc(ax))
        return integerSignificantDigits(ax, out);
    char sci[40];
    const auto res = std::to_chars(sci, sci + sizeof sci, ax, std::chars_format::scientific,
                                   kSignificantDigits - 1);
    // "d.ddddddddddddddddde+XX"
    out[0] = sci[0];
    std::copy(sci + 2, sci + 1 + kSignificantDigits, out + 1);
    int exponent = 0;
    const char* e = sci + 1 + kSignificantDigits;
    std::from_chars(e + 2, res.ptr, exponent);
    return e[1] == '-' ? -exponent : exponent;
}

Rounded roundForDisplay(double ax, int decimals)
{
    Rounded r;
    char* d = r.digits.data();
    if (ax == 0) {
        d[0] = '0';
        r.length = 1;
        return r;
    }
    char sig[kSignificantDigits];
    const int exponent = significantDigits(ax, sig);
    // How many of the significant digits stand before the last shown place.
    const int kept = exponent + 1 + decimals;
    if (kept <= 0) {
        // Only the first dropped digit can carry, and only when it is the first significant one.
        d[0] = kept == 0 && sig[0] >= '5' ? '1' : '0';
        r.length = 1;
        return r;
    }
    if (kept >= kSignificantDigits) {
        std::copy(sig, sig + kSignificantDigits, d);
        std::fill(d + kSignificantDigits, d + kept, '0');
        r.length = kept;
        return r;
    }
    // Leave room for a carry out of the first digit.
    d[0] = '0';
    std::copy(sig, sig + kept, d + 1);
    if (sig[kept] >= '5') {
        int i = kept;
        while (d[i] == '9')
            d[i--] = '0';
        ++d[i];
    }
    if (d[0] == '0') {
        std::copy(d + 1, d + 1 + kept, d);
        r.length = kept;
    } else {
        r.length = kept + 1;
    }
    return r;
}

std::string exponentForm(double x)
{
    char sig[kSignificantDigits];
    const int exponent = significantDigits(std::fabs(x), sig);
    std::string s;
    if (std::signbit(x))
        s += '-';
    s += sig[0];
    s += '.';
    s.append(sig + 1, sig + kSignificantDigits);
    s += exponent < 0 ? "E-" : "E+";
    char e[8];
    const auto res = std::to_chars(e, e + sizeof e, std::abs(exponent));
    s.append(4 - (res.ptr - e), '0');
    s.append(e, res.ptr);
    return s;
}

std::string fixedForm(double x, int decimals)
{
    const Rounded r = roundForDisplay(std::fabs(x), decimals);
    const char* d = r.digits.data();
    // Built in place and copied once: appending piece by piece to a string cost more than the
    // digits themselves.  Room for the sign, a "0" and the point besides the digits.
    std::array<char, std::tuple_size_v<decltype(r.digits)> + 3> text;
    char* end = text.data();
    if (x < 0)
        *end++ = '-';
    const int integerDigits = r.length - decimals;
    if (integerDigits > 0)
        end = std::copy(d, d + integerDigits, end);
    else
        *end++ = '0';
    if (decimals > 0) {
        *end++ = '.';
        if (integerDigits < 0)
            end = std::fill_n(end, -integerDigits, '0');
        end = std::copy(d + std::max(integerDigits, 0), d + r.length, end);
    }
    return std::string(text.data(), end);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole syntax strToDoub accepts as typed, on a text with its blanks removed and "." as the
// only mark: [+-] digits [. digits] [(e|E) [+-] digits], at least one mantissa digit.
// Texts of at most 19 significant digits and a small scale are converted exactly here
// (one rounding of exact operands); the rest goes to the C library.
std::optional<long double> parseNumber(std::string_view s)
{
    // 10^0 .. 10^27, all exact in the 64-bit mantissa.
    static constexpr auto kPow10 = [] {
        std::array<long double, 28> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();

    std::size_t i = 0;
    const auto digitAt = [&](std::size_t k) { return k < s.size() && isDigit(s[k]); };
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    std::uint64_t mantissa = 0;
    int significant = 0;
    bool exact = true;
    int scale = 0;
    bool anyDigit = false;
    bool inFraction = false;
    for (;; ++i) {
        if (digitAt(i)) {
            anyDigit = true;
            const int digit = s[i] - '0';
            if (significant == 0 && digit == 0) {
                // A leading zero adds no significant digit.
            } else if (significant < 19) {
                mantissa = mantissa * 10 + digit;
                ++significant;
            } else {
                exact = false;
                continue;
            }
            if (inFraction)
                --scale;
        } else if (i < s.size() && s[i] == '.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;

    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        if (!digitAt(i))
            return std::nullopt;
        for (; digitAt(i); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000L);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;

    const long totalScale = scale + exponent;
    if (exact && totalScale >= -27 && totalScale <= 27) {
        const auto m = static_cast<long double>(mantissa);
        const long double v = totalScale < 0 ? m / kPow10[-totalScale] : m * kPow10[totalScale];
        return negative ? -v : v;
    }

    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const std::string text(s);
    const long double v = strtold_l(text.c_str(), nullptr, cLocale);
    if (std::isinf(v))
        return std::nullopt;
    return v;
}

// s as typed: blanks dropped, the first comma as the decimal mark, then parseNumber.
std::optional<long double> parseTyped(std::string_view s)
{
    char local[64];
    std::string heap;
    char* text = local;
    if (s.size() > sizeof local) {
        heap.resize(s.size());
        text = heap.data();
    }
    std::size_t n = 0;
    bool commaDone = false;
    for (char c : s) {
        if (c == ' ')
            continue;
        // The first comma becomes the mark; a second mark of either kind leaves the text to
        // the pasted form, which knows grouping.
        if (c == ',' && !commaDone) {
            commaDone = true;
            c = '.';
        }
        text[n++] = c;
    }
    return parseNumber({text, n});
}

// The form readNumber falls back to, on a text without white space around: readAmountText with
// the last single "." or "," as the decimal mark.  Anything looser would turn a mistyped amount
// into a plausible wrong one.
std::optional<long double> parsePasted(std::string_view s)
{
    const auto amount = readAmountText(s, 0);
    if (!amount)
        return std::nullopt;
    return parseNumber((amount->negative ? "-" : "") + amount->integer + "." + amount->fraction);
}

} // namespace

bool doubZero(double x)
{
    return std::isnan(x) || std::fabs(static_cast<long double>(x)) < kZeroThreshold;
}

std::string doubToStr(int decimals, bool plus, bool blankZero, double x)
{
    if (blankZero && doubZero(x))
        return {};
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    std::string s;
    if (std::isnan(x))
        s = "NAN";
    else if (std::isinf(x))
        s = x < 0 ? "-INF" : "INF";
    else if (std::fabs(x) >= kFixedLimit)
        s = exponentForm(x);
    else
        s = fixedForm(x, decimals);
    if (plus && !doubZero(x) && s.front() != '-')
        s.insert(s.begin(), '+');
    return s;
}

std::optional<std::int64_t> doubToScaledInt(double x, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    if (!std::isfinite(x) || std::fabs(x) >= kFixedLimit)
        return std::nullopt;
    const Rounded r = roundForDisplay(std::fabs(x), decimals);
    // 2^63 has 19 digits; the magnitude may reach it only for a negative value.
    if (r.length > 19)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (int i = 0; i < r.length; ++i)
        magnitude = magnitude * 10 + (r.digits[i] - '0');
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (magnitude > kLimit - (x < 0 ? 0 : 1))
        return std::nullopt;
    return x < 0 ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::optional<long double> readNumber(std::string_view s)
{
    // The typed form ignores blanks and rejects every other white space, so a text it reads
    // needs no trimming: typing costs nothing more.
    if (const auto typed = parseTyped(s))
        return typed;
    s = trimAmountSpace(s);
    // What a person has typed so far is no error.
    if (s.empty() || s == "-" || s == "+")
        return 0;
    if (const auto typed = parseTyped(s))
        return typed;
    // Only a text the typed form rejects is read as pasted, so no typed text changes its value.
    return parsePasted(s);
}

std::optional<long double> readRounded(std::string_view s, int decimals)
{
    // The typed and the pasted form read every text without an exponent to the same digits.
    const auto amount = readAmountText(s, 0);
    if (!amount || decimals < 0 || amount->fraction.size() <= static_cast<std::size_t>(decimals))
        return readNumber(s);
    // A leading "0" leaves room for a carry out of the first digit.
    std::string digits = "0" + amount->integer + amount->fraction.substr(0, decimals);
    // What rounds to zero keeps its value: a negative one still shows its sign ("-0.00").
    if (amount->fraction[decimals] < '5' && digits.find_first_not_of('0') == std::string::npos)
        return readNumber(s);
    if (amount->fraction[decimals] >= '5') {
        std::size_t i = digits.size() - 1;
        while (digits[i] == '9')
            digits[i--] = '0';
        ++digits[i];
    }
    digits.insert(digits.size() - decimals, ".");
    return parseNumber((amount->negative ? "-" : "") + digits);
}

long double strToDoub(std::string_view s)
{
    return readNumber(s).value_or(0.0L);
}

double toDouble(long double x)
{
    if (std::isfinite(x) && std::fabs(x) > DBL_MAX) {
        // Values that round down to DBL_MAX still fit.
        const auto d = static_cast<double>(x);
        if (std::isinf(d))
            throw EOverflow();
        return d;
    }
    return static_cast<double>(x);
}

} // namespace kv
