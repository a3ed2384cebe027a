#pragma once

// Exact decimal arithmetic for the fuzz targets' reference answers.  It is slow and plain on
// purpose and shares nothing with the number routines it judges: no to_chars, no printf, no
// strtod; floating point is only taken apart (frexp, nextafter), never computed with.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzref {

__extension__ using uint128 = unsigned __int128;
__extension__ using int128 = __int128;

// A natural number in limbs of nine decimal digits, the lowest first.
class BigNat {
public:
    BigNat() = default;
    explicit BigNat(uint128 v)
    {
        for (; v != 0; v /= kBase)
            limbs.push_back(static_cast<std::uint32_t>(v % kBase));
    }

    // digits: decimal digits only.
    static BigNat fromDigits(std::string_view digits)
    {
        BigNat n;
        for (auto end = digits.size(); end > 0; end -= std::min<std::size_t>(end, 9)) {
            const auto begin = end - std::min<std::size_t>(end, 9);
            std::uint32_t limb = 0;
            for (auto i = begin; i < end; ++i)
                limb = limb * 10 + static_cast<std::uint32_t>(digits[i] - '0');
            n.limbs.push_back(limb);
            if (begin == 0)
                break;
        }
        n.trim();
        return n;
    }

    // this * factor^count, for a factor of at most 2^32 - 1.
    BigNat& multiplyByPower(std::uint32_t factor, long count)
    {
        // The largest power of factor that still fits 32 bits goes in one pass.
        std::uint64_t chunk = 1;
        long chunkCount = 0;
        while (chunk * factor <= 0xffffffffu && chunkCount < count) {
            chunk *= factor;
            ++chunkCount;
        }
        for (; count >= chunkCount && chunkCount > 0; count -= chunkCount)
            multiplySmall(chunk);
        for (; count > 0; --count)
            multiplySmall(factor);
        return *this;
    }

    std::string toString() const
    {
        if (limbs.empty())
            return "0";
        std::string s = std::to_string(limbs.back());
        for (auto i = limbs.size() - 1; i-- > 0;) {
            const std::string limb = std::to_string(limbs[i]);
            s.append(9 - limb.size(), '0');
            s += limb;
        }
        return s;
    }

    friend int compare(const BigNat& a, const BigNat& b)
    {
        if (a.limbs.size() != b.limbs.size())
            return a.limbs.size() < b.limbs.size() ? -1 : 1;
        for (auto i = a.limbs.size(); i-- > 0;)
            if (a.limbs[i] != b.limbs[i])
                return a.limbs[i] < b.limbs[i] ? -1 : 1;
        return 0;
    }

private:
    static constexpr std::uint32_t kBase = 1'000'000'000;

    void multiplySmall(std::uint64_t factor)
    {
        std::uint64_t carry = 0;
        for (auto& limb : limbs) {
            const std::uint64_t p = limb * factor + carry;
            limb = static_cast<std::uint32_t>(p % kBase);
            carry = p / kBase;
        }
        for (; carry != 0; carry /= kBase)
            limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
        trim();
    }

    void trim()
    {
        while (!limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
    }

    std::vector<std::uint32_t> limbs;
};

// A decimal number: digits * 10^exponent, negative or not.  Digits may carry leading zeros.
struct Decimal {
    bool negative = false;
    std::string digits;
    long exponent = 0;

    // The digits without leading zeros; empty for zero.
    std::string_view significant() const
    {
        const auto first = digits.find_first_not_of('0');
        return first == std::string::npos ? std::string_view{} : std::string_view(digits).substr(first);
    }
};

// A number as a person types it: blanks (U+0020) anywhere do not count; one mark, "." or
// ",", at most; a sign in front; at least one digit before the optional exponent "e" or "E"
// with its own optional sign.  Anything else is no number.
inline std::optional<Decimal> readTyped(std::string_view text)
{
    std::string s;
    for (char c : text)
        if (c != ' ')
            s += c;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        d.negative = s[i++] == '-';
    bool mark = false;
    long fraction = 0;
    for (; i < s.size() && (isDigit(s[i]) || s[i] == '.' || s[i] == ','); ++i) {
        if (!isDigit(s[i])) {
            if (mark)
                return std::nullopt;
            mark = true;
            continue;
        }
        d.digits += s[i];
        fraction += mark;
    }
    if (d.digits.empty())
        return std::nullopt;

    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';
        if (i == s.size() || !isDigit(s[i]))
            return std::nullopt;
        // Far beyond every range that matters; saturating keeps the arithmetic small.
        for (; i < s.size() && isDigit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 100'000'000L);
        if (negative)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;
    d.exponent = exponent - fraction;
    return d;
}

// The code points of UTF-8 text; every byte that starts no well-formed sequence (overlong
// forms and surrogates included) stands for itself as U+FFFD.
inline std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2;
            c = lead & 0x1f;
        } else if (lead >= 0xe0 && lead < 0xf0) {
            length = 3;
            c = lead & 0x0f;
        } else if (lead >= 0xf0 && lead < 0xf5) {
            length = 4;
            c = lead & 0x07;
        }
        bool ok = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xc0) == 0x80;
            c = (c << 6) | (next & 0x3f);
        }
        const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        ok = ok && c >= smallest && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
        out += ok ? c : U'\ufffd';
        i += ok ? length : 1;
    }
    return out;
}

// Drops white space around s: blank, tab, line feed, vertical tab, form feed, carriage return,
// U+00A0, U+2007, U+2009 and U+202F.
inline void stripSpace(std::u32string& s)
{
    const std::u32string_view space = U" \t\n\v\f\r\u00a0\u2007\u2009\u202f";
    while (!s.empty() && space.find(s.front()) != std::u32string_view::npos)
        s.erase(0, 1);
    while (!s.empty() && space.find(s.back()) != std::u32string_view::npos)
        s.pop_back();
}

// A number as pasted from a spreadsheet, an invoice or a bookkeeping export, for a text that
// is no typed number, given as its code points without white space around.  In this order:
//  1. One currency, "€", "EUR", "eur", "Euro", "EURO" or "euro", may stand first or else last
//     (the longest name that fits), parted from the rest by white space or not.
//  2. "(" first and ")" last make the number negative; white space inside them is dropped, and
//     the currency may stand inside them if it did not outside.
//  3. ",-" or ",--" last, as written with no blank inside, means whole euros.
//  4. Blanks (U+0020) do not count from here on.  A sign: "+", "-" or U+2212 first, or, where
//     step 3 found nothing, "-" or U+2212 last right after a digit; at most one of these and
//     the brackets.
//  5. Digits with marks between them: "." and ",", and U+00A0, U+202F, U+2009, "'" and U+2019.
//     Without whole euros, the last mark is the decimal mark where it is "." or "," and no other
//     mark is the same; all other marks are one and the same and split the integer digits into
//     groups of 1 to 3 digits, the first not starting with "0", and then of exactly 3.  No
//     exponent; at least one digit.
inline std::optional<Decimal> readPasted(std::u32string s)
{
    const auto startsWith = [&](std::u32string_view t) { return s.size() >= t.size() && std::u32string_view(s).substr(0, t.size()) == t; };
    const auto endsWith = [&](std::u32string_view t) { return s.size() >= t.size() && std::u32string_view(s).substr(s.size() - t.size()) == t; };
    // Longest first, so that "EURO" is never "EUR" and a stray "O".
    const std::u32string_view currencies[] = {U"Euro", U"EURO", U"euro", U"EUR", U"eur", U"\u20ac"};
    const auto dropCurrency = [&] {
        for (const auto c : currencies) {
            if (startsWith(c)) {
                s.erase(0, c.size());
                stripSpace(s);
                return true;
            }
        }
        for (const auto c : currencies) {
            if (endsWith(c)) {
                s.erase(s.size() - c.size());
                stripSpace(s);
                return true;
            }
        }
        return false;
    };

    const bool currency = dropCurrency();
    int signs = 0;
    Decimal d;
    if (s.size() >= 2 && s.front() == U'(' && s.back() == U')') {
        s = s.substr(1, s.size() - 2);
        stripSpace(s);
        if (!currency)
            dropCurrency();
        d.negative = true;
        ++signs;
    }
    bool wholeEuros = false;
    for (const std::u32string_view w : {U",--", U",-"}) {
        if (!wholeEuros && endsWith(w)) {
            s.erase(s.size() - w.size());
            wholeEuros = true;
        }
    }
    std::erase(s, U' ');
    const auto isDigit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    const auto isMinus = [](char32_t c) { return c == U'-' || c == U'\u2212'; };
    if (!s.empty() && (isMinus(s.front()) || s.front() == U'+')) {
        d.negative = s.front() != U'+';
        s.erase(0, 1);
        ++signs;
    }
    if (!wholeEuros && s.size() >= 2 && isMinus(s.back()) && isDigit(s[s.size() - 2])) {
        d.negative = true;
        s.pop_back();
        ++signs;
    }
    if (signs > 1)
        return std::nullopt;

    // The digit runs and the marks between them: runs.size() == marks.size() + 1.
    const std::u32string markSet = U".,\u00a0\u202f\u2009'\u2019";
    std::vector<std::string> runs(1);
    std::u32string marks;
    for (const char32_t c : s) {
        if (isDigit(c)) {
            runs.back() += static_cast<char>('0' + (c - U'0'));
        } else if (markSet.find(c) != std::u32string::npos) {
            marks += c;
            runs.emplace_back();
        } else {
            return std::nullopt;
        }
    }

    std::string fraction;
    if (!wholeEuros && !marks.empty() && (marks.back() == U'.' || marks.back() == U',')
        && std::count(marks.begin(), marks.end(), marks.back()) == 1) {
        fraction = runs.back();
        runs.pop_back();
        marks.pop_back();
    }
    if (!marks.empty()) {
        if (marks.find_first_not_of(marks[0]) != std::u32string::npos)
            return std::nullopt;
        if (runs[0].empty() || runs[0].size() > 3 || runs[0][0] == '0')
            return std::nullopt;
        for (std::size_t k = 1; k < runs.size(); ++k)
            if (runs[k].size() != 3)
                return std::nullopt;
    }
    for (const std::string& run : runs)
        d.digits += run;
    d.digits += fraction;
    if (d.digits.empty())
        return std::nullopt;
    d.exponent = -static_cast<long>(fraction.size());
    return d;
}

// What a person's text reads as.  White space around goes first; then nothing, "-" or "+" is
// zero (no digits); else the typed form, where it reads; else the pasted form.
inline std::optional<Decimal> readText(std::string_view text)
{
    std::u32string s = decodeUtf8(text);
    stripSpace(s);
    if (s.empty() || s == U"-" || s == U"+")
        return Decimal{};
    if (std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; })) {
        const std::string ascii(s.begin(), s.end());
        if (auto typed = readTyped(ascii))
            return typed;
    }
    return readPasted(s);
}

// Compares a * 10^e10 with b * 2^e2.
inline int compareDecimalWithBinary(BigNat a, long e10, BigNat b, long e2)
{
    if (e10 >= 0)
        a.multiplyByPower(5, e10);
    else
        b.multiplyByPower(5, -e10);
    const long low = std::min(e10, e2);
    a.multiplyByPower(2, e10 - low);
    b.multiplyByPower(2, e2 - low);
    return compare(a, b);
}

// Whether d lies where reading it into a long double gives infinity: from halfway between
// LDBL_MAX (about 1.19e4932) and 2^16384 on.
inline bool beyondLongDouble(const Decimal& d)
{
    const std::string_view sig = d.significant();
    if (sig.empty())
        return false;
    const long order = d.exponent + static_cast<long>(sig.size()) - 1;
    if (order != 4932)
        return order > 4932;
    return compareDecimalWithBinary(BigNat::fromDigits(sig), d.exponent, BigNat((uint128{1} << 65) - 1), 16319) >= 0;
}

// Whether r is what reading d into a long double must give: the nearest long double (ties
// to the even significand), and 0 where d lies beyond the range (the reading's own rule for
// overflow).  The sign of a zero is not judged.
inline bool isNearestLongDouble(const Decimal& d, long double r)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended long double expected");
    const std::string_view sig = d.significant();
    if (sig.empty())
        return r == 0;
    if (r != 0 && std::signbit(r) != d.negative)
        return false;
    r = std::fabs(r);

    // d lies in [10^order, 10^(order+1)).  LDBL_MAX is 1.19e4932, the smallest subnormal
    // 3.6e-4951: outside these orders no exact comparison is needed.
    const long order = d.exponent + static_cast<long>(sig.size()) - 1;
    if (order > 4932 || order < -4952)
        return r == 0;
    const BigNat digits = BigNat::fromDigits(sig);
    const auto cmp = [&](uint128 mantissa, long e2) { return compareDecimalWithBinary(digits, d.exponent, BigNat(mantissa), e2); };

    if (r == 0)
        return cmp(1, -16446) <= 0 || beyondLongDouble(d);

    // r and its neighbours as integers times 2^low.
    struct Binary {
        uint128 mantissa;
        long exp;
    };
    const auto split = [](long double v) {
        int e = 0;
        const long double f = std::frexp(v, &e);
        return Binary{static_cast<uint128>(std::ldexp(f, 64)), static_cast<long>(e) - 64};
    };
    const Binary here = split(r);
    const long double below = std::nextafter(r, 0.0L);
    const long double above = std::nextafter(r, std::numeric_limits<long double>::infinity());
    const Binary lower = below == 0 ? Binary{0, here.exp} : split(below);
    const Binary upper = std::isinf(above) ? Binary{uint128{1} << 63, 16384 - 63} : split(above);
    const long low = std::min({lower.exp, here.exp, upper.exp});
    const uint128 a = lower.mantissa << (lower.exp - low);
    const uint128 b = here.mantissa << (here.exp - low);
    const uint128 c = upper.mantissa << (upper.exp - low);
    // The significand of r in units of the step above it; at a tie the even one wins.
    const bool even = (b / (c - b)) % 2 == 0;
    const int fromLowerMid = cmp(a + b, low - 1);
    const int fromUpperMid = cmp(b + c, low - 1);
    return (fromLowerMid > 0 || (fromLowerMid == 0 && even)) && (fromUpperMid < 0 || (fromUpperMid == 0 && even));
}

// The exact value of a finite double.
inline Decimal exactDecimal(double x)
{
    Decimal d;
    d.negative = std::signbit(x);
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);
    // |x| = m * 2^(e - 53) with an integer m; m * 2^-k = m * 5^k / 10^k.
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    const long binaryExp = e - 53L;
    BigNat n(m);
    if (binaryExp >= 0) {
        n.multiplyByPower(2, binaryExp);
    } else {
        n.multiplyByPower(5, -binaryExp);
        d.exponent = binaryExp;
    }
    d.digits = n.toString();
    return d;
}

// s + 1, for a string of decimal digits.
inline std::string increment(std::string s)
{
    auto i = s.size();
    while (i > 0 && s[i - 1] == '9')
        s[--i] = '0';
    if (i == 0)
        s.insert(s.begin(), '1');
    else
        ++s[i - 1];
    return s;
}

// d rounded to `count` significant digits, ties to even.
inline Decimal roundSignificant(const Decimal& d, std::size_t count)
{
    Decimal r{d.negative, std::string(d.significant()), d.exponent};
    if (r.digits.size() <= count)
        return r;
    const std::string dropped = r.digits.substr(count);
    r.digits.resize(count);
    r.exponent += static_cast<long>(dropped.size());
    const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string::npos;
    const bool odd = (r.digits.back() - '0') % 2 == 1;
    if (dropped[0] > '5' || (dropped[0] == '5' && (beyondHalf || odd)))
        r.digits = increment(r.digits);
    return r;
}

} // namespace fuzzref
