#include "pricelist/Text.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace kv::prices {

namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F; 0 for the five it leaves undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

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
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `s` is valid UTF-8, up to a sequence cut off at its end unless `complete`.
bool isUtf8(std::string_view s, bool complete)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(p[i]);
        if (length == 0)
            return false;
        if (i + length > n) {
            for (std::size_t j = i + 1; j < n; ++j)
                if ((p[j] & 0xC0) != 0x80)
                    return false;
            return !complete;
        }
        unsigned c = p[i] & (0x7F >> length);
        for (int j = 1; j < length; ++j) {
            if ((p[i + j] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (p[i + j] & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        constexpr unsigned kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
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

TextEncoding detectEncoding(std::string_view beginning, bool complete)
{
    for (Encoding e : {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE})
        if (beginning.starts_with(byteOrderMark(e)))
            return {e, true};
    return {isUtf8(beginning, complete) ? Encoding::Utf8 : Encoding::Windows1252, false};
}

std::optional<Encoding> encodingNamed(std::string_view name)
{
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
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        const auto high = std::find(std::begin(kHighControls), std::end(kHighControls), c);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            out += static_cast<char>(c);
        else if (c != 0 && high != std::end(kHighControls))
            out += static_cast<char>(0x80 + (high - std::begin(kHighControls)));
        else
            out += '?';
    }
}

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
    if (fHeldBytes == 1 && n > 0) {
        fHeldBytes = 0;
        if (!take(unitAt(fHeld[0], p[0])))
            return false;
        i = 1;
    }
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
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10), out);
            put(0xDC00 + ((c - 0x10000) & 0x3FF), out);
        } else {
            put(c, out);
        }
    };
    while (fHeldBytes > 0 && i < utf8.size()) {
        fHeld[fHeldBytes++] = p[i++];
        if (fHeldBytes == sequenceLength(fHeld[0])) {
            emit(fHeld, fHeldBytes);
            fHeldBytes = 0;
        }
    }
    out.reserve(out.size() + 2 * (utf8.size() - i));
    while (i < utf8.size()) {
        const int length = std::max(1, sequenceLength(p[i]));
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
