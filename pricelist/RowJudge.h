#pragma once

#include "pricelist/PriceList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What one data row of a price list is worth: its price cells and its rate cell read, its pair
// found and its prices converted, the same for a CSV list and a workbook's sheet.  The front end
// gives the row's cells and writes what comes out in its own way.
namespace kv::prices {

// A column the conversion writes: a price column, or the net or the gross column of a pair.
struct Converted {
    std::size_t index;
    // The price of the row it belongs to (RowResult::prices), and which of its amounts it shows.
    std::size_t price;
    AmountKind shows;
    // Its place in the list of converted columns.
    std::size_t slot = 0;
};

// Where the options' columns lie in a list.
struct ColumnPlaces {
    // The columns converted, in the order of the options: the price columns, then each net
    // column followed by its gross column; and the same by their place in the row.
    std::vector<Converted> converted;
    std::vector<Converted> byPlace;
    std::optional<std::size_t> rateIndex;
    // With a single price column, the five columns added; otherwise one after each converted
    // column and the new rate after them.
    bool fiveColumns = true;
    // Whether the column at `index` is one of the options'.
    bool taken(std::size_t index) const;
};

// Places the options' columns, each found by `indexOf` (which throws Error for one not found);
// throws Error with `twice(index)` for a column chosen more than once.
ColumnPlaces placeColumns(const Options& options, const std::function<std::size_t(const Column&)>& indexOf,
                          const std::function<std::string(std::size_t)>& twice);

inline constexpr int kShownAsStored = -1;
inline constexpr int kShownAsDate = -2;

// One cell of a row as it is judged.
struct CellRead {
    // The cell's text in UTF-8; for a stored number its decimal value as stored ("9.99", "0.19").
    std::string_view text;
    bool number = false;
    // A formula: what it computes is no price or rate the list states itself.
    bool formula = false;
    // For a stored number, the decimals its cell shows; kShownAsStored where it shows the number
    // as it is, kShownAsDate where it shows a date or time.
    int shownDecimals = kShownAsStored;
};

// A row's cells by their index in the row.  What at() returns may change at its next call.
class RowCells {
public:
    virtual ~RowCells() = default;
    virtual CellRead at(std::size_t index) = 0;
    // The cell as a message names it ("B7"); asked for a formula only.
    virtual std::string place(std::size_t index) const = 0;
};

class RowJudge {
public:
    // `converted` in the order of the options: the price columns, then each net column followed
    // by its gross column.  `mark` is the decimal mark of every text amount; empty where each
    // text cell is read with the mark it shows (',' where it shows both, the options' mark
    // where they give one), as in a workbook whose cells need not agree.  The references must
    // outlive the judge.
    RowJudge(const Options& options, const std::vector<Converted>& converted, std::optional<std::size_t> rateIndex,
             std::optional<std::size_t> unusedRateIndex, std::optional<char> mark);

    // Judges one row: fills result's outcome, reason, detail, cell, old rate, and for a converted
    // row its pair and prices.  Returns the index of the row's pair in Options::pairs, empty where
    // it is not converted.  A row is skipped where every converted cell is blank, its rate cell
    // is blank or holds a rate no pair starts from; it fails where a cell cannot be read, holds a
    // formula, or its net and gross price do not fit the old rate to a cent.  A converted row
    // whose unused rate column holds another rate is counted for unusedRateWarning().
    std::optional<std::size_t> judge(RowCells& cells, RowResult& result);

    // For the row judged last: the price cell of `slot` as read (empty where blank), whether it
    // is a stored number, and whether the rate was read through a rate name (the cell then
    // stays as written).
    const std::optional<Price>& read(std::size_t slot) const { return fRead[slot].price; }
    bool isNumber(std::size_t slot) const { return fRead[slot].number; }
    bool rateByName() const { return fRateByName; }

    // The new amount converted column `c` shows, in units of its cell's own decimals where it
    // has fewer than the price it belongs to: the amount and its decimals.  For a converted
    // row whose cell of `c` is not blank.
    std::pair<std::int64_t, int> newAmount(const RowResult& row, const Converted& c) const;
    // The same as the cell's new content: a stored number as "-1234.56", a text in the form and
    // mark of the text it replaces ("12,99 €" for "13,99 €").
    std::string newCell(const RowResult& row, const Converted& c) const;
    // The rate cell of the row judged last, with `rate` in place of its rate: a stored number as
    // "16" or, where it stored a share, "0.16"; a text (`cell`, in any ASCII-compatible encoding)
    // in its own form.
    std::string newRateCell(std::string_view cell, VatRate rate) const;

    // Adds the warning about the unused rate column, named `column`, to `report`, with the rows
    // whose rate there differed from the one they were converted from.
    void unusedRateWarning(std::string_view column, Report& report) const;

private:
    struct Cell {
        std::optional<Price> price;
        bool number = false;
        char mark = ',';
    };
    bool readPrices(RowCells& cells, RowResult& result);
    std::optional<std::size_t> pairOf(RowCells& cells, RowResult& result);
    bool convertPrices(RowResult& result);
    char markOf(std::string_view text) const;

    const Options& fOptions;
    const std::vector<Converted>& fConverted;
    const std::optional<std::size_t> fRateIndex;
    const std::optional<std::size_t> fUnusedRateIndex;
    const std::optional<char> fMark;
    // The mark a rate is written back with where its cell shows none.
    const char fRateMark;
    // The labels of the rate names as names are compared.
    std::vector<std::string> fRateLabels;
    std::vector<Cell> fRead;
    bool fRateByName = false;
    // Whether the rate cell stored a number, and that number a share (0.19).
    bool fRateNumber = false;
    bool fRateFraction = false;
    // Rows whose unused rate column disagrees with their conversion, and the first one's line.
    std::uint64_t fDisagreeing = 0;
    std::uint64_t fFirstDisagreeing = 0;
    std::string fScratch;
};

} // namespace kv::prices
