#pragma once

#include <string>
#include <string_view>

// What kind of file a workbook is, told from its first bytes without opening it as one.
namespace kv::prices {

// The first `count` bytes of the file `path` (fewer where it is shorter; none where it cannot be
// read).
std::string firstBytes(const std::string& path, std::size_t count);

// The first bytes of an OLE container: an old .xls, or an encrypted workbook.
inline constexpr std::string_view kOleMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// The first bytes of a ZIP archive, which every .xlsx and .ods is.
inline constexpr std::string_view kZipMagic = "PK\x03\x04";

// Whether a file's first bytes show a ZIP archive or an OLE container: a workbook for the sheet
// code, not a list.
inline bool startsWorkbook(std::string_view bytes)
{
    return bytes.starts_with(kZipMagic) || bytes.starts_with(kOleMagic);
}

} // namespace kv::prices
