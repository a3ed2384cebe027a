// Any bytes read as a typed or, failing that, a pasted number: the reading must be finite, 0
// for what is neither, and otherwise the long double nearest to the text's exact value.
// toDouble must throw exactly for values a double cannot hold.

#include "fuzz/Check.h"
#include "fuzz/Decimal.h"

#include "tools/Exceptions.h"
#include "tools/NumText.h"

#include <cmath>
#include <cstdint>

using namespace fuzzref;

namespace {

std::string describe(std::string_view text, long double r)
{
    char v[64];
    std::snprintf(v, sizeof v, "%.21Lg (%La)", r, r);
    return "strToDoub(" + escaped(text) + ") = " + v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const long double r = kv::strToDoub(text);
    if (!std::isfinite(r))
        fail(describe(text, r) + ": not finite");
    auto number = readTyped(text);
    if (!number)
        number = readPasted(text);
    if (!number && r != 0)
        fail(describe(text, r) + ": no number, yet not 0");
    if (number && !isNearestLongDouble(*number, r))
        fail(describe(text, r) + ": not the nearest long double to the text");

    // Halfway between DBL_MAX and 2^1024: from there on a double rounds to infinity.
    constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;
    try {
        const double d = kv::toDouble(r);
        if (std::fabs(r) >= kDoubleOverflow || d != static_cast<double>(r))
            fail(describe(text, r) + ": toDouble gave a wrong double");
    } catch (const kv::EOverflow&) {
        if (std::fabs(r) < kDoubleOverflow)
            fail(describe(text, r) + ": toDouble overflowed within the double range");
    }
    return 0;
}
