#include "pricelist/PriceList.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kv::prices {

namespace {

// Reads and writes go in blocks of this size.
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::string_view kAddedHeaders[] = {"Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"};

std::string tooLong(std::uint64_t line)
{
    return "Der Datensatz ab Zeile " + std::to_string(line) +
           " ist länger als 1 MiB (ein Anführungszeichen, das nie geschlossen wird?).";
}

// A field as it stands in the buffer: [begin, end) including its quotes; for a quoted field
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
    // Line feeds within the record, its own ending included.
    std::uint64_t newlines = 0;
    // The first fields, as many as the scan was asked for.
    std::vector<Field> fields;
};

enum class Scan { Complete, Incomplete, Unclosed };

// Finds the record that begins at `begin` in `data` with RFC 4180 quoting: a field that begins
// with a quote runs to the quote that is not doubled, any other quote is a character.  Keeps
// the first `wanted` fields.  Incomplete where the record may go on past the data (unless
// `atEnd`); Unclosed where a quote opened and the data ended.
Scan scanRecord(std::string_view data, std::size_t begin, bool atEnd, char delimiter, std::size_t wanted, Record& r)
{
    const char* const base = data.data();
    const char* const end = base + data.size();
    const char* s = base + begin;
    r.begin = begin;
    r.fields.clear();
    r.newlines = 0;
    while (true) {
        const char* f = s;
        Field field{static_cast<std::size_t>(s - base), 0, 0, false};
        if (s < end && *s == '"') {
            const char* q = s + 1;
            while (true) {
                q = static_cast<const char*>(std::memchr(q, '"', end - q));
                if (!q)
                    return atEnd ? Scan::Unclosed : Scan::Incomplete;
                if (q + 1 == end && !atEnd)
                    return Scan::Incomplete;
                if (q + 1 < end && q[1] == '"') {
                    q += 2;
                    continue;
                }
                break;
            }
            r.newlines += std::count(s, q, '\n');
            field.quoted = true;
            field.close = q - base;
            f = q + 1;
        } else if (r.fields.size() >= wanted) {
            // No field of the rest is wanted: the record ends at the next line feed unless a
            // quote comes first.
            const char* nl = static_cast<const char*>(std::memchr(s, '\n', end - s));
            const char* limit = nl ? nl : end;
            if (!std::memchr(s, '"', limit - s)) {
                if (!nl && !atEnd)
                    return Scan::Incomplete;
                f = limit;
            }
        }
        while (f < end && *f != delimiter && *f != '\n')
            ++f;
        if (f == end && !atEnd)
            return Scan::Incomplete;
        const bool lineEnd = f == end || *f == '\n';
        const std::size_t contentEnd = lineEnd && f > base + begin && f[-1] == '\r' && f - 1 >= s ? f - 1 - base : f - base;
        field.end = lineEnd ? contentEnd : f - base;
        if (field.quoted && field.end <= field.close)
            field.end = field.close + 1;
        if (r.fields.size() < wanted)
            r.fields.push_back(field);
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

// The field's text: without its quotes, doubled quotes single.
void fieldValue(std::string_view data, const Field& f, std::string& out)
{
    out.clear();
    if (!f.quoted) {
        out.assign(data.substr(f.begin, f.end - f.begin));
        return;
    }
    for (std::size_t i = f.begin + 1; i < f.close; ++i) {
        out += data[i];
        if (data[i] == '"')
            ++i;
    }
    out.append(data.substr(f.close + 1, f.end - f.close - 1));
}

void appendCell(std::string& out, std::string_view text, char delimiter, bool quote)
{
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

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The position after the first `count` records of `data` by their quotes alone (a line feed
// ends a record where the quotes before it are even), to find the header before its delimiter
// is known; npos where they are not all within `data`.
std::size_t afterRecords(std::string_view data, int count)
{
    std::size_t pos = 0;
    bool quoteOpen = false;
    for (; count > 0 && pos < data.size(); ++pos) {
        if (data[pos] == '"')
            quoteOpen = !quoteOpen;
        else if (data[pos] == '\n' && !quoteOpen)
            --count;
    }
    return count == 0 ? pos : std::string_view::npos;
}

// The delimiter the header row at `begin` uses most outside quotes; ';' where it has none.
char detectDelimiter(std::string_view data, std::size_t begin)
{
    constexpr char kCandidates[] = {';', '\t', ',', '|'};
    std::size_t counts[4] = {};
    bool quoteOpen = false;
    for (std::size_t i = begin; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '"')
            quoteOpen = !quoteOpen;
        else if (!quoteOpen && c == '\n')
            break;
        else if (!quoteOpen)
            for (int k = 0; k < 4; ++k)
                counts[k] += c == kCandidates[k];
    }
    const auto best = std::max_element(std::begin(counts), std::end(counts));
    return *best == 0 ? ';' : kCandidates[best - counts];
}

// The source's bytes, decoded from UTF-16 where the file is, in a window that holds at least
// one whole record.
class Input {
public:
    Input(ByteSource& source, const Options& options, const Hooks& hooks)
        : fSource(source), fHooks(hooks)
    {
        static_assert(kProbeBytes <= kBlockBytes);
        std::size_t filled = 0;
        while (filled < kProbeBytes && !fRawEnd) {
            if (filled == fRawSize)
                growRaw(filled);
            filled += readRaw(fRaw.get() + filled, std::min(fRawSize, kProbeBytes) - filled);
        }
        const std::string_view probe(fRaw.get(), filled);
        if (probe.empty())
            throw Error("Die Eingabe ist leer.");
        if (options.encoding)
            encoding = {*options.encoding, probe.starts_with(byteOrderMark(*options.encoding))};
        else
            encoding = detectEncoding(probe, fRawEnd);
        if (encoding.encoding == Encoding::Utf16LE || encoding.encoding == Encoding::Utf16BE)
            fDecoder.emplace(encoding.encoding == Encoding::Utf16BE);
        const std::size_t bom = encoding.bom ? byteOrderMark(encoding.encoding).size() : 0;
        take(probe.substr(bom));
    }

    std::string_view data() const { return fData; }
    bool atEnd() const { return fRawEnd; }
    std::uint64_t bytesRead() const { return fBytesRead; }

    // Drops the bytes before `keep` and reads another block; false at the end.
    bool more(std::size_t& keep)
    {
        if (fRawEnd)
            return false;
        fData.erase(0, keep);
        keep = 0;
        const std::size_t n = readRaw(fRaw.get(), fRawSize);
        take({fRaw.get(), n});
        if (n == fRawSize && fRawSize < kBlockBytes)
            growRaw(0);
        return true;
    }

    TextEncoding encoding;

private:
    // Doubles the block the source's bytes arrive in, keeping its first `keep` bytes.  It starts
    // small, as most lists are, and grows to kBlockBytes while the source fills it.
    void growRaw(std::size_t keep)
    {
        const std::size_t size = fRawSize == 0 ? std::size_t{1} << 16 : std::min(2 * fRawSize, kBlockBytes);
        auto raw = std::make_unique_for_overwrite<char[]>(size);
        std::copy(fRaw.get(), fRaw.get() + keep, raw.get());
        fRaw = std::move(raw);
        fRawSize = size;
    }

    std::size_t readRaw(char* buffer, std::size_t size)
    {
        const std::size_t n = fSource.read(buffer, size);
        fBytesRead += n;
        fRawEnd = n == 0;
        if (fHooks.cancel && fHooks.cancel->load())
            throw Cancelled();
        return n;
    }

    void take(std::string_view raw)
    {
        const std::size_t before = fData.size();
        if (fDecoder) {
            if (!fDecoder->decode(raw, fData) || (fRawEnd && !fDecoder->finish()))
                throw Error("Die Eingabe ist keine Textdatei: fehlerhaftes " + std::string(encodingName(encoding.encoding)) + ".");
        } else {
            fData.append(raw);
        }
        if (std::memchr(fData.data() + before, 0, fData.size() - before))
            throw Error("Die Eingabe ist keine Textdatei: sie enthält NUL-Bytes.");
    }

    ByteSource& fSource;
    const Hooks& fHooks;
    std::optional<Utf16Decoder> fDecoder;
    // What the source delivered last, before its decoding.
    std::unique_ptr<char[]> fRaw;
    std::size_t fRawSize = 0;
    std::string fData;
    std::uint64_t fBytesRead = 0;
    bool fRawEnd = false;
};

// The sink behind a block buffer, encoding to UTF-16 where the file is.
class Output {
public:
    Output(ByteSink& sink, TextEncoding encoding) : fSink(sink)
    {
        if (encoding.encoding == Encoding::Utf16LE || encoding.encoding == Encoding::Utf16BE)
            fEncoder.emplace(encoding.encoding == Encoding::Utf16BE);
        if (encoding.bom)
            fSink.write(byteOrderMark(encoding.encoding));
    }

    void put(std::string_view bytes)
    {
        fBuffer += bytes;
        if (fBuffer.size() >= kBlockBytes)
            flush();
    }

    void flush()
    {
        if (fEncoder) {
            fEncoded.clear();
            fEncoder->encode(fBuffer, fEncoded);
            fSink.write(fEncoded);
        } else {
            fSink.write(fBuffer);
        }
        fBuffer.clear();
    }

private:
    ByteSink& fSink;
    std::optional<Utf16Encoder> fEncoder;
    std::string fBuffer;
    std::string fEncoded;
};

bool isAscii(std::string_view s)
{
    unsigned char any = 0;
    for (char c : s)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// A cell's text in UTF-8: a view of the data itself where it needs no change, else `out`.
std::string_view cellText(std::string_view data, const Field& f, Encoding encoding, std::string& scratch, std::string& out)
{
    const std::string_view raw = data.substr(f.begin, f.end - f.begin);
    const bool windows1252 = encoding == Encoding::Windows1252 && !isAscii(raw);
    if (!f.quoted && !windows1252)
        return raw;
    fieldValue(data, f, windows1252 ? scratch : out);
    if (windows1252) {
        out.clear();
        appendWindows1252AsUtf8(out, scratch);
    }
    return out;
}

// The index of `column` among the header's names.
std::size_t columnIndex(const Column& column, const std::vector<std::string>& names)
{
    if (column.number > 0) {
        if (static_cast<std::size_t>(column.number) > names.size())
            throw Error(column.describe() + " nicht gefunden: die Kopfzeile hat " + std::to_string(names.size()) + " Spalten.");
        return column.number - 1;
    }
    std::size_t found = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (trimmed(names[i]) != trimmed(column.name))
            continue;
        if (found != names.size())
            throw Error(column.describe() + " gibt es zweimal, als Spalte " + std::to_string(found + 1) + " und " +
                        std::to_string(i + 1) + "; die Nummer wählt eine.");
        found = i;
    }
    if (found == names.size()) {
        std::string list;
        for (const std::string& n : names)
            list += (list.empty() ? "" : ", ") + inQuotes(n);
        throw Error(column.describe() + " nicht gefunden; die Kopfzeile nennt " + list + ".");
    }
    return found;
}

// What the beginning of a list shows: its dialect, the header record and its names, and the
// columns the options name.
struct Beginning {
    Dialect dialect;
    Record header;
    std::uint64_t headerLine = 1;
    std::vector<std::string> columns;
    std::size_t priceIndex = 0;
    std::size_t rateIndex = 0;
};

// Reads the beginning from the input's first window, without reading on: the header must lie
// within it.  The decimal mark is the one most price cells in the window show.
Beginning readBeginning(const Input& input, const Options& options)
{
    Beginning b;
    b.dialect.encoding = input.encoding;
    const std::string_view data = input.data();
    const std::size_t headerGuess = afterRecords(data, options.headerSkip);
    if (headerGuess == std::string_view::npos || headerGuess == data.size())
        throw Error("Die Eingabe hat keine Kopfzeile" +
                    (options.headerSkip > 0 ? " nach " + std::to_string(options.headerSkip) + " Datensätzen." : std::string(".")));
    b.dialect.delimiter = options.delimiter.value_or(detectDelimiter(data, headerGuess));
    std::size_t pos = 0;
    for (int i = 0; i <= options.headerSkip; ++i) {
        switch (scanRecord(data, pos, input.atEnd(), b.dialect.delimiter, SIZE_MAX, b.header)) {
        case Scan::Complete:
            break;
        case Scan::Unclosed:
            throw Error("Das Anführungszeichen in Zeile " + std::to_string(b.headerLine) + " wird nie geschlossen.");
        case Scan::Incomplete:
            throw Error("Die Kopfzeile endet nicht im ersten MiB der Eingabe.");
        }
        if (i < options.headerSkip)
            b.headerLine += b.header.newlines;
        pos = b.header.end;
    }
    b.dialect.crlf = b.header.contentEnd + 1 < b.header.end;
    std::string scratch;
    std::string name;
    for (const Field& f : b.header.fields)
        b.columns.emplace_back(cellText(data, f, input.encoding.encoding, scratch, name));
    b.dialect.decimalMark = options.decimalMark.value_or(',');
    if (!options.priceColumn)
        return b;
    b.priceIndex = columnIndex(*options.priceColumn, b.columns);
    if (options.rateColumn) {
        b.rateIndex = columnIndex(*options.rateColumn, b.columns);
        if (b.rateIndex == b.priceIndex)
            throw Error("Preisspalte und Satzspalte sind dieselbe Spalte " + std::to_string(b.priceIndex + 1) + ".");
    }
    if (!options.decimalMark) {
        std::size_t commas = 0;
        std::size_t points = 0;
        std::string cell;
        Record row;
        for (std::size_t at = b.header.end;
             at < data.size() && scanRecord(data, at, input.atEnd(), b.dialect.delimiter, b.priceIndex + 1, row) == Scan::Complete;
             at = row.end) {
            if (row.fields.size() <= b.priceIndex)
                continue;
            const MarkEvidence m = markEvidence(cellText(data, row.fields[b.priceIndex], input.encoding.encoding, scratch, cell));
            commas += m == MarkEvidence::Comma;
            points += m == MarkEvidence::Point;
        }
        b.dialect.decimalMark = points > commas ? '.' : ',';
    }
    return b;
}

// The conversion of one list: reads records from the input's window, converts the rows and
// writes them with their bytes around the new cells.
class Conversion {
public:
    Conversion(Input& input, Output& output, const Options& options, const Hooks& hooks, const Beginning& b)
        : fInput(input), fOutput(output), fOptions(options), fHooks(hooks), fBeginning(b),
          fDelimiter(b.dialect.delimiter), fMark(b.dialect.decimalMark),
          fWanted(options.priceColumn ? std::max(b.priceIndex, options.rateColumn ? b.rateIndex : 0) + 1 : 0)
    {
        for (const VatRates& pair : options.pairs) {
            fNewRateCells.emplace_back(1, fDelimiter);
            appendCell(fNewRateCells.back(), rateText(pair.second, fMark), fDelimiter, false);
        }
    }

    // Ends the conversion after `rows` data rows, and where `prefix`, before a last record the
    // input's end cut off (a quote left open, no line ending): for a preview of a file's beginning.
    void stopAfter(std::uint64_t rows, bool prefix)
    {
        fMaxRows = rows;
        fPrefix = prefix;
    }

    Summary run()
    {
        Summary summary;
        summary.dialect = fBeginning.dialect;
        writeHeader();
        std::size_t pos = fBeginning.header.end;
        std::uint64_t line = fBeginning.headerLine + fBeginning.header.newlines;
        Record r;
        while (true) {
            const std::string_view data = fInput.data();
            if (pos == data.size() && fInput.atEnd())
                break;
            if (summary.converted + summary.skipped + summary.failed >= fMaxRows)
                break;
            const Scan scan = scanRecord(data, pos, fInput.atEnd(), fDelimiter, fWanted, r);
            if (fPrefix && (scan == Scan::Unclosed || (scan == Scan::Complete && r.end == data.size() && r.contentEnd == r.end)))
                break;
            switch (scan) {
            case Scan::Complete:
                if (r.end - r.begin > kMaxRecordBytes)
                    throw Error(tooLong(line));
                if (fOptions.priceColumn && r.contentEnd > r.begin)
                    count(summary, row(data, r, line));
                else
                    fOutput.put(data.substr(r.begin, r.end - r.begin));
                line += r.newlines;
                pos = r.end;
                break;
            case Scan::Unclosed:
                throw Error("Das Anführungszeichen in Zeile " + std::to_string(line) + " wird nie geschlossen.");
            case Scan::Incomplete:
                if (data.size() - pos > kMaxRecordBytes)
                    throw Error(tooLong(line));
                fInput.more(pos);
                if (fHooks.onProgress)
                    fHooks.onProgress({fInput.bytesRead(), summary.converted + summary.skipped + summary.failed});
                break;
            }
        }
        fOutput.flush();
        return summary;
    }

private:
    static void count(Summary& summary, RowResult::Outcome outcome)
    {
        switch (outcome) {
        case RowResult::Outcome::Converted:
            ++summary.converted;
            break;
        case RowResult::Outcome::Skipped:
            ++summary.skipped;
            break;
        case RowResult::Outcome::Failed:
            ++summary.failed;
            break;
        }
    }

    void writeHeader()
    {
        const std::string_view data = fInput.data();
        const Record& h = fBeginning.header;
        if (!fOptions.priceColumn || fOptions.replace) {
            fOutput.put(data.substr(0, h.end));
            return;
        }
        const std::size_t cut = h.fields[fBeginning.priceIndex].end;
        fOutput.put(data.substr(0, cut));
        fCells.clear();
        for (std::string_view name : kAddedHeaders) {
            fCells += fDelimiter;
            fCells += name;
        }
        fOutput.put(fCells);
        fOutput.put(data.substr(cut, h.end - cut));
    }

    // The row's outcome, and the record written with its new cells.
    RowResult::Outcome row(std::string_view data, const Record& r, std::uint64_t line)
    {
        RowResult result;
        result.line = line;
        const std::size_t price = fBeginning.priceIndex;
        const Encoding encoding = fBeginning.dialect.encoding.encoding;
        const auto fail = [&](std::string reason, std::size_t column) {
            result.outcome = RowResult::Outcome::Failed;
            result.reason = std::move(reason);
            if (column < r.fields.size())
                result.cell = cellText(data, r.fields[column], encoding, fScratch, fCell);
        };
        std::optional<std::size_t> pair;
        std::optional<Price> amount;
        std::string_view cell;
        if (r.fields.size() <= price) {
            fail("die Zeile hat keine Spalte " + std::to_string(price + 1), price);
        } else if (cell = cellText(data, r.fields[price], encoding, fScratch, fCell); isBlank(cell)) {
            result.outcome = RowResult::Outcome::Skipped;
        } else if (!(amount = readPrice(cell, fMark))) {
            fail("Betrag nicht lesbar", price);
        } else if (!fOptions.rateColumn) {
            pair = 0;
        } else if (r.fields.size() <= fBeginning.rateIndex) {
            fail("die Zeile hat keine Spalte " + std::to_string(fBeginning.rateIndex + 1), fBeginning.rateIndex);
        } else if (cell = cellText(data, r.fields[fBeginning.rateIndex], encoding, fScratch, fCell); isBlank(cell)) {
            result.outcome = RowResult::Outcome::Skipped;
        } else if (const auto rate = readRate(cell); !rate) {
            fail("Satz nicht lesbar", fBeginning.rateIndex);
        } else {
            const auto& pairs = fOptions.pairs;
            const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const VatRates& p) { return p.first == *rate; });
            if (found == pairs.end())
                result.outcome = RowResult::Outcome::Skipped;
            else
                pair = found - pairs.begin();
        }
        if (pair) {
            result.rates = fOptions.pairs[*pair];
            result.prices = kv::prices::convert(amount->units, amount->decimals, result.rates, fOptions.rule);
        }
        write(data, r, pair ? &result : nullptr, pair.value_or(0), amount);
        if (fHooks.onRow)
            fHooks.onRow(result);
        return result.outcome;
    }

    // The record with the new cells of `converted`, or with empty ones where it is null; a new
    // price cell in the form of `price`, the one read.
    void write(std::string_view data, const Record& r, const RowResult* converted, std::size_t pair,
               const std::optional<Price>& price)
    {
        const Field* priceField = r.fields.size() > fBeginning.priceIndex ? &r.fields[fBeginning.priceIndex] : nullptr;
        if (!priceField || (fOptions.replace && !converted)) {
            fOutput.put(data.substr(r.begin, r.end - r.begin));
            return;
        }
        if (!fOptions.replace) {
            fCells.clear();
            if (converted) {
                const Prices& p = converted->prices;
                fCells += fNewRateCells[pair];
                for (std::int64_t cents : {p.net, p.vat, p.newGross, p.difference}) {
                    fCells += fDelimiter;
                    // A comma as the mark in a comma-separated list must be quoted.
                    if (fDelimiter == fMark)
                        fCells += '"';
                    appendAmount(fCells, cents, p.decimals, fMark);
                    if (fDelimiter == fMark)
                        fCells += '"';
                }
            } else {
                fCells.assign(std::size(kAddedHeaders), fDelimiter);
            }
            fOutput.put(data.substr(r.begin, priceField->end - r.begin));
            fOutput.put(fCells);
            fOutput.put(data.substr(priceField->end, r.end - priceField->end));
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
        replacements[n].field = priceField;
        // The new cell keeps the old one's form, whose text was read as UTF-8.
        std::string priceCell = priceText(*price, amount, fMark);
        if (fBeginning.dialect.encoding.encoding == Encoding::Windows1252) {
            std::string utf8 = std::move(priceCell);
            priceCell.clear();
            appendUtf8AsWindows1252(priceCell, utf8);
        }
        appendCell(replacements[n++].text, priceCell, fDelimiter, priceField->quoted);
        if (fOptions.rateColumn) {
            const Field& f = r.fields[fBeginning.rateIndex];
            fieldValue(data, f, fScratch);
            replacements[n].field = &f;
            appendCell(replacements[n++].text, rewriteRate(fScratch, converted->rates.second, fMark), fDelimiter, f.quoted);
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
    // Each pair's new rate as a cell with the delimiter before it.
    std::vector<std::string> fNewRateCells;
    std::string fCells;
    std::string fCell;
    std::string fScratch;
};

// The records of a converted list's beginning as cells in UTF-8: the list read once more as the
// conversion reads its input, so that the preview shows what the file will hold.
std::vector<std::vector<std::string>> cellsOf(const std::string& bytes, const Beginning& b)
{
    Options reading;
    reading.encoding = b.dialect.encoding.encoding;
    MemorySource source(bytes);
    const Hooks none;
    Input input(source, reading, none);
    const std::string_view data = input.data();
    std::vector<std::vector<std::string>> rows;
    std::string scratch;
    std::string cell;
    Record r;
    for (std::size_t at = 0; at < data.size(); at = r.end) {
        if (scanRecord(data, at, true, b.dialect.delimiter, SIZE_MAX, r) != Scan::Complete)
            break;
        if (r.contentEnd == r.begin && at > 0)
            continue;
        auto& row = rows.emplace_back();
        for (const Field& f : r.fields)
            row.emplace_back(cellText(data, f, b.dialect.encoding.encoding, scratch, cell));
    }
    return rows;
}

} // namespace

Preview preview(std::string_view beginning, bool complete, const Options& options, std::size_t rows)
{
    check(options);
    beginning = beginning.substr(0, kProbeBytes);
    MemorySource source(beginning);
    Preview result;
    Hooks hooks;
    hooks.onRow = [&](const RowResult& row) { result.results.push_back(row); };
    Input input(source, options, hooks);
    const Beginning b = readBeginning(input, options);
    result.dialect = b.dialect;
    result.columns = b.columns;
    MemorySink sink;
    {
        Output output(sink, TextEncoding{input.encoding.encoding, false});
        Conversion conversion(input, output, options, hooks, b);
        conversion.stopAfter(rows, !complete || beginning.size() == kProbeBytes);
        conversion.run();
    }
    auto cells = cellsOf(sink.bytes, b);
    // Records before the header stay out of the table.
    cells.erase(cells.begin(), cells.begin() + std::min<std::size_t>(options.headerSkip, cells.size()));
    if (!cells.empty()) {
        result.header = std::move(cells.front());
        result.rows.assign(std::make_move_iterator(cells.begin() + 1), std::make_move_iterator(cells.end()));
    }
    if (options.priceColumn) {
        if (options.replace) {
            result.newColumns.push_back(b.priceIndex);
            if (options.rateColumn)
                result.newColumns.push_back(b.rateIndex);
        } else {
            for (std::size_t i = 1; i <= std::size(kAddedHeaders); ++i)
                result.newColumns.push_back(b.priceIndex + i);
        }
    }
    return result;
}

std::optional<PriceColumnGuess> likelyPriceColumn(const std::vector<std::string>& columns)
{
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return text;
    };
    // In the order of their likeliness: a list that names a gross and a net price is repriced
    // by its gross one, the price the customer sees.
    struct Kind {
        std::vector<std::string_view> words;
        AmountKind kind;
    };
    const Kind kinds[] = {
        {{"brutto", "vk"}, AmountKind::Gross},
        {{"preis", "betrag", "price"}, AmountKind::Gross},
        {{"netto"}, AmountKind::Net},
    };
    for (const auto& [words, kind] : kinds)
        for (std::size_t i = 0; i < columns.size(); ++i)
            for (std::string_view word : words)
                if (const std::string name = lower(columns[i]); name.find(word) != std::string::npos) {
                    // "Preis netto" is a price, but a net one.
                    const bool net = name.find("netto") != std::string::npos && name.find("brutto") == std::string::npos;
                    return PriceColumnGuess{i, net ? AmountKind::Net : kind};
                }
    return std::nullopt;
}

Column Column::parse(std::string_view text)
{
    const bool digits = !text.empty() && text.size() <= 6 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(std::string(text)) : 0;
    if (number > 0)
        return {{}, number};
    return {std::string(text), 0};
}

std::string Column::describe() const
{
    return number > 0 ? "Spalte " + std::to_string(number) : "Spalte " + inQuotes(name);
}

void check(const Options& options)
{
    if (options.pairs.empty())
        throw Error("Kein Satzpaar angegeben.");
    if (options.rule.keep == Keep::Gross && !options.rule.endings.empty())
        throw Error("Preisendungen gibt es nur für neue Bruttopreise beim Halten des Nettobetrags: --endung passt nicht zu --halten brutto.");
    if (options.pairs.size() > 1 && !options.rateColumn)
        throw Error("Mehrere Satzpaare brauchen die Spalte mit dem Satz jeder Zeile (--satzspalte).");
    for (std::size_t i = 0; i < options.pairs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (options.pairs[i].first == options.pairs[j].first)
                throw Error("Zwei Satzpaare gehen vom selben Satz aus: " + ratesText(options.pairs[j]) + " und " +
                            ratesText(options.pairs[i]) + ".");
    if (options.headerSkip < 0)
        throw Error("Die Zahl der Datensätze vor der Kopfzeile ist negativ.");
}

std::string inQuotes(std::string_view text)
{
    return "\u201E" + std::string(text) + "\u201C";
}

std::size_t MemorySource::read(char* buffer, std::size_t size)
{
    const std::size_t n = std::min({size, fPiece, fRest.size()});
    std::memcpy(buffer, fRest.data(), n);
    fRest.remove_prefix(n);
    return n;
}

Inspection inspect(std::string_view beginning, const Options& options)
{
    MemorySource source(beginning.substr(0, kProbeBytes));
    const Hooks none;
    const Input input(source, options, none);
    Beginning b = readBeginning(input, options);
    return {b.dialect, std::move(b.columns)};
}

Summary convert(ByteSource& in, ByteSink& out, const Options& options, const Hooks& hooks)
{
    check(options);
    Input input(in, options, hooks);
    const Beginning beginning = readBeginning(input, options);
    Output output(out, input.encoding);
    return Conversion(input, output, options, hooks, beginning).run();
}

} // namespace kv::prices
