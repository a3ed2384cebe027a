#pragma once

// What the tests of whole lists share: a conversion in memory, and the encodings of the test's
// texts, written apart from the library's own.

#include "pricelist/PriceList.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace listtest {

inline std::string converted(std::string_view input, const kv::prices::Options& options, std::size_t chunk = SIZE_MAX,
                             const kv::prices::Hooks& hooks = {})
{
    kv::prices::MemorySource source(input, chunk);
    kv::prices::MemorySink sink;
    kv::prices::convertList(source, sink, options, hooks);
    return sink.bytes;
}

// The code points of UTF-8 text; the test's texts are valid UTF-8.
inline std::u32string codePoints(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

inline std::string utf16(std::string_view utf8, bool bigEndian)
{
    std::string out;
    const auto unit = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (char32_t c : codePoints(utf8)) {
        if (c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// The test's texts in Windows-1252: Latin-1 and the few typographic characters they use.
inline std::string windows1252(std::string_view utf8)
{
    std::string out;
    for (char32_t c : codePoints(utf8)) {
        switch (c) {
        case U'\u20AC': out += '\x80'; break;
        case U'\u201E': out += '\x84'; break;
        case U'\u201C': out += '\x93'; break;
        case U'\u201D': out += '\x94'; break;
        default:
            if (c > 0xFF || (c >= 0x80 && c < 0xA0))
                ADD_FAILURE() << "no Windows-1252 byte for U+" << std::hex << static_cast<unsigned>(c);
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace listtest
