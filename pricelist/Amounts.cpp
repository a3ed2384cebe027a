#include "pricelist/Amounts.h"

#include <algorithm>
#include <iterator>

namespace kv::prices {

namespace {

constexpr int kBase = 10000; // 100 % in hundredths of a percent
constexpr int kMaxIntegerDigits = 15;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Blanks a cell may carry anywhere: space, tab, and in UTF-8 the no-break space U+00A0, the
// narrow one U+202F and the thin space U+2009.
std::size_t blankLength(std::string_view s, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead != ' ' && lead != '\t' && lead != 0xC2 && lead != 0xE2)
        return 0;
    const std::string_view rest = s.substr(i);
    if (rest[0] == ' ' || rest[0] == '\t')
        return 1;
    if (rest.starts_with("\xC2\xA0"))
        return 2;
    if (rest.starts_with("\xE2\x80\xAF") || rest.starts_with("\xE2\x80\x89"))
        return 3;
    return 0;
}

// The cell without its blanks, in `out`; false where it does not fit (no price is that long).
bool withoutBlanks(std::string_view cell, char (&out)[64], std::size_t& length)
{
    length = 0;
    for (std::size_t i = 0; i < cell.size();) {
        if (const std::size_t n = blankLength(cell, i)) {
            i += n;
            continue;
        }
        if (length == sizeof out)
            return false;
        out[length++] = cell[i++];
    }
    return true;
}

bool takeFront(std::string_view& s, std::string_view token)
{
    if (!s.starts_with(token))
        return false;
    s.remove_prefix(token.size());
    return true;
}

bool takeBack(std::string_view& s, std::string_view token)
{
    if (!s.ends_with(token))
        return false;
    s.remove_suffix(token.size());
    return true;
}

constexpr std::string_view kEuro = "\xE2\x82\xAC";
constexpr std::string_view kMinusSign = "\xE2\x88\x92";

bool takeCurrencyFront(std::string_view& s)
{
    return takeFront(s, kEuro) || takeFront(s, "EUR");
}

bool takeCurrencyBack(std::string_view& s)
{
    return takeBack(s, kEuro) || takeBack(s, "EUR");
}

// The digits of `s` with `mark` as the decimal mark and the other as grouping in threes.
std::optional<std::int64_t> readNumber(std::string_view s, char mark)
{
    const char grouping = mark == ',' ? '.' : ',';
    std::int64_t units = 0;
    std::size_t i = 0;
    int digits = 0;
    int groupDigits = 0;
    bool grouped = false;
    for (; i < s.size() && s[i] != mark; ++i) {
        if (s[i] == grouping) {
            // The first group holds 1 to 3 digits, every later one 3.
            if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3))
                return std::nullopt;
            grouped = true;
            groupDigits = 0;
            continue;
        }
        if (!isDigit(s[i]) || ++digits > kMaxIntegerDigits)
            return std::nullopt;
        ++groupDigits;
        units = units * 10 + (s[i] - '0');
    }
    if (digits == 0 || (grouped && groupDigits != 3))
        return std::nullopt;
    std::int64_t cents = units * 100;
    if (i < s.size()) {
        const std::string_view decimals = s.substr(i + 1);
        if (decimals.empty() || decimals.size() > 2 || !std::all_of(decimals.begin(), decimals.end(), isDigit))
            return std::nullopt;
        cents += (decimals[0] - '0') * 10 + (decimals.size() == 2 ? decimals[1] - '0' : 0);
    }
    return cents;
}

} // namespace

std::int64_t roundedQuotient(Int128 numerator, Int128 denominator)
{
    const bool negative = numerator < 0;
    const Int128 magnitude = negative ? -numerator : numerator;
    const Int128 q = (2 * magnitude + denominator) / (2 * denominator);
    return static_cast<std::int64_t>(negative ? -q : q);
}

std::optional<std::vector<Ending>> parseEndings(std::string_view list)
{
    std::vector<Ending> endings;
    while (true) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (item.empty() || item.size() > 2 || !std::all_of(item.begin(), item.end(), isDigit))
            return std::nullopt;
        const int value = item.size() == 2 ? (item[0] - '0') * 10 + (item[1] - '0') : item[0] - '0';
        endings.push_back({item.size() == 2 ? 100 : 10, value});
        if (comma == std::string_view::npos)
            return endings;
        list.remove_prefix(comma + 1);
    }
}

std::int64_t withEnding(std::int64_t gross, const std::vector<Ending>& endings, Rounding rounding)
{
    if (endings.empty() || gross <= 0)
        return gross;
    std::optional<std::int64_t> below;
    std::int64_t above = INT64_MAX;
    for (const Ending& e : endings) {
        const std::int64_t down = gross - ((gross - e.remainder) % e.modulus + e.modulus) % e.modulus;
        const std::int64_t up = down == gross ? gross : down + e.modulus;
        if (down > 0 && (!below || down > *below))
            below = down;
        above = std::min(above, up);
    }
    switch (rounding) {
    case Rounding::Down:
        return below.value_or(above);
    case Rounding::Up:
        return above;
    case Rounding::Nearest:
        // A tie goes down.
        return below && gross - *below <= above - gross ? *below : above;
    }
    return gross;
}

Prices convert(std::int64_t amount, VatRates rates, const Rule& rule)
{
    const int a = rates.first.hundredths();
    const int b = rates.second.hundredths();
    const auto netOfGross = [&](std::int64_t gross) { return roundedQuotient(Int128(gross) * kBase, kBase + b); };
    Prices p;
    p.oldGross = rule.column == AmountKind::Gross ? amount : amount + vatCents(amount, rates.first);
    if (rule.keep == Keep::Gross) {
        p.newGross = p.oldGross;
        p.net = netOfGross(p.newGross);
    } else if (rule.column == AmountKind::Net) {
        p.net = amount;
        p.newGross = p.net + vatCents(p.net, rates.second);
    } else if (rule.route == Route::ThroughNet) {
        p.net = roundedQuotient(Int128(amount) * kBase, kBase + a);
        p.newGross = p.net + vatCents(p.net, rates.second);
    } else {
        p.newGross = roundedQuotient(Int128(amount) * (kBase + b), kBase + a);
        p.net = netOfGross(p.newGross);
    }
    if (rule.keep == Keep::Net && !rule.endings.empty() && p.newGross > 0) {
        p.newGross = withEnding(p.newGross, rule.endings, rule.rounding);
        p.net = netOfGross(p.newGross);
    }
    p.vat = p.newGross - p.net;
    p.difference = p.newGross - p.oldGross;
    return p;
}

bool isBlank(std::string_view cell)
{
    for (std::size_t i = 0; i < cell.size();) {
        const std::size_t n = blankLength(cell, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::optional<std::int64_t> readPrice(std::string_view cell, char mark)
{
    char buffer[64];
    std::size_t length;
    if (!withoutBlanks(cell, buffer, length))
        return std::nullopt;
    std::string_view s(buffer, length);
    // Most cells are a plain number: no sign and no currency to look for.
    if (length > 0 && isDigit(s.front()) && isDigit(s.back()))
        return readNumber(s, mark);
    bool negative = takeFront(s, "-") || takeFront(s, kMinusSign);
    const bool signed_ = negative || takeFront(s, "+");
    const bool currencyFront = takeCurrencyFront(s);
    if (!signed_)
        negative = takeFront(s, "-") || takeFront(s, kMinusSign);
    const bool currencyBack = !currencyFront && takeCurrencyBack(s);
    if (!signed_ && !negative && takeBack(s, "-")) {
        negative = true;
        if (!currencyFront && !currencyBack)
            takeCurrencyBack(s);
    }
    const auto cents = readNumber(s, mark);
    if (!cents)
        return std::nullopt;
    return negative ? -*cents : *cents;
}

char markOf(std::string_view cell)
{
    const bool comma = readPrice(cell, ',').has_value();
    const bool point = readPrice(cell, '.').has_value();
    return comma == point ? 0 : comma ? ',' : '.';
}

void appendCents(std::string& out, std::int64_t cents, char mark)
{
    std::uint64_t magnitude = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : cents;
    // Written from the end: two decimals, the mark, at least one digit before it.
    char buffer[24];
    char* p = std::end(buffer);
    *--p = static_cast<char>('0' + magnitude % 10);
    *--p = static_cast<char>('0' + magnitude / 10 % 10);
    *--p = mark;
    magnitude /= 100;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (cents < 0)
        *--p = '-';
    out.append(p, std::end(buffer) - p);
}

std::string centsText(std::int64_t cents, char mark)
{
    std::string s;
    appendCents(s, cents, mark);
    return s;
}

std::string rateText(VatRate rate, char mark)
{
    std::string s = rate.text();
    std::replace(s.begin(), s.end(), '.', mark);
    return s;
}

std::optional<VatRate> readRate(std::string_view cell)
{
    std::string s;
    for (std::size_t i = 0; i < cell.size();) {
        if (const std::size_t n = blankLength(cell, i)) {
            i += n;
            continue;
        }
        s += cell[i++];
    }
    return VatRate::parse(s);
}

std::string rewriteRate(std::string_view cell, VatRate rate, char mark)
{
    const std::size_t begin = std::find_if(cell.begin(), cell.end(), isDigit) - cell.begin();
    std::size_t end = begin;
    while (end < cell.size() && isDigit(cell[end]))
        ++end;
    std::size_t decimals = 0;
    if (end < cell.size() && (cell[end] == ',' || cell[end] == '.') && end + 1 < cell.size() && isDigit(cell[end + 1])) {
        mark = cell[end++];
        while (end < cell.size() && isDigit(cell[end])) {
            ++end;
            ++decimals;
        }
    }
    const int h = rate.hundredths();
    const std::size_t needed = h % 10 != 0 ? 2 : h % 100 != 0 ? 1 : 0;
    decimals = std::max(decimals, needed);
    std::string number = std::to_string(h / 100);
    if (decimals > 0) {
        number += mark;
        const std::string fraction{char('0' + h % 100 / 10), char('0' + h % 10)};
        number += fraction.substr(0, std::min<std::size_t>(decimals, 2));
        number.append(decimals > 2 ? decimals - 2 : 0, '0');
    }
    std::string out(cell.substr(0, begin));
    out += number;
    out += cell.substr(end);
    return out;
}

} // namespace kv::prices
