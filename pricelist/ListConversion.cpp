/*
 * Turns a CSV price list into one with new VAT rates while copying the bytes it does not change.
 * readBeginning() settles syntax, header and columns from the input's first window; a Conversion
 * built on that result then scans record by record, lets fJudge judge each row, and puts either
 * the record's own bytes or those bytes with new cells spliced in. layoutOf() names the columns
 * that this splicing yields, so it has to agree with writeHeader() and write(). The scratch
 * strings and the judge's view of the current row are shared state, which ties write() to the row
 * judged just before it.
 */
#include "pricelist/ListConversion.h"

#include <algorithm>
#include <iterator>

namespace kv::prices {

using csv::Field;
using csv::Record;
using csv::Scan;

namespace {

std::string tooLong(std::uint64_t line)
{
    return "Der Datensatz ab Zeile " + std::to_string(line) +
           " ist länger als 1 MiB (ein Anführungszeichen, das nie geschlossen wird?).";
}

std::string unclosed(std::uint64_t line)
{
    return "Das Anführungszeichen in Zeile " + std::to_string(line) + " wird nie geschlossen.";
}

// The position after the first `count` records of `data` by their quotes alone (a line end
// ends a record where the quotes before it are even), to find the header before its delimiter
// is known; npos where they are not all within `data`.
std::size_t afterRecords(std::string_view data, std::size_t from, int count, char newline)
{
    // A doubled quote inside a cell flips the state twice and so changes nothing. The loop's ++pos
    // still runs after the last --count, so the result lies just past the line end; with a count
    // of 0 it is `from` itself.
    std::size_t pos = from;
    bool quoteOpen = false;
    for (; count > 0 && pos < data.size(); ++pos) {
        if (data[pos] == '"')
            quoteOpen = !quoteOpen;
        else if (data[pos] == newline && !quoteOpen)
            --count;
    }
    return count == 0 ? pos : std::string_view::npos;
}

// The edit distance of two names, for the one nearest to a name not found.
std::size_t distance(std::string_view a, std::string_view b)
{
    // One row of the edit-distance table is kept: after round i, row[j] is the distance between
    // the first i bytes of a and the first j bytes of b. Bytes are counted, not letters, so a
    // differing umlaut in UTF-8 can cost two.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, as the next j needs it as its
            // diagonal neighbour.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The index of `column` among the header's names: the same name ignoring case, blanks around it,
// the kind of space and the Unicode form of its letters.
std::size_t columnIndex(const Column& column, const std::vector<std::string>& names, bool header)
{
    // Numbers count from 1, and a number above 0 takes precedence over the name; column 3 gives
    // index 2.
    if (column.number > 0) {
        if (static_cast<std::size_t>(column.number) > names.size())
            throw Error(column.describe() + " nicht gefunden: " + (header ? "die Kopfzeile hat " : "die erste Zeile hat ") +
                        std::to_string(names.size()) + " Spalten.");
        return column.number - 1;
    }
    const std::string wanted = nameKey(column.name);
    // names.size() stands for "not found yet", which lets the loop notice a second match and
    // refuse it instead of quietly taking the first.
    std::size_t found = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (nameKey(names[i]) != wanted)
            continue;
        if (found != names.size())
            throw Error(column.describe() + " gibt es zweimal, als Spalte " + std::to_string(found + 1) + " und " +
                        std::to_string(i + 1) + "; die Nummer wählt eine.");
        found = i;
    }
    if (found != names.size())
        return found;
    std::string list;
    // The nearest name: one that holds the name sought or is held in it, else one a few letters
    // apart; none where every name is far from it.
    std::optional<std::size_t> nearest;
    // The limit grows with the name sought and is exclusive: for 6 bytes it is 6 / 3 + 2 = 4, so
    // at most 3 edits still count as near.
    std::size_t nearestDistance = wanted.size() / 3 + 2;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (list.empty() ? "" : ", ") + inQuotes(names[i]);
        const std::string key = nameKey(names[i]);
        const bool within = !wanted.empty() && !key.empty() &&
                            (key.find(wanted) != std::string::npos || wanted.find(key) != std::string::npos);
        // A name that contains the other counts as distance 0. As only a smaller distance replaces
        // the nearest, the first such name wins, and among equals the leftmost column.
        const std::size_t d = within ? 0 : distance(key, wanted);
        if (d < nearestDistance) {
            nearest = i;
            nearestDistance = d;
        }
    }
    std::string message = column.describe() + " nicht gefunden; die Kopfzeile nennt " + list + ".";
    if (nearest)
        message += " Am nächsten kommt " + inQuotes(names[*nearest]) + " (Spalte " + std::to_string(*nearest + 1) + ").";
    throw Error(message);
}

// A record's cells as the row judgment reads them, in UTF-8 whatever the list's encoding.
class RecordCells : public RowCells {
public:
    // Holds views and references only, so it must not outlive the record, the window or the two
    // buffers. at() does not check its index: row() builds one only for records with the expected
    // number of cells, scanned far enough for the columns needed.
    RecordCells(std::string_view data, const Record& r, Encoding encoding, std::string& scratch, std::string& cell)
        : fData(data), fRecord(r), fEncoding(encoding), fScratch(scratch), fCell(cell)
    {
    }
    CellRead at(std::size_t index) override { return {csv::cellText(fData, fRecord.fields[index], fEncoding, fScratch, fCell)}; }
    // A CSV list holds no formulas.
    std::string place(std::size_t) const override { return {}; }

private:
    std::string_view fData;
    const Record& fRecord;
    Encoding fEncoding;
    std::string& fScratch;
    std::string& fCell;
};

} // namespace

bool namesRates(const std::string& name)
{
    // The key is cut into words at every byte that is neither a-z nor part of a non-ASCII letter,
    // so "tax_rate" gives "tax" and "rate" and matches by its first word. Short names must match a
    // whole word, so that "taxi" does not; the longer ones need only begin it.
    const std::string key = nameKey(name);
    std::size_t i = 0;
    while (i < key.size()) {
        std::size_t j = i;
        while (j < key.size() && ((key[j] >= 'a' && key[j] <= 'z') || static_cast<unsigned char>(key[j]) >= 0x80))
            ++j;
        const std::string_view word(key.data() + i, j - i);
        if (word == "mwst" || word == "ust" || word == "vat" || word == "tax" || word.starts_with("steuer") ||
            word.starts_with("mehrwertsteuer") || word.starts_with("umsatzsteuer") || word.starts_with("taxrate") ||
            word.starts_with("mwstsatz"))
            return true;
        // Steps over the separator; two separators in a row give an empty word, which matches
        // nothing.
        i = j + 1;
    }
    return false;
}

Beginning readBeginning(const Input& input, const Options& options)
{
    // The steps depend on each other: the line end is needed to guess where the header lies, that
    // guess to detect the delimiter, and the delimiter to scan the header properly.
    Beginning b;
    b.dialect.encoding = input.encoding;
    const std::string_view data = input.data();
    b.syntax.newline = csv::detectNewline(data);
    // Excel's "sep=;" line names the delimiter; it stays in the file, before the header.
    const csv::SepLine sep = csv::sepLine(data);
    const std::size_t headerGuess = afterRecords(data, sep.length, options.headerSkip, b.syntax.newline);
    // A guess at the very end of the data means nothing follows the skipped records. An empty
    // input ends here too, as the guess is then 0 and so is the size.
    if (headerGuess == std::string_view::npos || headerGuess == data.size())
        throw Error("Die Eingabe hat keine " + std::string(options.header ? "Kopfzeile" : "Datenzeile") +
                    (options.headerSkip > 0 ? " nach " + std::to_string(options.headerSkip) + " Datensätzen." : std::string(".")));
    // The option wins over a "sep=" line, which wins over detection.
    b.syntax.delimiter = options.delimiter.value_or(
        sep.delimiter != 0 ? sep.delimiter : csv::detectDelimiter(data, headerGuess, input.atEnd(), b.syntax.newline));
    b.dialect.delimiter = b.syntax.delimiter;
    std::size_t pos = sep.length;
    std::uint64_t line = 1 + (sep.length > 0);
    Record record;
    // Runs headerSkip + 1 times. Only skipped records move `pos` and `line` on, so after the loop
    // both still point at the beginning of the header (or of the first data row), which `record`
    // holds with all its fields.
    for (int i = 0; i <= options.headerSkip; ++i) {
        switch (csv::scanRecord(data, pos, input.atEnd(), b.syntax, SIZE_MAX, record)) {
        case Scan::Complete:
            break;
        case Scan::Unclosed:
            throw Error(unclosed(line + record.newlines));
        case Scan::Incomplete:
            throw Error(std::string(options.header ? "Die Kopfzeile" : "Die erste Datenzeile") + " endet nicht im ersten MiB der Eingabe.");
        }
        if (i < options.headerSkip) {
            line += record.newlines;
            pos = record.end;
        }
    }
    // True where the line end is longer than one byte: content ending at 10 and the record at 12
    // is CRLF, 10 and 11 a bare LF. A record without any line end gives false.
    b.dialect.crlf = b.syntax.newline == '\n' && record.contentEnd + 1 < record.end;
    b.dialect.newline = b.syntax.newline;
    b.cells = record.cells;
    std::string scratch;
    std::string name;
    if (options.header) {
        b.header = record;
        b.dataLine = line + record.newlines;
        for (const Field& f : record.fields)
            b.columns.emplace_back(csv::cellText(data, f, input.encoding.encoding, scratch, name));
    } else {
        b.header = Record{};
        // The record just scanned is data here, so the empty header ends where that record begins;
        // run() starts at header.end and converts it as the first row.
        b.header.begin = b.header.contentEnd = b.header.end = pos;
        b.dataLine = line;
        for (std::size_t i = 1; i <= record.cells; ++i)
            b.columns.push_back("Spalte " + std::to_string(i));
    }
    // A comma that separates cells is unlikely to be the decimal mark as well. This is only the
    // default, which the cells counted below can overrule unless the option is set.
    b.dialect.decimalMark = options.decimalMark.value_or(b.syntax.delimiter == ',' ? '.' : ',');
    // A copy names no columns, so `converted` and `byPlace` stay empty; code that calls front() or
    // back() on them must check converts() first.
    if (!options.converts())
        return b;
    // The columns converted, each at most once, and the rate column apart from them.
    ColumnPlaces places = placeColumns(
        options, [&](const Column& column) { return columnIndex(column, b.columns, options.header); },
        [&](std::size_t index) {
            return "Die Spalte " + std::to_string(index + 1) + " (" + inQuotes(b.columns[index]) + ") ist mehr als einmal gewählt.";
        });
    b.converted = places.converted;
    b.byPlace = places.byPlace;
    b.rateIndex = places.rateIndex;
    b.fiveColumns = places.fiveColumns;
    // Only the first such column is kept, and never one already chosen, as a price column's
    // heading may itself mention the tax.
    if (!options.rateColumn && options.header)
        for (std::size_t i = 0; i < b.columns.size() && !b.unusedRateIndex; ++i)
            if (!places.taken(i) && namesRates(b.columns[i]))
                b.unusedRateIndex = i;
    if (options.header) {
        // Tried with both marks, since the list's mark is not settled yet; a heading that reads as
        // a price under either one raises the doubt.
        const std::string_view heading = b.columns[b.converted.front().index];
        if (readPrice(heading, ',') || readPrice(heading, '.'))
            b.warnings.push_back("Die Kopfzeile sieht aus wie eine Datenzeile (in der Preisspalte steht " + inQuotes(heading) +
                                 "): hat die Liste keine Kopfzeile? Dann wird ihre erste Zeile nicht umgerechnet.");
    }
    if (!options.decimalMark) {
        // Every price cell that reads with one mark only decides; "12" and "1,789" read with both.
        std::size_t commas = 0;
        std::size_t points = 0;
        std::string cell;
        Record row;
        // Fields are needed only up to the last converted column. The loop ends at the first
        // record that is not complete in the window, and rows with fewer fields are passed over
        // because c.index would lie beyond them.
        const std::size_t wanted = b.byPlace.back().index + 1;
        for (std::size_t at = b.header.end;
             at < data.size() && csv::scanRecord(data, at, input.atEnd(), b.syntax, wanted, row) == Scan::Complete;
             at = row.end) {
            if (row.fields.size() < wanted)
                continue;
            for (const Converted& c : b.converted) {
                const MarkEvidence m = markEvidence(csv::cellText(data, row.fields[c.index], input.encoding.encoding, scratch, cell));
                commas += m == MarkEvidence::Comma;
                points += m == MarkEvidence::Point;
            }
        }
        // A simple majority: 40 cells with a comma against 2 with a point give ','. A tie, such as
        // no evidence at all, leaves the default taken from the delimiter.
        if (commas != points)
            b.dialect.decimalMark = commas > points ? ',' : '.';
    }
    return b;
}

Layout layoutOf(const Beginning& b, const Options& options)
{
    // With "Artikel;Preis;Lager" and Preis converted, the names become Artikel, Preis, the five
    // added headings, Lager, and `written` is 2 to 6. When replacing, the names stay as they are
    // and `written` is just 1.
    Layout layout;
    // The index is noted before the name is pushed, when names.size() is still the place the name
    // will get.
    const auto add = [&](std::string name, bool written) {
        if (written)
            layout.written.push_back(layout.names.size());
        layout.names.push_back(std::move(name));
    };
    for (std::size_t i = 0; i < b.columns.size(); ++i) {
        const auto c = std::find_if(b.converted.begin(), b.converted.end(), [&](const Converted& x) { return x.index == i; });
        const bool rate = b.rateIndex == i;
        add(b.columns[i], options.replace && (c != b.converted.end() || rate));
        if (options.replace || c == b.converted.end())
            continue;
        if (b.fiveColumns) {
            for (std::string_view heading : kAddedHeaders)
                add(std::string(heading), true);
            continue;
        }
        add(b.columns[i] + std::string(kNewSuffix), true);
        // The new rate follows the last converted column in record order, not in the order of the
        // options: "A;B" gives A, A neu, B, B neu, Satz neu.
        if (i == b.byPlace.back().index)
            add(std::string(kAddedHeaders[0]), true);
    }
    return layout;
}

// The arguments are kept by reference and must outlive the object. fWanted is one more than the
// highest index that is read, including a rate column used only for a warning, so the scan need
// not keep fields beyond it.
Conversion::Conversion(Input& input, Output& output, const Options& options, const Hooks& hooks, const Beginning& b)
    : fInput(input), fOutput(output), fOptions(options), fHooks(hooks), fBeginning(b), fDelimiter(b.syntax.delimiter),
      fMark(b.dialect.decimalMark),
      fWanted(options.converts() ? std::max({b.byPlace.back().index, b.rateIndex.value_or(0), b.unusedRateIndex.value_or(0)}) + 1
                                 : 0),
      fJudge(options, b.converted, b.rateIndex, b.unusedRateIndex, b.dialect.decimalMark)
{
    // The cells stand in the order of options.pairs, so the index judge() returns picks its cell
    // directly.
    for (const VatRates& pair : options.pairs) {
        fNewRateCells.emplace_back();
        csv::appendCell(fNewRateCells.back(), rateText(pair.second, fMark), fDelimiter, false);
    }
}

void Conversion::stopAfter(std::uint64_t rows, bool prefix)
{
    // Takes effect only if set before run(), which checks both values before it handles a record.
    // Blank lines do not count as rows.
    fMaxRows = rows;
    fPrefix = prefix;
}

Report Conversion::run()
{
    Report report;
    report.dialect = fBeginning.dialect;
    report.warnings = fBeginning.warnings;
    report.columns = fBeginning.columns;
    report.doubtful = !report.warnings.empty();
    for (const VatRates& pair : fOptions.pairs)
        report.pairs.push_back({pair});
    // A copy has a result from the start. A conversion calls release() only in row(), once a row
    // is converted, which matches what hasResult() calls a result.
    if (!fOptions.converts())
        fOutput.release();
    writeHeader();
    std::size_t pos = fBeginning.header.end;
    std::uint64_t line = fBeginning.dataLine;
    const auto rows = [&] { return report.converted + report.skipped() + report.failed(); };
    Record r;
    while (true) {
        // The view is taken anew on each turn, as more() below may have changed the window since
        // the last one.
        const std::string_view data = fInput.data();
        if (pos == data.size() && fInput.atEnd())
            break;
        if (rows() >= fMaxRows)
            break;
        const Scan scan = csv::scanRecord(data, pos, fInput.atEnd(), fBeginning.syntax, fWanted, r);
        // Must come before the switch, which would throw for the open quote. A record that reaches
        // the end of the data without a line ending may have lost its tail, so a preview leaves it
        // out rather than report a wrong price or cell count.
        if (fPrefix && (scan == Scan::Unclosed || (scan == Scan::Complete && r.end == data.size() && r.contentEnd == r.end)))
            break;
        switch (scan) {
        case Scan::Complete:
            if (r.end - r.begin > kMaxRecordBytes)
                throw Error(tooLong(line));
            // A blank line is no row: it is neither judged nor counted, and is copied unless only
            // changed rows are wanted. A copy puts every record through unread.
            if (fOptions.converts() && r.contentEnd > r.begin)
                report.count(row(data, r, line));
            else if (!fOptions.changedOnly || !fOptions.converts())
                fOutput.put(data.substr(r.begin, r.end - r.begin));
            line += r.newlines;
            pos = r.end;
            break;
        case Scan::Unclosed:
            throw Error(unclosed(line + r.newlines));
        case Scan::Incomplete:
            // Without this limit, a quote that is never closed would make the window grow until it
            // held the rest of the input.
            if (data.size() - pos > kMaxRecordBytes)
                throw Error(tooLong(line));
            fInput.more(pos);
            if (fHooks.onProgress)
                fHooks.onProgress({fInput.bytesRead(), rows()});
            break;
        }
    }
    fOutput.finish();
    // Asked only after the last row, when the judge has been through the whole list.
    if (fBeginning.unusedRateIndex)
        fJudge.unusedRateWarning(fBeginning.columns[*fBeginning.unusedRateIndex], report);
    return report;
}

void Conversion::writeHeader()
{
    // The header's offsets refer to the input's first window, so this has to run before run()
    // first calls more().
    const std::string_view data = fInput.data();
    const Record& h = fBeginning.header;
    if (!fOptions.converts() || fOptions.replace || !fOptions.header) {
        // From 0 rather than h.begin, so that a "sep=" line and skipped records are copied too.
        // Without a header, h.end is where the data begins and only those come out.
        fOutput.put(data.substr(0, h.end));
        return;
    }
    std::size_t at = 0;
    // Record order keeps `at` moving forward: the bytes up to the end of a converted heading are
    // put first, then the new headings, and the loop goes on from there.
    for (const Converted& c : fBeginning.byPlace) {
        const Field& f = h.fields[c.index];
        fOutput.put(data.substr(at, f.end - at));
        at = f.end;
        fCells.clear();
        if (fBeginning.fiveColumns) {
            for (std::string_view name : kAddedHeaders) {
                fCells += fDelimiter;
                csv::appendCell(fCells, name, fDelimiter, false);
            }
        } else {
            // The heading as its bytes stand, in the list's own encoding.
            csv::fieldValue(data, f, fScratch);
            fScratch += kNewSuffix;
            fCells += fDelimiter;
            csv::appendCell(fCells, fScratch, fDelimiter, false);
            if (c.index == fBeginning.byPlace.back().index) {
                fCells += fDelimiter;
                csv::appendCell(fCells, kAddedHeaders[0], fDelimiter, false);
            }
        }
        fOutput.put(fCells);
    }
    fOutput.put(data.substr(at, h.end - at));
}

RowResult Conversion::row(std::string_view data, const Record& r, std::uint64_t line)
{
    RowResult result;
    result.line = line;
    // A record over several lines is named with the line it ends on: a stray quote may have
    // joined rows that were meant apart.
    const auto lines = [&] {
        const std::uint64_t last = line + r.newlines - (r.end > r.contentEnd ? 1 : 0);
        return last > line ? "; der Datensatz reicht bis Zeile " + std::to_string(last) : std::string();
    };
    std::optional<std::size_t> pair;
    // Tested before the cell count, as a stray quote can itself make the count wrong and is the
    // more useful reason to name.
    if (r.strayQuote) {
        result.outcome = RowResult::Outcome::Failed;
        result.reason = Reason::StrayQuote;
        result.detail = "ein Anführungszeichen schließt, wo die Zelle weitergeht" + lines();
    } else if (r.cells != fBeginning.cells) {
        result.outcome = RowResult::Outcome::Failed;
        result.reason = Reason::CellCount;
        result.detail = counted(r.cells, "Zelle", "Zellen") + " statt " + std::to_string(fBeginning.cells) + lines();
    } else {
        RecordCells cells(data, r, fBeginning.dialect.encoding.encoding, fScratch, fCell);
        pair = fJudge.judge(cells, result);
    }
    // `pair` is set only for a converted row. Otherwise write() gets a null result, and the 0
    // passed as its pair is not used.
    if (pair)
        fOutput.release();
    else if (fHooks.rowCells)
        keepCells(data, r, result);
    if (!fOptions.changedOnly || grossChanged(result))
        write(data, r, pair ? &result : nullptr, pair.value_or(0));
    if (fHooks.onRow)
        fHooks.onRow(result);
    return result;
}

void Conversion::keepCells(std::string_view data, const Record& r, RowResult& result)
{
    Record all;
    // The record is scanned again because `r` was read only as far as fWanted, while the hook is
    // given every cell. It is known to lie whole in the data, so the end may be passed as reached.
    csv::scanRecord(data, r.begin, true, fBeginning.syntax, SIZE_MAX, all);
    for (const Field& f : all.fields)
        result.cells.emplace_back(csv::cellText(data, f, fBeginning.dialect.encoding.encoding, fScratch, fCell));
}

void Conversion::write(std::string_view data, const Record& r, const RowResult* converted, std::size_t pair)
{
    // Past the next check, the record has the expected cells, and when replacing, `converted` is
    // not null; the code at the end of this method relies on both.
    const bool whole = r.cells == fBeginning.cells && !r.strayQuote;
    if (!whole || (fOptions.replace && !converted)) {
        // A record whose cells do not match the header is copied as it stands: where its cells
        // belong is not known.
        fOutput.put(data.substr(r.begin, r.end - r.begin));
        return;
    }
    std::size_t at = r.begin;
    if (!fOptions.replace) {
        for (const Converted& c : fBeginning.byPlace) {
            const Field& f = r.fields[c.index];
            fOutput.put(data.substr(at, f.end - at));
            at = f.end;
            fCells.clear();
            if (fBeginning.fiveColumns) {
                if (converted && converted->prices[c.price]) {
                    const Prices& p = *converted->prices[c.price];
                    fCells += fDelimiter;
                    fCells += fNewRateCells[pair];
                    // After the new rate, these four follow the order of kAddedHeaders; changing
                    // one means changing the other.
                    for (std::int64_t units : {p.net, p.vat, p.newGross, p.difference}) {
                        fCells += fDelimiter;
                        fCell.clear();
                        appendAmount(fCell, units, p.decimals, fMark);
                        csv::appendCell(fCells, fCell, fDelimiter, false);
                    }
                } else {
                    // Five delimiters make five empty cells, so a row that was not converted keeps
                    // as many columns as the header.
                    fCells.assign(std::size(kAddedHeaders), fDelimiter);
                }
            } else {
                // The delimiter is written even if no amount follows, which keeps later cells
                // under their headings. read() answers for the row judged last, so nothing may be
                // judged between that and this call.
                fCells += fDelimiter;
                // A blank cell of a converted row gets a blank new one.
                if (converted && converted->prices[c.price] && fJudge.read(c.slot)) {
                    const auto [units, decimals] = fJudge.newAmount(*converted, c);
                    fCell.clear();
                    appendAmount(fCell, units, decimals, fMark);
                    csv::appendCell(fCells, fCell, fDelimiter, false);
                }
                if (c.index == fBeginning.byPlace.back().index) {
                    fCells += fDelimiter;
                    if (converted)
                        fCells += fNewRateCells[pair];
                }
            }
            fOutput.put(fCells);
        }
        // The rest of the record, with its own line ending.
        fOutput.put(data.substr(at, r.end - at));
        return;
    }
    // Replacing: each converted cell, and the rate cell where there is one, in the order they stand.
    for (std::size_t i = 0; i < r.cells && i < r.fields.size(); ++i) {
        const auto c = std::find_if(fBeginning.byPlace.begin(), fBeginning.byPlace.end(), [&](const Converted& x) { return x.index == i; });
        // Where rateByName() holds, the rate cell is left as it stands.
        const bool rate = fBeginning.rateIndex == i && !fJudge.rateByName();
        if (c == fBeginning.byPlace.end() && !rate)
            continue;
        const Field& f = r.fields[i];
        std::string text;
        if (rate) {
            // The rate cell is taken as raw bytes in the list's encoding, so its new text skips
            // the conversion from UTF-8 that price cells need below.
            csv::fieldValue(data, f, fScratch);
            text = fJudge.newRateCell(fScratch, converted->rates.second);
        } else {
            // A cell that was not read is passed over without moving `at`, so the next put copies
            // it unchanged.
            if (!fJudge.read(c->slot))
                continue;
            // The new cell keeps the old one's form, whose text was read as UTF-8.
            text = fJudge.newCell(*converted, *c);
            if (fBeginning.dialect.encoding.encoding == Encoding::Windows1252) {
                std::string utf8 = std::move(text);
                // A moved-from string may still hold anything, and the call below appends to it.
                text.clear();
                appendUtf8AsWindows1252(text, utf8);
            }
        }
        fOutput.put(data.substr(at, f.begin - at));
        fCell.clear();
        // A cell that stood in quotes gets them again, even if its new text would not need them.
        csv::appendCell(fCell, text, fDelimiter, f.quoted);
        fOutput.put(fCell);
        at = f.end;
    }
    fOutput.put(data.substr(at, r.end - at));
}

} // namespace kv::prices
