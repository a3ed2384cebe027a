/*
 * Pins down how a number field turns text into a value and back, and what it shows and reports on
 * the way: changes, colours, range errors, notices and the reformatting when the focus leaves.
 * Most tests share a fixture with two fields in one active window. A test sets, types or pastes
 * text in ed, moves the focus to other where leaving matters, and then reads the text, value,
 * palette or tooltip. The parameterised suites run the same fixture over tables of cases.
 */
#include "controls/Edit2.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include "testing/CaseName.h"
#include "testing/QtPrinters.h"
#include "testing/ReportedErrors.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

const TColor kRed = qRgb(255, 0, 0);

// A field in a window, with a second field to take the focus from it.
class NumEdit : public testing::Test {
protected:
    // The counting handler is attached before a test writes any text, so changes starts from the
    // empty field. A test that sets its own OnChange on ed loses both the count and the Sender
    // check. Focus moves as in real use only in an active window, so the wait is a fatal
    // assertion: if it fails, gtest skips the test body.
    void SetUp() override
    {
        ed = new TNumEdit(&window);
        ed->OnChange = [this](QObject* Sender) {
            EXPECT_EQ(Sender, ed);
            ++changes;
        };
        other = new TNumEdit(&window);
        other->move(0, 40);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QColor background() const { return ed->palette().color(QPalette::Base); }
    // Read from the window at each call, so the comparison follows the theme in force instead of
    // assuming white.
    QColor windowColor() const { return window.palette().color(QPalette::Base); }

    // Parent and therefore owner of both fields: the raw pointers below must not be deleted.
    QWidget window;
    TNumEdit* ed = nullptr;
    TNumEdit* other = nullptr;
    int changes = 0;
};

TEST_F(NumEdit, StartsEmptyWithZeroSettings)
{
    EXPECT_EQ(ed->text(), "");
    EXPECT_EQ(ed->GetValue(), 0);
    // Both bounds at 0 are real bounds, not "no limit": the row BoundsLeftAtZero expects 0.01 to
    // be an error.
    EXPECT_EQ(ed->Minvalue(), 0);
    EXPECT_EQ(ed->Maxvalue(), 0);
    EXPECT_EQ(ed->Decimals(), 0);
    EXPECT_EQ(ed->WheelValue(), 0);
    EXPECT_EQ(ed->WheelValueShift(), 0);
    EXPECT_TRUE(ed->Normalfarbe() == clWindow);
    EXPECT_TRUE(ed->Fehlerfarbe() == clWindow);
    EXPECT_TRUE(ed->alignment().testFlag(Qt::AlignRight));
}

TEST_F(NumEdit, ValueReadsTheTextAndFormatsWrites)
{
    ed->setDecimals(2);
    // Either mark can be the decimal one, blanks are skipped, and in "1.234,56" the point only
    // groups the digits. A text that cannot be read gives 0, and so does "1e400", which is too
    // large for a double.
    for (const auto& [text, value] : {std::pair{"12,5", 12.5}, {" 1 2.5 ", 12.5}, {"abc", 0.0}, {"-", 0.0},
                                      {"1.234,56", 1234.56}, {"1.2.3", 0.0}, {"1e400", 0.0}, {"", 0.0}}) {
        ed->setText(text);
        EXPECT_EQ(ed->GetValue(), value) << text;
    }
    ed->SetValue(-3.14159);
    EXPECT_EQ(ed->text(), "-3.14");
    ed->setPlusZeigen(true);
    ed->SetValue(2);
    EXPECT_EQ(ed->text(), "+2.00");
}

TEST_F(NumEdit, WritingTheShownTextReportsNoChange)
{
    ed->setDecimals(2);
    ed->SetValue(0);
    ASSERT_EQ(ed->text(), "0.00");
    QSignalSpy spy(ed, &QLineEdit::textChanged);
    const int before = changes;
    ed->SetValue(0);
    // 0.001 formats to "0.00", the text already shown, so neither the handler nor textChanged may
    // run. Only the 1 further down, shown as "1.00", counts as a change.
    ed->SetValue(0.001);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(spy.count(), 0);
    ed->SetValue(1);
    EXPECT_EQ(changes, before + 1);
}

TEST_F(NumEdit, EveryChangeOfTextRunsChange)
{
    // Three changes by three routes: setText, one typed digit, and del, which removes the selected
    // "12" in one go. The End key and selectAll change no text and add nothing.
    ed->setText("1");
    QTest::keyClick(ed, Qt::Key_End);
    QTest::keyClicks(ed, "2");
    ed->selectAll();
    ed->del();
    EXPECT_EQ(changes, 3);
}

TEST_F(NumEdit, ChangedSignalGoesWithOnChange)
{
    QSignalSpy spy(ed, &TNumEdit::Changed);
    ed->setText("1");
    QTest::keyClick(ed, Qt::Key_End);
    QTest::keyClicks(ed, "2");
    // The text it shows already: no change.
    ed->SetValue(12);
    ed->SetValue(3);
    // The three are setText, the typed 2 and SetValue(3). The spy is then compared with changes
    // itself, so the signal and the handler cannot drift apart.
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(spy.count(), changes);
    for (const QList<QVariant>& arguments : spy)
        EXPECT_EQ(arguments.at(0).value<QObject*>(), ed);
}

TEST_F(NumEdit, NoChangedSignalWhileAFormIsRead)
{
    QWidget form;
    // Held by pointer because the spy can only be made once the field inside the block exists, yet
    // is read after the block has ended.
    std::unique_ptr<QSignalSpy> spy;
    {
        FormReading reading;
        auto* read = new TNumEdit(&form);
        spy = std::make_unique<QSignalSpy>(read, &TNumEdit::Changed);
        read->setText("5");
        read->setDecimals(2);
    }
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(NumEdit, NothingReportedWhileAFormIsRead)
{
    QWidget form;
    TNumEdit* read = nullptr;
    int readChanges = 0;
    {
        FormReading reading;
        read = new TNumEdit(&form);
        read->OnChange = [&](QObject*) { ++readChanges; };
        read->setFehlerfarbe(kRed);
        read->setText("5");
        // Reading a form holds back the reports, not the work: the text still becomes "5.00".
        read->setDecimals(2);
        EXPECT_EQ(read->text(), "5.00");
    }
    EXPECT_EQ(readChanges, 0);
    // Change did not run, so it did not colour the out-of-bounds value either.
    EXPECT_NE(read->palette().color(QPalette::Base), QColor(kRed.resolve({})));
    // The first change after the block is reported and coloured again. The bounds are still 0 and
    // 0, so 6 lies outside and the field turns red.
    read->setText("6");
    EXPECT_EQ(readChanges, 1);
    EXPECT_EQ(read->palette().color(QPalette::Base), QColor(kRed.resolve({})));
}

struct ColourCase {
    const char* name;
    friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
    double min, max;
    bool quarters;
    const char* text;
    bool error;
};

class NumEditColour : public NumEdit, public testing::WithParamInterface<ColourCase> {};

TEST_P(NumEditColour, ErrorColourOutsideTheBounds)
{
    const auto& c = GetParam();
    ed->setFehlerfarbe(kRed);
    ed->SetMinMaxValue(c.min, c.max);
    ed->setVirtelschritte(c.quarters);
    ed->setText(c.text);
    EXPECT_EQ(background(), c.error ? QColor(Qt::red) : windowColor()) << c.text;
}

// The bounds themselves are inside, and a text without a value counts as 0: "x" is an error only
// because 0 lies below the minimum of 1. With quarter steps 2.75 is 11 quarters and passes, while
// 2.3 is 9.2 quarters and fails although it lies between -10 and 10.
const ColourCase kColourCases[] = {
    {"AboveMax", 0, 10, false, "11", true},
    {"AtMax", 0, 10, false, "10", false},
    {"BelowMin", 0, 10, false, "-1", true},
    {"EmptyIsZero", 0, 10, false, "", false},
    {"UnreadableIsZero", 1, 10, false, "x", true},
    {"QuarterStep", -10, 10, true, "2.75", false},
    {"OffQuarterStep", -10, 10, true, "2.3", true},
    {"NegativeQuarterStep", -10, 10, true, "-2.25", false},
    {"BoundsLeftAtZero", 0, 0, false, "0.01", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, NumEditColour, testing::ValuesIn(kColourCases), CaseName());

struct BoundsCase {
    const char* name;
    friend void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }
    double min, max;
    const char* text;
    bool inside;
};

class NumEditBounds : public NumEdit, public testing::WithParamInterface<BoundsCase> {};

TEST_P(NumEditBounds, RangeErrorColourAndIsValueInRangeAgree)
{
    const auto& c = GetParam();
    int rangeErrors = 0;
    // Attached before the bounds are set, so the count covers SetMinMaxValue too. With a NaN bound
    // the 0 of the empty text is outside already, and the single call expected shows that only the
    // change of text reports.
    ed->OnNumEditError = [&](QObject*, double, double, double&) { ++rangeErrors; };
    ed->setFehlerfarbe(kRed);
    ed->SetMinMaxValue(c.min, c.max);
    ed->setText(c.text);
    EXPECT_EQ(rangeErrors, c.inside ? 0 : 1);
    EXPECT_EQ(background(), c.inside ? windowColor() : QColor(Qt::red));
    EXPECT_EQ(ed->IsValueInRange(), c.inside);
}

// Every ordered comparison with NaN is false. A check that asks whether the value is below the
// minimum or above the maximum would let 5 pass a NaN maximum; the rows below need one that asks
// whether it is inside.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const BoundsCase kBoundsCases[] = {
    {"Inside", 0, 10, "5", true},
    {"AboveMax", 0, 10, "11", false},
    {"BelowMin", 0, 10, "-1", false},
    // Nothing compares within a NaN bound, so every value lies outside it.
    {"NaNMax", 0, kNaN, "5", false},
    {"NaNMin", kNaN, 10, "5", false},
    {"NaNBoth", kNaN, kNaN, "0", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, NumEditBounds, testing::ValuesIn(kBoundsCases), CaseName());

TEST_F(NumEdit, ColourFollowsBoundsAndColourChanges)
{
    ed->setText("11");
    // 11 is beyond the starting bounds of 0 and 0, so a new error colour must show at once,
    // without a new text.
    ed->setFehlerfarbe(kRed);
    EXPECT_EQ(background(), QColor(Qt::red));
    // The same 11 is now inside, and the minimum of 15 further down puts it outside again: a
    // change of either bound recolours the field.
    ed->setMaxvalue(20);
    EXPECT_EQ(background(), windowColor());
    ed->setNormalfarbe(qRgb(0, 0, 255));
    EXPECT_EQ(background(), QColor(Qt::blue));
    ed->setNormalfarbe(clWindow);
    EXPECT_EQ(background(), windowColor());
    ed->setMinvalue(15);
    EXPECT_EQ(background(), QColor(Qt::red));
    // A system colour is looked up in the palette, so clBtnFace has to come out as the window's
    // QPalette::Window.
    ed->setFehlerfarbe(clBtnFace);
    EXPECT_EQ(background(), window.palette().color(QPalette::Window));
}

TEST_F(NumEdit, SystemColourFollowsTheTheme)
{
    ed->setFehlerfarbe(kRed);
    // 1 is out of bounds and turns the field red, 0 turns it back. The test thus starts from a
    // system colour that was restored, not one that was never replaced.
    ed->setText("1");
    ed->setText("0");
    const QPalette old = QApplication::palette();
    QPalette dark = old;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // Lets palette change events that are still waiting arrive before the colour is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(background(), QColor(30, 30, 30));
    // A fixed colour stays what it is.
    ed->setText("1");
    // Checks that red outlives a theme change, and also keeps the dark palette from leaking into
    // later tests, as the application palette is shared by the whole process.
    QApplication::setPalette(old);
    QCoreApplication::processEvents();
    EXPECT_EQ(background(), QColor(Qt::red));
}

// Where the theme changes: for the whole application, or for the window the field is in.
enum class ThemeChange { Application, Window };

// Also gives the test its name suffix, where gtest takes only letters, digits and underscores, so
// the names must stay free of blanks.
const char* nameOf(ThemeChange c)
{
    return c == ThemeChange::Application ? "Application" : "Window";
}

void PrintTo(ThemeChange c, std::ostream* os)
{
    *os << nameOf(c);
}

class NumEditThemeChange : public NumEdit, public testing::WithParamInterface<ThemeChange> {};

TEST_P(NumEditThemeChange, SystemErrorColourFollows)
{
    ed->setFehlerfarbe(clBtnFace);
    ed->setText("1");
    const QPalette old = QApplication::palette();
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    // The field gets a window's palette by inheritance from its parent and an application palette
    // from the application-wide change. The error colour must follow on both ways.
    if (GetParam() == ThemeChange::Application)
        QApplication::setPalette(dark);
    else
        window.setPalette(dark);
    QCoreApplication::processEvents();
    // Read while the dark palette is in force. The application palette goes back before the check;
    // a palette set on the window ends with the fixture.
    const QColor shown = background();
    QApplication::setPalette(old);
    EXPECT_EQ(shown, QColor(40, 40, 40));
}

INSTANTIATE_TEST_SUITE_P(Cases, NumEditThemeChange, testing::Values(ThemeChange::Application, ThemeChange::Window),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

TEST_F(NumEdit, RangeErrorEventGetsBoundsAndValue)
{
    int calls = 0;
    ed->SetMinMaxValue(-1, 10);
    // The maximum comes before the minimum here, the reverse of SetMinMaxValue. Both are doubles,
    // so the compiler would not notice a swap.
    ed->OnNumEditError = [&](QObject* Sender, double maxvalue, double minvalue, double& value) {
        ++calls;
        EXPECT_EQ(Sender, ed);
        EXPECT_EQ(maxvalue, 10);
        EXPECT_EQ(minvalue, -1);
        EXPECT_EQ(value, 11);
        value = 0;
    };
    // Only 11 is outside: 10 and -1 are the bounds themselves and must not call the event.
    ed->setText("11");
    ed->setText("10");
    ed->setText("-1");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ed->text(), "-1");
}

TEST_F(NumEdit, StepFlagsExcludeEachOther)
{
    ed->setVirtelschritte(true);
    ed->setAchtelschritte(true);
    EXPECT_FALSE(ed->Virtelschritte());
    ed->setVirtelschritte(true);
    EXPECT_FALSE(ed->Achtelschritte());
    // Switching a flag on switches the other off, but switching one off leaves the other as it is,
    // so the quarter steps survive this line.
    ed->setAchtelschritte(false);
    EXPECT_TRUE(ed->Virtelschritte());
    ed->setVirtelschritte(false);
    EXPECT_FALSE(ed->Achtelschritte());
}

// Holds two verdicts, because IsValueInRange and the colour do not check the same steps.
struct RangeCase {
    const char* name;
    friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
    bool quarters, eighths;
    const char* text;
    bool inRange;
    bool errorColour;
};

class NumEditRange : public NumEdit, public testing::WithParamInterface<RangeCase> {};

TEST_P(NumEditRange, IsValueInRangeChecksTheSteps)
{
    const auto& c = GetParam();
    ed->setFehlerfarbe(kRed);
    ed->SetMinMaxValue(-10, 10);
    if (c.quarters)
        ed->setVirtelschritte(true);
    if (c.eighths)
        ed->setAchtelschritte(true);
    ed->setText(c.text);
    EXPECT_EQ(ed->IsValueInRange(), c.inRange);
    EXPECT_EQ(background() == QColor(Qt::red), c.errorColour);
}

// 1.875 is 15 eighths and 1.125 is 9, while 1.1 is 8.8 eighths and off the step. Without a flag,
// 3.3 need only lie between -10 and 10.
const RangeCase kRangeCases[] = {
    {"Quarter", true, false, "2.75", true, false},
    {"OffQuarter", true, false, "2.3", false, true},
    {"NegativeQuarter", true, false, "-2.25", true, false},
    {"EighthSevenEighths", false, true, "1.875", true, false},
    {"EighthOneEighth", false, true, "1.125", true, false},
    // The colour does not look at eighth steps.
    {"OffEighth", false, true, "1.1", false, false},
    {"NoStepsOutOfBounds", false, false, "10.5", false, true},
    {"NoStepsAnyFraction", false, false, "3.3", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, NumEditRange, testing::ValuesIn(kRangeCases), CaseName());

TEST_F(NumEdit, DecimalsChangeReformats)
{
    ed->setDecimals(2);
    ed->setText("1.5");
    // The setting is 2 already, yet "1.5" becomes "1.50": setting the same number again still
    // reformats.
    ed->setDecimals(2);
    EXPECT_EQ(ed->text(), "1.50");
    ed->setDecimals(3);
    EXPECT_EQ(ed->text(), "1.500");
    // Rounding to even would give 2 as well, so this line does not settle which way a half goes;
    // PastedHalfCentsRoundAwayFromZero does.
    ed->setDecimals(0);
    EXPECT_EQ(ed->text(), "2");
}

TEST_F(NumEdit, DecimalsKeepsTheSettingWhenAHandlerThrows)
{
    ed->setText("1");
    // Throws while setDecimals rewrites the text. Unlike SetValue, which hands a handler's
    // exception to its caller, setDecimals must report it and keep both the new setting and the
    // new text.
    ed->OnChange = [](QObject*) { throw std::runtime_error("boom"); };
    ReportedErrors reported;
    EXPECT_NO_THROW(ed->setDecimals(2));
    EXPECT_EQ(ed->Decimals(), 2);
    EXPECT_EQ(ed->text(), "1.00");
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(reported.message(0), "boom");
}

TEST_F(NumEdit, IntValueRoundsTiesToEven)
{
    // 2.5 and 3.5 are both ties: one goes down to 2, the other up to 4. This differs from the text
    // shown when a field is left, where halves go away from zero.
    for (const auto& [text, want] : {std::pair{"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"7.49", 7}, {"", 0}}) {
        ed->setText(text);
        EXPECT_EQ(ed->intvalue(), want) << text;
        EXPECT_EQ(ed->Longintvalue(), want) << text;
    }
    ed->setText("4294967297");  // 2^32 + 1: the low 32 bits
    EXPECT_EQ(ed->intvalue(), 1);
    // Above the largest signed 64-bit integer, about 9.22e18, so it throws instead of being cut to
    // its low 32 bits like the value before.
    ed->setText("1e19");
    EXPECT_THROW(ed->intvalue(), std::exception);
}

struct LeaveCase {
    const char* text;
    const char* shown;
};

TEST_F(NumEdit, LeavingReformats)
{
    // A lone "-" counts as 0 and becomes "0.00", "-0.004" keeps its sign when rounded, and "abc",
    // which is no amount, stays as it is.
    ed->setDecimals(2);
    // An empty text set by the program stays empty: it shows that there is nothing to show.
    const LeaveCase cases[] = {{"5", "5.00"}, {"-", "0.00"}, {"", ""}, {"0.125", "0.13"},
                               {"1,5", "1.50"}, {"abc", "abc"}, {"1e400", ""}, {"-0.004", "-0.00"}};
    for (const auto& c : cases) {
        ed->setFocus(Qt::TabFocusReason);
        ed->setText(c.text);
        // Taken after setText, so only the change made by leaving counts: one for "5" to "5.00",
        // none for a text that stays.
        const int before = changes;
        other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(ed->text(), c.shown) << c.text;
        EXPECT_EQ(changes, before + (QString(c.text) == c.shown ? 0 : 1)) << c.text;
    }
}

// pastedValue is read while the pasted text stands, value after leaving has rounded it to the two
// places in shown.
struct PasteCase {
    const char* pasted;
    double pastedValue;
    double value;
    const char* shown;
};

// A pasted amount with more places than the field shows counts as pasted while it stands
// (the window computes with it), and leaving the field rounds it in decimal, halves away from
// zero: as binary doubles 2.675 and 1.005 lie just below the half and would round down.
TEST_F(NumEdit, PastedHalfCentsRoundAwayFromZero)
{
    ed->setDecimals(2);
    // 9,995 carries into the whole part and gives 10.00, an amount in brackets is negative, and
    // 1,114 lies below the half and goes down.
    const PasteCase cases[] = {{"2,675", 2.675, 2.68, "2.68"},         {"-2,675", -2.675, -2.68, "-2.68"},
                               {"1,005", 1.005, 1.01, "1.01"},         {"0,015", 0.015, 0.02, "0.02"},
                               {"1,115", 1.115, 1.12, "1.12"},         {"1,114", 1.114, 1.11, "1.11"},
                               {"9,995 €", 9.995, 10, "10.00"},        {"(0,005)", -0.005, -0.01, "-0.01"},
                               {"1.234,5678", 1234.5678, 1234.57, "1234.57"}};
    for (const auto& c : cases) {
        ed->setFocus(Qt::TabFocusReason);
        // The text has to come in by pasting, which takes it unfiltered: typed, 2,675 would stop
        // at the second decimal.
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        ed->selectAll();
        ed->paste();
        EXPECT_EQ(ed->text(), QString::fromUtf8(c.pasted));
        EXPECT_EQ(ed->GetValue(), c.pastedValue) << c.pasted;
        other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(ed->text(), c.shown) << c.pasted;
        EXPECT_EQ(ed->GetValue(), c.value) << c.pasted;
    }
}

// A text that is no amount is never taken silently for 0: the field shows it in red, says so
// in its tooltip and once in a notice, and keeps it when left.
TEST_F(NumEdit, TextThatIsNoAmountIsMarkedAndKept)
{
    ed->setDecimals(2);
    QSignalSpy notices(ed, &TNumEdit::Notice);
    const QColor text = ed->palette().color(QPalette::Text);
    ed->setFocus(Qt::TabFocusReason);
    // The second text follows the first with no amount in between, which is why a single notice is
    // expected after the loop.
    for (const char* pasted : {"Betrag: 1.234,56 €", "1\n2"}) {
        ed->setText(pasted);
        EXPECT_FALSE(ed->HoldsAmount()) << pasted;
        // The value is 0 as for an empty field, so a caller has to ask HoldsAmount to tell this
        // text from a real zero.
        EXPECT_EQ(ed->GetValue(), 0) << pasted;
        EXPECT_NE(ed->palette().color(QPalette::Text), text) << pasted;
        EXPECT_TRUE(ed->toolTip().startsWith("Kein Betrag")) << pasted;
    }
    // Said when the text becomes no amount, not again for each further change.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0][1].toString().startsWith("Kein Betrag"));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ed->text(), "1\n2");
    // A trailing minus, an empty text and a lone sign all count as amounts. The first ends the
    // mark, and the others must not bring it back.
    for (const char* amount : {"1.234,56-", "", "-"}) {
        ed->setText(amount);
        EXPECT_TRUE(ed->HoldsAmount()) << amount;
        EXPECT_EQ(ed->palette().color(QPalette::Text), text) << amount;
        EXPECT_FALSE(ed->toolTip().startsWith("Kein Betrag")) << amount;
    }
}

// An amount marked failed shows so, red with the reason as its tooltip, through leaving the
// field, until its text changes.
TEST_F(NumEdit, FailedAmountIsMarkedUntilItChanges)
{
    ed->setDecimals(2);
    const QColor text = ed->palette().color(QPalette::Text);
    ed->setFocus(Qt::TabFocusReason);
    ed->setText("5.00");
    ed->MarkFailed("Zu groß");
    EXPECT_TRUE(ed->MarkedInvalid());
    EXPECT_NE(ed->palette().color(QPalette::Text), text);
    EXPECT_EQ(ed->toolTip(), "Zu groß");
    // Leaving does not rewrite "5.00", so nothing ends the mark.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ed->MarkedInvalid());
    ed->setText("6");
    EXPECT_FALSE(ed->MarkedInvalid());
    EXPECT_EQ(ed->palette().color(QPalette::Text), text);
    EXPECT_EQ(ed->toolTip(), "");
    // A text that is no amount keeps its own mark and tooltip when a failure mark ends.
    ed->MarkFailed("Zu groß");
    // The new text ends the failure mark and brings the mark for an unreadable text, so
    // MarkedInvalid stays true while the tooltip changes its reason.
    ed->setText("abc");
    EXPECT_TRUE(ed->MarkedInvalid());
    EXPECT_TRUE(ed->toolTip().startsWith("Kein Betrag"));
}

// A refused key says why.
TEST_F(NumEdit, RefusedKeysSayWhy)
{
    ed->setDecimals(2);
    ed->setFocus(Qt::TabFocusReason);
    QSignalSpy notices(ed, &TNumEdit::Notice);
    const std::pair<const char*, const char*> cases[] = {
        // "1.234" meant as a thousand: the point is the decimal mark, which the notice says.
        {"1.234", "Höchstens 2 Nachkommastellen. Der Punkt ist hier das Dezimalzeichen, Tausenderpunkte bitte "
                  "weglassen"},
        {"1,234", "Höchstens 2 Nachkommastellen"},
        {"1,2,", "Nur ein Komma oder Punkt"},
        {"-5-", "Nur ein Vorzeichen"},
        {"5a", "Nur Ziffern"},
    };
    for (const auto& [keys, why] : cases) {
        ed->clear();
        // The caret goes back in front of "-5" for the second minus, so the case covers a sign
        // typed before the one already there.
        if (std::string_view(keys) == "-5-")
            QTest::keyClicks(ed, "-5"), ed->home(false), QTest::keyClicks(ed, "-");
        else
            QTest::keyClicks(ed, keys);
        ASSERT_FALSE(notices.isEmpty()) << keys;
        // The last notice belongs to the last refused key: in "1.234" that is the 4, which would
        // be a third decimal place.
        const QString said = notices.takeLast()[1].toString();
        EXPECT_TRUE(said.startsWith(why)) << keys;
        // Only a point is explained: a comma is the decimal mark a German expects.
        EXPECT_EQ(said.contains("Dezimalzeichen"), std::string_view(keys).find('.') != std::string_view::npos) << keys;
        notices.clear();
    }
    // Keys that type nothing are no typing to refuse.
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(NumEdit, LeavingAFieldTheUserEmptiedShowsZero)
{
    ed->setDecimals(2);
    ed->setFocus(Qt::TabFocusReason);
    ed->setText("5");
    // The user empties the field here, whereas in LeavingReformats the program set the empty text.
    // The field must tell the two apart, although both look the same until it is left.
    QTest::keyClick(ed, Qt::Key_Backspace);
    ASSERT_EQ(ed->text(), "");
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ed->text(), "0.00");
}

TEST_F(NumEdit, FocusFromAnotherWindowDoesNotReformat)
{
    ed->setDecimals(2);
    ed->setFocus(Qt::TabFocusReason);
    ed->setText("5");
    // The reason Qt gives when the whole window loses activation. A user who comes back must find
    // the "5" as typed, not "5.00".
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(ed, &out);
    EXPECT_EQ(ed->text(), "5");
}

TEST_F(NumEdit, EnteringSelectsAll)
{
    // ed must not have the focus yet, or setFocus below would bring no focus event.
    other->setFocus(Qt::TabFocusReason);
    ed->setText("123.45");
    ed->setCursorPosition(2);
    // By itself a line edit selects its text when entered with Tab but not with the mouse, so only
    // this reason shows that the field does the selecting.
    ed->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(ed->selectedText(), "123.45");
}

} // namespace
