#pragma once

#include "pricelist/PriceList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The bytes of a list on their way in and out: read in blocks into a window that holds at least
// one whole record, decoded from UTF-16 where the file is, and written through a block buffer,
// encoded back.
namespace kv::prices {

// Reads and writes go in blocks of this size.
inline constexpr std::size_t kBlockBytes = 1 << 20;

// The source's bytes, decoded from UTF-16 where the file is.
class Input {
public:
    // Reads the first kProbeBytes and decides the encoding (the options' one, or the one the
    // bytes show).  Throws Error for an empty input, a spreadsheet, NUL bytes and broken UTF-16.
    Input(ByteSource& source, const Options& options, const Hooks& hooks);

    std::string_view data() const { return fData; }
    bool atEnd() const { return fRawEnd; }
    std::uint64_t bytesRead() const { return fBytesRead; }

    // Drops the bytes before `keep` and reads another block; false at the end.
    bool more(std::size_t& keep);

    TextEncoding encoding;

private:
    void growRaw(std::size_t keep);
    std::size_t readRaw(char* buffer, std::size_t size);
    void take(std::string_view raw);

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

// The sink behind a block buffer, encoding to UTF-16 where the file is.  While held back, it
// keeps what it is given (up to kHeldBytes) instead of writing it, so that a run that converts
// nothing writes nothing where it can.
class Output {
public:
    Output(ByteSink& sink, TextEncoding encoding, bool holdBack = false);

    void put(std::string_view bytes)
    {
        fBuffer += bytes;
        if (fBuffer.size() >= (fHeld ? kHeldBytes : kBlockBytes))
            flush();
    }
    // Writes what was held back, and everything from now on.
    void release();
    // Writes the buffer, unless it is held back and below kHeldBytes.
    void flush();
    // Ends the output: writes what is left where it is released.
    void finish();

    static constexpr std::size_t kHeldBytes = 16 << 20;

private:
    void write();

    ByteSink& fSink;
    TextEncoding fEncoding;
    std::optional<Utf16Encoder> fEncoder;
    bool fHeld;
    bool fStarted = false;
    std::string fBuffer;
    std::string fEncoded;
};

} // namespace kv::prices
