// Any bytes as a price list: read and written without a conversion they must come back byte for
// byte, or be refused with an Error; converted through their first column they must not crash.
// The source hands them over in pieces whose size the input picks, so the reading's refills,
// the UTF-16 code units and the quotes are cut at every place.

#include "Check.h"

#include "PriceList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace fuzzref;

namespace {

class Pieces : public kv::prices::ByteSource {
public:
    Pieces(std::string_view bytes, std::size_t piece) : fRest(bytes), fPiece(piece) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t n = std::min({size, fPiece, fRest.size()});
        std::memcpy(buffer, fRest.data(), n);
        fRest.remove_prefix(n);
        return n;
    }

private:
    std::string_view fRest;
    std::size_t fPiece;
};

class Collected : public kv::prices::ByteSink {
public:
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size % 3 == 0 ? SIZE_MAX : 1 + size % 7;
    kv::prices::Options options;
    options.headerSkip = static_cast<int>(size % 5 == 0);
    {
        Pieces source(list, piece);
        Collected sink;
        try {
            kv::prices::convert(source, sink, options);
            if (sink.text != list)
                fail("read and written unconverted, " + escaped(list) + " came back as " + escaped(sink.text));
        } catch (const kv::prices::Error&) {
        }
    }
    options.priceColumn = kv::prices::Column::parse("1");
    options.replace = size % 2 == 0;
    Pieces source(list, piece);
    Collected sink;
    try {
        kv::prices::convert(source, sink, options);
    } catch (const kv::prices::Error&) {
    }
    return 0;
}
