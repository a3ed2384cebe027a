#pragma once

#include "pricelist/Csv.h"
#include "pricelist/PriceList.h"
#include "pricelist/RowJudge.h"
#include "pricelist/Streams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The conversion of a list from its input to its output, shared by the whole run and the
// preview: what the list's beginning shows, and the rows converted one by one.
namespace kv::prices {

// The headings of the columns added after a single price column.
inline constexpr std::string_view kAddedHeaders[] = {"Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"};
// The heading after each of several converted columns: "Sale price neu".
inline constexpr std::string_view kNewSuffix = " neu";

// What the beginning of a list shows: its dialect, the header record and its names, and the
// columns the options name.
struct Beginning {
    Dialect dialect;
    csv::Syntax syntax;
    // The header record; without a header, an empty record where the data begins.
    csv::Record header;
    // The line the data rows begin on.
    std::uint64_t dataLine = 1;
    // The cells every record must have: the header's, or the first record's without a header.
    std::size_t cells = 0;
    std::vector<std::string> columns;
    // The columns converted, in the order of the options: the price columns, then each net
    // column followed by its gross column.
    std::vector<Converted> converted;
    // The same by their place in the record.
    std::vector<Converted> byPlace;
    // The rate column's index.
    std::optional<std::size_t> rateIndex;
    // With a single price column, the five columns after it; otherwise one column after each
    // converted one, and the new rate after the last.
    bool fiveColumns = true;
    // A column whose heading names rates, where no rate column is given.
    std::optional<std::size_t> unusedRateIndex;
    std::vector<std::string> warnings;
};

// Reads the beginning from the input's first window, without reading on: the header must lie
// within it.  The decimal mark is decided by every cell of the converted columns in the window
// that shows one.  Throws Error as convertList() does for the header and the columns.
Beginning readBeginning(const Input& input, const Options& options);

// Whether a heading names the rates of the rows: "MwSt", "USt", "Steuersatz", "tax_rate", "VAT".
bool namesRates(const std::string& name);

// The output's columns by name (the new ones named as the output heads them, where the list has
// no header too) and the places of those the conversion writes.
struct Layout {
    std::vector<std::string> names;
    std::vector<std::size_t> written;
};
Layout layoutOf(const Beginning& b, const Options& options);

// The conversion of one list: reads records from the input's window, converts the rows and
// writes them with their bytes around the new cells.
class Conversion {
public:
    Conversion(Input& input, Output& output, const Options& options, const Hooks& hooks, const Beginning& b);

    // Ends the conversion after `rows` data rows, and where `prefix`, before a last record the
    // input's end cut off (a quote left open, no line ending): for a preview of a file's beginning.
    void stopAfter(std::uint64_t rows, bool prefix);

    Report run();

private:
    void writeHeader();
    RowResult row(std::string_view data, const csv::Record& r, std::uint64_t line);
    void write(std::string_view data, const csv::Record& r, const RowResult* converted, std::size_t pair);
    // The cells of a row not converted, for Hooks::rowCells.
    void keepCells(std::string_view data, const csv::Record& r, RowResult& result);

    Input& fInput;
    Output& fOutput;
    const Options& fOptions;
    const Hooks& fHooks;
    const Beginning& fBeginning;
    const char fDelimiter;
    const char fMark;
    const std::size_t fWanted;
    std::uint64_t fMaxRows = UINT64_MAX;
    bool fPrefix = false;
    // Each pair's new rate as a cell.
    std::vector<std::string> fNewRateCells;
    RowJudge fJudge;
    std::string fCells;
    std::string fCell;
    std::string fScratch;
};

} // namespace kv::prices
