// Any bytes as a worksheet's XML and as an OpenDocument spreadsheet's content: read without edits
// they must come back byte for byte, or be refused with an Error; read with an edit in every cell
// and at every row's end, with the formula caches dropped, XML that was read must come out as XML
// that reads again.  For OpenDocument the edits are those of the conversion: every used column
// replaced (splitting cells repeated over several), cells appended after the last used column
// (splitting the empty ones there), and the column definitions extended.  The source hands the
// bytes over in pieces whose size the input picks, so that tags, entities and UTF-8 sequences are
// cut at every place.

#include "fuzz/Check.h"

#include "pricelist/PriceList.h"
#include "pricelist/SheetCells.h"
#include "pricelist/SheetXml.h"

#include <cstdint>

using namespace fuzzref;
using namespace kv::prices::sheet;

namespace {

// Runs `pass` over `xml` in pieces of `piece` bytes; what it writes goes to `out`.
void run(WorksheetPass pass, std::string_view xml, std::size_t piece, std::string& out)
{
    kv::prices::MemorySource source(xml, piece);
    pass.read = [&](char* buffer, std::size_t size) { return source.read(buffer, size); };
    pass.write = [&](std::string_view bytes) { out += bytes; };
    pass.run();
}

// The same promises for an OpenDocument spreadsheet's content.
void checkContent(std::string_view xml, std::size_t piece)
{
    WorksheetPass read;
    read.markup = Markup::OpenDocument;
    std::string copied;
    try {
        run(read, xml, piece, copied);
    } catch (const kv::prices::Error&) {
        return;
    }
    if (copied != xml)
        fail("content read without edits, " + escaped(xml) + " came back as " + escaped(copied));
    OpenDocumentCells cells;
    WorksheetPass edit = read;
    edit.dropCachedValues = true;
    edit.onColumns = [](int, int columns) { return OpenDocumentCells::columnsReaching(columns, columns + 1); };
    edit.onRow = [&](const Row& r, std::vector<Edit>& edits) {
        int last = 0;
        for (const Cell& c : r.cells) {
            last = std::max(last, cells.lastUsedColumn(c));
            // Every column of a few, not a repeat's thousands.
            if (cells.lastUsedColumn(c) > 0 && !c.formula && c.repeat <= 4)
                for (int column = c.column; column < c.column + c.repeat; column += 2)
                    cells.replace(r, c, column, {column % 4 == 1, "1.5<&>"}, edits);
        }
        cells.append(r, last, {{true, "-0.26", r.cells.empty() ? nullptr : &r.cells.front()}, {false, "a&b"}}, edits);
    };
    std::string edited;
    try {
        run(edit, xml, piece, edited);
    } catch (const kv::prices::Error& e) {
        fail("content edits refused where the reading was not: " + std::string(e.what()) + " for " + escaped(xml));
    }
    std::string again;
    try {
        run(read, edited, piece, again);
    } catch (const kv::prices::Error& e) {
        fail("edited content does not read again: " + std::string(e.what()) + ": " + escaped(edited));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size % 3 == 0 ? SIZE_MAX : 1 + size % 13;
    checkContent(xml, piece);
    std::string copied;
    try {
        run({}, xml, piece, copied);
    } catch (const kv::prices::Error&) {
        return 0;
    }
    if (copied != xml)
        fail("read without edits, " + escaped(xml) + " came back as " + escaped(copied));
    WorksheetPass edit;
    edit.dropCachedValues = true;
    edit.onDimension = [](std::string_view ref) { return std::string(ref) + ":A1"; };
    edit.onRow = [](const Row& r, std::vector<Edit>& edits) {
        for (const Cell& c : r.cells)
            if (!c.formula && c.contentEnd > c.contentBegin)
                edits.push_back({c.contentBegin, c.contentEnd, "<v>1&amp;</v>"});
        if (!r.empty)
            edits.push_back({r.contentEnd, r.contentEnd, startTag("c", {{"r", "A" + std::to_string(r.number)}}, true)});
    };
    std::string edited;
    try {
        run(edit, xml, piece, edited);
    } catch (const kv::prices::Error& e) {
        fail("edits refused where the reading was not: " + std::string(e.what()) + " for " + escaped(xml));
    }
    std::string again;
    try {
        run({}, edited, piece, again);
    } catch (const kv::prices::Error& e) {
        fail("edited XML does not read again: " + std::string(e.what()) + ": " + escaped(edited));
    }
    return 0;
}
