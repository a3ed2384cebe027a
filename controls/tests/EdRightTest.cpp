#include "controls/Edit2.h"

#include <QTest>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A right-aligned field narrower than a long number, next to a field to take the focus.
class EdRight : public testing::Test {
protected:
    void SetUp() override
    {
        ed = new TEdRight(&window);
        ed->setFixedWidth(60);
        other = new TEdRight(&window);
        other->move(0, 40);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus(Qt::TabFocusReason);
    }

    QWidget window;
    TEdRight* ed = nullptr;
    TEdRight* other = nullptr;
};

TEST_F(EdRight, AsksForTheRoomOfItsWholeText)
{
    ed->setText("-123456789012.34");
    const int hint = ed->minimumSizeHint().width();
    EXPECT_GT(hint, ed->fontMetrics().horizontalAdvance(ed->text()));
    EXPECT_EQ(ed->sizeHint().width(), hint);
    // Given that room, it shows the text whole; a little less, and it does not.
    ed->setFixedWidth(hint);
    EXPECT_TRUE(ed->TextFits());
    ed->setFixedWidth(hint - 3);
    EXPECT_FALSE(ed->TextFits());
    ed->setText("1");
    EXPECT_LT(ed->minimumSizeHint().width(), hint);
}

// An amount is measured by its characters' advances, any other text by shaping it: both must
// come to the width the line edit draws.  A letter behind the amount takes the shaping path, so
// the hint grows by just the shaped width the letter adds.
TEST_F(EdRight, MeasuresAmountsAsTheyAreDrawn)
{
    for (const char* amount : {"-123456789012.34", "1,234,567.89", "+70368744177663.99", "1111111111", "-0.00"}) {
        ed->setText(QString::fromLatin1(amount));
        const int hint = ed->minimumSizeHint().width();
        ed->setText(QString::fromLatin1(amount) + u'x');
        const QFontMetrics fm = ed->fontMetrics();
        EXPECT_EQ(ed->minimumSizeHint().width() - hint,
                  fm.horizontalAdvance(ed->text()) - fm.horizontalAdvance(QString::fromLatin1(amount)))
            << amount;
    }
}

TEST_F(EdRight, CutTextShowsItsStartAndSitsInTheTooltip)
{
    const QString number = "-987654321098765.43";
    ed->setText("1");
    EXPECT_TRUE(ed->TextFits());
    EXPECT_EQ(ed->toolTip(), "");
    ed->writeText(number);
    EXPECT_FALSE(ed->TextFits());
    EXPECT_EQ(ed->toolTip(), number);
    // Not being typed in, it shows the sign and the leading digits.
    EXPECT_EQ(ed->cursorPosition(), 0);

    ed->setFocus(Qt::TabFocusReason);
    ed->setCursorPosition(number.size());
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ed->cursorPosition(), 0);

    // Widened, the tooltip goes.
    ed->setFixedWidth(ed->minimumSizeHint().width());
    EXPECT_EQ(ed->toolTip(), "");
}

} // namespace
