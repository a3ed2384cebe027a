#pragma once

#include "pricelist/Amounts.h"
#include "pricelist/Text.h"
#include "tools/Vat.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a conversion did with each row, and the run's summary as the command line and the dialog
// both print it.
namespace kv::prices {

// What the beginning of a file shows.
struct Dialect {
    TextEncoding encoding;
    char delimiter = ';';
    // The price column's decimal mark, ',' where neither its cells nor the options decide.
    char decimalMark = ',';
    // Whether the header row ends in CR LF; the line end where it does not: LF or CR.
    bool crlf = false;
    char newline = '\n';
};

// Why a data row was not converted.  The first ones skip a row for a reason of the list's own
// (no price, a rate no pair starts from); the others are failures: the row cannot be read as its
// author meant it.
enum class Reason {
    BlankPrice,
    BlankRate,
    OtherRate,
    UnreadablePrice,
    UnreadableRate,
    NetGrossMismatch,
    CellCount,
    StrayQuote,
};
inline constexpr std::size_t kReasons = 8;
bool isFailure(Reason reason);
// The reason as the summary names it: "Preis leer", "Betrag nicht lesbar".
std::string_view reasonText(Reason reason);

// One data row's outcome.
struct RowResult {
    enum class Outcome { Converted, Skipped, Failed };
    Outcome outcome = Outcome::Converted;
    // For a row not converted.
    Reason reason = Reason::BlankPrice;
    // The line of the file the row begins on, 1 for the first.
    std::uint64_t line = 0;
    // For a failed row: what more the reason needs ("3 Zellen statt 5"), and the cell in UTF-8.
    std::string detail;
    std::string cell;
    // For a row read, the old rate found in it.
    VatRate oldRate = kDefaultRates.first;
    // For a converted row: its pair, and each price converted (its price columns, then its net
    // and gross columns), empty for a blank cell.
    VatRates rates = kDefaultRates;
    std::vector<std::optional<Prices>> prices;
    // For a row not converted, where Hooks::rowCells asks for them: its cells in UTF-8.
    std::vector<std::string> cells;
};

// Whether a row was converted and its gross price changed: the rows Options::changedOnly writes.
bool grossChanged(const RowResult& row);

// Why a row failed: "Betrag nicht lesbar: „auf Anfrage“".
std::string failureReason(const RowResult& row);

// A failed row for the user: "Zeile 5: Betrag nicht lesbar: „auf Anfrage“".
std::string rowText(const RowResult& row);

// What the prices of one pair do: how many get cheaper, dearer or stay, the sum of their changes
// and the largest change each way, with its line.  Amounts in units of kStatsDecimals places.
struct PairStats {
    VatRates pair = kDefaultRates;
    std::uint64_t cheaper = 0;
    std::uint64_t dearer = 0;
    std::uint64_t same = 0;
    Int128 sum = 0;
    std::int64_t largestDrop = 0;
    std::uint64_t largestDropLine = 0;
    std::int64_t largestRise = 0;
    std::uint64_t largestRiseLine = 0;
};
inline constexpr int kStatsDecimals = 4;

// The counts of a run, the first failed rows and the warnings about the list.
struct Report {
    Dialect dialect;
    // For a workbook, the sheet the list was read from; the summary then names it, not the dialect.
    std::string sheet;
    std::uint64_t converted = 0;
    std::array<std::uint64_t, kReasons> byReason{};
    // The rows skipped for each rate no pair starts from, by the rate's hundredths.
    std::map<int, std::uint64_t> otherRates;
    // The rate cells that are neither a rate nor a label, with their count.
    std::map<std::string, std::uint64_t> unknownRates;
    // Blank price cells in converted rows (a sale price not set): kept blank, no failure.
    std::uint64_t blankPrices = 0;
    // What the prices of each pair do, in the order the pairs are given.
    std::vector<PairStats> pairs;
    // The first kKeptFailures failed rows, in order.
    std::vector<RowResult> failures;
    // The header's names, in UTF-8.
    std::vector<std::string> columns;
    // What the list shows that may not be what its author meant, in German sentences.
    std::vector<std::string> warnings;
    // Whether a warning says that rows may not have been read as their author meant them; the
    // run then does not count as a success.
    bool doubtful = false;

    static constexpr std::size_t kKeptFailures = 20;

    void count(const RowResult& row);
    std::uint64_t skipped() const;
    std::uint64_t failed() const;
};

// The summary's lines: "3 Zeilen umgerechnet, 1 übersprungen (Preis leer), 1 fehlerhaft (Betrag
// nicht lesbar)", the labels no rate was found for, what the prices of each pair do, and the
// dialect read.
std::vector<std::string> summaryLines(const Report& report);

// Why a run converted no row, for the user: which rates the rate column holds and which pairs
// were asked for, or that it already holds the new rates.  Empty where rows were converted.
std::string whyNothingConverted(const Report& report, const std::vector<VatRates>& pairs);

// The change of a price's gross in units of kStatsDecimals places.
Int128 statsUnits(const Prices& prices);

// The rows not converted as a list in the dialect of the list they come from (its delimiter,
// encoding and line end): a header "Zeile", "Grund" and the list's own names, then per row its
// line, its reason and its cells (RowResult::cells).
std::string failureList(const std::vector<RowResult>& rows, const Report& report);

// "1 Zeile", "3 Zeilen": a count with its noun in the right number.
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

} // namespace kv::prices
