/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, decides from a text's first bytes which of
 * them it is in, and folds names into keys that compare equal despite case, accents written apart
 * or odd spaces. UTF-8 is the form in the middle: each conversion either starts from it or ends in
 * it, appending to the caller's string. The two UTF-16 converters keep what a block's end cuts off
 * and join it to the next call's bytes, so the blocks of one stream must go through one object in
 * order. The other functions keep no state between calls.
 */
#include "pricelist/Text.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>
#include <iterator>

namespace kv::prices {

namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F; 0 for the five it leaves undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The lead byte carries the length and the top bits, each byte after it six more: 0x20AC becomes
// E2 82 AC. The value is not checked here, so ranges and surrogates are the caller's concern.
void appendUtf8(std::string& out, unsigned c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the UTF-8 sequence its lead byte announces; 0 for a byte that leads none.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only lead overlong forms of ASCII, so they count as no lead byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    // From 0xF5 on, the code point would lie beyond U+10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The well-formed sequences beyond ASCII in `s` and the bytes that belong to none; a sequence
// cut off at its end counts as well-formed unless `complete`.
struct Utf8Count {
    std::size_t sequences = 0;
    std::size_t strays = 0;
};
Utf8Count countUtf8(std::string_view s, bool complete)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    Utf8Count count;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(p[i]);
        bool wellFormed = length != 0;
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        unsigned c = p[i] & (0x7F >> length);
        int j = 1;
        for (; wellFormed && j < length && i + j < n; ++j) {
            wellFormed = (p[i + j] & 0xC0) == 0x80;
            c = c << 6 | (p[i + j] & 0x3F);
        }
        // The text ends inside a sequence whose bytes so far all fit. At the end of a probe the
        // rest may still follow; in a complete text the whole remainder counts as one stray.
        if (wellFormed && i + length > n) {
            if (complete)
                ++count.strays;
            else
                ++count.sequences;
            break;
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        constexpr unsigned kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length: E0 80 80 passes the byte checks but decodes to 0, below
        // the 0x800 that three bytes must reach.
        if (wellFormed && (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF))
            wellFormed = false;
        if (wellFormed) {
            ++count.sequences;
            i += length;
        } else {
            ++count.strays;
            // Only one byte is skipped, so that a sequence right behind a broken one is still
            // found: in E4 C3 BC, E4 is a stray and C3 BC a sequence.
            ++i;
        }
    }
    return count;
}

// The code point of the UTF-8 sequence at `i` (well-formed or not: a stray byte stands for
// itself), and its length.
std::pair<unsigned, int> codePointAt(std::string_view s, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    const int length = sequenceLength(lead);
    if (length <= 1 || i + length > s.size())
        return {lead, 1};
    unsigned c = lead & (0x7F >> length);
    for (int j = 1; j < length; ++j) {
        const auto b = static_cast<unsigned char>(s[i + j]);
        if ((b & 0xC0) != 0x80)
            return {lead, 1};
        c = c << 6 | (b & 0x3F);
    }
    return {c, length};
}

// The Latin-1 letter a base letter and a combining accent compose to; 0 for none.
unsigned composed(unsigned base, unsigned accent)
{
    // `letters` runs parallel to `bases`: under 0x0308, 'O' is at index 3, and so is its letter
    // 0xD6.
    struct Accent {
        unsigned mark;
        std::string_view bases;
        char16_t letters[12];
    };
    static constexpr Accent kAccents[] = {
        {0x0300, "AEIOUaeiou", {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9}},
        {0x0301, "AEIOUYaeiouy", {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFD}},
        {0x0302, "AEIOUaeiou", {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB}},
        {0x0303, "ANOano", {0xC3, 0xD1, 0xD5, 0xE3, 0xF1, 0xF5}},
        {0x0308, "AEIOUaeiouy", {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xFF}},
        {0x030A, "Aa", {0xC5, 0xE5}},
        {0x0327, "Cc", {0xC7, 0xE7}},
    };
    for (const Accent& a : kAccents) {
        // Without the limit to ASCII, the cast to char would cut U+0141 down to 0x41 and take it
        // for an 'A'.
        const std::size_t at = a.mark == accent && base < 0x80 ? a.bases.find(static_cast<char>(base)) : std::string_view::npos;
        if (at != std::string_view::npos)
            return a.letters[at];
    }
    return 0;
}

bool isSpace(unsigned c)
{
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x2007 || c == 0x2009 || c == 0x202F;
}

} // namespace

std::string_view byteOrderMark(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return "\xEF\xBB\xBF";
    case Encoding::Utf16LE:
        return "\xFF\xFE";
    case Encoding::Utf16BE:
        return "\xFE\xFF";
    case Encoding::Windows1252:
        break;
    }
    return {};
}

// A byte order mark settles it; UTF-16 is recognised by nothing else here. Without one, pure ASCII
// has no strays and is UTF-8, and a few broken bytes among more good sequences leave it UTF-8. A
// tie goes to Windows-1252, as does a lone FC (no sequence, one stray).
TextEncoding detectEncoding(std::string_view beginning, bool complete)
{
    for (Encoding e : {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE})
        if (beginning.starts_with(byteOrderMark(e)))
            return {e, true};
    const Utf8Count count = countUtf8(beginning, complete);
    return {count.strays == 0 || count.sequences > count.strays ? Encoding::Utf8 : Encoding::Windows1252, false};
}

bool isUtf8(std::string_view text)
{
    return countUtf8(text, true).strays == 0;
}

// Works on code points, so that an accent can be merged into the letter before it: 'A' and U+0308
// become 0xC4, then 0xE4 in lower case, the same key as the single letter gives. Spaces at both
// ends go, those inside stay, one for one. A stray byte stands for the code point of its value.
std::string nameKey(std::string_view utf8)
{
    std::vector<unsigned> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [c, length] = codePointAt(utf8, i);
        i += length;
        if (!points.empty())
            if (const unsigned letter = composed(points.back(), c)) {
                points.back() = letter;
                continue;
            }
        points.push_back(isSpace(c) ? ' ' : c);
    }
    while (!points.empty() && points.back() == ' ')
        points.pop_back();
    std::string key;
    bool leading = true;
    for (unsigned c : points) {
        if (leading && c == ' ')
            continue;
        leading = false;
        // Capitals lie 0x20 below their small letters in ASCII and Latin-1 alike. 0xD7 is the
        // multiplication sign, in the midst of the capitals, and must stay.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c += 0x20;
        appendUtf8(key, c);
    }
    return key;
}

std::optional<Encoding> encodingNamed(std::string_view name)
{
    // Case, hyphens and underscores don't count, so "UTF_8" and "utf-8" are the same, and each
    // name encodingName gives is read back. Plain "utf16" is refused, as it leaves the byte order
    // open.
    std::string lower;
    for (char c : name)
        if (c != '-' && c != '_')
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "utf8")
        return Encoding::Utf8;
    if (lower == "utf16le")
        return Encoding::Utf16LE;
    if (lower == "utf16be")
        return Encoding::Utf16BE;
    if (lower == "windows1252" || lower == "cp1252")
        return Encoding::Windows1252;
    return std::nullopt;
}

std::string_view encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Utf16LE:
        return "UTF-16LE";
    case Encoding::Utf16BE:
        return "UTF-16BE";
    case Encoding::Windows1252:
        break;
    }
    return "Windows-1252";
}

// Outside 0x80 to 0x9F a byte's value is its code point. Within, 0x80 becomes U+20AC, and an
// undefined byte such as 0x81 becomes U+FFFD, which the way back turns into '?'.
void appendWindows1252AsUtf8(std::string& out, std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80 && c < 0xA0)
            appendUtf8(out, kHighControls[c - 0x80] != 0 ? kHighControls[c - 0x80] : 0xFFFD);
        else
            appendUtf8(out, c);
    }
}

void appendUtf8AsWindows1252(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone, so the text should be well-formed UTF-8.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // The table read backwards: U+20AC is found at index 0 and becomes 0x80. What has no byte,
        // U+0080 to U+009F included, ends as '?'.
        const auto high = std::find(std::begin(kHighControls), std::end(kHighControls), c);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            out += static_cast<char>(c);
        else if (c != 0 && high != std::end(kHighControls))
            out += static_cast<char>(0x80 + (high - std::begin(kHighControls)));
        else
            out += '?';
    }
}

// Returns false at a surrogate without its partner; what was decoded before it stays in `out`. A
// high surrogate or an odd byte at the end is no error yet, since the next block may complete it.
bool Utf16Decoder::decode(std::string_view bytes, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const auto unitAt = [this](unsigned char a, unsigned char b) { return fBigEndian ? a << 8 | b : b << 8 | a; };
    std::size_t i = 0;
    const auto take = [&](unsigned unit) {
        if (fHighSurrogate != 0) {
            if (unit < 0xDC00 || unit > 0xDFFF)
                return false;
            // Each surrogate gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200, U+1F600.
            appendUtf8(out, 0x10000 + ((fHighSurrogate - 0xD800) << 10) + (unit - 0xDC00));
            fHighSurrogate = 0;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            fHighSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            appendUtf8(out, unit);
        }
        return true;
    };
    // An empty block leaves the held byte waiting. Otherwise it forms a unit with the first new
    // byte, and the loop below starts one byte further on.
    if (fHeldBytes == 1 && n > 0) {
        fHeldBytes = 0;
        if (!take(unitAt(fHeld[0], p[0])))
            return false;
        i = 1;
    }
    // A unit takes at most three bytes of UTF-8; a pair takes four for its two units.
    out.reserve(out.size() + (n - i) / 2 * 3);
    for (; i + 1 < n; i += 2)
        if (!take(unitAt(p[i], p[i + 1])))
            return false;
    if (i < n) {
        fHeld[0] = p[i];
        fHeldBytes = 1;
    }
    return true;
}

void Utf16Encoder::put(unsigned unit, std::string& out) const
{
    if (fBigEndian) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    } else {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

void Utf16Encoder::encode(std::string_view utf8, std::string& out)
{
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto emit = [&](const unsigned char* s, int length) {
        unsigned c = length == 1 ? s[0] : s[0] & (0x7F >> length);
        for (int j = 1; j < length; ++j)
            c = c << 6 | (s[j] & 0x3F);
        // The reverse of the decoder's sum: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
        // give D83D and lower ten DE00.
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10), out);
            put(0xDC00 + ((c - 0x10000) & 0x3FF), out);
        } else {
            put(c, out);
        }
    };
    // Completes the sequence the previous call held, byte by byte, as even this block may be too
    // short for it.
    while (fHeldBytes > 0 && i < utf8.size()) {
        fHeld[fHeldBytes++] = p[i++];
        if (fHeldBytes == sequenceLength(fHeld[0])) {
            emit(fHeld, fHeldBytes);
            fHeldBytes = 0;
        }
    }
    // ASCII grows the most, from one byte to two; longer sequences need no more than that per
    // byte.
    out.reserve(out.size() + 2 * (utf8.size() - i));
    while (i < utf8.size()) {
        // A byte that leads no sequence counts as one of length 1, written as the unit of its
        // value; a length of 0 would never advance the loop.
        const int length = std::max(1, sequenceLength(p[i]));
        // At most three bytes are left to hold, as a sequence has four at the longest.
        if (i + length > utf8.size()) {
            std::copy(p + i, p + utf8.size(), fHeld);
            fHeldBytes = static_cast<int>(utf8.size() - i);
            return;
        }
        emit(p + i, length);
        i += length;
    }
}

} // namespace kv::prices
