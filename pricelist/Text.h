#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The encodings of the files price lists come in, and the conversions a list's reading needs:
// cells to UTF-8 for reading them, and UTF-16 to and from UTF-8 as a stream.
namespace kv::prices {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

struct TextEncoding {
    Encoding encoding = Encoding::Utf8;
    // Whether the file begins with a byte order mark; the output keeps it.
    bool bom = false;
    bool operator==(const TextEncoding&) const = default;
};

// The byte order mark of each encoding; empty for Windows-1252.
std::string_view byteOrderMark(Encoding encoding);

// The encoding of a file that begins with `beginning`: a byte order mark decides, otherwise
// UTF-8 where `beginning` holds more well-formed UTF-8 sequences beyond ASCII than bytes that
// are none (a sequence cut off at its end counts as well-formed unless `complete`): a UTF-8 list
// with a stray byte stays UTF-8.  Windows-1252 where the stray bytes are as many or more.
TextEncoding detectEncoding(std::string_view beginning, bool complete);
// Whether `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);
// A column name as names are compared: without blanks around, every kind of space a plain one,
// letters and a combining accent after them composed ("a" U+0308 is "ä"), ASCII and Latin-1
// letters in lower case.  UTF-8 in, UTF-8 out.
std::string nameKey(std::string_view utf8);
// The encoding named as users write it: "utf-8", "UTF8", "utf-16le", "utf-16be",
// "windows-1252", "cp1252" (any case); empty for anything else.
std::optional<Encoding> encodingNamed(std::string_view name);
// The encoding's usual name: "UTF-8", "UTF-16LE", "UTF-16BE", "Windows-1252".
std::string_view encodingName(Encoding encoding);

// Appends `text` from Windows-1252 to `out` as UTF-8; the five bytes the code page leaves
// undefined become U+FFFD.
void appendWindows1252AsUtf8(std::string& out, std::string_view text);
// Appends UTF-8 `text` to `out` in Windows-1252, the way back of appendWindows1252AsUtf8; a
// character the code page lacks becomes "?".
void appendUtf8AsWindows1252(std::string& out, std::string_view text);

// UTF-16 in chunks of any size to UTF-8, for the reading of a UTF-16 file.  A code unit cut at a
// chunk's end waits for the next chunk.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : fBigEndian(bigEndian) {}
    // Appends the characters of `bytes` to `out`.  Returns false for broken UTF-16: a lone
    // surrogate.
    bool decode(std::string_view bytes, std::string& out);
    // False where the input ended inside a code unit or a surrogate pair.
    bool finish() const { return fHeldBytes == 0 && fHighSurrogate == 0; }

private:
    bool fBigEndian;
    unsigned char fHeld[1] = {};
    int fHeldBytes = 0;
    unsigned fHighSurrogate = 0;
};

// UTF-8 in chunks of any size to UTF-16, for the writing of a UTF-16 file.  The input is valid
// UTF-8 (what Utf16Decoder made, and ASCII); a sequence cut at a chunk's end waits for the next.
class Utf16Encoder {
public:
    explicit Utf16Encoder(bool bigEndian) : fBigEndian(bigEndian) {}
    void encode(std::string_view utf8, std::string& out);

private:
    void put(unsigned unit, std::string& out) const;
    bool fBigEndian;
    unsigned char fHeld[4] = {};
    int fHeldBytes = 0;
};

} // namespace kv::prices
