#pragma once

#include "pricelist/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The scanning and writing of CSV records as the lists of shops, tills and spreadsheets write
// them: RFC 4180 quoting, any of four delimiters, LF, CR LF or CR-only line ends.  Records are
// found in place, as offsets into the bytes, so that what is not replaced is copied as it stands.
namespace kv::prices::csv {

// How a list separates its cells and records.
struct Syntax {
    char delimiter = ';';
    // '\n' for LF and CR LF line ends, '\r' for the CR-only ones of old Mac programs.
    char newline = '\n';
};

// The delimiters a list may use, in the order that decides a tie.
inline constexpr char kDelimiters[] = {';', '\t', ',', '|'};

// A field as it stands in the bytes: [begin, end) including its quotes; for a quoted field
// `close` is the closing quote.
struct Field {
    std::size_t begin;
    std::size_t end;
    std::size_t close;
    bool quoted;
};

// One record: [begin, end) including its line ending, which starts at contentEnd.
struct Record {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    // Line ends within the record, its own included; for an unclosed quote, those before the
    // quote, so that the line it opens on is known.
    std::uint64_t newlines = 0;
    // How many fields the record has in all.
    std::size_t cells = 0;
    // Whether a quoted field goes on after its closing quote ("a"b;): a quote that was no
    // quoting, which may have joined records that were meant apart.
    bool strayQuote = false;
    // The first fields, as many as the scan was asked for.
    std::vector<Field> fields;
};

enum class Scan { Complete, Incomplete, Unclosed };

// Finds the record that begins at `begin` in `data`: a field that begins with a quote runs to
// the quote that is not doubled, any other quote is a character.  Keeps the first `wanted`
// fields and counts them all.  Incomplete where the record may go on past the data (unless
// `atEnd`); Unclosed where a quote opened and the data ended.
Scan scanRecord(std::string_view data, std::size_t begin, bool atEnd, Syntax syntax, std::size_t wanted, Record& r);

// The field's text: without its quotes, doubled quotes single.
void fieldValue(std::string_view data, const Field& f, std::string& out);

// A cell's text in UTF-8: a view of the data itself where it needs no change, else `out`.
std::string_view cellText(std::string_view data, const Field& f, Encoding encoding, std::string& scratch, std::string& out);

// Appends `text` as a cell: in quotes where `quote` or where it holds the delimiter, a quote or
// a line end, doubling its quotes.  Every cell the conversion writes goes through here.
void appendCell(std::string& out, std::string_view text, char delimiter, bool quote);

// Excel's first line "sep=;" that names the delimiter: the delimiter and the line's length with
// its line end; 0 and 0 where `data` does not begin with one.
struct SepLine {
    char delimiter = 0;
    std::size_t length = 0;
};
SepLine sepLine(std::string_view data);

// The line end a list uses, from its first bytes: CR where they hold CRs and no line feed.
char detectNewline(std::string_view data);

// The delimiter of the list whose header row begins at `begin`: the one that gives the header
// more than one cell and every complete record after it in `data` (up to a sample) as many; of
// several, the first of kDelimiters that splits the header most.  Where none does, the one the
// header holds most outside quotes, ';' where it holds none.
char detectDelimiter(std::string_view data, std::size_t begin, bool atEnd, char newline);

} // namespace kv::prices::csv
