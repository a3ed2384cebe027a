#include "pricelist/Amounts.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <string>

namespace kv::prices {

namespace {

constexpr int kBase = 10000; // 100 % in hundredths of a percent
// The digits of kMaxUnits.
constexpr std::size_t kMaxUnitDigits = 17;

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

std::int64_t power10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The digits times 10^scale; empty where that has more digits than kMaxUnits.
std::optional<std::int64_t> digitsValue(std::string_view digits, int scale)
{
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() + scale > kMaxUnitDigits)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value * power10(scale);
}

} // namespace

std::int64_t roundedQuotient(Int128 numerator, Int128 denominator)
{
    const bool negative = numerator < 0;
    const Int128 magnitude = negative ? -numerator : numerator;
    const Int128 q = (2 * magnitude + denominator) / (2 * denominator);
    return static_cast<std::int64_t>(negative ? -q : q);
}

EndingsRead parseEndings(std::string_view text)
{
    const auto allDigits = [](std::string_view t) { return std::all_of(t.begin(), t.end(), isDigit); };
    const auto ending = [](std::string_view digits) {
        const int value = digits.size() == 2 ? (digits[0] - '0') * 10 + (digits[1] - '0') : digits[0] - '0';
        return Ending{digits.size() == 2 ? 100 : 10, value};
    };
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    text.remove_suffix(text.size() - std::min(text.find_last_not_of(' ') + 1, text.size()));
    const std::string shown = "„" + std::string(text) + "“";

    // An amount: one ending, written with at most one "0" before the mark and two digits after it.
    const std::size_t mark = text.find_first_of(",.");
    if (mark <= 2 && text.size() == mark + 3 && allDigits(text.substr(0, mark)) && allDigits(text.substr(mark + 1))) {
        const std::string before(text.substr(0, mark));
        const std::string cents(text.substr(mark + 1));
        if (before.empty() || before == "0")
            return {std::vector<Ending>{ending(cents)}, {}};
        // "9,99": the endings 9 and 99, or the price ending 9,99 of which only the cents can be
        // an ending.  Guessing either would convert the whole list the wrong way.
        if (text[mark] == ',')
            return {std::nullopt, shown + " ist mehrdeutig: für die beiden Endungen " + before + " und " + cents
                                      + " bitte „" + before + " " + cents + "“ oder „" + before + "; " + cents
                                      + "“ schreiben, für die Endung " + cents + " „0," + cents + "“ oder „" + cents
                                      + "“."};
    }

    std::vector<Ending> endings;
    for (std::size_t i = 0; !text.empty();) {
        std::size_t end = i;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        if (end == i || end - i > 2)
            break;
        endings.push_back(ending(text.substr(i, end - i)));
        if (end == text.size())
            return {endings, {}};
        // One separator: blanks, or ";" or "," with blanks around it or not.
        std::size_t next = text.find_first_not_of(' ', end);
        if (text[next] == ';' || text[next] == ',')
            next = text.find_first_not_of(' ', next + 1);
        else if (next == end)
            break;
        if (next == std::string_view::npos)
            break;
        i = next;
    }
    return {std::nullopt, (text.empty() ? std::string("Keine Endung angegeben") : shown + " ist keine Liste von Endungen")
                              + ": Eine Endung ist eine Ziffer oder zwei, z. B. „9“, „99“ oder „05“; mehrere durch "
                                "Leerzeichen oder „;“ getrennt, z. B. „49 99“; eine einzelne Endung auch als Betrag, "
                                "z. B. „0,99“."};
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

Prices convert(std::int64_t amount, int decimals, VatRates rates, const Rule& rule)
{
    const int a = rates.first.hundredths();
    const int b = rates.second.hundredths();
    const auto netOfGross = [&](std::int64_t gross) { return roundedQuotient(Int128(gross) * kBase, kBase + b); };
    Prices p;
    p.decimals = decimals;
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

namespace {

// The price of a sign and digits as read, in units of its last place (at least cents).
std::optional<Price> priceOf(bool negative, std::string_view integer, std::string_view fraction, kv::AmountForm form)
{
    if (integer.empty() || (form.decimalMark != 0 && fraction.empty()) || fraction.size() > kMaxDecimals)
        return std::nullopt;
    Price p;
    p.decimals = std::max<int>(2, fraction.size());
    const int padding = p.decimals - static_cast<int>(fraction.size());
    const auto whole = digitsValue(integer, p.decimals);
    if (!whole)
        return std::nullopt;
    // At most kMaxDecimals digits: no overflow.
    const std::int64_t part = fraction.empty() ? 0 : *digitsValue(fraction, padding);
    if (*whole > kMaxUnits - part)
        return std::nullopt;
    p.units = negative ? -(*whole + part) : *whole + part;
    p.form = std::move(form);
    return p;
}

// A cell as most lists hold their prices, "9,99", "1.234,56" or "12": digits grouped in threes
// by the other mark or not, then the mark and the decimals, and nothing else.  Read without
// looking for signs, currencies and spaces, as the whole reading would read it; empty for
// anything else, which then goes the whole way.
std::optional<Price> plainPrice(std::string_view cell, char mark)
{
    const char grouping = mark == ',' ? '.' : ',';
    char digits[24];
    std::size_t n = 0;
    std::size_t i = 0;
    std::size_t group = 0;
    bool grouped = false;
    for (; i < cell.size() && cell[i] != mark; ++i) {
        if (cell[i] == grouping) {
            // 1 to 3 digits first, not beginning with 0, then groups of 3.
            if (grouped ? group != 3 : group == 0 || group > 3 || digits[0] == '0')
                return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        if (!isDigit(cell[i]) || n == sizeof digits)
            return std::nullopt;
        digits[n++] = cell[i];
        ++group;
    }
    if (n == 0 || (grouped && group != 3))
        return std::nullopt;
    const std::string_view fraction = i < cell.size() ? cell.substr(i + 1) : std::string_view();
    if (!std::all_of(fraction.begin(), fraction.end(), isDigit))
        return std::nullopt;
    kv::AmountForm form;
    form.decimalMark = i < cell.size() ? mark : 0;
    if (grouped)
        form.grouping.assign(1, grouping);
    return priceOf(false, {digits, n}, fraction, std::move(form));
}

} // namespace

std::optional<Price> readPrice(std::string_view cell, char mark)
{
    if (auto plain = plainPrice(cell, mark))
        return plain;
    auto text = readAmountText(cell, mark);
    if (!text)
        return std::nullopt;
    return priceOf(text->negative, text->integer, text->fraction, std::move(text->form));
}

MarkEvidence markEvidence(std::string_view cell)
{
    const bool comma = readPrice(cell, ',').has_value();
    const bool point = readPrice(cell, '.').has_value();
    return comma && point ? MarkEvidence::Both : comma ? MarkEvidence::Comma : point ? MarkEvidence::Point : MarkEvidence::Neither;
}

std::string priceText(const Price& old, std::int64_t units, char mark)
{
    kv::AmountForm form = old.form;
    const std::int64_t unit = power10(old.decimals);
    if (form.decimalMark == 0 && units % unit == 0)
        return kv::writeAmountText(units / unit, 0, form);
    if (form.decimalMark == 0)
        form.decimalMark = mark;
    return kv::writeAmountText(units, old.decimals, form);
}

void appendAmount(std::string& out, std::int64_t units, int decimals, char mark)
{
    std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : units;
    // Written from the end: the decimals, the mark, at least one digit before it.
    char buffer[32];
    char* p = std::end(buffer);
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0)
        *--p = mark;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (units < 0)
        *--p = '-';
    out.append(p, std::end(buffer) - p);
}

std::string rateText(VatRate rate, char mark)
{
    return rate.text(mark);
}

namespace {

// The number of a rate cell: where its digits and decimals stand, whether it is a share of 1
// ("0,19") rather than a percentage, and whether the cell holds nothing else than one word
// before it ("USt", "MwSt."), blanks and a "%" after it.
struct RateNumber {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t decimals = 0;
    char mark = 0;
    bool share = false;
    bool alone = false;
};

// The first number in a rate cell, in any ASCII-compatible encoding; `alone` needs UTF-8.
RateNumber rateNumber(std::string_view cell)
{
    RateNumber n;
    n.begin = std::find_if(cell.begin(), cell.end(), isDigit) - cell.begin();
    std::size_t i = 0;
    while (i < n.begin && std::isalpha(static_cast<unsigned char>(cell[i])))
        ++i;
    if (i > 0 && i < n.begin && cell[i] == '.')
        ++i;
    while (i < n.begin && blankLength(cell, i) != 0)
        i += blankLength(cell, i);
    n.alone = i == n.begin && n.begin < cell.size();
    n.end = n.begin;
    while (n.end < cell.size() && isDigit(cell[n.end]))
        ++n.end;
    const bool zero = std::all_of(cell.begin() + n.begin, cell.begin() + n.end, [](char c) { return c == '0'; });
    if (n.end + 1 < cell.size() && (cell[n.end] == ',' || cell[n.end] == '.') && isDigit(cell[n.end + 1])) {
        n.mark = cell[n.end++];
        while (n.end < cell.size() && isDigit(cell[n.end])) {
            ++n.end;
            ++n.decimals;
        }
    }
    bool percent = false;
    for (i = n.end; i < cell.size();) {
        if (const std::size_t blank = blankLength(cell, i)) {
            i += blank;
        } else if (cell[i] == '%' && !percent) {
            percent = true;
            ++i;
        } else {
            n.alone = false;
            percent = percent || cell.find('%', i) != std::string_view::npos;
            break;
        }
    }
    n.share = zero && n.decimals > 0 && !percent;
    return n;
}

} // namespace

std::optional<VatRate> readRate(std::string_view cell)
{
    const auto n = rateNumber(cell);
    if (!n.alone)
        return std::nullopt;
    const std::string_view number = cell.substr(n.begin, n.end - n.begin);
    if (!n.share)
        return VatRate::parse(number);
    // A share of 1 in ten-thousandths is the rate in hundredths of a percent.
    if (n.decimals > 4)
        return std::nullopt;
    std::string digits(number.substr(number.size() - n.decimals));
    digits.append(4 - n.decimals, '0');
    return VatRate::fromHundredths(std::stoi(digits));
}

std::string rewriteRate(std::string_view cell, VatRate rate, char mark)
{
    const RateNumber n = rateNumber(cell);
    if (n.mark != 0)
        mark = n.mark;
    const int h = rate.hundredths();
    std::string number;
    if (n.share) {
        // Ten-thousandths of 1, as many as the cell shows or the rate needs.
        std::string digits = std::to_string(10000 + h).substr(1);
        const std::size_t needed = digits.find_last_not_of('0') + 1;
        digits.resize(std::max(n.decimals, needed), '0');
        number = std::string("0") + mark + digits;
    } else {
        const std::size_t needed = h % 10 != 0 ? 2 : h % 100 != 0 ? 1 : 0;
        const std::size_t decimals = std::max(n.decimals, needed);
        number = std::to_string(h / 100);
        if (decimals > 0) {
            number += mark;
            const std::string fraction{char('0' + h % 100 / 10), char('0' + h % 10)};
            number += fraction.substr(0, std::min<std::size_t>(decimals, 2));
            number.append(decimals > 2 ? decimals - 2 : 0, '0');
        }
    }
    std::string out(cell.substr(0, n.begin));
    out += number;
    out += cell.substr(n.end);
    return out;
}

} // namespace kv::prices
