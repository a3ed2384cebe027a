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
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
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
    if (column.number > 0) {
        if (static_cast<std::size_t>(column.number) > names.size())
            throw Error(column.describe() + " nicht gefunden: " + (header ? "die Kopfzeile hat " : "die erste Zeile hat ") +
                        std::to_string(names.size()) + " Spalten.");
        return column.number - 1;
    }
    const std::string wanted = nameKey(column.name);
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
    std::size_t nearestDistance = wanted.size() / 3 + 2;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (list.empty() ? "" : ", ") + inQuotes(names[i]);
        const std::string key = nameKey(names[i]);
        const bool within = !wanted.empty() && !key.empty() &&
                            (key.find(wanted) != std::string::npos || wanted.find(key) != std::string::npos);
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

// Whether a heading names the rates of the rows: "MwSt", "USt", "Steuersatz", "tax_rate", "VAT".
bool namesRates(const std::string& name)
{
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
        i = j + 1;
    }
    return false;
}

} // namespace

Beginning readBeginning(const Input& input, const Options& options)
{
    Beginning b;
    b.dialect.encoding = input.encoding;
    const std::string_view data = input.data();
    b.syntax.newline = csv::detectNewline(data);
    // Excel's "sep=;" line names the delimiter; it stays in the file, before the header.
    const csv::SepLine sep = csv::sepLine(data);
    const std::size_t headerGuess = afterRecords(data, sep.length, options.headerSkip, b.syntax.newline);
    if (headerGuess == std::string_view::npos || headerGuess == data.size())
        throw Error("Die Eingabe hat keine " + std::string(options.header ? "Kopfzeile" : "Datenzeile") +
                    (options.headerSkip > 0 ? " nach " + std::to_string(options.headerSkip) + " Datensätzen." : std::string(".")));
    b.syntax.delimiter = options.delimiter.value_or(
        sep.delimiter != 0 ? sep.delimiter : csv::detectDelimiter(data, headerGuess, input.atEnd(), b.syntax.newline));
    b.dialect.delimiter = b.syntax.delimiter;
    std::size_t pos = sep.length;
    std::uint64_t line = 1 + (sep.length > 0);
    Record record;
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
    b.dialect.crlf = record.contentEnd + 1 < record.end;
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
        b.header.begin = b.header.contentEnd = b.header.end = pos;
        b.dataLine = line;
        for (std::size_t i = 1; i <= record.cells; ++i)
            b.columns.push_back("Spalte " + std::to_string(i));
    }
    b.dialect.decimalMark = options.decimalMark.value_or(b.syntax.delimiter == ',' ? '.' : ',');
    if (!options.priceColumn)
        return b;
    b.priceIndex = columnIndex(*options.priceColumn, b.columns, options.header);
    if (options.rateColumn) {
        b.rateIndex = columnIndex(*options.rateColumn, b.columns, options.header);
        if (b.rateIndex == b.priceIndex)
            throw Error("Preisspalte und Satzspalte sind dieselbe Spalte " + std::to_string(b.priceIndex + 1) + ".");
    } else if (options.header) {
        for (std::size_t i = 0; i < b.columns.size() && !b.unusedRateIndex; ++i)
            if (i != b.priceIndex && namesRates(b.columns[i]))
                b.unusedRateIndex = i;
    }
    if (options.header) {
        const std::string_view heading = b.columns[b.priceIndex];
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
        for (std::size_t at = b.header.end;
             at < data.size() && csv::scanRecord(data, at, input.atEnd(), b.syntax, b.priceIndex + 1, row) == Scan::Complete;
             at = row.end) {
            if (row.fields.size() <= b.priceIndex)
                continue;
            const std::string_view text = csv::cellText(data, row.fields[b.priceIndex], input.encoding.encoding, scratch, cell);
            const MarkEvidence m = markEvidence(text);
            commas += m == MarkEvidence::Comma;
            points += m == MarkEvidence::Point;
        }
        if (commas != points)
            b.dialect.decimalMark = commas > points ? ',' : '.';
    }
    return b;
}

Conversion::Conversion(Input& input, Output& output, const Options& options, const Hooks& hooks, const Beginning& b)
    : fInput(input), fOutput(output), fOptions(options), fHooks(hooks), fBeginning(b), fDelimiter(b.syntax.delimiter),
      fMark(b.dialect.decimalMark),
      fWanted(options.priceColumn
                  ? std::max({b.priceIndex, options.rateColumn ? b.rateIndex : 0, b.unusedRateIndex.value_or(0)}) + 1
                  : 0)
{
    for (const VatRates& pair : options.pairs) {
        fNewRateCells.emplace_back(1, fDelimiter);
        csv::appendCell(fNewRateCells.back(), rateText(pair.second, fMark), fDelimiter, false);
    }
}

void Conversion::stopAfter(std::uint64_t rows, bool prefix)
{
    fMaxRows = rows;
    fPrefix = prefix;
}

Report Conversion::run()
{
    Report report;
    report.dialect = fBeginning.dialect;
    report.warnings = fBeginning.warnings;
    report.doubtful = !report.warnings.empty();
    if (!fOptions.priceColumn)
        fOutput.release();
    writeHeader();
    std::size_t pos = fBeginning.header.end;
    std::uint64_t line = fBeginning.dataLine;
    const auto rows = [&] { return report.converted + report.skipped() + report.failed(); };
    Record r;
    while (true) {
        const std::string_view data = fInput.data();
        if (pos == data.size() && fInput.atEnd())
            break;
        if (rows() >= fMaxRows)
            break;
        const Scan scan = csv::scanRecord(data, pos, fInput.atEnd(), fBeginning.syntax, fWanted, r);
        if (fPrefix && (scan == Scan::Unclosed || (scan == Scan::Complete && r.end == data.size() && r.contentEnd == r.end)))
            break;
        switch (scan) {
        case Scan::Complete:
            if (r.end - r.begin > kMaxRecordBytes)
                throw Error(tooLong(line));
            if (fOptions.priceColumn && r.contentEnd > r.begin)
                report.count(row(data, r, line));
            else
                fOutput.put(data.substr(r.begin, r.end - r.begin));
            line += r.newlines;
            pos = r.end;
            break;
        case Scan::Unclosed:
            throw Error(unclosed(line + r.newlines));
        case Scan::Incomplete:
            if (data.size() - pos > kMaxRecordBytes)
                throw Error(tooLong(line));
            fInput.more(pos);
            if (fHooks.onProgress)
                fHooks.onProgress({fInput.bytesRead(), rows()});
            break;
        }
    }
    fOutput.finish();
    if (fDisagreeing > 0) {
        report.doubtful = true;
        report.warnings.push_back("Die Spalte " + inQuotes(fBeginning.columns[*fBeginning.unusedRateIndex]) +
                                  " nennt wohl die Sätze der Zeilen, ist aber nicht als Satzspalte gewählt: in " +
                                  counted(fDisagreeing, "Zeile", "Zeilen") + " (die erste: Zeile " +
                                  std::to_string(fFirstDisagreeing) +
                                  ") steht dort ein anderer Satz als der, von dem umgerechnet wurde.");
    } else if (fBeginning.unusedRateIndex) {
        report.warnings.push_back("Die Spalte " + inQuotes(fBeginning.columns[*fBeginning.unusedRateIndex]) +
                                  " nennt wohl die Sätze der Zeilen, ist aber nicht als Satzspalte gewählt.");
    }
    return report;
}

void Conversion::writeHeader()
{
    const std::string_view data = fInput.data();
    const Record& h = fBeginning.header;
    if (!fOptions.priceColumn || fOptions.replace || !fOptions.header) {
        fOutput.put(data.substr(0, h.end));
        return;
    }
    const std::size_t cut = h.fields[fBeginning.priceIndex].end;
    fOutput.put(data.substr(0, cut));
    fCells.clear();
    for (std::string_view name : kAddedHeaders) {
        fCells += fDelimiter;
        csv::appendCell(fCells, name, fDelimiter, false);
    }
    fOutput.put(fCells);
    fOutput.put(data.substr(cut, h.end - cut));
}

RowResult Conversion::row(std::string_view data, const Record& r, std::uint64_t line)
{
    RowResult result;
    result.line = line;
    const std::size_t price = fBeginning.priceIndex;
    const Encoding encoding = fBeginning.dialect.encoding.encoding;
    const auto skip = [&](Reason reason) {
        result.outcome = RowResult::Outcome::Skipped;
        result.reason = reason;
    };
    const auto fail = [&](Reason reason, std::string_view cell) {
        result.outcome = RowResult::Outcome::Failed;
        result.reason = reason;
        result.cell = cell;
        // A stray byte in a UTF-8 list reads as no character at all.
        if (encoding == Encoding::Utf8 && !isUtf8(cell))
            result.detail = "ein Zeichen ist kein UTF-8; ist die Datei in Windows-1252? Dann die Kodierung angeben";
    };
    std::optional<std::size_t> pair;
    std::optional<Price> amount;
    std::string_view cell;
    // A record over several lines is named with the line it ends on: a stray quote may have
    // joined rows that were meant apart.
    const auto lines = [&] {
        const std::uint64_t last = line + r.newlines - (r.end > r.contentEnd ? 1 : 0);
        return last > line ? "; der Datensatz reicht bis Zeile " + std::to_string(last) : std::string();
    };
    if (r.strayQuote) {
        result.outcome = RowResult::Outcome::Failed;
        result.reason = Reason::StrayQuote;
        result.detail = "ein Anführungszeichen schließt, wo die Zelle weitergeht" + lines();
    } else if (r.cells != fBeginning.cells) {
        result.outcome = RowResult::Outcome::Failed;
        result.reason = Reason::CellCount;
        result.detail = counted(r.cells, "Zelle", "Zellen") + " statt " + std::to_string(fBeginning.cells) + lines();
    } else if (cell = csv::cellText(data, r.fields[price], encoding, fScratch, fCell); isBlank(cell)) {
        skip(Reason::BlankPrice);
    } else if (!(amount = readPrice(cell, fMark))) {
        fail(Reason::UnreadablePrice, cell);
    } else if (!fOptions.rateColumn) {
        pair = 0;
    } else if (cell = csv::cellText(data, r.fields[fBeginning.rateIndex], encoding, fScratch, fCell); isBlank(cell)) {
        skip(Reason::BlankRate);
    } else if (const auto rate = readRate(cell); !rate) {
        fail(Reason::UnreadableRate, cell);
    } else {
        result.oldRate = *rate;
        const auto& pairs = fOptions.pairs;
        const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const VatRates& p) { return p.first == *rate; });
        if (found == pairs.end())
            skip(Reason::OtherRate);
        else
            pair = found - pairs.begin();
    }
    if (pair) {
        result.rates = fOptions.pairs[*pair];
        result.oldRate = result.rates.first;
        result.prices = kv::prices::convert(amount->units, amount->decimals, result.rates, fOptions.rule);
        fOutput.release();
        checkUnusedRate(data, r, result);
    }
    write(data, r, pair ? &result : nullptr, pair.value_or(0), amount);
    if (fHooks.onRow)
        fHooks.onRow(result);
    return result;
}

void Conversion::checkUnusedRate(std::string_view data, const Record& r, const RowResult& result)
{
    if (!fBeginning.unusedRateIndex)
        return;
    const std::string_view cell =
        csv::cellText(data, r.fields[*fBeginning.unusedRateIndex], fBeginning.dialect.encoding.encoding, fScratch, fCell);
    const auto rate = readRate(cell);
    if (rate && *rate != result.rates.first && fDisagreeing++ == 0)
        fFirstDisagreeing = result.line;
}

void Conversion::write(std::string_view data, const Record& r, const RowResult* converted, std::size_t pair,
                       const std::optional<Price>& price)
{
    const bool whole = r.cells == fBeginning.cells && !r.strayQuote;
    if (!whole || (fOptions.replace && !converted)) {
        // A record whose cells do not match the header is copied as it stands: where its cells
        // belong is not known.
        fOutput.put(data.substr(r.begin, r.end - r.begin));
        return;
    }
    const Field& priceField = r.fields[fBeginning.priceIndex];
    if (!fOptions.replace) {
        fCells.clear();
        if (converted) {
            const Prices& p = converted->prices;
            fCells += fNewRateCells[pair];
            for (std::int64_t units : {p.net, p.vat, p.newGross, p.difference}) {
                fCells += fDelimiter;
                fCell.clear();
                appendAmount(fCell, units, p.decimals, fMark);
                csv::appendCell(fCells, fCell, fDelimiter, false);
            }
        } else {
            fCells.assign(std::size(kAddedHeaders), fDelimiter);
        }
        fOutput.put(data.substr(r.begin, priceField.end - r.begin));
        fOutput.put(fCells);
        fOutput.put(data.substr(priceField.end, r.end - priceField.end));
        return;
    }
    // Replacing: the price cell, and the rate cell where there is one, in the order they stand.
    struct Replacement {
        const Field* field;
        std::string text;
    };
    Replacement replacements[2];
    std::size_t n = 0;
    const Prices& p = converted->prices;
    const std::int64_t amount = fOptions.rule.column == AmountKind::Gross ? p.newGross : p.net;
    replacements[n].field = &priceField;
    // The new cell keeps the old one's form, whose text was read as UTF-8.
    std::string priceCell = priceText(*price, amount, fMark);
    if (fBeginning.dialect.encoding.encoding == Encoding::Windows1252) {
        std::string utf8 = std::move(priceCell);
        priceCell.clear();
        appendUtf8AsWindows1252(priceCell, utf8);
    }
    csv::appendCell(replacements[n++].text, priceCell, fDelimiter, priceField.quoted);
    if (fOptions.rateColumn) {
        const Field& f = r.fields[fBeginning.rateIndex];
        csv::fieldValue(data, f, fScratch);
        replacements[n].field = &f;
        csv::appendCell(replacements[n++].text, rewriteRate(fScratch, converted->rates.second, fMark), fDelimiter, f.quoted);
    }
    std::sort(replacements, replacements + n,
              [](const Replacement& a, const Replacement& b) { return a.field->begin < b.field->begin; });
    std::size_t at = r.begin;
    for (std::size_t i = 0; i < n; ++i) {
        fOutput.put(data.substr(at, replacements[i].field->begin - at));
        fOutput.put(replacements[i].text);
        at = replacements[i].field->end;
    }
    fOutput.put(data.substr(at, r.end - at));
}

} // namespace kv::prices
