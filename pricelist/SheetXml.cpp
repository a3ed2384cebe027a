/*
 * Streams one sheet's XML through expat and writes it out again byte for byte, except where a
 * callback of the pass asks for an edit. Offsets in the input tie everything together: handlers
 * note where elements begin and end, edit() and copyTo() write up to those offsets, and the buffer
 * keeps what is not yet written or belongs to the open row. Cells gather into a row, the row goes
 * to onRow when it closes, and its edits are applied in ascending order. The number readers
 * further down work on decimal digits rather than floating point, so rounding is exact.
 */
#include "pricelist/SheetXml.h"

#include "pricelist/PriceList.h"

#include <algorithm>
#include <exception>
#include <expat.h>
#include <memory>

namespace kv::prices::sheet {

namespace {

// Elements are matched without their prefix, so "x:row" and "row" are treated alike.
std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

Attributes attributesOf(const XML_Char** atts)
{
    // Expat hands over names and values in turn, ended by a null, and only for the length of the
    // handler's call, hence the copies.
    Attributes list;
    for (; atts[0]; atts += 2)
        list.emplace_back(atts[0], atts[1]);
    return list;
}

// The state of one pass: the bytes read and not yet written, the row being read, and the
// elements open around the parser.
class Splicer {
public:
    // The pass is held by reference and must outlive the Splicer. Naming UTF-8 here overrides
    // whatever encoding the XML declaration states.
    Splicer(const WorksheetPass& pass) : fPass(pass), fParser(XML_ParserCreate("UTF-8"), XML_ParserFree)
    {
        XML_SetUserData(fParser.get(), this);
        XML_SetElementHandler(fParser.get(), &Splicer::onStart, &Splicer::onEnd);
        XML_SetCharacterDataHandler(fParser.get(), &Splicer::onText);
    }

    // Returns the number of edits made, which also counts edits of a pass that has no `write`.
    std::uint64_t run()
    {
        char block[1 << 16];
        bool first = true;
        while (true) {
            const std::size_t n = fPass.read(block, sizeof block);
            // FF FE and FE FF are the byte order marks of UTF-16. The UTF-8 mark starts with EF
            // and passes.
            if (first && n >= 2 && (block[0] == '\xFF' || block[0] == '\xFE'))
                throw Error("Das Tabellenblatt ist nicht in UTF-8 gespeichert.");
            first = false;
            // The block must be in the buffer before it is parsed, because the handlers look up
            // its bytes by offset during XML_Parse. The empty last block tells expat that the
            // input is complete, so elements left open are reported.
            fBuffer.append(block, n);
            const XML_Status status = XML_Parse(fParser.get(), block, static_cast<int>(n), n == 0);
            // Checked before the status: stopping the parser makes XML_Parse fail too, and the
            // handler's own exception would be hidden behind a general XML error.
            if (fFailure)
                std::rethrow_exception(fFailure);
            if (status != XML_STATUS_OK)
                throw Error("Das Tabellenblatt ist kein lesbares XML (Zeile " +
                            std::to_string(XML_GetCurrentLineNumber(fParser.get())) + ": " +
                            XML_ErrorString(XML_GetErrorCode(fParser.get())) + ").");
            // An open row stays in the buffer from its first byte, so this limit bounds the memory
            // a single row can take.
            if (fInRow && fBase + fBuffer.size() - fRow.begin > kMaxRowBytes)
                throw Error("Zeile " + std::to_string(fRow.number) + " des Tabellenblatts ist länger als 4 MiB.");
            // The column definitions are held until the first row, where more may be added.
            if (fColumnsPending && fBase + fBuffer.size() - fCopied > kMaxRowBytes)
                throw Error("Die Spaltenangaben des Tabellenblatts sind länger als 4 MiB.");
            if (n == 0)
                break;
        }
        // What follows the last element's end, such as a closing line break, is written here.
        copyTo(fBase + fBuffer.size());
        return fEdits;
    }

private:
    // What a handler throws (an Error of a row, a cancel) must not unwind through the parser's C
    // code: it is kept, the parser stopped, and run() throws it once XML_Parse has returned.
    template <class Handler>
    static void guarded(void* self, Handler&& handler)
    {
        auto* s = static_cast<Splicer*>(self);
        // Expat may still deliver an event after it is stopped, such as the end of an empty
        // element; the first failure is kept and nothing more is handled.
        if (s->fFailure)
            return;
        try {
            handler(*s);
        } catch (...) {
            s->fFailure = std::current_exception();
            XML_StopParser(s->fParser.get(), XML_FALSE);
        }
    }
    static void onStart(void* self, const XML_Char* name, const XML_Char** atts)
    {
        guarded(self, [&](Splicer& s) { s.start(name, atts); });
    }
    static void onEnd(void* self, const XML_Char* name)
    {
        guarded(self, [&](Splicer& s) { s.end(name); });
    }
    static void onText(void* self, const XML_Char* text, int length)
    {
        // Expat may deliver one text in several pieces, for instance around an entity or at a
        // block's end, so each piece is appended.
        guarded(self, [&](Splicer& s) {
            if (s.fCollecting || s.fInParagraph)
                s.fCell.value.append(text, static_cast<std::size_t>(length));
        });
    }

    // Offsets count from the start of the whole input, not of the block. At the end event of an
    // empty element such as <c/> the byte count is 0 and both functions give the offset just after
    // the tag.
    std::uint64_t position() const { return static_cast<std::uint64_t>(XML_GetCurrentByteIndex(fParser.get())); }
    std::uint64_t eventEnd() const { return position() + static_cast<std::uint64_t>(XML_GetCurrentByteCount(fParser.get())); }

    void start(std::string_view name, const XML_Char** atts)
    {
        if (fPass.markup == Markup::OpenDocument)
            return startContent(name, atts);
        const std::string_view local = localName(name);
        // A copy: the list of open elements grows below.
        const std::string parent = fOpen.empty() ? std::string() : fOpen.back();
        fOpen.emplace_back(local);
        if (local == "dimension" && parent == "worksheet" && !fInRow && fPass.onDimension) {
            Attributes attributes = attributesOf(atts);
            for (auto& [key, value] : attributes)
                if (key == "ref")
                    value = fPass.onDimension(value);
            // The tag is written in the form it had, since an end tag may still follow in the
            // input.
            const std::string_view bytes = this->bytes(position(), eventEnd());
            edit({position(), eventEnd(), startTag(name, attributes, bytes.ends_with("/>"))});
        } else if (local == "col" && parent == "cols") {
            // Only collected here; onColumnWidths gets the whole list when <cols> ends.
            fColumnWidths.push_back(attributesOf(atts));
        } else if (local == "sheetData" && parent == "worksheet" && !fColumnWidthsSeen && fPass.onColumnWidths) {
            // No <cols> came before the rows, so a whole one is put in front of <sheetData>, under
            // the same prefix: "x:sheetData" leads to "x:cols".
            const std::string prefix(name.substr(0, name.size() - local.size()));
            if (const std::string added = columnWidths(prefix, fPass.onColumnWidths({})); !added.empty())
                edit({position(), position(), "<" + prefix + "cols>" + added + "</" + prefix + "cols>"});
        } else if (local == "row" && parent == "sheetData") {
            beginRow(name, atts);
            // A row without `r` follows the one before it: after row 7 comes 8. An `r` that is no
            // number gives 0.
            std::uint64_t number = fRowNumber + 1;
            for (const auto& [key, value] : fRow.attributes)
                if (key == "r")
                    number = scaledDecimal(value, 0).value_or(0);
            fRow.number = fRowNumber = number;
        } else if (local == "c" && parent == "row" && fInRow) {
            beginCell(name, atts);
            // Cells may be left out of a row, so the reference decides the column: "C5" is column
            // 3, and a cell after it without a reference is column 4.
            const std::optional<CellRef> ref = readReference(fCell.attribute("r"));
            fCell.column = fColumn = ref ? ref->column : fColumn + 1;
        } else if (parent == "c" && local == "f") {
            fCell.formula = true;
        } else if (parent == "c" && local == "v") {
            // The value's range takes in the <v> tags themselves, so emptying it removes the
            // element. The end set here holds for <v/> and is moved on when a closing tag comes.
            fCell.valueBegin = position();
            fCell.valueEnd = eventEnd();
            fCollecting = true;
        } else if (local == "t" && parent == "is") {
            // Inline text stands in <is><t> or, with formatting, in the <is><r><t> of several
            // runs, whose texts are joined. The parent checks leave out the phonetic text in
            // <rPh>.
            fCollecting = true;
        } else if (local == "t" && parent == "r" && fOpen.size() >= 3 && fOpen[fOpen.size() - 3] == "is") {
            fCollecting = true;
        }
    }

    void end(std::string_view name)
    {
        if (fPass.markup == Markup::OpenDocument)
            return endContent(name);
        const std::string_view local = localName(name);
        // Popped first, so that fOpen.back() is the parent in the checks below. A byte count of 0
        // marks an element written as one empty tag.
        fOpen.pop_back();
        const bool closingTag = XML_GetCurrentByteCount(fParser.get()) > 0;
        fCollecting = false;
        if (local == "v" && fOpen.size() >= 1 && fOpen.back() == "c" && closingTag) {
            fCell.valueEnd = eventEnd();
        } else if (local == "c" && fInRow && !fOpen.empty() && fOpen.back() == "row") {
            endCell(closingTag);
        } else if (local == "row" && fInRow && !fOpen.empty() && fOpen.back() == "sheetData") {
            endRow(closingTag);
        } else if (local == "cols" && fOpen.size() == 1 && fPass.onColumnWidths) {
            fColumnWidthsSeen = true;
            // Only the root is still open here. The added <col> elements go just before the
            // closing tag, behind the existing ones.
            const std::string added = columnWidths(std::string(name.substr(0, name.size() - local.size())), fPass.onColumnWidths(fColumnWidths));
            if (!added.empty() && closingTag)
                edit({position(), position(), added});
            copyTo(eventEnd());
        } else if (!fInRow) {
            // Outside a row the bytes can go out at each element's end; within one they wait for
            // endRow(), whose edits may reach back to the row's start.
            copyTo(eventEnd());
        }
    }

    // An OpenDocument spreadsheet's content: rows and cells by position, counted through their
    // repeats; a row's depth tells its cells from those of a table inside one of them.  A sheet is
    // a table of the spreadsheet, never one that markup nests inside another sheet's rows.
    void startContent(std::string_view name, const XML_Char** atts)
    {
        const std::string_view local = localName(name);
        fOpen.emplace_back(local);
        const std::size_t depth = fOpen.size();
        const std::string_view parent = depth >= 2 ? std::string_view(fOpen[depth - 2]) : std::string_view();
        // The last entry of fOpen is this table itself, so the search covers only the elements
        // around it.
        if (local == "table" && parent == "spreadsheet" && std::find(fOpen.begin(), fOpen.end() - 1, "table") == fOpen.end() - 1) {
            ++fSheet;
            fRowNumber = 0;
            fColumnsPending = true;
            fColumnsDefined = 0;
            fColumnsEnd = 0;
            if (fPass.onSheet)
                fPass.onSheet(attributeIn(atts, "table:name"));
        } else if (local == "table-column" && fColumnsPending) {
            // The cap keeps the sum from overflowing however many repeats the definitions claim.
            fColumnsDefined = std::min(fColumnsDefined + repeatIn(atts, "table:number-columns-repeated", kLastColumn), 4 * kLastColumn);
            fColumnsEnd = eventEnd();
        } else if (local == "table-row" && !fInRow && fSheet >= 0) {
            // Must come before beginRow(): added column definitions belong in front of the first
            // row. Later rows of the sheet find nothing pending.
            columnsDefined(position());
            beginRow(name, atts);
            fRowDepth = depth;
            fRow.sheet = fSheet;
            fRow.number = fRowNumber + 1;
            fRow.repeat = static_cast<std::uint64_t>(repeatIn(atts, "table:number-rows-repeated", 1 << 20));
            // After row 4, an element repeated 3 times has number 5 and stands for rows 5 to 7;
            // the next one is row 8.
            fRowNumber += fRow.repeat;
        } else if ((local == "table-cell" || local == "covered-table-cell") && fInRow && depth == fRowDepth + 1) {
            beginCell(name, atts);
            // fColumn is the last column covered so far: after column 2, a cell repeated 3 times
            // starts at 3, and the next cell at 6.
            fCell.column = fColumn + 1;
            fCell.repeat = repeatIn(atts, "table:number-columns-repeated", kLastColumn);
            fColumn = std::min(fColumn + fCell.repeat, 4 * kLastColumn);
            fCell.formula = !fCell.attribute("table:formula").empty();
            fParagraphs = 0;
        } else if ((local == "p" || local == "h") && fInRow && depth == fRowDepth + 2) {
            // The value's range runs from the first paragraph's start to the last one's end, and
            // their texts are joined by line breaks.
            if (fParagraphs++ == 0)
                fCell.valueBegin = position();
            else
                fCell.value += '\n';
            fCell.valueEnd = eventEnd();
            fInParagraph = true;
        } else if (fInParagraph && local == "s") {
            // OpenDocument writes runs of spaces as <text:s text:c="3"/>, one space where the
            // count is missing; the cap bounds the text a single element can add.
            fCell.value.append(static_cast<std::size_t>(repeatIn(atts, "text:c", kMaxRowBytes)), ' ');
        } else if (fInParagraph && local == "tab") {
            fCell.value += '\t';
        } else if (fInParagraph && local == "line-break") {
            fCell.value += '\n';
        }
    }

    void endContent(std::string_view name)
    {
        const std::string_view local = localName(name);
        fOpen.pop_back();
        // Depths here are taken after the pop, hence one less than startContent() compared: a
        // paragraph's end is at fRowDepth + 1, a cell's at fRowDepth, the row's at fRowDepth - 1.
        const std::size_t depth = fOpen.size();
        const bool closingTag = XML_GetCurrentByteCount(fParser.get()) > 0;
        if ((local == "p" || local == "h") && fInParagraph && depth == fRowDepth + 1) {
            fInParagraph = false;
            if (closingTag)
                fCell.valueEnd = eventEnd();
        } else if (local == "table-column" && fColumnsPending && closingTag) {
            fColumnsEnd = eventEnd();
        } else if ((local == "table-cell" || local == "covered-table-cell") && fInRow && depth == fRowDepth) {
            endCell(closingTag);
        } else if (local == "table-row" && fInRow && depth == fRowDepth - 1) {
            endRow(closingTag);
        } else if (local == "table" && fColumnsPending && !fInRow) {
            // A sheet without rows still gets its added columns, at the latest before its closing
            // tag.
            columnsDefined(position());
        }
        // While definitions are pending nothing is copied, because the insertion after the last of
        // them would lie in front of bytes already written, and edit() refuses that.
        if (!fInRow && !fColumnsPending)
            copyTo(eventEnd());
    }

    static std::string_view attributeIn(const XML_Char** atts, std::string_view wanted)
    {
        for (; atts[0]; atts += 2)
            if (wanted == atts[0])
                return atts[1];
        return {};
    }

    // A count of repeats, 1 where it is missing or unreadable, at most `most`.
    static int repeatIn(const XML_Char** atts, std::string_view name, int most)
    {
        const auto count = scaledDecimal(attributeIn(atts, name), 0);
        return count && *count >= 1 ? static_cast<int>(std::min<std::int64_t>(*count, most)) : 1;
    }

    // The sheet's column definitions end before its first row (or its end, at `at`): those that
    // onColumns adds go after the last of them.
    void columnsDefined(std::uint64_t at)
    {
        if (!fColumnsPending)
            return;
        fColumnsPending = false;
        if (!fPass.onColumns)
            return;
        std::string added = fPass.onColumns(fSheet, fColumnsDefined);
        // fColumnsEnd is 0 where the sheet has no definitions; the added ones then go in at `at`.
        if (!added.empty())
            edit({fColumnsEnd ? fColumnsEnd : at, fColumnsEnd ? fColumnsEnd : at, std::move(added)});
    }

    void beginRow(std::string_view name, const XML_Char** atts)
    {
        fInRow = true;
        fRow = Row{};
        fRow.name = name;
        fRow.attributes = attributesOf(atts);
        fRow.begin = position();
        fRow.contentBegin = eventEnd();
        fColumn = 0;
    }

    void beginCell(std::string_view name, const XML_Char** atts)
    {
        fCell = Cell{};
        fCell.name = name;
        fCell.attributes = attributesOf(atts);
        fCell.begin = position();
        // These ends hold for an empty tag and are moved on by endCell() when a closing tag comes.
        fCell.contentBegin = fCell.contentEnd = fCell.end = eventEnd();
    }

    void endCell(bool closingTag)
    {
        if (closingTag) {
            fCell.contentEnd = position();
            fCell.end = eventEnd();
        }
        // fCell is moved from here and only usable again after beginCell() has reset it.
        fRow.cells.push_back(std::move(fCell));
    }

    void endRow(bool closingTag)
    {
        // A row written as <row/> has no inside to insert into: contentBegin, contentEnd and end
        // are then the same offset, and `empty` tells the callback so.
        fRow.empty = !closingTag;
        fRow.contentEnd = closingTag ? position() : fRow.contentBegin;
        fRow.end = closingTag ? eventEnd() : fRow.contentBegin;
        fRow.xml = bytes(fRow.begin, fRow.end);
        std::vector<Edit> edits;
        if (fPass.onRow)
            fPass.onRow(fRow, edits);
        // Runs after onRow, on the row as it was read. An edit of onRow over the same bytes of a
        // formula cell would overlap these and be refused by edit().
        if (fPass.dropCachedValues)
            for (const Cell& c : fRow.cells)
                if (c.formula)
                    dropCache(c, edits);
        // At the same start an insertion sorts before a replacement. The other way round, the
        // replacement would move fCopied past the insertion's place.
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
            return a.begin < b.begin || (a.begin == b.begin && a.end < b.end);
        });
        for (Edit& e : edits)
            edit(std::move(e));
        // Cleared only after the edits, so that copyTo() kept the row's bytes in the buffer while
        // they were applied.
        fInRow = false;
        copyTo(fRow.end);
    }

    void dropCache(const Cell& c, std::vector<Edit>& edits) const
    {
        if (fPass.markup == Markup::OpenDocument) {
            static const std::string_view kCached[] = {"office:value-type", "calcext:value-type", "office:value",
                                                       "office:date-value", "office:time-value", "office:boolean-value",
                                                       "office:string-value", "office:currency"};
            Attributes kept = c.attributes;
            std::erase_if(kept, [](const auto& a) { return std::find(std::begin(kCached), std::end(kCached), a.first) != std::end(kCached); });
            // Only the start tag is replaced, with the formula and style attributes kept and an
            // empty tag staying empty. The cell's paragraphs are removed by the separate edit
            // below, which starts no earlier than this one ends.
            if (kept.size() != c.attributes.size())
                edits.push_back({c.begin, c.contentBegin, startTag(c.name, kept, c.end == c.contentBegin)});
        }
        if (c.valueEnd > c.valueBegin)
            edits.push_back({c.valueBegin, c.valueEnd, {}});
    }

    // `from` must not lie before fBase. The view points into the buffer and holds only until that
    // is next changed.
    std::string_view bytes(std::uint64_t from, std::uint64_t to) const
    {
        return std::string_view(fBuffer).substr(from - fBase, to - from);
    }

    // Writes the bytes up to `to`, then `e.text` in place of the bytes up to e.end.
    void edit(Edit e)
    {
        // Edits must come in ascending order without overlap; one may start exactly where the last
        // ended. Without `write` the edit is still checked and counted.
        if (e.begin < fCopied || e.end < e.begin)
            throw Error("Interner Fehler: Änderungen am Tabellenblatt überlappen sich.");
        copyTo(e.begin);
        if (fPass.write)
            fPass.write(e.text);
        fCopied = e.end;
        ++fEdits;
    }

    static std::string columnWidths(const std::string& prefix, const std::vector<Attributes>& columns)
    {
        std::string text;
        for (const Attributes& a : columns)
            text += startTag(prefix + "col", a, true);
        return text;
    }

    void copyTo(std::uint64_t to)
    {
        if (to > fCopied && fPass.write)
            fPass.write(bytes(fCopied, to));
        // An offset already passed writes nothing and never moves fCopied back, so callers may ask
        // for the same end twice.
        fCopied = std::max(fCopied, to);
        // What lies before the row being read is no longer needed.
        const std::uint64_t keep = fInRow ? std::min(fCopied, fRow.begin) : fCopied;
        // Erasing moves the rest of the buffer down, so it waits until more than 64 KiB can go
        // instead of running for each element.
        if (keep - fBase > (1u << 16)) {
            fBuffer.erase(0, keep - fBase);
            fBase = keep;
        }
    }

    const WorksheetPass& fPass;
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> fParser;
    std::exception_ptr fFailure;
    // The bytes from offset fBase on; those before fCopied are written.
    std::string fBuffer;
    // Never greater than fCopied: only written bytes are dropped.
    std::uint64_t fBase = 0;
    std::uint64_t fCopied = 0;
    std::uint64_t fEdits = 0;
    // Local names of the open elements, the root first.
    std::vector<std::string> fOpen;
    bool fInRow = false;
    bool fCollecting = false;
    Row fRow;
    // OpenDocument: the sheet being read (-1 before the first), its columns defined and where
    // their definitions end while they are still being read, the depth of the row's element, the
    // paragraphs of the cell.
    int fSheet = -1;
    bool fColumnsPending = false;
    int fColumnsDefined = 0;
    std::uint64_t fColumnsEnd = 0;
    std::size_t fRowDepth = 0;
    int fParagraphs = 0;
    bool fInParagraph = false;
    Cell fCell;
    // SpreadsheetML: the <col> elements of <cols>, and whether it has ended.
    std::vector<Attributes> fColumnWidths;
    bool fColumnWidthsSeen = false;
    std::uint64_t fRowNumber = 0;
    // The last column covered by the cells of the row read so far, 0 at its start.
    int fColumn = 0;
};

} // namespace

std::string columnLetters(int column)
{
    std::string letters;
    // Letters count from 1 with no zero digit, hence the column - 1: 28 gives 'B' and leaves 1,
    // which gives 'A', so "AB"; 26 is "Z". Zero or less gives an empty text.
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters;
}

// Takes one cell's reference, with or without dollar signs: "$AB$12" is column 1 * 26 + 2 = 28,
// row 12. Small letters, ranges, a missing part and row 0 give nothing.
std::optional<CellRef> readReference(std::string_view reference)
{
    std::size_t i = reference.starts_with('$') ? 1 : 0;
    CellRef ref;
    const std::size_t lettersBegin = i;
    for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
        ref.column = ref.column * 26 + (reference[i] - 'A' + 1);
        // Checked at each letter, as the row is at each digit, so a long text is refused before
        // the number can overflow.
        if (ref.column > kLastColumn)
            return {};
    }
    if (i == lettersBegin)
        return {};
    i += i < reference.size() && reference[i] == '$';
    const std::size_t digitsBegin = i;
    for (; i < reference.size() && reference[i] >= '0' && reference[i] <= '9'; ++i) {
        ref.row = ref.row * 10 + static_cast<std::uint64_t>(reference[i] - '0');
        if (ref.row > 1'048'576)
            return {};
    }
    if (i == digitsBegin || i != reference.size() || ref.row == 0)
        return {};
    return ref;
}

namespace {

// A number as stored, as its digits without leading zeros and how many of them stand before the
// decimal point (negative for 0.00…); no digits for zero.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    // The value is 0.digits times ten to the power of `point`: "12.5" has digits 125 and point 2,
    // "0.05" has digits 5 and point -1.
    long point = 0;
};

// The whole text must be a number: no digits, an exponent without digits or anything after the
// number, even a space, gives nothing.
std::optional<DecimalDigits> decimalDigits(std::string_view text)
{
    DecimalDigits d;
    std::size_t i = 0;
    d.negative = i < text.size() && text[i] == '-';
    i += i < text.size() && (text[i] == '-' || text[i] == '+');
    std::string& digits = d.digits;
    long& point = d.point;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            point += !seenPoint;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits.empty())
        return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool down = i < text.size() && text[i] == '-';
        i += i < text.size() && (text[i] == '-' || text[i] == '+');
        long exponent = 0;
        const std::size_t begin = i;
        // Capped at each digit so that a long exponent cannot overflow. "1.5E-3" has digits 15 and
        // point 1 - 3 = -2, which is 0.0015.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
        if (i == begin)
            return {};
        point += down ? -exponent : exponent;
    }
    if (i != text.size())
        return {};
    // Leading zeros go and the point moves with them. A text of zeros alone finds no other digit
    // and loses them all.
    const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, zeros);
    point -= static_cast<long>(zeros);
    return d;
}

} // namespace

// Counts the decimals after rounding to 15 significant digits, which hides the tail of a binary
// fraction: "9.9900000000000002" becomes digits 999 with point 1, so 2 decimals.
std::optional<int> storedDecimals(std::string_view text)
{
    constexpr std::size_t kSignificant = 15;
    auto d = decimalDigits(text);
    if (!d)
        return {};
    std::string& digits = d->digits;
    if (digits.size() > kSignificant) {
        const bool up = digits[kSignificant] >= '5';
        digits.resize(kSignificant);
        // 0.99999999999999999 is 1.
        for (std::size_t i = kSignificant; up && i-- > 0;) {
            // The carry runs leftwards through the nines. Where it passes the first digit, a 1 is
            // put in front and the point moves up by one.
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++d->point;
            }
        }
    }
    digits.erase(std::min(digits.find_last_not_of('0') + 1, digits.size()));
    // Whole numbers with trailing zeros come out negative and count as 0: "1200" is digits 12 with
    // point 4. The upper bound keeps the cast to int in range.
    return static_cast<int>(std::clamp(static_cast<long>(digits.size()) - d->point, 0L, 1000L));
}

// Gives the number in units of its last decimal kept, halves rounded away from zero: "9.995" with
// 2 decimals keeps 999, the next digit 5 makes it 1000, and "-9.995" gives -1000.
std::optional<std::int64_t> scaledDecimal(std::string_view text, int decimals)
{
    constexpr std::size_t kMaxDigits = 17;
    const auto parsed = decimalDigits(text);
    if (!parsed)
        return {};
    const bool negative = parsed->negative;
    const std::string& digits = parsed->digits;
    const long point = parsed->point;
    if (digits.empty())
        return 0;
    // The digits before the place kept, and the first one after it deciding the rounding.
    const long kept = point + decimals;
    // Seventeen digits, rounded up or not, fit into 64 bits; a longer result is refused rather
    // than cut.
    if (kept > static_cast<long>(kMaxDigits))
        return {};
    std::int64_t units = 0;
    // Places beyond the stored digits count as zeros: "12" with 2 decimals gives 1200.
    for (long d = 0; d < kept; ++d)
        units = units * 10 + (d < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(d)] - '0' : 0);
    // `kept` may be 0, where the first digit alone decides: "0.005" with 2 decimals gives 1. Below
    // 0 the value is less than half a unit and stays 0.
    if (kept >= 0 && kept < static_cast<long>(digits.size()) && digits[static_cast<std::size_t>(kept)] >= '5')
        ++units;
    return negative ? -units : units;
}

// Fit for both text and attributes; the apostrophe may stay because startTag() puts values in
// double quotes.
std::string xmlEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Takes values as plain text, as expat has decoded them, and escapes them again; passing escaped
// ones would escape them twice.
std::string startTag(std::string_view name, const Attributes& attributes, bool empty)
{
    std::string tag = "<" + std::string(name);
    for (const auto& [key, value] : attributes)
        tag += " " + key + "=\"" + xmlEscaped(value) + "\"";
    return tag + (empty ? "/>" : ">");
}

std::string_view Cell::attribute(std::string_view wanted) const
{
    for (const auto& [key, value] : attributes)
        if (key == wanted)
            return value;
    // A missing attribute and one with an empty value look the same to the caller.
    return {};
}

std::uint64_t WorksheetPass::run() const
{
    // Each run gets its own Splicer and so starts with a fresh parser, buffer and count.
    return Splicer(*this).run();
}

} // namespace kv::prices::sheet
