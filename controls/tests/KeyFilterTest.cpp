#include "controls/Edit2.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "testing/CaseName.h"
#include "testing/QtPrinters.h"
#include "testing/ReportedErrors.h"

#include <gtest/gtest.h>

namespace {

// Types `keys` into a field showing `text` with the selection [selStart, selStart+selLength)
// (the caret at selStart when selLength is 0).  "\b" in keys is backspace.
struct KeyCase {
    const char* name;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    int selStart;
    int selLength;
    int decimals;
    const char* keys;
    const char* want;
};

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

const KeyCase kKeyCases[] = {
    {"Digits", "", 0, 0, 2, "12", "12"},
    {"LetterRefused", "", 0, 0, 2, "a1", "1"},
    {"BlankRefused", "1", 1, 0, 2, " 2", "12"},
    {"ExponentRefused", "1", 1, 0, 2, "e5", "15"},
    {"BackspacePasses", "12", 2, 0, 2, "\b", "1"},
    {"ThirdDecimalRefused", "12.34", 5, 0, 2, "5", "12.34"},
    {"DigitBeforePointPasses", "12.34", 0, 0, 2, "5", "512.34"},
    {"DigitBeforeCommaPasses", "12,34", 0, 0, 2, "5", "512,34"},
    {"CommaLimitAtEnd", "12,34", 5, 0, 2, "5", "12,34"},
    // A pasted text may hold any character: places are counted in characters, not bytes
    // of UTF-8 nor halves of a surrogate pair.
    {"PlacesCountCharactersNotBytes", "1.\u00e4\u00e4", 4, 0, 3, "5", "1.\u00e4\u00e45"},
    {"PlacesCountCodePoints", "1,\U0001F600", 4, 0, 2, "5", "1,\U0001F6005"},
    {"SecondDecimalThenLimit", "12.3", 4, 0, 2, "45", "12.34"},
    {"TypingCutsDecimals", "", 0, 0, 2, "12.345", "12.34"},
    {"SelectedDecimalsReplaced", "12.50", 3, 2, 2, "75", "12.75"},
    {"SelectedDecimalReplaced", "12.34", 4, 1, 2, "5", "12.35"},
    {"WholeCommaSelectionReplaced", "12,50", 0, 5, 2, "3", "3"},
    // A text pasted with too many places can still be edited before its mark.
    {"PastedPlacesEditedBeforeTheMark", "1,2345", 0, 0, 2, "9", "91,2345"},
    {"WholeSelectionReplaced", "12.34", 0, 5, 2, "7", "7"},
    {"SignInEmpty", "", 0, 0, 2, "-", "-"},
    {"SecondSignAtStartRefused", "-5", 0, 0, 2, "+", "-5"},
    {"SecondSignAfterStartRefused", "-5", 2, 0, 2, "-", "-5"},
    {"SignReplacesSelectionFromStart", "-5", 0, 2, 2, "+", "+"},
    {"SignReplacesLeadingSign", "-5", 0, 1, 2, "+", "+5"},
    {"SignAfterNumberPasses", "5", 1, 0, 2, "-", "5-"},
    {"NoDecimalsRefusesMarks", "5", 1, 0, 0, ".,", "5"},
    {"NoDecimalsDigits", "5", 1, 0, 0, "6", "56"},
    {"CommaAsMark", "1", 1, 0, 2, ",25", "1,25"},
    // A second mark would make the text unreadable: refused unless it replaces the first.
    {"SecondPointRefused", "1.2", 3, 0, 2, ".", "1.2"},
    {"CommaAfterPointRefused", "1.2", 3, 0, 2, ",", "1.2"},
    {"PointBeforeCommaRefused", "1,2", 0, 0, 2, ".", "1,2"},
    {"MarkReplacesSelectedMark", "1.2", 1, 1, 2, ",", "1,2"},
    {"MarkReplacesSelectionWithMark", "12.34", 0, 5, 2, ".", "."},
    {"MarkWithSelectionMissingTheMarkRefused", "12.34", 0, 2, 2, ",", "12.34"},
    // Nor may a mark put more than Decimals places behind itself.
    {"MarkBeforeThreeDigitsRefused", "123", 0, 0, 2, ".", "123"},
    {"MarkBeforeThreeOfFourRefused", "1234", 1, 0, 2, ",", "1234"},
    {"MarkBeforeTwoDigitsPasses", "1234", 2, 0, 2, ".", "12.34"},
    {"ControlCharactersRefused", "1", 1, 0, 2, "\r\x1b", "1"},
};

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
