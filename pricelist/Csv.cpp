/*
 * Splits raw CSV bytes into records and fields, turns fields into text and writes text back as
 * cells. The line end has to be known first, because detectDelimiter takes it and runs scanRecord
 * with one delimiter after another; the two together form the Syntax for later scans. A scan
 * yields offsets that mean something only against the same `data`, and fieldValue and cellText
 * resolve them. No state lasts between calls: the next record is scanned from `r.end`, and an
 * Incomplete one again from its old `begin` with more bytes.
 */
#include "pricelist/Csv.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kv::prices::csv {

namespace {

bool isAscii(std::string_view s)
{
    // ORing the bytes leaves the top bit set if one of them had it, so a single comparison after
    // the loop decides.
    unsigned char any = 0;
    for (char c : s)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// The records a delimiter must split alike before it is taken for the list's.
constexpr int kSampledRecords = 100;

} // namespace

// At the end of the data with `atEnd` set, this returns Complete with one empty cell and `r.end`
// equal to `begin`, so a loop over records must check the position itself.
Scan scanRecord(std::string_view data, std::size_t begin, bool atEnd, Syntax syntax, std::size_t wanted, Record& r)
{
    const char newline = syntax.newline;
    const char delimiter = syntax.delimiter;
    const char* const base = data.data();
    const char* const end = base + data.size();
    const char* s = base + begin;
    r.begin = begin;
    r.fields.clear();
    r.newlines = 0;
    r.cells = 0;
    r.strayQuote = false;
    while (true) {
        const char* f = s;
        Field field{static_cast<std::size_t>(s - base), 0, 0, false};
        if (s < end && *s == '"') {
            const char* q = s + 1;
            while (true) {
                q = static_cast<const char*>(std::memchr(q, '"', end - q));
                if (!q) {
                    if (!atEnd)
                        return Scan::Incomplete;
                    r.newlines = std::count(base + begin, s, newline);
                    return Scan::Unclosed;
                }
                // A quote as the last byte may be the first half of a doubled one; only more data
                // can tell.
                if (q + 1 == end && !atEnd)
                    return Scan::Incomplete;
                if (q + 1 < end && q[1] == '"') {
                    q += 2;
                    continue;
                }
                break;
            }
            r.newlines += std::count(s, q, newline);
            field.quoted = true;
            field.close = q - base;
            // The search for the delimiter goes on after the closing quote, so in "a"b; the b
            // still belongs to the field and sets strayQuote.
            f = q + 1;
        } else if (r.cells >= wanted) {
            // No field of the rest is wanted: without a quote up to the line end, the record
            // ends there, and its delimiters count the fields.
            const char* nl = static_cast<const char*>(std::memchr(s, newline, end - s));
            const char* limit = nl ? nl : end;
            // A quote further on could open a field that holds line ends or delimiters, so such a
            // record is walked field by field.
            if (!std::memchr(s, '"', limit - s)) {
                if (!nl && !atEnd)
                    return Scan::Incomplete;
                // Counts the delimiters only; the last field is added below. With `wanted` 0,
                // a;b;c gives 2 + 1 = 3 cells.
                r.cells += std::count(s, limit, delimiter);
                f = limit;
            }
        }
        while (f < end && *f != delimiter && *f != newline)
            ++f;
        // Without `atEnd`, the field, or a CR LF cut between its two bytes, may continue in the
        // next data.
        if (f == end && !atEnd)
            return Scan::Incomplete;
        const bool lineEnd = f == end || *f == newline;
        // The CR of a CR LF belongs to the line end, not to the last field.
        const bool crlf = lineEnd && newline == '\n' && f > base + begin && f[-1] == '\r' && f - 1 >= s;
        const std::size_t contentEnd = crlf ? f - 1 - base : f - base;
        field.end = lineEnd ? contentEnd : f - base;
        if (field.quoted && field.end <= field.close)
            field.end = field.close + 1;
        r.strayQuote = r.strayQuote || (field.quoted && field.end > field.close + 1);
        if (r.fields.size() < wanted)
            r.fields.push_back(field);
        ++r.cells;
        if (lineEnd) {
            r.contentEnd = std::max(contentEnd, field.begin);
            if (f < end) {
                ++r.newlines;
                ++f;
            }
            r.end = f - base;
            return Scan::Complete;
        }
        s = f + 1;
    }
}

void fieldValue(std::string_view data, const Field& f, std::string& out)
{
    out.clear();
    if (!f.quoted) {
        out.assign(data.substr(f.begin, f.end - f.begin));
        return;
    }
    for (std::size_t i = f.begin + 1; i < f.close; ++i) {
        out += data[i];
        // The scan stepped over quotes in pairs, so each quote before `close` is followed by its
        // double, which is skipped: "a""b" becomes a"b.
        if (data[i] == '"')
            ++i;
    }
    out.append(data.substr(f.close + 1, f.end - f.close - 1));
}

std::string_view cellText(std::string_view data, const Field& f, Encoding encoding, std::string& scratch, std::string& out)
{
    const std::string_view raw = data.substr(f.begin, f.end - f.begin);
    const bool windows1252 = encoding == Encoding::Windows1252 && !isAscii(raw);
    if (!f.quoted && !windows1252)
        return raw;
    // `scratch` and `out` must be different strings: `out` is cleared while `scratch` still holds
    // the undecoded bytes. The result may point into `data` or `out` and lasts only as long as
    // they stay unchanged.
    fieldValue(data, f, windows1252 ? scratch : out);
    if (windows1252) {
        out.clear();
        appendWindows1252AsUtf8(out, scratch);
    }
    return out;
}

void appendCell(std::string& out, std::string_view text, char delimiter, bool quote)
{
    // Both line end characters force quotes, whichever one the list uses.
    for (char c : text)
        quote = quote || c == delimiter || c == '"' || c == '\n' || c == '\r';
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
}

SepLine sepLine(std::string_view data)
{
    if (data.size() < 5 || !data.starts_with("sep=") ||
        std::find(std::begin(kDelimiters), std::end(kDelimiters), data[4]) == std::end(kDelimiters))
        return {};
    std::size_t length = 5;
    if (data.substr(length).starts_with("\r\n"))
        length += 2;
    else if (length < data.size() && (data[length] == '\n' || data[length] == '\r'))
        length += 1;
    else if (length < data.size())
        return {};
    return {data[4], length};
}

char detectNewline(std::string_view data)
{
    return data.find('\n') == std::string_view::npos && data.find('\r') != std::string_view::npos ? '\r' : '\n';
}

char detectDelimiter(std::string_view data, std::size_t begin, bool atEnd, char newline)
{
    char best = 0;
    std::size_t bestCells = 1;
    Record r;
    for (char delimiter : kDelimiters) {
        const Syntax syntax{delimiter, newline};
        // A tie keeps the earlier delimiter: for the header Nr;Preis, netto and the row 1;2,50
        // both ';' and ',' give 2 cells throughout, and ';' stays.
        if (scanRecord(data, begin, atEnd, syntax, 0, r) != Scan::Complete || r.cells <= bestCells)
            continue;
        const std::size_t cells = r.cells;
        bool alike = true;
        std::size_t at = r.end;
        for (int n = 0; alike && n < kSampledRecords && at < data.size(); ++n, at = r.end) {
            // A record cut off by the end of the sample says nothing about the delimiter and ends
            // the comparison without a verdict against it.
            if (scanRecord(data, at, atEnd, syntax, 0, r) != Scan::Complete)
                break;
            // Blank lines have one cell under every delimiter and are passed over.
            alike = r.contentEnd == r.begin || r.cells == cells;
        }
        if (alike) {
            best = delimiter;
            bestCells = cells;
        }
    }
    if (best != 0)
        return best;
    // No delimiter splits the records alike: the one the header holds most outside quotes.
    std::size_t counts[std::size(kDelimiters)] = {};
    // A doubled quote toggles this twice and so leaves it as it was.
    bool quoteOpen = false;
    for (std::size_t i = begin; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '"')
            quoteOpen = !quoteOpen;
        else if (!quoteOpen && c == newline)
            break;
        else if (!quoteOpen)
            for (std::size_t k = 0; k < std::size(kDelimiters); ++k)
                counts[k] += c == kDelimiters[k];
    }
    // max_element returns the first of equal counts, so the order of kDelimiters decides here too.
    const auto most = std::max_element(std::begin(counts), std::end(counts));
    return *most == 0 ? ';' : kDelimiters[most - counts];
}

} // namespace kv::prices::csv
