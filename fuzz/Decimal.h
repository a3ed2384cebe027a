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

// A number as pasted from a spreadsheet or an invoice, for a text that is no typed number.
// White space around (blank, tab, line feed, vertical tab, form feed, carriage return,
// U+00A0, U+2007, U+2009, U+202F) and one currency, "€", "EUR" or "eur", before or after
// with white space of its own, are dropped.  Then, where blanks (U+0020) do not count, a
// sign, "+", "-" or U+2212, and digits with marks between them: "." and ",", and U+00A0,
// U+202F, U+2009, "'" and U+2019.  The last mark is the decimal mark where it is "." or ","
// and no other mark is the same; all other marks are one and the same and split the integer
// digits into groups of 1 to 3 digits and then of exactly 3.  No exponent; at least one digit.
inline std::optional<Decimal> readPasted(std::string_view text)
{
    std::u32string s = decodeUtf8(text);
    const std::u32string space = U" \t\n\v\f\r\u00a0\u2007\u2009\u202f";
    const auto strip = [&] {
        while (!s.empty() && space.find(s.front()) != std::u32string::npos)
            s.erase(0, 1);
        while (!s.empty() && space.find(s.back()) != std::u32string::npos)
            s.pop_back();
    };
    strip();
    const std::u32string currencies[] = {U"\u20ac", U"EUR", U"eur"};
    bool currency = false;
    for (const std::u32string& c : currencies) {
        if (!currency && s.size() >= c.size() && s.substr(0, c.size()) == c) {
            s.erase(0, c.size());
            currency = true;
        }
    }
    for (const std::u32string& c : currencies) {
        if (!currency && s.size() >= c.size() && s.substr(s.size() - c.size()) == c) {
            s.erase(s.size() - c.size());
            currency = true;
        }
    }
    strip();
    std::erase(s, U' ');

    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == U'-' || s[i] == U'\u2212' || s[i] == U'+'))
        d.negative = s[i++] != U'+';

    // The digit runs and the marks between them: runs.size() == marks.size() + 1.
    const std::u32string markSet = U".,\u00a0\u202f\u2009'\u2019";
    std::vector<std::string> runs(1);
    std::u32string marks;
    for (; i < s.size(); ++i) {
        if (s[i] >= U'0' && s[i] <= U'9') {
            runs.back() += static_cast<char>('0' + (s[i] - U'0'));
        } else if (markSet.find(s[i]) != std::u32string::npos) {
            marks += s[i];
            runs.emplace_back();
        } else {
            return std::nullopt;
        }
    }

    std::string fraction;
    if (!marks.empty() && (marks.back() == U'.' || marks.back() == U',')
        && std::count(marks.begin(), marks.end(), marks.back()) == 1) {
        fraction = runs.back();
        runs.pop_back();
        marks.pop_back();
    }
    if (!marks.empty()) {
        if (marks.find_first_not_of(marks[0]) != std::u32string::npos)
            return std::nullopt;
        if (runs[0].empty() || runs[0].size() > 3)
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

    // Where the reading turns into infinity: halfway from LDBL_MAX to 2^16384.
    constexpr long kOverflowExp = 16319;
    const uint128 overflowMantissa = (uint128{1} << 65) - 1;
    if (r == 0)
        return cmp(1, -16446) <= 0 || cmp(overflowMantissa, kOverflowExp) >= 0;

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
