#pragma once

#include "pricelist/Amounts.h"
#include "pricelist/Report.h"
#include "pricelist/Text.h"
#include "tools/Vat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The conversion of a whole price list (a CSV file) between VAT rates: the list streams from a
// source to a sink in bounded memory, and every byte the conversion does not replace is copied
// as it stands.
namespace kv::prices {

// Where the list's bytes come from.  read() fills up to `size` bytes and returns how many,
// 0 at the end; it throws Error where the source fails.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Where the converted list goes.  write() takes all of `bytes` or throws Error.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Bytes in memory as a source, in reads of at most `piece` bytes: a file's beginning for a
// preview, or a list cut at every place in a test.  The bytes must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, std::size_t piece = SIZE_MAX) : fRest(bytes), fPiece(piece) {}
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::string_view fRest;
    std::size_t fPiece;
};

// The converted list collected in memory.
class MemorySink : public ByteSink {
public:
    void write(std::string_view bytes) override { this->bytes += bytes; }
    std::string bytes;
};

// A list that cannot be converted, a refused option or a failing source or sink; the message
// is German and names the reason for the user ("Spalte „Preis“ nicht gefunden").
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `text` in German quotation marks, as the messages name cells, columns and files: „Preis“.
std::string inQuotes(std::string_view text);

// The conversion stopped through Hooks::cancel.
class Cancelled : public Error {
public:
    Cancelled() : Error("abgebrochen") {}
};

// A column by its header text (compared in UTF-8 whatever the file's encoding, blanks around
// it ignored) or by its number, 1 for the first.
struct Column {
    std::string name;
    int number = 0;
    // "3" is the third column, anything else a name.
    static Column parse(std::string_view text);
    std::string describe() const;
};

// A rate cell's label and the rate it stands for: "standard" for 19 %; "" names the empty cell.
struct RateName {
    std::string label;
    VatRate rate;
    bool operator==(const RateName&) const = default;
};

struct Options {
    // The price columns, each holding amounts of rule.column and converted at its row's pair;
    // without any (and without net and gross columns) every record is copied as it stands.
    std::vector<Column> priceColumns;
    // Net and gross columns of one price, the i-th net with the i-th gross: kept together, the
    // VAT between them to the cent.
    std::vector<Column> netColumns;
    std::vector<Column> grossColumns;
    // The column of each row's old rate; needed for more than one pair.
    std::optional<Column> rateColumn;
    // Labels a rate cell may hold instead of a number; such a cell is read through its label and
    // stays as written.
    std::vector<RateName> rateNames;
    // Pairs from an old rate to a new one; no two with the same old rate.
    std::vector<VatRates> pairs{kDefaultRates};
    Rule rule;
    // Replace the price (and rate) cells instead of adding five columns after the price.
    bool replace = false;
    // What would otherwise be detected.
    std::optional<char> delimiter;   // ';', ',', '\t' or '|'
    std::optional<char> decimalMark; // ',' or '.'
    std::optional<Encoding> encoding;
    // Records before the header row.
    int headerSkip = 0;
    // A workbook's sheet: the name its tab shows, or its number from 1 where no tab shows that
    // name.  Empty: the first sheet whose heading holds the first column converted.
    std::string sheet;
    // Whether the list has a header row; without one, columns go by their number and the added
    // columns have no heading.
    bool header = true;
    // Only the records before the data and the rows whose gross price changed are written: the
    // list for new shelf labels.
    bool changedOnly = false;
    // What a front end does with the run: only read the list and report what a run would do, and
    // where to list every row not converted (empty: nowhere).  A CSV list's conversion ignores
    // both; a workbook's writes nothing where checkOnly.
    bool checkOnly = false;
    std::string failuresFile;

    // Whether any column is to be converted.
    bool converts() const { return !priceColumns.empty() || !netColumns.empty(); }
};

// Throws Conflict (pricelist/OptionTable.h) for options that contradict each other: no pair,
// endings while the gross is kept, more than one pair without a rate column, two pairs from one
// rate, a column by name in a list without a header.
void check(const Options& options);

struct Inspection {
    Dialect dialect;
    std::vector<std::string> columns;
};
// A file's dialect and the header's column names (in UTF-8, unquoted), as the conversion reads
// them from the file's first kProbeBytes; `beginning` is those bytes (or the whole file where it
// is shorter).  Throws Error where they are no text, the header is not within them or a column
// of the options is not found.
Inspection inspect(std::string_view beginning, const Options& options);

// The bytes of a file's beginning the conversion reads its dialect from.
inline constexpr std::size_t kProbeBytes = 1 << 20;
// The longest record accepted; a longer one is an Error, not an allocation.
inline constexpr std::size_t kMaxRecordBytes = 1 << 20;

struct Progress {
    // Bytes read from the source so far.
    std::uint64_t bytesRead = 0;
    std::uint64_t rows = 0;
};

struct Hooks {
    // Called for every data row in order.
    std::function<void(const RowResult&)> onRow;
    // Called after each block read from the source.
    std::function<void(const Progress&)> onProgress;
    // Checked after each block read: when set, the conversion throws Cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Whether a row not converted carries its cells (RowResult::cells), for a list of them.
    bool rowCells = false;
};

// Converts the list from `in` to `out` as `options` ask.  A row whose price cell is blank or
// whose rate is no pair's old rate is skipped; one whose amount or rate cannot be read, or
// whose cells are not as many as the header's, fails; both are copied unchanged (with empty new
// cells where the cells match).  Until a row is converted the output is held back (up to
// Output::kHeldBytes), so that a run that converts nothing writes nothing.  Throws Error for
// input that is no text (NUL bytes, broken UTF-16, a spreadsheet), a column not found or named
// twice, a quote never closed, a record beyond kMaxRecordBytes, an empty input, and whatever the
// source and sink throw; what was written to `out` before is then incomplete.
Report convertList(ByteSource& in, ByteSink& out, const Options& options, const Hooks& hooks = {});

// What a list's heading says of each of its columns, for a front end to offer as a choice.
struct ColumnGuess {
    // Whether the name says a selling price: net or gross ("Preis netto", "price_gross", "VK",
    // "Preis 2"), a sale or list price ("Sonder", "Sale price", "UVP", "Compare At Price") or an
    // amount ("Betrag").  Never a purchase price ("EK", "Einkauf", "purchase", "cost"), nor an
    // amount of tax ("MwSt-Betrag").
    bool price = false;
    // Net where the name says so ("netto", "net", "EK"), gross otherwise.
    AmountKind kind = AmountKind::Gross;
    // The other column of a net/gross pair of one price: names that differ only in their
    // "netto"/"brutto" or "net"/"gross" ("price_net" and "price_gross"), whether prices or not.
    std::optional<std::size_t> partner;
};
// One guess per column of `columns` (header names in UTF-8), matched in any case.
std::vector<ColumnGuess> guessColumns(const std::vector<std::string>& columns);

// The column a heading names rates in: first one that says a rate or class of tax ("Steuersatz",
// "MwSt-Satz", "tax_rate", "Tax class", "Steuerart"), else one named for the tax alone ("MwSt",
// "USt", "VAT"); never an amount of tax ("MwSt-Betrag") or a tax status.  Empty where none is.
std::optional<std::size_t> likelyRateColumn(const std::vector<std::string>& columns);

// The first rows of a list as the conversion writes them, for a look before the whole file is
// converted.
struct Preview {
    Dialect dialect;
    // The input's header names.
    std::vector<std::string> columns;
    // The output's header and rows as cells in UTF-8, unquoted; a blank line is left out.
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // Each data row's outcome, in the order of `rows` (none without a price column).
    std::vector<RowResult> results;
    // The output's columns that hold new cells: the five added ones, or the replaced ones.
    std::vector<std::size_t> newColumns;
    // What the list shows that may not be what its author meant, as far as the rows previewed
    // show it.
    std::vector<std::string> warnings;
};
// The first `rows` data rows of the list that begins with `beginning` (of which only the first
// kProbeBytes are read), converted as convertList() converts them.  Where `complete` is false the
// bytes are a file's beginning, and a last record they cut off is left out instead of failing.
// Throws Error as convertList() does.
Preview preview(std::string_view beginning, bool complete, const Options& options, std::size_t rows);

} // namespace kv::prices
