#pragma once

// What the fuzz targets that edit a text share, with a widget or without one: the reading of
// the input as actions and the expectations on a text edit.  QtCore alone.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace fuzzqt {

// The input bytes one at a time; 0 once they are used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
    bool more() const { return fPos < fSize; }
    std::uint8_t next() { return fPos < fSize ? fData[fPos++] : 0; }
    // A position within a text of the given length.
    int position(qsizetype length) { return next() % static_cast<int>(length + 1); }

private:
    const std::uint8_t* fData;
    std::size_t fSize;
    std::size_t fPos = 0;
};

// text with [sel.first, sel.second) replaced by insert, as typing and pasting do.
inline QString replaced(const QString& text, std::pair<int, int> sel, const QString& insert)
{
    return text.left(sel.first) + insert + text.mid(sel.second);
}

inline constexpr char kNumberCharacters[] = "0123456789.,+-";

// What a key that types the characters of `typed` may do to a number field: nothing, or put
// some of them, in their order, in the place of the selection (each character is judged on
// its own), and then only characters that belong in a number.
inline bool typedOrRefused(const QString& before, std::pair<int, int> sel, const QString& typed, const QString& after)
{
    if (after == before)
        return true;
    const QString head = before.left(sel.first);
    const QString tail = before.mid(sel.second);
    if (after.size() < head.size() + tail.size() || !after.startsWith(head) || !after.endsWith(tail))
        return false;
    const QString inserted = after.mid(head.size(), after.size() - head.size() - tail.size());
    qsizetype next = 0;
    for (const QChar c : inserted) {
        if (!QString::fromLatin1(kNumberCharacters).contains(c))
            return false;
        next = typed.indexOf(c, next);
        if (next < 0)
            return false;
        ++next;
    }
    return true;
}

// Short texts for the clipboard, mostly pieces of numbers.
inline QString pasteText(Bytes& in)
{
    static const char alphabet[] = "0123456789.,-+ eEx";
    QString s;
    for (int n = in.next() % 9; n > 0; --n)
        s += QChar::fromLatin1(alphabet[in.next() % (sizeof alphabet - 1)]);
    return s;
}

} // namespace fuzzqt
