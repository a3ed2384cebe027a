#include "controls/Accessibility.h"

#include "controls/Edit2.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

#include "testing/CaseName.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Classes of the program's own, as a window of it derives from QWidget or from a Qt dialog.
class OwnWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

class OwnDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;
};

QFrame* frameShaped(QWidget* parent, QFrame::Shape shape)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    return frame;
}

// The role a screen reader is told for the widget that `make` makes, as a window where it
// ignores the parent it is given.
struct RoleCase {
    const char* name;
    friend void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }
    QWidget* (*make)(QWidget* parent);
    QAccessible::Role want;
};

class AccessibleRole : public testing::TestWithParam<RoleCase> {};

TEST_P(AccessibleRole, AsTheFactoryTellsIt)
{
    const auto& c = GetParam();
    const kv::ScopedAccessibleFactory factory;
    QWidget parent;
    const std::unique_ptr<QWidget> made(c.make(&parent));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(made.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), c.want);
}

// Qt presents a bare QWidget as a client area, a QFrame as a border and a QDialog as a dialog.
const RoleCase kRoleCases[] = {
    {"OwnWindowIsAWindow", [](QWidget*) -> QWidget* { return new OwnWidget; }, QAccessible::Window},
    {"OwnWidgetInAWindowIsNoWindow", [](QWidget* parent) -> QWidget* { return new OwnWidget(parent); }, QAccessible::Client},
    {"BareQWidgetWindowAsQtHasIt", [](QWidget*) { return new QWidget; }, QAccessible::Client},
    {"QtDialogAsQtHasIt", [](QWidget*) -> QWidget* { return new QDialog; }, QAccessible::Dialog},
    // Qt's answer for QDialog comes before the question reaches QWidget.
    {"OwnDialogStaysADialog", [](QWidget*) -> QWidget* { return new OwnDialog; }, QAccessible::Dialog},
    {"HorizontalLineIsASeparator", [](QWidget* parent) -> QWidget* { return frameShaped(parent, QFrame::HLine); },
     QAccessible::Separator},
    {"VerticalLineIsASeparator", [](QWidget* parent) -> QWidget* { return frameShaped(parent, QFrame::VLine); },
     QAccessible::Separator},
    {"BoxAsQtHasIt", [](QWidget* parent) -> QWidget* { return frameShaped(parent, QFrame::Box); }, QAccessible::Border},
    {"NumberFieldIsEditableText", [](QWidget* parent) -> QWidget* { return new TNumEdit(parent); },
     QAccessible::EditableText},
    {"RightAlignedFieldIsEditableText", [](QWidget* parent) -> QWidget* { return new TEdRight(parent); },
     QAccessible::EditableText},
};

INSTANTIATE_TEST_SUITE_P(Cases, AccessibleRole, testing::ValuesIn(kRoleCases), CaseName());

TEST(AccessibleFactory, GoesWithItsScope)
{
    { const kv::ScopedAccessibleFactory factory; }
    OwnWidget window;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Client);
}

// The events a screen reader is told of: the number field with the focus, which the user
// types in, tells everything; one the program writes its results into tells no text changes
// and caret moves, but still its description.
TEST(AccessibleUpdates, FieldsTheProgramWritesTellNoTextEvents)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* typed = new TNumEdit;
    auto* written = new TNumEdit;
    auto* other = new QLineEdit;
    layout->addWidget(typed);
    layout->addWidget(written);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    typed->setFocus();
    ASSERT_TRUE(typed->hasFocus());

    struct Told {
        QObject* from;
        std::unique_ptr<QAccessibleEvent> event;
        bool want;
    };
    Told told[] = {
        {typed, std::make_unique<QAccessibleTextCursorEvent>(typed, 1), true},
        {typed, std::make_unique<QAccessibleTextInsertEvent>(typed, 0, QStringLiteral("5")), true},
        {written, std::make_unique<QAccessibleTextCursorEvent>(written, 0), false},
        {written, std::make_unique<QAccessibleTextInsertEvent>(written, 0, QStringLiteral("119.00")), false},
        {written, std::make_unique<QAccessibleTextRemoveEvent>(written, 0, QStringLiteral("0.00")), false},
        {written, std::make_unique<QAccessibleTextUpdateEvent>(written, 0, QStringLiteral("0.00"), QStringLiteral("1")), false},
        {written, std::make_unique<QAccessibleEvent>(written, QAccessible::DescriptionChanged), true},
        {written, std::make_unique<QAccessibleEvent>(written, QAccessible::NameChanged), true},
        // Only the program's number fields are quiet.
        {other, std::make_unique<QAccessibleTextCursorEvent>(other, 0), true},
    };
    for (const Told& t : told)
        EXPECT_EQ(kv::toldToScreenReaders(*t.event), t.want)
            << t.from->metaObject()->className() << (t.from == typed ? " with the focus" : "") << ", event "
            << t.event->type();
}

} // namespace

#include "AccessibilityTest.moc"
