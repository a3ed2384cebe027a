#include "tools/Vat.h"

#include "tools/Exceptions.h"
#include "tools/NumText.h"

#include <cmath>

namespace kv {

namespace {

constexpr long double kHundredthsPerUnit = 10000;

// a, where it is an amount a double holds to the cent.
double limited(double a)
{
    if (!(std::fabs(a) < kAmountLimit))
        throw EInvalidOp();
    return a;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<VatRate> VatRate::parse(std::string_view text)
{
    std::string s;
    for (char c : text)
        if (c != ' ')
            s += c;
    if (!s.empty() && s.back() == '%')
        s.pop_back();
    std::size_t i = 0;
    int hundredths = 0;
    // Three digits are enough to know there are too many; more would overflow the sum.
    for (; i < s.size() && i < 3 && isDigit(s[i]); ++i)
        hundredths = hundredths * 10 + (s[i] - '0');
    if (i == 0 || i > 2)
        return std::nullopt;
    hundredths *= 100;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        const std::size_t decimals = s.size() - i - 1;
        if (decimals < 1 || decimals > 2 || !isDigit(s[i + 1]) || (decimals == 2 && !isDigit(s[i + 2])))
            return std::nullopt;
        hundredths += (s[i + 1] - '0') * 10 + (decimals == 2 ? s[i + 2] - '0' : 0);
        i = s.size();
    }
    if (i != s.size())
        return std::nullopt;
    return fromHundredths(hundredths);
}

std::string VatRate::text(char mark) const
{
    std::string s = std::to_string(fHundredths / 100);
    const int fraction = fHundredths % 100;
    if (fraction != 0) {
        s += mark;
        s += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            s += static_cast<char>('0' + fraction % 10);
    }
    return s;
}

std::string VatRate::caption() const
{
    return text(',') + " %";
}

long double VatRate::fraction() const
{
    // One division of two exact values: correctly rounded, 0.19L for 19 %.
    return fHundredths / kHundredthsPerUnit;
}

long double VatRate::grossFactor() const
{
    return (kHundredthsPerUnit + fHundredths) / kHundredthsPerUnit;
}

std::optional<VatRates> parseRates(std::string_view text)
{
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const auto first = VatRate::parse(text.substr(0, slash));
    const auto second = VatRate::parse(text.substr(slash + 1));
    if (!first || !second)
        return std::nullopt;
    return VatRates{*first, *second};
}

std::string ratesText(const VatRates& rates)
{
    return rates.first.text() + "/" + rates.second.text();
}

std::string ratesCaption(const VatRates& rates)
{
    return rates.first.caption() + " / " + rates.second.caption();
}

double checkedAmount(long double x)
{
    return limited(toDouble(x));
}

std::int64_t toCents(double x)
{
    // Below the limit the cents always fit, and doubToScaledInt always answers.
    return *doubToScaledInt(checkedAmount(x), 2);
}

double fromCents(std::int64_t cents)
{
    return checkedAmount(static_cast<long double>(cents) / 100);
}

std::int64_t vatCents(std::int64_t netCents, VatRate rate)
{
    // netCents * rate / 10000 can outgrow 64 bits, so the multiples of 10000 and the rest below
    // them are multiplied apart; both parts carry the sign of netCents.
    const int r = rate.hundredths();
    const std::int64_t whole = netCents / 10000;
    const std::int64_t rest = netCents % 10000 * r;
    std::int64_t cents = whole * r + rest / 10000;
    if (rest % 10000 >= 5000)
        ++cents;
    else if (rest % 10000 <= -5000)
        --cents;
    return cents;
}

std::int64_t grossCents(std::int64_t netCents, double vat)
{
    // Summed in cents in extended precision, where the net's cents are exact: its double is
    // not, and 0.03 + 0.005 would come out below the half.
    const long double cents = std::round(netCents + 100.0L * vat);
    if (!(std::fabs(cents) < 100 * static_cast<long double>(kAmountLimit)))
        throw EInvalidOp();
    return static_cast<std::int64_t>(cents);
}

double netFromVat(double vat, VatRate rate)
{
    if (rate.hundredths() == 0)
        throw EZeroDivide();
    // The quotient first: a VAT near the largest double overflows before anything else.
    const double net = checkedAmount(vat / rate.fraction());
    limited(vat);
    return net;
}

double netFromGross(double gross, VatRate rate)
{
    const double net = checkedAmount(gross / rate.grossFactor());
    limited(gross);
    return net;
}

std::int64_t vatInGross(double gross, VatRate rate)
{
    return toCents(gross) - toCents(netFromGross(gross, rate));
}

} // namespace kv
