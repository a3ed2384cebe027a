#pragma once

#include <string>
#include <utility>
#include <vector>

// Small workbooks written for tests, as .xlsx (inline strings, no shared strings) or .ods.
namespace kv::prices::fixtures {

// A sheet as its rows of cells: "" no cell, a number ("9.99", "-1") a number cell, "=9.99" a
// formula whose cached result is 9.99, anything else a text.
struct FixtureSheet {
    std::string name;
    std::vector<std::vector<std::string>> rows;
    // Whether the sheet's XML breaks off after its rows, so that reading it further fails.
    bool broken = false;
};

enum class WorkbookKind { Xlsx, Ods };

// Writes the sheets as a workbook of `kind` to `path`; false where it cannot.
bool writeWorkbook(const std::string& path, WorkbookKind kind, const std::vector<FixtureSheet>& sheets);

// The entries of the ZIP archive `path` in their order, each with its name and its bytes
// uncompressed: what two workbooks written at different times have alike, whose entries' times
// differ.  Empty where it cannot be read.
std::vector<std::pair<std::string, std::string>> zipEntries(const std::string& path);

} // namespace kv::prices::fixtures
