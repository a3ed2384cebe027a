/*
 * Checks the window's geometry and looks: where each field stands, how the layout stretches and
 * shrinks, tab order, captions, font, palette, screen scale and German texts. Most tests change
 * the form by resizing or typing, process events so that the layout settles, and then compare
 * geometry with figures given for 96 dpi. Long amounts tie the parts together: they widen the
 * columns, the columns widen the window, and the screen limits both, with a tooltip for text that
 * does not fit. The parameterized tests at the end follow the window's size there and back.
 */
#include "testing/QtPrinters.h"
#include "app/tests/WindowFixture.h"

#include "testing/CaseName.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

namespace {

using Layout = Window;

// A widget's object name and its expected rectangle, relative to its parent as geometry() reports
// it.
struct Place {
    const char* name;
    friend void PrintTo(const Place& c, std::ostream* os) { *os << c.name; }
    QRect geometry;  // at 96 dpi; Qt scales it with the screen
};

TEST_F(Layout, FieldsAndButtonWhereTheFormPutsThem)
{
    const Place places[] = {
        {"EdNettobetrag", {96, 16, 57, 21}},     {"EdMwSt19", {96, 88, 57, 21}},
        {"EdBruttobetrag19", {96, 131, 57, 21}}, {"EdMwSt16", {184, 88, 57, 21}},
        {"EdBruttobetrag16", {184, 131, 57, 21}}, {"EdBruttobetragDiff", {280, 131, 57, 21}},
        {"PanelWebsite", {0, 185, 364, 41}},
    };
    EXPECT_EQ(form->size(), QSize(364, 226));
    for (const auto& p : places)
        EXPECT_EQ(form->findChild<QWidget*>(p.name)->geometry(), p.geometry) << p.name;
    auto* button = form->findChild<QPushButton*>("BtnWebsite");
    // Mapped to the window, because the button's own position counts from its parent. It starts 5
    // pixels below the panel's top, 185 + 5 = 190, and keeps 3 pixels free at either side: 364 - 2
    // * 3 = 358.
    EXPECT_EQ(button->mapTo(form.get(), QPoint(0, 0)), QPoint(3, 190));
    EXPECT_EQ(button->size(), QSize(358, 33));
    // "&" marks the mnemonic, which the platform underlines.
    EXPECT_EQ(button->text(), "&Informationen zur MwSt-Umstellung in unserem WIKI");
    EXPECT_TRUE(field("EdBruttobetragDiff")->isReadOnly());
}

TEST_F(Layout, PanelKeepsToTheBottomEdgeAndTheFieldsStretch)
{
    // Within the smallest screen the tests run on: 800 x 600 at twice the scale.
    form->resize(394, 300);
    QCoreApplication::processEvents();
    // The panel keeps its height of 41 and takes the full width, so its top moves to 300 - 41 =
    // 259.
    EXPECT_EQ(form->findChild<QWidget*>("PanelWebsite")->geometry(), QRect(0, 259, 394, 41));
    EXPECT_EQ(form->findChild<QPushButton*>("BtnWebsite")->width(), 388);
    // The 30 pixels more go to the three amount columns alike; captions and gaps stay.
    const QRect net = field("EdNettobetrag")->geometry();
    EXPECT_EQ(net.topLeft(), QPoint(96, 16));
    EXPECT_EQ(net.width(), 57 + 30 / 3);
    // 31 is the gap between the first two amount columns in the original places too: 184 - (96 +
    // 57). The second column moves right only by what the first one gained.
    EXPECT_EQ(field("EdMwSt16")->x(), field("EdMwSt19")->x() + net.width() + 31);
    EXPECT_EQ(field("EdBruttobetragDiff")->width(), net.width());
    EXPECT_EQ(field("EdBruttobetragDiff")->height(), 21);
}

TEST_F(Layout, NothingHidesBehindThePanel)
{
    // Far below what the contents need, so the window has to stop at its minimum size. If it did
    // not, the panel at the bottom edge would slide up over the amounts.
    form->resize(50, 50);
    QCoreApplication::processEvents();
    EXPECT_GE(form->width(), 364);
    EXPECT_GE(form->height(), 226);
    const int panelTop = form->findChild<QWidget*>("PanelWebsite")->y();
    for (const char* name : kAmountFields)
        EXPECT_LE(field(name)->geometry().bottom(), panelTop) << name;
}

TEST_F(Layout, LabelsShowTheirWholeCaptions)
{
    const std::pair<const char*, const char*> labels[] = {
        {"LabTNettobetrag", "&Nettobetrag"}, {"LabT19", "19 %"}, {"LabT16", "16 %"},
        {"LabTMwSt", "&MwSt."}, {"LabTBruttobetrag", "&Bruttobetrag"}, {"LabTDifferenz", "&Differenz"}};
    for (const auto& [name, caption] : labels) {
        auto* label = form->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), caption);
        // The "&" is taken out before measuring, since it only marks the mnemonic and takes no
        // room on the screen.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QString(caption).remove(u'&'))) << name;
    }
    // Each caption stands at the left margin, level with its row of amounts.
    for (const auto& [caption, row] : {std::pair{"LabTNettobetrag", "EdNettobetrag"}, {"LabTMwSt", "EdMwSt19"},
                                       {"LabTBruttobetrag", "EdBruttobetrag19"}}) {
        const QWidget* label = form->findChild<QLabel*>(caption);
        EXPECT_EQ(label->x(), 16) << caption;
        // Centres are compared rather than top edges, because a caption and its field may differ
        // in height.
        EXPECT_EQ(label->geometry().center().y(), field(row)->geometry().center().y()) << caption;
    }
}

TEST_F(Layout, TabOrderRunsThroughTheAmounts)
{
    QWidget* w = field("EdNettobetrag");
    for (const char* next : {"EdMwSt19", "EdBruttobetrag19", "EdMwSt16", "EdBruttobetrag16",
                             "EdBruttobetragDiff", "BtnWebsite"}) {
        w = w->nextInFocusChain();
        // The focus chain also holds widgets that take no focus, such as the captions. They are
        // skipped, as the Tab key would skip them.
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        EXPECT_EQ(w->objectName(), next);
    }
}

TEST_F(Layout, ScreenReadersHearTheCaptions)
{
    const std::pair<const char*, const char*> names[] = {
        {"EdNettobetrag", "Nettobetrag"},       {"EdMwSt19", "MwSt. 19 %"}, {"EdBruttobetrag19", "Bruttobetrag 19 %"},
        {"EdMwSt16", "MwSt. 16 %"},             {"EdBruttobetrag16", "Bruttobetrag 16 %"},
        {"EdBruttobetragDiff", "Differenz"}};
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "KORVANT Solvarin");
    for (const auto& [field, name] : names) {
        // The loop variable hides the fixture's method of the same name, hence this->.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(this->field(field));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), name);
        EXPECT_EQ(a->text(QAccessible::Value), "0.00");
    }
}

TEST_F(Layout, FontIsTahomaOrTheSystemSansSerif)
{
    const QString family = form->font().family();
    // The expected family depends on the fonts installed, so the test works it out at run time and
    // holds with or without Tahoma.
    const QString want = QFontDatabase::hasFamily("Tahoma")
                             ? QString("Tahoma")
                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    EXPECT_EQ(family, want);
    EXPECT_EQ(field("EdNettobetrag")->font().family(), family);
}

TEST_F(Layout, WindowOpensCentred)
{
    const QRect screen = form->screen()->availableGeometry();
    // center() is in whole pixels, so odd and even sizes cannot always share a centre. Two pixels
    // in all, across and down together, are allowed for that.
    EXPECT_LE((form->geometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(Layout, PaintsAtTheScreensScale)
{
    const qreal scale = form->devicePixelRatioF();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    const QPixmap shot = form->grab();
    // A grabbed picture is measured in device pixels: at a scale of 2 it is 728 x 452, while the
    // form still reports 364 x 226.
    EXPECT_EQ(shot.size(), (QSizeF(364, 226) * scale).toSize());
    // The number fields paint their own background within their place.
    const QImage image = shot.toImage();
    // The point (101, 26) lies 5 pixels inside the net amount's left edge and about halfway down
    // its 21 pixels. It is scaled like the picture: (202, 52) at a scale of 2.
    const QPoint inside = (QPointF(96 + 5, 16 + 10) * scale).toPoint();
    EXPECT_EQ(image.pixelColor(inside), field("EdNettobetrag")->palette().color(QPalette::Base));
}

TEST_F(Layout, FollowsTheDesktopTheme)
{
    // The palette belongs to the whole application and would carry over into later tests, so it is
    // put back at the end. The checks in between are EXPECTs, which go on after a failure, so that
    // line is still reached.
    const QPalette old = QApplication::palette();
    QPalette dark = old;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(40, 40, 40));
    EXPECT_EQ(field("EdMwSt19")->palette().color(QPalette::Base), QColor(20, 20, 20));
    QApplication::setPalette(old);
    QCoreApplication::processEvents();
}

TEST_F(Layout, QtsOwnTextsAreGerman)
{
    // The caller owns the menu that createStandardContextMenu() returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(field("EdNettobetrag")->createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << a->text().remove('&').section('\t', 0, 0);  // without the shortcut
    for (const char* want : {"Rückgängig", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"})
        EXPECT_TRUE(texts.contains(want)) << want << " in " << texts.join(", ").toStdString();

    // The box is never shown. Its button already carries the translated text once it is built.
    QMessageBox box(QMessageBox::Critical, "kvSolvarin", "x", QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove('&'), "OK");
    // Read once the first window has been painted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->windowIcon().isNull(); }, 2000));
}

TEST_F(Layout, LongAmountsShowWholeAndOrdinaryOnesKeepTheSize)
{
    type("EdNettobetrag", "1234.56");
    leave();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(364, 226));
    // Checked before the field is left: the window makes room while the user is still typing.
    // 90000 * 1.19 = 107100.00 is the text that needs it.
    type("EdNettobetrag", "90000");
    QCoreApplication::processEvents();
    EXPECT_EQ(field("EdBruttobetrag19")->text(), "107100.00");
    EXPECT_TRUE(field("EdBruttobetrag19")->TextFits());

    for (const char* net : {"90000", "-12345.67", "-59000000000000.99"}) {
        type("EdNettobetrag", net);
        leave();
        QCoreApplication::processEvents();
        for (const char* name : kAmountFields) {
            // Whole wherever the screen leaves the column room for it, else in the tooltip.
            TNumEdit* f = field(name);
            // What the text needs against the most its column may take. A wide screen gives room
            // for every amount, a small one may not, so the expected result is worked out for each
            // field instead of being fixed.
            const bool room = f->minimumSizeHint().width() <= f->maximumWidth();
            EXPECT_EQ(f->TextFits(), room) << name << " shows " << f->text().toStdString();
            EXPECT_EQ(f->toolTip(), room ? "" : f->text()) << name;
        }
        // The columns grew with the amounts, and the window with them, within the screen.
        EXPECT_GT(form->width(), 364) << net;
        EXPECT_LE(form->frameGeometry().width(), form->screen()->availableGeometry().width()) << net;
    }
    // The last round's amount, every digit kept: the VAT is -11210000000000.19, and added to
    // -59000000000000.99 it makes this sum.
    EXPECT_EQ(field("EdBruttobetrag19")->text(), "-70210000000001.18");
}

TEST_F(Layout, AmountColumnsStayWithinTheScreen)
{
    const QGridLayout* grid = form->findChild<QGridLayout*>("GridBetraege");
    ASSERT_NE(grid, nullptr);
    // All the width that is not an amount column: left margin, captions, the two gaps between the
    // columns and the right margin. Together they make 193, which is 364 - 3 * 57. Three columns
    // at their widest plus this must still fit on the screen.
    const int fixed = 16 + 80 + 31 + 39 + 27;
    for (const char* name : kAmountFields)
        EXPECT_LE(3 * field(name)->maximumWidth() + fixed, form->screen()->availableGeometry().width()) << name;
    // A text that no window could show whole: the start shows, the whole is in the tooltip.
    const QString huge = "-" + QString(400, u'9');
    paste("EdNettobetrag", huge.toUtf8().constData());
    QCoreApplication::processEvents();
    EXPECT_LE(form->frameGeometry().width(), form->screen()->availableGeometry().width());
    EXPECT_FALSE(field("EdNettobetrag")->TextFits());
    EXPECT_EQ(field("EdNettobetrag")->toolTip(), huge);
}

// One course of resizing by the user, given as additions to the size the window has at that
// moment, not as sizes of its own.
struct FitCase {
    const char* name;
    // What the user adds to the window's size by resizing it: before a long amount widens
    // it, and while it is wide.
    QSize before;
    QSize whileWide;
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
};

// Gives the fit test its steps. Each of them processes events before it returns, so the next one
// reads a size that has settled.
class LayoutFit : public Window, public testing::WithParamInterface<FitCase> {
protected:
    // Types the net amount and leaves the field, and lets the window follow.
    void net(const char* amount)
    {
        type("EdNettobetrag", amount);
        leave();
        QCoreApplication::processEvents();
    }

    // Adds to the present size, so while an amount keeps the window wide, a change of height alone
    // leaves that width as it is.
    void resizeBy(QSize more)
    {
        form->resize(form->size() + more);
        QCoreApplication::processEvents();
    }

    void expectOnTheScreen(const char* when) const
    {
        // The frame counts too: a window whose contents fit could still have its title bar or
        // border beyond the edge.
        const QRect available = form->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(form->frameGeometry()))
            << when << ": the window " << testing::PrintToString(form->frameGeometry()) << " on "
            << testing::PrintToString(available);
    }
};

TEST_P(LayoutFit, NarrowsBackToTheSizeTheUserLastGaveIt)
{
    const auto& c = GetParam();
    // Taken before anything is resized, since all later sizes are measured against it.
    const QSize natural = form->size();
    resizeBy(c.before);
    net("12345678901234");
    EXPECT_GT(form->width(), natural.width() + c.before.width()) << "a 14-digit amount widens the window";
    expectOnTheScreen("a 14-digit amount");
    resizeBy(c.whileWide);
    net("100");
    // The width gained for the long amount must be gone, and what the user added must remain. In
    // the second case that is 364 + 20 by 226 + 10, so 384 x 236; in the third, 364 x 236, the
    // height given while the window was wide.
    EXPECT_EQ(form->size(), natural + c.before + c.whileWide);
    expectOnTheScreen("back at 100");
}

const FitCase kFitCases[] = {
    {"AsTheFormLaysItOut", {0, 0}, {0, 0}},
    {"AsTheUserWidenedIt", {20, 10}, {0, 0}},
    // The width is still the amounts', the height the user's.
    {"TallerWhileWide", {0, 0}, {0, 10}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LayoutFit, testing::ValuesIn(kFitCases), CaseName());

} // namespace
