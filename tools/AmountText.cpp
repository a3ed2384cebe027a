#include "tools/AmountText.h"

#include <algorithm>
#include <span>

namespace kv {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Texts in UTF-8.  An amount carries what a spreadsheet cell, an invoice or a bookkeeping
// export puts around and into it; these are the pieces the reading knows.
constexpr std::string_view kSurroundingSpace[] = {
    " ", "\t", "\n", "\r", "\v", "\f",
    "\xc2\xa0",     // no-break space
    "\xe2\x80\xaf", // narrow no-break space
    "\xe2\x80\x87", // figure space
    "\xe2\x80\x89", // thin space
};
// "EURO" before "EUR", so that a text starting with it does not keep a stray "O".
constexpr std::string_view kCurrency[] = {"\xe2\x82\xac" /* euro sign */, "Euro", "EURO", "euro", "EUR", "eur"};

// The pieces of a number, each written as one character of a compact form, one character for
// each text so that the form can be written back.  Digits stand for themselves and are not
// listed.
struct Piece {
    std::string_view text;
    char code;
};
constexpr Piece kPieces[] = {
    // Before ",", so that ",-" is never read as a decimal mark and a trailing minus.
    {",--", 'W'},
    {",-", 'w'},
    {"-", '-'},
    {"\xe2\x88\x92" /* minus sign */, 'm'},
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

std::string_view pieceText(char code)
{
    return std::ranges::find(kPieces, code, &Piece::code)->text;
}

bool isMinus(char code)
{
    return code == '-' || code == 'm';
}

bool isWholeEuros(char code)
{
    return code == 'w' || code == 'W';
}

bool isMark(char code)
{
    return !isMinus(code) && code != '+' && !isWholeEuros(code) && !isDigit(code);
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

// Drops a currency before or after s with the white space between; false where there is none.
bool dropCurrency(std::string_view& s)
{
    if (!dropFront(s, kCurrency) && !dropBack(s, kCurrency))
        return false;
    s = trimAmountSpace(s);
    return true;
}

} // namespace

std::string_view trimAmountSpace(std::string_view s)
{
    while (dropFront(s, kSurroundingSpace)) {
    }
    while (dropBack(s, kSurroundingSpace)) {
    }
    return s;
}

std::optional<AmountText> readAmountText(std::string_view text, char mark)
{
    AmountText a;
    const auto offset = [&](std::string_view part) { return static_cast<std::size_t>(part.data() - text.data()); };
    std::string_view s = trimAmountSpace(text);
    // The currency may stand inside or outside the brackets, but only once.
    const bool currency = dropCurrency(s);
    const bool bracketed = s.size() >= 2 && s.front() == '(' && s.back() == ')';
    const std::size_t outerBegin = offset(s);
    const std::size_t outerEnd = outerBegin + s.size();
    if (bracketed) {
        s = trimAmountSpace(s.substr(1, s.size() - 2));
        if (!currency)
            dropCurrency(s);
    }
    const std::size_t begin = offset(s);
    const std::size_t end = begin + s.size();
    if (bracketed) {
        a.form.outsideBefore = text.substr(0, outerBegin);
        a.form.insideBefore = text.substr(outerBegin + 1, begin - outerBegin - 1);
        a.form.insideAfter = text.substr(end, outerEnd - 1 - end);
        a.form.outsideAfter = text.substr(outerEnd);
        a.form.signPlace = AmountForm::SignPlace::Brackets;
    } else {
        a.form.outsideBefore = text.substr(0, begin);
        a.form.outsideAfter = text.substr(end);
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
    a.negative = bracketed;
    if (!body.empty() && (isMinus(body.front()) || body.front() == '+')) {
        ++signs;
        a.negative = body.front() != '+';
        a.form.sign = pieceText(body.front());
        body.erase(0, 1);
    }
    if (!body.empty() && isWholeEuros(body.back())) {
        a.form.wholeEuros = pieceText(body.back());
        body.pop_back();
    } else if (body.size() >= 2 && isMinus(body.back()) && isDigit(body[body.size() - 2])) {
        ++signs;
        a.negative = true;
        a.form.sign = pieceText(body.back());
        a.form.signPlace = AmountForm::SignPlace::After;
        body.pop_back();
    }
    if (signs > 1)
        return std::nullopt;

    std::size_t integerEnd = body.size();
    const std::size_t lastMark = body.find_last_not_of("0123456789");
    if (a.form.wholeEuros.empty() && lastMark != std::string::npos && (body[lastMark] == '.' || body[lastMark] == ',')
        && (mark == 0 ? std::ranges::count(body, body[lastMark]) == 1 : body[lastMark] == mark)) {
        integerEnd = lastMark;
        a.form.decimalMark = body[lastMark];
    }
    char grouping = 0;
    std::size_t group = 0;
    for (std::size_t i = 0; i < integerEnd; ++i) {
        if (isDigit(body[i])) {
            a.integer += body[i];
            ++group;
            continue;
        }
        if (!isMark(body[i]) || body[i] == mark || (grouping != 0 && body[i] != grouping))
            return std::nullopt;
        // A first group of "0" is a decimal number's integer part, never thousands.
        if (grouping == 0 ? group == 0 || group > 3 || a.integer.front() == '0' : group != 3)
            return std::nullopt;
        grouping = body[i];
        group = 0;
    }
    if (grouping != 0) {
        if (group != 3)
            return std::nullopt;
        a.form.grouping = pieceText(grouping);
    }
    // Being the last mark, the decimal mark leaves only digits after it.
    if (integerEnd < body.size())
        a.fraction = body.substr(integerEnd + 1);
    if (a.integer.empty() && a.fraction.empty())
        return std::nullopt;
    return a;
}

std::string writeAmountText(std::int64_t units, int decimals, const AmountForm& form)
{
    std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : units;
    // The digits from the last one on, then the whole text put together.
    std::string digits;
    for (int i = 0; i < decimals; ++i) {
        digits += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0)
        digits += form.decimalMark;
    std::string reversedGrouping(form.grouping.rbegin(), form.grouping.rend());
    int inGroup = 0;
    do {
        if (inGroup == 3 && !form.grouping.empty()) {
            digits += reversedGrouping;
            inGroup = 0;
        }
        digits += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++inGroup;
    } while (magnitude != 0);
    std::reverse(digits.begin(), digits.end());
    if (decimals == 0)
        digits += form.wholeEuros;

    const bool negative = units < 0;
    const bool brackets = negative && form.signPlace == AmountForm::SignPlace::Brackets;
    // A form that writes no minus of its own gets the plain one.
    const std::string_view minus = form.sign.empty() || form.sign == "+" ? std::string_view("-") : form.sign;
    std::string out = form.outsideBefore;
    if (brackets)
        out += '(';
    out += form.insideBefore;
    if (negative && form.signPlace != AmountForm::SignPlace::After && !brackets)
        out += minus;
    else if (!negative && form.sign == "+")
        out += '+';
    out += digits;
    if (negative && form.signPlace == AmountForm::SignPlace::After)
        out += minus;
    out += form.insideAfter;
    if (brackets)
        out += ')';
    out += form.outsideAfter;
    return out;
}

} // namespace kv
