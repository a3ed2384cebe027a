// Any bytes as a price list: read and written without a conversion they must come back byte for
// byte, or be refused with an Error; converted through their first column they must not crash.
// The source hands them over in pieces whose size the input picks, so the reading's refills,
// the UTF-16 code units and the quotes are cut at every place.
// The input's first line is also a price cell for both decimal marks: written again in its own
// form, a price must read back as the same amount in the same form, and the window's reading of
// it must give the same value wherever it takes the same decimal mark.

#include "fuzz/Check.h"

#include "pricelist/Amounts.h"
#include "pricelist/PriceList.h"
#include "tools/NumText.h"

#include <cstdint>

using namespace fuzzref;

namespace {

void checkPriceCell(std::string_view cell, char mark)
{
    const auto price = kv::prices::readPrice(cell, mark);
    if (!price)
        return;
    const std::string written = kv::prices::priceText(*price, price->units, mark);
    const auto again = kv::prices::readPrice(written, mark);
    if (!again || again->units != price->units || again->decimals != price->decimals)
        fail("the price " + escaped(cell) + " written again as " + escaped(written) + " reads otherwise");
    const kv::AmountForm& form = again->form;
    // Zero shows no sign, brackets or minus, whatever the cell showed; the number keeps its form.
    const bool same = price->units == 0 ? form.grouping == price->form.grouping
                                              && form.decimalMark == price->form.decimalMark
                                              && form.wholeEuros == price->form.wholeEuros
                                        : form == price->form;
    if (!same)
        fail("the price " + escaped(cell) + " written again as " + escaped(written) + " changes its form");

    const auto window = kv::readAmountText(cell, 0);
    if (!window || window->form.decimalMark != price->form.decimalMark)
        return;
    long double scale = 1;
    for (int i = 0; i < price->decimals; ++i)
        scale *= 10;
    const auto value = kv::readNumber(cell);
    if (!value || *value != static_cast<long double>(price->units) / scale)
        fail("the price " + escaped(cell) + " reads with the mark " + std::string(1, mark) + " as "
             + std::to_string(price->units) + " units of " + std::to_string(price->decimals)
             + " decimals, in the window otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    const std::string_view firstLine = list.substr(0, list.find('\n'));
    for (const char mark : {',', '.'})
        checkPriceCell(firstLine, mark);
    const std::size_t piece = size % 3 == 0 ? SIZE_MAX : 1 + size % 7;
    kv::prices::Options options;
    options.headerSkip = static_cast<int>(size % 5 == 0);
    {
        kv::prices::MemorySource source(list, piece);
        kv::prices::MemorySink sink;
        try {
            kv::prices::convertList(source, sink, options);
            if (sink.bytes != list)
                fail("read and written unconverted, " + escaped(list) + " came back as " + escaped(sink.bytes));
        } catch (const kv::prices::Error&) {
        }
    }
    options.priceColumns = {kv::prices::Column::parse("1")};
    options.replace = size % 2 == 0;
    kv::prices::MemorySource source(list, piece);
    kv::prices::MemorySink sink;
    try {
        kv::prices::convertList(source, sink, options);
    } catch (const kv::prices::Error&) {
    }
    return 0;
}
