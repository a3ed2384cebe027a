#pragma once

#include "pricelist/Amounts.h"
#include "pricelist/Text.h"
#include "tools/Vat.h"

#include <array>
#include <cstdint>
#include <map>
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
    // Whether the header row ends in CR LF.
    bool crlf = false;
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
    CellCount,
    StrayQuote,
};
inline constexpr std::size_t kReasons = 7;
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
    // For a converted row.
    VatRates rates = kDefaultRates;
    Prices prices;
};

// A failed row for the user: "Zeile 5: Betrag nicht lesbar: „auf Anfrage“".
std::string rowText(const RowResult& row);

// The counts of a run, the first failed rows and the warnings about the list.
struct Report {
    Dialect dialect;
    // For a workbook, the sheet the list was read from; the summary then names it, not the dialect.
    std::string sheet;
    std::uint64_t converted = 0;
    std::array<std::uint64_t, kReasons> byReason{};
    // The rows skipped for each rate no pair starts from, by the rate's hundredths.
    std::map<int, std::uint64_t> otherRates;
    // The first kKeptFailures failed rows, in order.
    std::vector<RowResult> failures;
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
// nicht lesbar)" and the dialect read.
std::vector<std::string> summaryLines(const Report& report);

// Why a run converted no row, for the user: which rates the rate column holds and which pairs
// were asked for, or that it already holds the new rates.  Empty where rows were converted.
std::string whyNothingConverted(const Report& report, const std::vector<VatRates>& pairs);

// "1 Zeile", "3 Zeilen": a count with its noun in the right number.
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

} // namespace kv::prices
