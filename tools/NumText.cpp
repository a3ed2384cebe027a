#include "tools/NumText.h"

#include "tools/Exceptions.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <span>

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

// Texts in UTF-8.  A pasted amount carries what a spreadsheet cell, an invoice or a bookkeeping
// export puts around and into it; these are the pieces the fallback reading knows.
constexpr std::string_view kSurroundingSpace[] = {
    " ", "\t", "\n", "\r", "\v", "\f",
    "\xc2\xa0",     // no-break space
    "\xe2\x80\xaf", // narrow no-break space
    "\xe2\x80\x87", // figure space
    "\xe2\x80\x89", // thin space
};
// "EURO" before "EUR", so that a text starting with it does not keep a stray "O".
constexpr std::string_view kCurrency[] = {"\xe2\x82\xac" /* euro sign */, "Euro", "EURO", "euro", "EUR", "eur"};

// The pieces of a pasted number, each written as one character of a compact form.  Digits stand
// for themselves and are not listed.
struct Piece {
    std::string_view text;
    char code;
};
constexpr char kWholeEuros = '=';
constexpr Piece kPieces[] = {
    // Before ",", so that ",-" is never read as a decimal mark and a trailing minus.
    {",--", kWholeEuros},
    {",-", kWholeEuros},
    {"-", '-'},
    {"\xe2\x88\x92" /* minus sign */, '-'},
    {"+", '+'},
    // The marks: "." and "," may be the decimal mark, the others only group thousands.
    {".", '.'},
    {",", ','},
    {"\xc2\xa0" /* no-break space */, 'n'},
    {"\xe2\x80\xaf" /* narrow no-break space */, 'r'},
    {"\xe2\x80\x89" /* thin space */, 't'},
    {"'", 'a'},
    {"\xe2\x80\x99" /* right single quotation mark, the typographic apostrophe */, 'q'},
};

bool isMark(char code)
{
    return code != '-' && code != '+' && code != kWholeEuros && !isDigit(code);
}

// Drops the first of `texts` that s starts with; false where it starts with none.
bool dropFront(std::string_view& s, std::span<const std::string_view> texts)
{
    for (const std::string_view t : texts) {
        if (s.starts_with(t)) {
            s.remove_prefix(t.size());
            return true;
        }
    }
    return false;
}

bool dropBack(std::string_view& s, std::span<const std::string_view> texts)
{
    for (const std::string_view t : texts) {
        if (s.ends_with(t)) {
            s.remove_suffix(t.size());
            return true;
        }
    }
    return false;
}

void trimSpace(std::string_view& s)
{
    while (dropFront(s, kSurroundingSpace)) {
    }
    while (dropBack(s, kSurroundingSpace)) {
    }
}

// Drops a currency before or after s with the white space between; false where there is none.
bool dropCurrency(std::string_view& s)
{
    if (!dropFront(s, kCurrency) && !dropBack(s, kCurrency))
        return false;
    trimSpace(s);
    return true;
}

// The form readNumber falls back to, on a text without white space around: a currency before
// or after, brackets or a sign before or after, then digits with marks and blanks, no exponent.
// The last mark is the decimal mark when it is "." or ",", occurs once and no ",-" ends the
// number; every other mark groups thousands, all of one kind, well formed (1 to 3 digits, then
// groups of 3).  Anything looser would turn a mistyped amount into a plausible wrong one.
std::optional<long double> parsePasted(std::string_view s)
{
    // The currency may stand inside or outside the brackets, but only once.
    const bool currency = dropCurrency(s);
    const bool bracketed = s.size() >= 2 && s.front() == '(' && s.back() == ')';
    if (bracketed) {
        s = s.substr(1, s.size() - 2);
        trimSpace(s);
        if (!currency)
            dropCurrency(s);
    }

    // Blanks go only here, piece by piece: dropped from the bytes beforehand, they could join
    // the halves of a broken character into a mark.
    std::string body;
    for (std::size_t i = 0; i < s.size();) {
        if (isDigit(s[i]) || s[i] == ' ') {
            if (s[i] != ' ')
                body += s[i];
            ++i;
            continue;
        }
        const std::string_view rest = s.substr(i);
        const auto piece = std::ranges::find_if(kPieces, [&](const Piece& p) { return rest.starts_with(p.text); });
        if (piece == std::end(kPieces))
            return std::nullopt;
        body += piece->code;
        i += piece->text.size();
    }

    // One sign at most: brackets, a sign before the number, or a minus right after its last
    // digit, as bookkeeping exports write it.
    int signs = bracketed;
    bool negative = bracketed;
    if (body.starts_with('-') || body.starts_with('+')) {
        ++signs;
        negative = body.front() == '-';
        body.erase(0, 1);
    }
    const bool wholeEuros = body.ends_with(kWholeEuros);
    if (wholeEuros) {
        body.pop_back();
    } else if (body.size() >= 2 && body.back() == '-' && isDigit(body[body.size() - 2])) {
        ++signs;
        negative = true;
        body.pop_back();
    }
    if (signs > 1)
        return std::nullopt;

    std::size_t integerEnd = body.size();
    const std::size_t lastMark = body.find_last_not_of("0123456789");
    if (!wholeEuros && lastMark != std::string::npos && (body[lastMark] == '.' || body[lastMark] == ',')
        && std::ranges::count(body, body[lastMark]) == 1)
        integerEnd = lastMark;
    std::string plain = negative ? "-" : "";
    char grouping = 0;
    std::size_t group = 0;
    for (std::size_t i = 0; i < integerEnd; ++i) {
        if (isDigit(body[i])) {
            plain += body[i];
            ++group;
            continue;
        }
        if (!isMark(body[i]) || (grouping != 0 && body[i] != grouping))
            return std::nullopt;
        if (grouping == 0 ? group == 0 || group > 3 : group != 3)
            return std::nullopt;
        grouping = body[i];
        group = 0;
    }
    if (grouping != 0 && group != 3)
        return std::nullopt;
    // Being the last mark, the decimal mark leaves only digits after it.
    if (integerEnd < body.size())
        plain.append(".").append(body, integerEnd + 1);
    return parseNumber(plain);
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
    trimSpace(s);
    // What a person has typed so far is no error.
    if (s.empty() || s == "-" || s == "+")
        return 0;
    if (const auto typed = parseTyped(s))
        return typed;
    // Only a text the typed form rejects is read as pasted, so no typed text changes its value.
    return parsePasted(s);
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
