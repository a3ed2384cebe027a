#pragma once

#include <string>
#include <string_view>

namespace kv {

// s without any U+0020 blank; other white space stays.
std::string DelSpaces(std::string_view s);

// The n-th piece (from 1) of s cut at each delim.  A missing piece, n < 1 and an empty s
// give ""; a trailing delim adds no empty last piece; an empty delim does not cut.
std::string GetToken(std::string_view s, std::string_view delim, int n);

// With trim, true when s holds nothing but blanks and control characters; else when s
// is empty.
bool IsEmptyStr(std::string_view s, bool trim);

// prefix + s, or "" when s is empty.
std::string PrefixIfNotEmpty(std::string_view prefix, std::string_view s);

} // namespace kv
