#pragma once

#include "pricelist/Csv.h"
#include "pricelist/PriceList.h"
#include "pricelist/Streams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The conversion of a list from its input to its output, shared by the whole run and the
// preview: what the list's beginning shows, and the rows converted one by one.
namespace kv::prices {

// The headings of the columns added after the price column.
inline constexpr std::string_view kAddedHeaders[] = {"Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"};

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
    std::size_t priceIndex = 0;
    std::size_t rateIndex = 0;
    // A column whose heading names rates, where no rate column is given.
    std::optional<std::size_t> unusedRateIndex;
    std::vector<std::string> warnings;
};

// Reads the beginning from the input's first window, without reading on: the header must lie
// within it.  The decimal mark is decided by every price cell in the window that shows one.
// Throws Error as convertList() does for the header and the columns.
Beginning readBeginning(const Input& input, const Options& options);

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
    // The record with the new cells of `converted`, or with empty ones where it is null; a new
    // price cell in the form of `price`, the one read.
    void write(std::string_view data, const csv::Record& r, const RowResult* converted, std::size_t pair,
               const std::optional<Price>& price);
    // Notes a row whose unused rate column holds another rate than the one it was converted from.
    void checkUnusedRate(std::string_view data, const csv::Record& r, const RowResult& result);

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
    // Rows whose unused rate column disagrees with their conversion, and the first one's line.
    std::uint64_t fDisagreeing = 0;
    std::uint64_t fFirstDisagreeing = 0;
    // Each pair's new rate as a cell with the delimiter before it.
    std::vector<std::string> fNewRateCells;
    std::string fCells;
    std::string fCell;
    std::string fScratch;
};

} // namespace kv::prices
