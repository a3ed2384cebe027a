/*
 * Stateless helpers that read a text through a view and return a new string or a yes/no.
 */
#include "tools/TextRoutines.h"

#include <algorithm>

namespace kv {

std::string DelSpaces(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    std::copy_if(s.begin(), s.end(), std::back_inserter(r), [](char c) { return c != ' '; });
    return r;
}

std::string GetToken(std::string_view s, std::string_view delim, int n)
{
    for (int piece = 1; !s.empty(); ++piece) {
        // An empty delim would be found at 0 and never shorten s, so it counts as not found.
        const auto cut = delim.empty() ? std::string_view::npos : s.find(delim);
        const auto token = s.substr(0, cut);
        // After the "a" of "a;" the rest is empty, which ends the loop.
        s = cut == std::string_view::npos ? std::string_view{} : s.substr(cut + delim.size());
        if (piece == n)
            return std::string(token);
    }
    return {};
}

bool IsEmptyStr(std::string_view s, bool trim)
{
    if (!trim)
        return s.empty();
    // Without the cast, UTF-8 bytes above 127 would be negative where char is signed and pass as
    // blanks.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::string PrefixIfNotEmpty(std::string_view prefix, std::string_view s)
{
    if (s.empty())
        return {};
    std::string r(prefix);
    r += s;
    return r;
}

} // namespace kv
