// Any double, any count of places: doubToStr's text must be the one worked out here from the
// double's exact decimal value, doubToScaledInt must give the same rounding as an integer, and
// the text must read back through strToDoub as the nearest long double to what it shows.
// The display's rule: the exact value rounded to 18 significant digits, ties to even, then at
// the last shown place, halves away from zero; "-" before every negative value, also where it
// rounds to zero, but not before -0.0; from 2^119 on the exponent form with "E" and four
// exponent digits.
//
// Input: 8 bytes of the double (little endian), a byte for the places (mostly 0 to 6, with
// the top bit set -32 to 95 to cover the clamping), a byte of flags (1: plus, 2: blankZero).

#include "fuzz/Check.h"
#include "fuzz/Decimal.h"

#include "tools/NumText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace fuzzref;

namespace {

constexpr int kSignificant = 18;
constexpr int kMaxDecimals = 64;

// The digits of |d| * 10^decimals rounded to an integer, halves away from zero.
std::string roundAtPlaces(const Decimal& d, int decimals)
{
    const std::string sig(d.significant());
    const long shift = d.exponent + decimals;
    if (sig.empty())
        return "0";
    if (shift >= 0)
        return sig + std::string(static_cast<std::size_t>(shift), '0');
    const auto drop = static_cast<std::size_t>(-shift);
    if (drop > sig.size())
        return "0";
    std::string kept = sig.substr(0, sig.size() - drop);
    if (kept.empty())
        kept = "0";
    return sig[sig.size() - drop] >= '5' ? increment(kept) : kept;
}

std::string fixedText(bool negative, std::string scaled, int decimals)
{
    const auto places = static_cast<std::size_t>(decimals);
    if (scaled.size() <= places)
        scaled.insert(0, places + 1 - scaled.size(), '0');
    std::string s = negative ? "-" : "";
    s += scaled.substr(0, scaled.size() - places);
    if (places > 0)
        s += "." + scaled.substr(scaled.size() - places);
    return s;
}

// "d.ddddddddddddddddd" and the exponent in four digits, for a rounding to 18 digits.
std::string exponentText(const Decimal& rounded)
{
    std::string digits = rounded.digits;
    long exponent = rounded.exponent + kSignificant - 1;
    if (digits.size() > kSignificant) {  // the rounding carried into a new digit
        digits.pop_back();
        ++exponent;
    }
    std::string e = std::to_string(std::labs(exponent));
    e.insert(0, 4 - e.size(), '0');
    return std::string(rounded.negative ? "-" : "") + digits[0] + "." + digits.substr(1) + (exponent < 0 ? "E-" : "E+") + e;
}

// The integer that fits a signed 64-bit integer, or nothing.
std::optional<std::int64_t> toInt64(bool negative, const std::string& digits)
{
    const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : digits)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t in[10] = {};
    std::memcpy(in, data, std::min(size, sizeof in));
    double x;
    std::memcpy(&x, in, sizeof x);
    const int decimals = in[8] & 0x80 ? (in[8] & 0x7f) - 32 : in[8] % 7;
    const bool plus = in[9] & 1;
    const bool blankZero = in[9] & 2;

    const std::string got = kv::doubToStr(decimals, plus, blankZero, x);
    const std::optional<std::int64_t> gotScaled = kv::doubToScaledInt(x, decimals);

    const int places = std::clamp(decimals, 0, kMaxDecimals);
    std::string want;
    std::optional<std::int64_t> wantScaled;
    bool nearZero = true;
    if (std::isnan(x)) {
        want = "NAN";
    } else if (std::isinf(x)) {
        want = x < 0 ? "-INF" : "INF";
        nearZero = false;
    } else {
        const Decimal exact = exactDecimal(x);
        const auto sig = exact.significant();
        nearZero = sig.empty() || exact.exponent + static_cast<long>(sig.size()) <= -11;
        const Decimal rounded = roundSignificant(exact, kSignificant);
        // -0.0 shows no sign; every other negative value does, even where it rounds to zero.
        const bool negative = x < 0;
        if (std::fabs(x) >= 0x1p119) {
            want = exponentText(rounded);
        } else {
            const std::string scaled = roundAtPlaces(rounded, places);
            want = fixedText(negative, scaled, places);
            wantScaled = toInt64(negative, scaled);
        }
    }
    if (blankZero && nearZero)
        want.clear();
    else if (plus && !nearZero && want[0] != '-')
        want.insert(want.begin(), '+');

    char args[96];
    std::snprintf(args, sizeof args, "(%d, %d, %d, %.17g = %a)", decimals, plus, blankZero, x, x);
    if (got != want)
        fail(std::string("doubToStr") + args + " = " + escaped(got) + ", want " + escaped(want));
    if (gotScaled != wantScaled)
        fail(std::string("doubToScaledInt") + args + " = " + (gotScaled ? std::to_string(*gotScaled) : "none") +
             ", want " + (wantScaled ? std::to_string(*wantScaled) : "none"));

    if (std::isfinite(x) && !got.empty()) {
        const auto shown = readTyped(got);
        if (!shown || !isNearestLongDouble(*shown, kv::strToDoub(got)))
            fail(std::string("doubToStr") + args + " = " + escaped(got) + " does not read back as what it shows");
    }
    return 0;
}
