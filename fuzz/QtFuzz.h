#pragma once

// What the widget fuzz targets share besides fuzz/Editing.h: the keys as a keyboard sends
// them.  QtFuzz.cpp, linked into each of them, makes the application.

#include "fuzz/Editing.h"

#include "controls/Edit2.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <cstdint>
#include <optional>
#include <utility>

namespace fuzzqt {

// The selection as [start, end); the caret twice where nothing is selected.
inline std::pair<int, int> selectionOf(const QLineEdit& ed)
{
    if (ed.hasSelectedText())
        return {ed.selectionStart(), ed.selectionEnd()};
    return {ed.cursorPosition(), ed.cursorPosition()};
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

} // namespace fuzzqt
