// Any bytes as a worksheet's XML: read without edits they must come back byte for byte, or be
// refused with an Error; read with an edit in every cell and at every row's end, with the formula
// caches dropped, XML that was read must come out as XML that reads again.  The source hands the
// bytes over in pieces whose size the input picks, so that tags, entities and UTF-8 sequences are
// cut at every place.

#include "fuzz/Check.h"

#include "pricelist/PriceList.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size % 3 == 0 ? SIZE_MAX : 1 + size % 13;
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
