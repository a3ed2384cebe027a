/*
 * Drives a TNumEdit with synthetic key and wheel events and checks the text it shows afterwards.
 * Each row of a table sets the two step sizes, the bounds and a starting text, sends one input
 * through a helper that also expects the event to be accepted, and compares the resulting text.
 * sendEvent delivers synchronously, so the text can be read straight after it. Two separate tests
 * cover keys other than the arrows and a step that overflows.
 */
#include "controls/Edit2.h"
#include "tools/Exceptions.h"

#include <QTest>
#include <QWheelEvent>

#include "testing/CaseName.h"
#include "testing/QtPrinters.h"
#include "testing/ReportedErrors.h"

#include <gtest/gtest.h>

namespace {

enum class Input { Up, ShiftUp, Down, ShiftDown, Wheel, ShiftWheel, LeftButtonWheel, AltWheel, AltShiftWheel };

// The table fills these fields by position, so a field added or moved here means changing every
// row.
struct StepCase {
    const char* name;
    // googletest finds this through the argument's type and prints the case name in place of the
    // raw bytes.
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
    double step, shiftStep, min, max;
    bool readOnly;
    const char* text;
    Input input;
    // 120 is one notch, and parts of a notch count in proportion: 30 with a step of 1 takes 5 to
    // 5.25. Key cases pass 0, which nothing reads.
    int wheelDelta;  // for the wheel inputs
    const char* want;
};

void wheel(TNumEdit& ed, int delta, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    const QPointF pos(5, 5);
    // Qt turns a vertical turn with Alt held into a horizontal one, as a window system does.
    const QPoint angle = mods.testFlag(Qt::AltModifier) ? QPoint(delta, 0) : QPoint(0, delta);
    // The pixel delta is left null, so only the angle carries the turn. The constructor takes
    // buttons before modifiers, the reverse of this helper.
    QWheelEvent e(pos, ed.mapToGlobal(pos), QPoint(), angle, buttons, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&ed, &e);
    // Holds for the zero-step rows too: the event counts as handled even when the text stays as it
    // was.
    EXPECT_TRUE(e.isAccepted());
}

// Up and Down are the field's own, whether they move anything or not.
void press(TNumEdit& ed, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&ed, &e);
    EXPECT_TRUE(e.isAccepted());
}

class Stepping : public testing::TestWithParam<StepCase> {};

TEST_P(Stepping, StepsAndHoldsTheBounds)
{
    const auto& c = GetParam();
    TNumEdit ed;
    ed.setDecimals(2);
    ed.setWheelValue(c.step);
    ed.setWheelValueShift(c.shiftStep);
    ed.SetMinMaxValue(c.min, c.max);
    ed.setReadOnly(c.readOnly);
    // The rows count on the text going in uncut although the bounds are already set: "-5" with
    // bounds 0 to 100 steps up to "-4.00", where a cut to 0 first would give "1.00".
    ed.setText(c.text);
    switch (c.input) {
    case Input::Up: press(ed, Qt::Key_Up, Qt::NoModifier); break;
    case Input::ShiftUp: press(ed, Qt::Key_Up, Qt::ShiftModifier); break;
    case Input::Down: press(ed, Qt::Key_Down, Qt::NoModifier); break;
    case Input::ShiftDown: press(ed, Qt::Key_Down, Qt::ShiftModifier); break;
    case Input::Wheel: wheel(ed, c.wheelDelta, Qt::NoModifier, Qt::NoButton); break;
    case Input::ShiftWheel: wheel(ed, c.wheelDelta, Qt::ShiftModifier, Qt::NoButton); break;
    case Input::LeftButtonWheel: wheel(ed, c.wheelDelta, Qt::NoModifier, Qt::LeftButton); break;
    case Input::AltWheel: wheel(ed, c.wheelDelta, Qt::AltModifier, Qt::NoButton); break;
    case Input::AltShiftWheel: wheel(ed, c.wheelDelta, Qt::AltModifier | Qt::ShiftModifier, Qt::NoButton); break;
    }
    // Compares text, not value, because "5" and "5.00" must differ for the rows that expect no
    // reformatting.
    EXPECT_EQ(ed.text(), c.want);
}

// A held left button picks the Shift step: 5 - 10 is cut to "0.00", where the plain step would
// give "4.00".
const StepCase kStepCases[] = {
    {"Up", 0.5, 10, 0, 100, false, "99.00", Input::Up, 0, "99.50"},
    {"ShiftUpCutToMax", 0.5, 10, 0, 100, false, "99.50", Input::ShiftUp, 0, "100.00"},
    {"DownCutToMin", 0.5, 10, 0, 100, false, "0.20", Input::Down, 0, "0.00"},
    {"ShiftDown", 0.5, 10, 0, 100, false, "50", Input::ShiftDown, 0, "40.00"},
    {"ReadOnlyStepsToo", 0.5, 10, 0, 100, true, "1", Input::Up, 0, "1.50"},
    // Only the bound ahead holds a step: from outside the bounds a step moves towards them.
    {"UpFromBelowTheBounds", 1, 10, 0, 100, false, "-5", Input::Up, 0, "-4.00"},
    {"DownFromAboveTheBounds", 1, 10, 0, 100, false, "105", Input::Down, 0, "104.00"},
    // Step 0 and bounds 0, as in the calculator: the text stays as typed, out of bounds and
    // unformatted as it may be.
    {"ZeroStepUpLeavesAValueAboveTheBound", 0, 0, 0, 0, false, "5", Input::Up, 0, "5"},
    {"ZeroStepDownLeavesAValueBelowTheBound", 0, 0, 0, 0, false, "-5", Input::Down, 0, "-5"},
    {"ZeroStepDoesNotReformat", 0, 0, 0, 10, false, "5", Input::Up, 0, "5"},
    {"ZeroShiftStepDoesNotReformat", 1, 0, 0, 10, false, "5", Input::ShiftDown, 0, "5"},
    {"WheelNotch", 1, 10, 0, 100, false, "5", Input::Wheel, 120, "6.00"},
    {"WheelBack", 1, 10, 0, 100, false, "5", Input::Wheel, -240, "3.00"},
    {"WheelQuarterStep", 1, 10, 0, 100, false, "5", Input::Wheel, 30, "5.25"},
    {"WheelShift", 1, 10, 0, 100, false, "5", Input::ShiftWheel, 120, "15.00"},
    {"WheelLeftButton", 1, 10, 0, 100, false, "5", Input::LeftButtonWheel, -120, "0.00"},
    {"WheelCutToMax", 1, 10, 0, 100, false, "99.5", Input::Wheel, 120, "100.00"},
    {"WheelZeroStepLeavesAValueAboveTheBound", 0, 0, 0, 0, false, "5", Input::Wheel, 120, "5"},
    {"WheelZeroStepBackLeavesAValueBelowTheBound", 0, 0, 0, 0, false, "-5", Input::Wheel, -120, "-5"},
    {"WheelZeroShiftStepDoesNotReformat", 1, 0, 0, 10, false, "5", Input::ShiftWheel, 120, "5"},
    {"WheelAlt", 1, 10, 0, 100, false, "5", Input::AltWheel, 120, "6.00"},
    {"WheelAltShiftBack", 1, 10, 0, 100, false, "50", Input::AltShiftWheel, -120, "40.00"},
    {"WheelReadOnly", 1, 10, 0, 100, true, "5", Input::Wheel, 120, "6.00"},
};

// The last argument names the cases; googletest needs those names unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Stepping, testing::ValuesIn(kStepCases), CaseName());

TEST(SteppingKeys, OtherKeysPassAndArrowsAreConsumed)
{
    TNumEdit ed;
    ed.setWheelValue(1);
    ed.SetMinMaxValue(0, 10);
    ed.setText("1");
    // Built by hand because the accepted flag is read afterwards, which keyClick does not hand
    // back.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&ed, &up);
    EXPECT_EQ(ed.text(), "2");
    EXPECT_TRUE(up.isAccepted());
    QTest::keyClick(&ed, Qt::Key_Home);
    QTest::keyClick(&ed, '1');
    // The 1 lands before the 2 only if Home moved the caret. 12 is above the maximum of 10, so
    // typing is not cut at once.
    EXPECT_EQ(ed.text(), "12");
}

TEST(SteppingKeys, OverflowingStepIsAnErrorAndLeavesTheText)
{
    TNumEdit ed;
    // 1.7e308 + 1.7e308 is beyond the largest double, about 1.8e308. The error is expected even
    // though a maximum of 1e300 is set.
    ed.setWheelValue(1.7e308);
    ed.SetMinMaxValue(0, 1e300);
    ed.setText("1.7e308");
    ReportedErrors reported;
    QTest::keyClick(&ed, Qt::Key_Up);
    // ASSERT ends the test here on a wrong count, so errors[0] below is never read from an empty
    // list.
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(reported.errors[0]), kv::EOverflow);
    EXPECT_EQ(ed.text(), "1.7e308");
}

} // namespace
