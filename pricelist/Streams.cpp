#include "pricelist/Streams.h"

#include "pricelist/SheetKind.h"

#include <algorithm>
#include <cstring>

namespace kv::prices {

namespace {

// What to say where a file's first bytes show a spreadsheet, not a list; empty for a list.  A
// workbook in a file or on standard input goes to the workbook code before: one that gets here
// comes from a FIFO or a device, which a container read from its end cannot be read from.
std::string spreadsheetRefusal(std::string_view probe)
{
    if (probe.starts_with(kOleMagic))
        return "Die Eingabe ist eine Excel-Arbeitsmappe im alten Format (.xls). Bitte als .xlsx speichern und diese umrechnen.";
    if (!probe.starts_with(kZipMagic))
        return {};
    const std::string_view kind = probe.find("mimetypeapplication/vnd.oasis.opendocument.spreadsheet") != std::string_view::npos
                                      ? "eine OpenDocument-Tabelle (.ods)"
                                  : probe.find("xl/") != std::string_view::npos || probe.find("[Content_Types].xml") != std::string_view::npos
                                      ? "eine Excel-Arbeitsmappe (.xlsx)"
                                      : "ein ZIP-Archiv";
    return "Die Eingabe ist " + std::string(kind) +
           ". Eine Arbeitsmappe wird aus einer Datei oder von der Standardeingabe („-“) gelesen, nicht aus einer FIFO oder einem Gerät.";
}

} // namespace

Input::Input(ByteSource& source, const Options& options, const Hooks& hooks) : fSource(source), fHooks(hooks)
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
    if (const std::string refusal = spreadsheetRefusal(probe); !refusal.empty())
        throw Error(refusal);
    if (options.encoding)
        encoding = {*options.encoding, probe.starts_with(byteOrderMark(*options.encoding))};
    else
        encoding = detectEncoding(probe, fRawEnd);
    if (encoding.encoding == Encoding::Utf16LE || encoding.encoding == Encoding::Utf16BE)
        fDecoder.emplace(encoding.encoding == Encoding::Utf16BE);
    const std::size_t bom = encoding.bom ? byteOrderMark(encoding.encoding).size() : 0;
    take(probe.substr(bom));
}

bool Input::more(std::size_t& keep)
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

// Doubles the block the source's bytes arrive in, keeping its first `keep` bytes.  It starts
// small, as most lists are, and grows to kBlockBytes while the source fills it.
void Input::growRaw(std::size_t keep)
{
    const std::size_t size = fRawSize == 0 ? std::size_t{1} << 16 : std::min(2 * fRawSize, kBlockBytes);
    auto raw = std::make_unique_for_overwrite<char[]>(size);
    std::copy(fRaw.get(), fRaw.get() + keep, raw.get());
    fRaw = std::move(raw);
    fRawSize = size;
}

std::size_t Input::readRaw(char* buffer, std::size_t size)
{
    const std::size_t n = fSource.read(buffer, size);
    fBytesRead += n;
    fRawEnd = n == 0;
    if (fHooks.cancel && fHooks.cancel->load())
        throw Cancelled();
    return n;
}

void Input::take(std::string_view raw)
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

Output::Output(ByteSink& sink, TextEncoding encoding, bool holdBack) : fSink(sink), fEncoding(encoding), fHeld(holdBack)
{
    if (encoding.encoding == Encoding::Utf16LE || encoding.encoding == Encoding::Utf16BE)
        fEncoder.emplace(encoding.encoding == Encoding::Utf16BE);
}

void Output::release()
{
    if (!fHeld)
        return;
    fHeld = false;
    write();
}

void Output::flush()
{
    if (fHeld && fBuffer.size() < kHeldBytes)
        return;
    fHeld = false;
    write();
}

void Output::finish()
{
    if (!fHeld)
        write();
}

void Output::write()
{
    if (!fStarted && fEncoding.bom)
        fSink.write(byteOrderMark(fEncoding.encoding));
    fStarted = true;
    if (fEncoder) {
        fEncoded.clear();
        fEncoder->encode(fBuffer, fEncoded);
        fSink.write(fEncoded);
    } else {
        fSink.write(fBuffer);
    }
    fBuffer.clear();
}

} // namespace kv::prices
