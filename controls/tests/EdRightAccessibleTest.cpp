#include "controls/Accessibility.h"
#include "controls/EdRightAccessible.h"
#include "controls/Edit2.h"

#include <QLabel>
#include <QTest>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A field with a buddy label and a second label, as a screen reader finds them.
class EdRightAccessible : public testing::Test {
protected:
    void SetUp() override
    {
        row = new QLabel("&Zeile", &window);
        column = new QLabel("Spalte", &window);
        ed = new TNumEdit(&window);
        ed->setGeometry(10, 30, 120, 21);
        row->setBuddy(ed);
        kv::addAccessibleLabel(ed, row);
        kv::addAccessibleLabel(ed, column);
        ed->setText("-1234.50");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        a = QAccessible::queryAccessibleInterface(ed);
        ASSERT_NE(a, nullptr);
    }

    // The names of the labels the field is labelled by, in the order reported.
    QStringList labelNames() const
    {
        QStringList names;
        for (const auto& [label, relation] : a->relations(QAccessible::Label)) {
            EXPECT_EQ(relation, QAccessible::Label);
            names << label->text(QAccessible::Name);
        }
        return names;
    }

    const kv::ScopedAccessibleFactory factory;
    QWidget window;
    QLabel* row = nullptr;
    QLabel* column = nullptr;
    TNumEdit* ed = nullptr;
    QAccessibleInterface* a = nullptr;
};

TEST_F(EdRightAccessible, LabelledByEveryLabelOnce)
{
    EXPECT_EQ(labelNames(), (QStringList{"Zeile", "Spalte"}));
    EXPECT_TRUE(a->relations(QAccessible::Controller).isEmpty());
}

TEST_F(EdRightAccessible, NamedFieldOfSeveralLabelsIsKnownByItsName)
{
    // Orca 43 would speak "Zeile" alone: the name that holds both speaks instead.
    ed->setAccessibleName("Zeile Spalte");
    EXPECT_EQ(labelNames(), QStringList{});
    EXPECT_EQ(a->text(QAccessible::Name), "Zeile Spalte");
    // With one label left, that label names the field as before.
    delete column;
    EXPECT_EQ(labelNames(), (QStringList{"Zeile"}));
}

TEST_F(EdRightAccessible, DestroyedLabelNamesTheFieldNoLonger)
{
    delete column;
    EXPECT_EQ(labelNames(), (QStringList{"Zeile"}));
}

TEST_F(EdRightAccessible, CharactersWhereTheyAreDrawn)
{
    QAccessibleTextInterface* text = a->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 8);
    EXPECT_EQ(text->text(0, 2), "-1");
    EXPECT_EQ(a->text(QAccessible::Value), "-1234.50");
    const QRect field(ed->mapToGlobal(QPoint(0, 0)), ed->size());
    // Right-aligned: the last character ends near the right edge, the first begins well inside.
    const QRect first = text->characterRect(0);
    const QRect last = text->characterRect(7);
    EXPECT_TRUE(field.contains(first)) << first.x() << " in " << field.x();
    EXPECT_TRUE(field.contains(last)) << last.right() << " in " << field.right();
    EXPECT_GT(first.left(), field.left() + 20);
    EXPECT_GE(last.right(), field.right() - 10);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(text->offsetAtPoint(text->characterRect(i).center()), i) << i;
    // Cut on the left, the first character lies outside the field.
    ed->setFixedWidth(30);
    ed->setCursorPosition(8);
    EXPECT_FALSE(QRect(ed->mapToGlobal(QPoint(0, 0)), ed->size()).contains(text->characterRect(0)));
}

TEST_F(EdRightAccessible, SelectionAndEditingGoToTheField)
{
    QAccessibleTextInterface* text = a->textInterface();
    text->setSelection(0, 1, 5);
    EXPECT_EQ(ed->selectedText(), "1234");
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(1, 5));
    EXPECT_EQ(text->selectionCount(), 1);
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    a->editableTextInterface()->replaceText(1, 5, "99");
    EXPECT_EQ(ed->text(), "-99.50");
    a->editableTextInterface()->deleteText(0, 1);
    a->editableTextInterface()->insertText(2, "1");
    EXPECT_EQ(ed->text(), "991.50");
    // Read-only: nothing to edit, and the state says so alone.
    ed->setReadOnly(true);
    EXPECT_EQ(a->editableTextInterface(), nullptr);
    EXPECT_TRUE(a->state().readOnly);
    EXPECT_FALSE(a->state().editable);
    a->setText(QAccessible::Value, "5");
    EXPECT_EQ(ed->text(), "991.50");
}

} // namespace
