#include "tools/Recalculation.h"

namespace kv {

Recalculation recalculate(Field changed, double typed, const VatRates& rates)
{
    Recalculation result;
    const auto reach = [&](Field f, double amount) { result.amounts[static_cast<std::size_t>(f)] = amount; };
    const std::array<VatRate, 2> rate = {rates.first, rates.second};
    // The amount being computed, which a failure is that of.
    Field computing = Field::Net;
    try {
        double net = typed;
        for (std::size_t c = 0; c < rate.size(); ++c) {
            if (changed == vatField(c))
                reach(Field::Net, net = netFromVat(typed, rate[c]));
            if (changed == grossField(c))
                reach(Field::Net, net = netFromGross(typed, rate[c]));
        }
        // Everything else follows from the net amount as its field shows it.
        const std::int64_t netCents = toCents(net);
        std::array<double, 2> vat{};
        for (std::size_t c = 0; c < rate.size(); ++c) {
            if (changed == vatField(c)) {
                vat[c] = typed;
            } else {
                computing = vatField(c);
                vat[c] = fromCents(changed == grossField(c) ? vatInGross(typed, rate[c]) : vatCents(netCents, rate[c]));
                reach(vatField(c), vat[c]);
            }
        }
        std::array<double, 2> gross{};
        for (std::size_t c = 0; c < rate.size(); ++c) {
            if (changed == grossField(c)) {
                gross[c] = typed;
            } else {
                computing = grossField(c);
                gross[c] = fromCents(grossCents(netCents, vat[c]));
                reach(grossField(c), gross[c]);
            }
        }
        computing = Field::Difference;
        reach(Field::Difference, grossDifference(gross[0], gross[1]));
    } catch (...) {
        result.failure = std::current_exception();
        result.failedAt = computing;
    }
    return result;
}

double RoundCent(double x)
{
    // Rounding x * 100 in binary would round the amounts that show a half cent ("0.125",
    // or 787.50 * 0.19 = 149.625) to the even cent, and binary 0.125 can even come out
    // below the half: the cents must be the ones the field shows and a person computes.
    return fromCents(toCents(x));
}

double grossDifference(double first, double second)
{
    return checkedAmount(static_cast<long double>(first) - second);
}

} // namespace kv
