#include "testing/CaseName.h"
#include "testing/QtPrinters.h"
#include "app/tests/WindowFixture.h"

#include "tools/Exceptions.h"

#include <QWheelEvent>

#include <gmock/gmock.h>


namespace {

enum class Entry { Typed, Pasted };

struct CalcCase {
    const char* name;
    friend void PrintTo(const CalcCase& c, std::ostream* os) { *os << c.name; }
    const char* field;
    Entry entry;
    const char* input;
    // Net, VAT 19 %, gross 19 %, VAT 16 %, gross 16 %, difference: while typing, and after
    // the field is left (nullptr: the same, but for the typed field's reformatting).
    std::array<const char*, 6> whileTyping;
    std::array<const char*, 6> afterLeaving;
};

class Calculation : public Window, public testing::WithParamInterface<CalcCase> {};

std::array<QString, 6> texts(const std::array<const char*, 6>& a)
{
    std::array<QString, 6> t;
    for (std::size_t i = 0; i < a.size(); ++i)
        t[i] = QString::fromUtf8(a[i]);
    return t;
}

TEST_P(Calculation, AllFieldsFollow)
{
    const auto& c = GetParam();
    if (c.entry == Entry::Typed)
        type(c.field, c.input);
    else
        paste(c.field, c.input);
    EXPECT_EQ(shown(), texts(c.whileTyping));
    leave();
    EXPECT_EQ(shown(), texts(c.afterLeaving));
}

const CalcCase kCalcCases[] = {
    {"Net100", "EdNettobetrag", Entry::Typed, "100",
     {"100", "19.00", "119.00", "16.00", "116.00", "3.00"},
     {"100.00", "19.00", "119.00", "16.00", "116.00", "3.00"}},
    {"Gross19KeepsTypedText", "EdBruttobetrag19", Entry::Typed, "119",
     {"100.00", "19.00", "119", "16.00", "116.00", "3.00"},
     {"100.00", "19.00", "119.00", "16.00", "116.00", "3.00"}},
    // 1 / 0.19 = 5.263..., 5.26 * 0.16 = 0.8416
    {"Vat19One", "EdMwSt19", Entry::Typed, "1",
     {"5.26", "1", "6.26", "0.84", "6.10", "0.16"},
     {"5.26", "1.00", "6.26", "0.84", "6.10", "0.16"}},
    // 10 / 1.16 = 8.62..., 8.62 * 0.19 = 1.6378
    {"Gross16Ten", "EdBruttobetrag16", Entry::Typed, "10",
     {"8.62", "1.64", "10.26", "1.38", "10", "0.26"},
     {"8.62", "1.64", "10.26", "1.38", "10.00", "0.26"}},
    {"Vat16", "EdMwSt16", Entry::Typed, "16",
     {"100.00", "19.00", "119.00", "16", "116.00", "3.00"},
     {"100.00", "19.00", "119.00", "16.00", "116.00", "3.00"}},
    {"NegativeNet", "EdNettobetrag", Entry::Typed, "-100",
     {"-100", "-19.00", "-119.00", "-16.00", "-116.00", "-3.00"},
     {"-100.00", "-19.00", "-119.00", "-16.00", "-116.00", "-3.00"}},
    {"LoneMinusIsZero", "EdNettobetrag", Entry::Typed, "-",
     {"-", "0.00", "0.00", "0.00", "0.00", "0.00"},
     {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
    {"EmptiedIsZero", "EdMwSt19", Entry::Typed, "5\b",
     {"0.00", "", "0.00", "0.00", "0.00", "0.00"},
     {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
    // Half cents are rounded away from zero, as a person computes: 0.285 -> 0.29.
    {"HalfCentVat", "EdNettobetrag", Entry::Typed, "1.50",
     {"1.50", "0.29", "1.79", "0.24", "1.74", "0.05"},
     {"1.50", "0.29", "1.79", "0.24", "1.74", "0.05"}},
    {"NegativeHalfCentVat", "EdNettobetrag", Entry::Typed, "-1.50",
     {"-1.50", "-0.29", "-1.79", "-0.24", "-1.74", "-0.05"},
     {"-1.50", "-0.29", "-1.79", "-0.24", "-1.74", "-0.05"}},
    // 787.50 * 0.19 = 149.625
    {"HalfCentVatLarger", "EdNettobetrag", Entry::Typed, "787.50",
     {"787.50", "149.63", "937.13", "126.00", "913.50", "23.63"},
     {"787.50", "149.63", "937.13", "126.00", "913.50", "23.63"}},
    // The typed half cent counts as the field shows it once left: 0.13.
    {"PastedHalfCent", "EdNettobetrag", Entry::Pasted, "0.125",
     {"0.125", "0.02", "0.15", "0.02", "0.15", "0.00"},
     {"0.13", "0.02", "0.15", "0.02", "0.15", "0.00"}},
    {"PastedThreeEighths", "EdNettobetrag", Entry::Pasted, "0.375",
     {"0.375", "0.07", "0.45", "0.06", "0.44", "0.01"},
     {"0.38", "0.07", "0.45", "0.06", "0.44", "0.01"}},
    {"KeyFilterCutsThirdDecimal", "EdNettobetrag", Entry::Typed, "12.345",
     {"12.34", "2.34", "14.68", "1.97", "14.31", "0.37"},
     {"12.34", "2.34", "14.68", "1.97", "14.31", "0.37"}},
    {"KeyFilterRefusesLetters", "EdNettobetrag", Entry::Typed, "a1",
     {"1", "0.19", "1.19", "0.16", "1.16", "0.03"},
     {"1.00", "0.19", "1.19", "0.16", "1.16", "0.03"}},
    {"CommaMark", "EdBruttobetrag19", Entry::Typed, "11,9",
     {"10.00", "1.90", "11,9", "1.60", "11.60", "0.30"},
     {"10.00", "1.90", "11.90", "1.60", "11.60", "0.30"}},
    // A typed gross amount keeps the VAT it contains: net + VAT = gross, not 12.61 + 2.40.
    {"Gross19Fifteen", "EdBruttobetrag19", Entry::Typed, "15",
     {"12.61", "2.39", "15", "2.02", "14.63", "0.37"},
     {"12.61", "2.39", "15.00", "2.02", "14.63", "0.37"}},
    {"Gross19NineNinetyNine", "EdBruttobetrag19", Entry::Typed, "9.99",
     {"8.39", "1.60", "9.99", "1.34", "9.73", "0.26"},
     {"8.39", "1.60", "9.99", "1.34", "9.73", "0.26"}},
    {"Gross19NinetyNineNinetyNine", "EdBruttobetrag19", Entry::Typed, "99.99",
     {"84.03", "15.96", "99.99", "13.44", "97.47", "2.52"},
     {"84.03", "15.96", "99.99", "13.44", "97.47", "2.52"}},
    // 86.22 * 16 % = 13.80 would add up to 100.02.
    {"Gross16HundredPointZeroOne", "EdBruttobetrag16", Entry::Typed, "100.01",
     {"86.22", "16.38", "102.60", "13.79", "100.01", "2.59"},
     {"86.22", "16.38", "102.60", "13.79", "100.01", "2.59"}},
    // A paste is read as a person means it; leaving the field shows the amount as typed ones are.
    {"PastedGrouping", "EdNettobetrag", Entry::Pasted, "1.234,56",
     {"1.234,56", "234.57", "1469.13", "197.53", "1432.09", "37.04"},
     {"1234.56", "234.57", "1469.13", "197.53", "1432.09", "37.04"}},
    {"PastedFromASpreadsheet", "EdNettobetrag", Entry::Pasted, "787,50\n",
     {"787,50\n", "149.63", "937.13", "126.00", "913.50", "23.63"},
     {"787.50", "149.63", "937.13", "126.00", "913.50", "23.63"}},
    {"PastedWithCurrency", "EdBruttobetrag19", Entry::Pasted, "\u2212119,00\u00a0\u20ac",
     {"-100.00", "-19.00", "\u2212119,00\u00a0\u20ac", "-16.00", "-116.00", "-3.00"},
     {"-100.00", "-19.00", "-119.00", "-16.00", "-116.00", "-3.00"}},
    // No amount: no results beside it, and the text stays to be mended.
    {"PastedLetters", "EdMwSt16", Entry::Pasted, "zwölf",
     {"", "", "", "zwölf", "", ""},
     {"", "", "", "zwölf", "", ""}},
    {"PastedTrailingMinus", "EdNettobetrag", Entry::Pasted, "1.234,56-",
     {"1.234,56-", "-234.57", "-1469.13", "-197.53", "-1432.09", "-37.04"},
     {"-1234.56", "-234.57", "-1469.13", "-197.53", "-1432.09", "-37.04"}},
    {"PastedBrackets", "EdNettobetrag", Entry::Pasted, "(100,00 €)",
     {"(100,00 €)", "-19.00", "-119.00", "-16.00", "-116.00", "-3.00"},
     {"-100.00", "-19.00", "-119.00", "-16.00", "-116.00", "-3.00"}},
    {"PastedWholeEuros", "EdBruttobetrag19", Entry::Pasted, "1.190,-",
     {"1000.00", "190.00", "1.190,-", "160.00", "1160.00", "30.00"},
     {"1000.00", "190.00", "1190.00", "160.00", "1160.00", "30.00"}},
    {"PastedEuroWord", "EdNettobetrag", Entry::Pasted, "100 Euro",
     {"100 Euro", "19.00", "119.00", "16.00", "116.00", "3.00"},
     {"100.00", "19.00", "119.00", "16.00", "116.00", "3.00"}},
    // A cell copied with its line break, in the exponent form a spreadsheet shows.
    {"PastedExponentWithLineBreak", "EdNettobetrag", Entry::Pasted, "1e2\n",
     {"1e2\n", "19.00", "119.00", "16.00", "116.00", "3.00"},
     {"100.00", "19.00", "119.00", "16.00", "116.00", "3.00"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Calculation, testing::ValuesIn(kCalcCases), CaseName());

TEST_F(Window, OpensWithZerosAndTheNetFieldSelected)
{
    EXPECT_EQ(shown(), texts({"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}));
    EXPECT_EQ(QApplication::focusWidget(), field("EdNettobetrag"));
    EXPECT_EQ(field("EdNettobetrag")->selectedText(), "0.00");
    EXPECT_EQ(form->windowTitle(), "KORVANT Solvarin");
    // Typing replaces the selected text at once.
    QTest::keyClicks(field("EdNettobetrag"), "2");
    EXPECT_EQ(field("EdNettobetrag")->text(), "2");
    EXPECT_EQ(field("EdBruttobetrag19")->text(), "2.38");
}

TEST_F(Window, SecondEntryStartsFromTheShownFigures)
{
    type("EdNettobetrag", "100");
    leave();
    type("EdMwSt16", "8");
    EXPECT_EQ(shown(), texts({"50.00", "9.50", "59.50", "8", "58.00", "1.50"}));
}

struct FailureCase {
    const char* name;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    const char* field;
    const char* pasted;
    const char* message;
    // What the fields show after the error: the amounts the recalculation reached, and nothing
    // where it did not get to.
    std::array<const char*, 6> shown;
};

class Failure : public Window, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, ShowsTheErrorBoxAndGoesOn)
{
    const auto& c = GetParam();
    type("EdNettobetrag", "10");
    paste(c.field, c.pasted);

    QMessageBox* box = errorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8(c.message));
    EXPECT_TRUE(box->informativeText().contains("70.368.744.177.663,99 €")) << box->informativeText().toStdString();
    EXPECT_EQ(box->windowTitle(), "kvSolvarin");
    // The typed amount is marked as one nothing follows from, and the field that keeps the focus
    // describes no figures of before.
    TNumEdit* typed = field(c.field);
    EXPECT_TRUE(typed->MarkedInvalid());
    EXPECT_EQ(typed->toolTip(), QString::fromUtf8(c.message));
    EXPECT_EQ(typed->accessibleDescription(), QStringLiteral("Keine Ergebnisse: ") + QString::fromUtf8(c.message));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(shown(), texts(c.shown));
    closeErrorBoxes();
    // A window manager would hand the activation back; the offscreen platform does not.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // Leaving the field rewrites the amount that failed, which tells nothing new; the mark stays.
    leave();
    EXPECT_EQ(errorBox(), nullptr);
    closeErrorBoxes();
    EXPECT_TRUE(typed->MarkedInvalid());
    for (std::size_t i = 0; i < kAmountFields.size(); ++i) {
        if (kAmountFields[i] != std::string_view(c.field)) {
            EXPECT_EQ(field(kAmountFields[i])->text(), c.shown[i]) << kAmountFields[i];
        }
    }

    // The next change starts afresh.
    paste(c.field, "0");
    EXPECT_EQ(errorBox(), nullptr);
    EXPECT_FALSE(typed->MarkedInvalid());
    EXPECT_EQ(field("EdBruttobetragDiff")->text(), "0.00");
    type("EdBruttobetrag19", "119");
    EXPECT_EQ(shown(), texts({"100.00", "19.00", "119", "16.00", "116.00", "3.00"}));
}

const FailureCase kFailureCases[] = {
    // From 2^46 euros on a double no longer holds every cent: nothing after the net field is written.
    {"NetAtTheLimit", "EdNettobetrag", "70368744177664", "Der Nettobetrag ist zu groß zum Rechnen.",
     {"70368744177664", "", "", "", "", ""}},
    {"NetWhoseCentsADoubleCannotHold", "EdNettobetrag", "86094555154084.15", "Der Nettobetrag ist zu groß zum Rechnen.",
     {"86094555154084.15", "", "", "", "", ""}},
    {"NetTooLargeForCents", "EdNettobetrag", "1e17", "Der Nettobetrag ist zu groß zum Rechnen.",
     {"1e17", "", "", "", "", ""}},
    // 1.4e13 / 0.19 = 7.4e13 is beyond the limit: not even the net field is written.
    {"NetFromVatBeyondTheLimit", "EdMwSt19", "1.4e13", "Der Nettobetrag ist zu groß zum Rechnen.",
     {"", "1.4e13", "", "", "", ""}},
    // The net amount and the VAT are fine, the gross amounts are not: the gross is named.
    {"GrossBeyondTheLimit", "EdNettobetrag", "60000000000000", "Der Bruttobetrag 19 % ist zu groß zum Rechnen.",
     {"60000000000000", "11400000000000.00", "", "9600000000000.00", "", ""}},
    // The largest net amount below the limit: 70368744177663.99 * 1.19 is not.
    {"LargestNetGrossBeyond", "EdNettobetrag", "70368744177663.99", "Der Bruttobetrag 19 % ist zu groß zum Rechnen.",
     {"70368744177663.99", "13370061393756.16", "", "11258999068426.24", "", ""}},
    // 1e308 / 0.19 is beyond the double range.
    {"QuotientOverflows", "EdMwSt19", "1e308", "Der Nettobetrag ist zu groß zum Rechnen.",
     {"", "1e308", "", "", "", ""}},
    {"Vat16QuotientOverflows", "EdMwSt16", "1e308", "Der Nettobetrag ist zu groß zum Rechnen.",
     {"", "", "", "1e308", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Failure, testing::ValuesIn(kFailureCases), CaseName());

TEST_F(Window, TextBeyondTheDoubleRangeCountsAsZero)
{
    std::string digits(400, '9');
    paste("EdNettobetrag", digits.c_str());
    EXPECT_EQ(errorBox(), nullptr);
    EXPECT_EQ(field("EdBruttobetrag19")->text(), "0.00");
    // Leaving cannot show it: the field empties, which again counts as 0.
    leave();
    EXPECT_EQ(field("EdNettobetrag")->text(), "");
    EXPECT_EQ(field("EdBruttobetrag19")->text(), "0.00");
}

enum class Step { Up, Down, Wheel, WheelBack };

struct StepCase {
    const char* name;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
    const char* typed;  // into the VAT at 19 %
    const char* field;
    Step step;
};

class AmountStepping : public Window, public testing::WithParamInterface<StepCase> {};

// The amounts have no step: Up, Down and the wheel leave every amount as it was, the
// typed one unformatted and with its undo history.
TEST_P(AmountStepping, LeavesEveryAmount)
{
    const auto& c = GetParam();
    type("EdMwSt19", c.typed);
    const auto before = shown();
    TNumEdit* ed = field(c.field);
    switch (c.step) {
    case Step::Up: QTest::keyClick(ed, Qt::Key_Up); break;
    case Step::Down: QTest::keyClick(ed, Qt::Key_Down); break;
    case Step::Wheel:
    case Step::WheelBack: {
        QWheelEvent turn(QPointF(5, 5), ed->mapToGlobal(QPointF(5, 5)), QPoint(),
                         QPoint(0, c.step == Step::Wheel ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(ed, &turn);
        break;
    }
    }
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(field("EdMwSt19")->isUndoAvailable());
}

const StepCase kStepCases[] = {
    {"UpOnTheTypedAmount", "19", "EdMwSt19", Step::Up},
    {"DownOnTheTypedAmount", "19", "EdMwSt19", Step::Down},
    {"WheelOnTheTypedAmount", "19", "EdMwSt19", Step::Wheel},
    {"WheelOnAnotherAmount", "19", "EdNettobetrag", Step::Wheel},
    {"WheelBackOnANegativeAmount", "-19", "EdNettobetrag", Step::WheelBack},
    {"DownOnANegativeDifference", "-19", "EdBruttobetragDiff", Step::Down},
    {"UpOnTheDifference", "19", "EdBruttobetragDiff", Step::Up},
};

INSTANTIATE_TEST_SUITE_P(Cases, AmountStepping, testing::ValuesIn(kStepCases), CaseName());

TEST_F(Window, GrossAddsAPastedHalfCentVatExactly)
{
    // 0.005 / 0.19 shows as 0.03; 0.03 + 0.005 is 0.035, which rounds up, though the double
    // sum of 0.03 and 0.005 lies below the half.
    paste("EdMwSt19", "0.005");
    EXPECT_EQ(shown(), texts({"0.03", "0.005", "0.04", "0.00", "0.03", "0.01"}));
}

} // namespace
