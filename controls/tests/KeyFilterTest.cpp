#include "controls/Edit2.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "controls/tests/KeyCases.h"
#include "testing/CaseName.h"
#include "testing/QtPrinters.h"
#include "testing/ReportedErrors.h"

#include <gtest/gtest.h>

namespace {

// The field applies the rule: the table typed with real keys into a TNumEdit.
class KeyFilter : public testing::TestWithParam<KeyCase> {};

void typeInto(TNumEdit& ed, const char* keys)
{
    for (const char* k = keys; *k; ++k) {
        if (*k == '\b')
            QTest::keyClick(&ed, Qt::Key_Backspace);
        else
            QTest::keyClick(&ed, *k);
    }
}

TEST_P(KeyFilter, TypedText)
{
    const auto& c = GetParam();
    TNumEdit ed;
    // After setDecimals, whose reformat would replace the text.
    ed.setDecimals(c.decimals);
    ed.setText(c.text);
    ed.setSelection(c.selStart, c.selLength);
    if (c.selLength == 0)
        ed.setCursorPosition(c.selStart);
    typeInto(ed, c.keys);
    EXPECT_EQ(ed.text(), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFilter, testing::ValuesIn(kKeyCases), CaseName());

TEST(KeyFilterKeys, EditingKeysPass)
{
    TNumEdit ed;
    ed.setText("123");
    ed.setCursorPosition(0);
    QTest::keyClick(&ed, Qt::Key_Delete);
    QTest::keyClick(&ed, Qt::Key_End);
    QTest::keyClick(&ed, Qt::Key_Left);
    QTest::keyClick(&ed, Qt::Key_Backspace);
    EXPECT_EQ(ed.text(), "3");
}

// An editing shortcut pressed in a field showing `text` with the selection
// [selStart, selStart+selLength), after `typed` was typed there (and undone, with `undone`)
// and the clipboard set to `clipboard`.
struct ShortcutCase {
    const char* name;
    friend void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }
    QKeySequence::StandardKey key;
    bool readOnly;
    const char* text;
    int selStart;
    int selLength;
    const char* typed;
    bool undone;
    const char* clipboard;
    const char* wantText;
    const char* wantSelected;
    const char* wantClipboard;
};

class EditingShortcut : public testing::TestWithParam<ShortcutCase> {};

// Every key the platform binds to the shortcut, as a keyboard sends it: Ctrl and a letter
// bring their control character.
TEST_P(EditingShortcut, WorksAsInAnyLineEdit)
{
    const auto& c = GetParam();
    const auto bindings = QKeySequence::keyBindings(c.key);
    ASSERT_FALSE(bindings.isEmpty());
    for (const QKeySequence& binding : bindings) {
        const QKeyCombination k = binding[0];
        SCOPED_TRACE(binding.toString().toStdString());
        const bool ctrlLetter = k.keyboardModifiers().testFlag(Qt::ControlModifier) && k.key() >= Qt::Key_A &&
                                k.key() <= Qt::Key_Z;
        const QString carried = ctrlLetter ? QString(QChar(k.key() - Qt::Key_A + 1)) : QString();
        TNumEdit ed;
        ed.setDecimals(2);
        ed.setText(c.text);
        ed.setCursorPosition(static_cast<int>(ed.text().size()));
        QTest::keyClicks(&ed, c.typed);
        if (c.undone)
            ed.undo();
        ed.setSelection(c.selStart, c.selLength);
        if (c.selLength == 0)
            ed.setCursorPosition(c.selStart);
        ed.setReadOnly(c.readOnly);
        QApplication::clipboard()->setText(c.clipboard);
        QTest::sendKeyEvent(QTest::Click, &ed, k.key(), carried, k.keyboardModifiers());
        EXPECT_EQ(ed.text(), c.wantText);
        EXPECT_EQ(ed.selectedText(), c.wantSelected);
        EXPECT_EQ(QApplication::clipboard()->text(), c.wantClipboard);
    }
}

// A read-only field selects and copies; the line edit itself refuses the rest there.
const ShortcutCase kShortcutCases[] = {
    {"SelectAll", QKeySequence::SelectAll, false, "12.34", 2, 0, "", false, "", "12.34", "12.34", ""},
    {"SelectAllReadOnly", QKeySequence::SelectAll, true, "12.34", 2, 0, "", false, "", "12.34", "12.34", ""},
    {"Copy", QKeySequence::Copy, false, "12.34", 0, 2, "", false, "", "12.34", "12", "12"},
    {"CopyReadOnly", QKeySequence::Copy, true, "12.34", 0, 2, "", false, "", "12.34", "12", "12"},
    {"Cut", QKeySequence::Cut, false, "12.34", 0, 2, "", false, "", ".34", "", "12"},
    // A paste is not typing: it goes into the text unfiltered.
    {"PasteUnfiltered", QKeySequence::Paste, false, "12.34", 0, 2, "", false, "1e5x", "1e5x.34", "", "1e5x"},
    {"Undo", QKeySequence::Undo, false, "12", 3, 0, "3", false, "", "12", "", ""},
    {"Redo", QKeySequence::Redo, false, "12", 2, 0, "3", true, "", "123", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditingShortcut, testing::ValuesIn(kShortcutCases), CaseName());

TEST(KeyFilterKeys, EachCharacterOfAnEventIsJudgedInTurn)
{
    // A compose sequence can bring several characters in one event.
    TNumEdit ed;
    ed.setDecimals(2);
    ed.setText("1.5");
    ed.setCursorPosition(3);
    QKeyEvent e(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "54");
    QApplication::sendEvent(&ed, &e);
    EXPECT_EQ(ed.text(), "1.55");
    QKeyEvent letters(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "ab");
    QApplication::sendEvent(&ed, &letters);
    EXPECT_FALSE(letters.isAccepted());
    EXPECT_EQ(ed.text(), "1.55");
}

TEST(KeyFilterKeys, FailingHookLetsNothingThrough)
{
    ReportedErrors reported;
    TNumEdit ed;
    ed.OnKeyPress = [](QObject*, char16_t&) { throw std::runtime_error("hook"); };
    QTest::keyClicks(&ed, "12");
    EXPECT_EQ(ed.text(), "");
    ASSERT_EQ(reported.errors.size(), 2u);
    EXPECT_EQ(reported.message(1), "hook");
}

TEST(KeyFilterKeys, KeyPressHookRunsFirst)
{
    TNumEdit ed;
    ed.setDecimals(2);
    ed.clear();
    ed.OnKeyPress = [](QObject*, char16_t& Key) {
        if (Key == u'x')
            Key = u'.';
        if (Key == u'9')
            Key = 0;
    };
    typeInto(ed, "19x5");
    EXPECT_EQ(ed.text(), "1.5");
}

} // namespace
