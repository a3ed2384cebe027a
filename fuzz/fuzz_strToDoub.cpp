// Any bytes read as a typed or, failing that, a pasted number after white space around: the
// reading must be none for what is neither or lies beyond the extended range, 0 for nothing
// or a lone sign, and otherwise the long double nearest to the text's exact value; strToDoub
// must give that reading or 0.  toDouble must throw exactly for values a double cannot hold.

#include "fuzz/Check.h"
#include "fuzz/Decimal.h"

#include "tools/Exceptions.h"
#include "tools/NumText.h"

#include <cmath>
#include <cstdint>
#include <optional>

using namespace fuzzref;

namespace {

std::string describe(std::string_view text, std::optional<long double> read)
{
    if (!read)
        return "readNumber(" + escaped(text) + ") = none";
    char v[64];
    std::snprintf(v, sizeof v, "%.21Lg (%La)", *read, *read);
    return "readNumber(" + escaped(text) + ") = " + v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<long double> read = kv::readNumber(text);
    const auto want = readText(text);
    // A number beyond the extended range is none the program can hold.
    const bool number = want && !beyondLongDouble(*want);
    if (read && !std::isfinite(*read))
        fail(describe(text, read) + ": not finite");
    if (number && !read)
        fail(describe(text, read) + ": a number, read as none");
    if (!number && read)
        fail(describe(text, read) + ": no number, yet read");
    if (read && !isNearestLongDouble(*want, *read))
        fail(describe(text, read) + ": not the nearest long double to the text");
    const long double r = kv::strToDoub(text);
    if (r != read.value_or(0))
        fail(describe(text, read) + ": strToDoub gave something else");

    // Halfway between DBL_MAX and 2^1024: from there on a double rounds to infinity.
    constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;
    try {
        const double d = kv::toDouble(r);
        if (std::fabs(r) >= kDoubleOverflow || d != static_cast<double>(r))
            fail(describe(text, read) + ": toDouble gave a wrong double");
    } catch (const kv::EOverflow&) {
        if (std::fabs(r) < kDoubleOverflow)
            fail(describe(text, read) + ": toDouble overflowed within the double range");
    }
    return 0;
}
