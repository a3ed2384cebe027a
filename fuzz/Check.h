#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzref {

// A broken promise ends the run with its details; libFuzzer keeps the input that broke it.
[[noreturn]] inline void fail(const std::string& message)
{
    std::fprintf(stderr, "\nBROKEN: %s\n", message.c_str());
    std::abort();
}

// Text in double quotes with every byte outside printable ASCII escaped, for messages.
inline std::string escaped(std::string_view s)
{
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            q += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            q += esc;
        }
    }
    return q + "\"";
}

} // namespace fuzzref
