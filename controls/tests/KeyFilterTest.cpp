#include "Edit2.h"
#include "EventGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "QtPrinters.h"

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
    ed.setText(c.text);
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
    {"CommaLimitsEverywhere", "12,34", 0, 0, 2, "5", "12,34"},
    {"CommaLimitAtEnd", "12,34", 5, 0, 2, "5", "12,34"},
    {"SecondDecimalThenLimit", "12.3", 4, 0, 2, "45", "12.34"},
    {"TypingCutsDecimals", "", 0, 0, 2, "12.345", "12.34"},
    {"SelectedDecimalsStillRefused", "12.34", 3, 2, 2, "5", "12.34"},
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

INSTANTIATE_TEST_SUITE_P(Cases, KeyFilter, testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(KeyFilterKeys, ControlShortcutsAreCharactersToo)
{
    // Ctrl+V arrives as a control character, which the filter discards; pasting through
    // the context menu or paste() is not typing and is not filtered.
    QApplication::clipboard()->setText("1e5x");
    TNumEdit ed;
    QTest::keyClick(&ed, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ed.text(), "");
    ed.paste();
    EXPECT_EQ(ed.text(), "1e5x");
}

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
    kv::setExceptionReporter([](std::exception_ptr) {});
    TNumEdit ed;
    ed.OnKeyPress = [](QObject*, char16_t&) { throw std::runtime_error("hook"); };
    QTest::keyClicks(&ed, "12");
    kv::setExceptionReporter(nullptr);
    EXPECT_EQ(ed.text(), "");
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
