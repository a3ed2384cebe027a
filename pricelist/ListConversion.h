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

// The headings of the columns added after a single price column.
inline constexpr std::string_view kAddedHeaders[] = {"Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"};
// The heading after each of several converted columns: "Sale price neu".
inline constexpr std::string_view kNewSuffix = " neu";

// A column the conversion writes: a price column, or the net or the gross column of a pair.
struct Converted {
    std::size_t index;
    // The price of the row it belongs to (RowResult::prices), and which of its amounts it shows.
    std::size_t price;
    AmountKind shows;
    // Its place in Beginning::converted.
    std::size_t slot = 0;
};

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
    // Reads the row's price cells into fRead; false (with the failure in `result`) where one
    // cannot be read.
    bool readPrices(std::string_view data, const csv::Record& r, RowResult& result);
    // The row's rate, read from its number or its label; empty (with the outcome in `result`)
    // where it has none that a pair starts from.
    std::optional<std::size_t> pairOf(std::string_view data, const csv::Record& r, RowResult& result);
    // Converts the prices read at `rates`; false (with the failure in `result`) where a net and a
    // gross price do not fit the old rate.
    bool convertPrices(RowResult& result);
    void write(std::string_view data, const csv::Record& r, const RowResult* converted, std::size_t pair);
    // The new amount converted column `c` shows, in units of its cell's own decimals where it
    // has fewer than the price it belongs to: the amount and its decimals.
    std::pair<std::int64_t, int> newAmount(const RowResult& row, const Converted& c) const;
    // Notes a row whose unused rate column holds another rate than the one it was converted from.
    void checkUnusedRate(std::string_view data, const csv::Record& r, const RowResult& result);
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
    // Rows whose unused rate column disagrees with their conversion, and the first one's line.
    std::uint64_t fDisagreeing = 0;
    std::uint64_t fFirstDisagreeing = 0;
    // Each pair's new rate as a cell.
    std::vector<std::string> fNewRateCells;
    // The labels of the rate names as names are compared.
    std::vector<std::string> fRateLabels;
    // The row's price cells as read, by the order of Beginning::converted; and whether its rate
    // was read through a label.
    std::vector<std::optional<Price>> fRead;
    bool fRateByName = false;
    std::string fCells;
    std::string fCell;
    std::string fScratch;
};

} // namespace kv::prices
