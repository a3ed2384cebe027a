#pragma once

// What the widget fuzz targets share: the reading of the input as actions and the
// expectations on a text edit.  QtFuzz.cpp, linked into each of them, makes the application.

#include "controls/Edit2.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The selection as [start, end); the caret twice where nothing is selected.
inline std::pair<int, int> selectionOf(const QLineEdit& ed)
{
    if (ed.hasSelectedText())
        return {ed.selectionStart(), ed.selectionEnd()};
    return {ed.cursorPosition(), ed.cursorPosition()};
}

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

// Whether the ASCII character c comes from Ctrl and a letter rather than from a key of its
// own (Backspace, Tab, Return, Escape and Delete have theirs).
inline bool comesFromCtrl(char c)
{
    return c < 0x20 && c != '\b' && c != '\t' && c != '\r' && c != 0x1b;
}

// The key that brings c where comesFromCtrl(c): Ctrl+V is key V with the text "\x16".
inline QKeyEvent ctrlKey(char c)
{
    const Qt::Key key = c >= 1 && c <= 26 ? Qt::Key(Qt::Key_A + c - 1) : Qt::Key_unknown;
    return QKeyEvent(QEvent::KeyPress, key, Qt::ControlModifier, QString(QChar::fromLatin1(c)));
}

// Whether typing the ASCII character c presses one of the editing shortcuts (Ctrl+V
// pastes), which type nothing.
inline bool isEditingShortcut(char c)
{
    return comesFromCtrl(c) && TNumEdit::IsEditingShortcut(ctrlKey(c));
}

// Types the ASCII character c into w as a keyboard sends it, except the shortcut to redo:
// Qt 6.4's line edit can then leave its caret beyond the text (select all, paste, type, undo
// twice, redo), and the next character lands behind a blank it makes up.  Returns the text
// the key carries, except for Backspace and Delete, which are editing keys, and for the
// editing shortcuts.
inline std::optional<QString> typeAscii(QWidget* w, char c)
{
    const QString text(QChar::fromLatin1(c));
    if (c == 0x7f) {
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_Delete, text, Qt::NoModifier);
    } else if (!comesFromCtrl(c)) {
        QTest::keyClick(w, c);
    } else if (const QKeyEvent k = ctrlKey(c); !k.matches(QKeySequence::Redo)) {
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(k.key()), k.text(), k.modifiers());
    }
    if (c == '\b' || c == 0x7f || isEditingShortcut(c))
        return std::nullopt;
    return text;
}

// Presses one of Backspace, Delete, Home, End, Left and Right, alone or with Shift, Ctrl or
// both, as chosen by k; returns its name.
inline QString pressEditingKey(QWidget* w, std::uint8_t k)
{
    static constexpr Qt::Key keys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right};
    static const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                      Qt::ControlModifier | Qt::ShiftModifier};
    const Qt::Key key = keys[k % 6];
    const Qt::KeyboardModifiers m = modifiers[k / 6 % 4];
    QTest::keyClick(w, key, m);
    return QKeySequence(key | m).toString();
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
