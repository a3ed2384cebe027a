// Any bytes as a price list: read and written without a conversion they must come back byte for
// byte, or be refused with an Error; converted through their first column they must not crash.
// The source hands them over in pieces whose size the input picks, so the reading's refills,
// the UTF-16 code units and the quotes are cut at every place.

#include "fuzz/Check.h"

#include "pricelist/PriceList.h"

#include <cstdint>

using namespace fuzzref;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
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
    options.priceColumn = kv::prices::Column::parse("1");
    options.replace = size % 2 == 0;
    kv::prices::MemorySource source(list, piece);
    kv::prices::MemorySink sink;
    try {
        kv::prices::convertList(source, sink, options);
    } catch (const kv::prices::Error&) {
    }
    return 0;
}
