/*
 * Checks how the window meets the desktop around it: the names, roles, states and descriptions
 * that screen readers get, the keyboard shortcuts, the clipboard, a field's context menu and the
 * program that opens the help page. The tests type into fields found by object name and read the
 * outcome back through QAccessible, the clipboard or the arguments a stub program recorded.
 * Results are described and announced only after a pause in typing, so those tests wait in the
 * event loop for the text. The placement test alone uses no window.
 */
#include "testing/QtPrinters.h"
#include "app/tests/WindowFixture.h"

#include "testing/stubs/StubPrograms.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

using Desktop = Window;

// Follows the accessibility relations from the field to the objects that label it and collects
// their names. A field without such a relation gives an empty list, which is the expected answer
// for fields named by row and column together.
QStringList labelsOf(QWidget* field)
{
    QStringList names;
    const auto relations = QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
    for (const auto& [label, relation] : relations)
        names << label->text(QAccessible::Name);
    return names;
}

TEST_F(Desktop, EveryFieldIsNamedByItsRowAndColumn)
{
    // Orca 43 speaks the first labelled-by relation alone, and no name beside it: a field that
    // a row and a column label is known by its name only, which holds both.
    const std::tuple<const char*, QStringList, QString> labels[] = {
        {"EdNettobetrag", {"Nettobetrag"}, "Nettobetrag"},
        {"EdMwSt19", {}, "MwSt. 19 %"},
        {"EdBruttobetrag19", {}, "Bruttobetrag 19 %"},
        {"EdMwSt16", {}, "MwSt. 16 %"},
        {"EdBruttobetrag16", {}, "Bruttobetrag 16 %"},
        {"EdBruttobetragDiff", {}, "Differenz"},
    };
    for (const auto& [name, want, spoken] : labels) {
        EXPECT_EQ(labelsOf(field(name)), want) << name;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field(name))->text(QAccessible::Name), spoken) << name;
    }
}

TEST_F(Desktop, MnemonicsLeadToTheRowsAndTheButton)
{
    // Alt+N comes last on purpose: by then the focus stands in the difference, so the check cannot
    // pass on a focus that never left the net amount. Each key goes to whichever widget has the
    // focus, as a real key press would.
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_M, "EdMwSt19"},
                                                    {Qt::Key_B, "EdBruttobetrag19"},
                                                    {Qt::Key_D, "EdBruttobetragDiff"},
                                                    {Qt::Key_N, "EdNettobetrag"}};
    for (const auto& [key, name] : keys) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), field(name)) << name;
    }
    StubPrograms stubs{"xdg-open"};
    // A mnemonic clicks its button a moment later, as if pressed.
    QSignalSpy clicked(form->findChild<QPushButton*>("BtnWebsite"), &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(clicked.wait(2000));
    // The recorded text must equal one address and its line end, so a second argument or a second
    // start of the opener would fail here too.
    EXPECT_EQ(stubs.argsOf("xdg-open"), std::string(TFormSolvarin::HelpAddress) + "\n");
}

TEST_F(Desktop, DifferenceReadsAsReadOnlyOnly)
{
    QAccessibleInterface* diff = QAccessible::queryAccessibleInterface(field("EdBruttobetragDiff"));
    EXPECT_TRUE(diff->state().readOnly);
    EXPECT_FALSE(diff->state().editable);
    // The difference offers its text for reading but no interface for changing it. The net amount
    // below is the counterpart, so a change that made every field read-only would be noticed.
    EXPECT_EQ(diff->editableTextInterface(), nullptr);
    ASSERT_NE(diff->textInterface(), nullptr);
    // The end offset is exclusive: 0 to 4 covers the four characters of "0.00".
    EXPECT_EQ(diff->textInterface()->text(0, 4), "0.00");
    QAccessibleInterface* net = QAccessible::queryAccessibleInterface(field("EdNettobetrag"));
    EXPECT_FALSE(net->state().readOnly);
    EXPECT_TRUE(net->state().editable);
    EXPECT_NE(net->editableTextInterface(), nullptr);
    EXPECT_EQ(net->role(), QAccessible::EditableText);
}

TEST_F(Desktop, TheBevelIsASeparator)
{
    auto* bevel = form->findChild<QFrame*>("PanelWebsiteBevel");
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bevel)->role(), QAccessible::Separator);
}

TEST_F(Desktop, ResultsReachAScreenReaderOnceTypingPauses)
{
    type("EdNettobetrag", "100");
    QAccessibleInterface* net = QAccessible::queryAccessibleInterface(field("EdNettobetrag"));
    // Not while typing goes on.
    EXPECT_EQ(net->text(QAccessible::Description), "");
    // qWaitFor keeps the event loop running while it polls, which lets the delayed description
    // arrive. A plain sleep would hold it back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !net->text(QAccessible::Description).isEmpty(); }, 2000));
    EXPECT_EQ(net->text(QAccessible::Description),
              "MwSt. 19 %: 19.00, Bruttobetrag 19 %: 119.00, MwSt. 16 %: 16.00, Bruttobetrag 16 %: 116.00, Differenz: 3.00");

    type("EdMwSt16", "8");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !field("EdMwSt16")->accessibleDescription().isEmpty(); }, 2000));
    // The VAT is the typed amount here, so all else follows from it: 8 / 0.16 = 50.00 net, 50.00 *
    // 0.19 = 9.50, gross 59.50 and 58.00, difference 1.50. The edited field itself is left out of
    // its own description.
    EXPECT_EQ(field("EdMwSt16")->accessibleDescription(),
              "Nettobetrag: 50.00, MwSt. 19 %: 9.50, Bruttobetrag 19 %: 59.50, Bruttobetrag 16 %: 58.00, Differenz: 1.50");
    // The field left behind no longer speaks for the others.
    EXPECT_EQ(net->text(QAccessible::Description), "");
}

TEST_F(Desktop, ResultsAreSaidAloudOnceTypingPauses)
{
    // Listening starts before the typing, so that an announcement made too early would be caught
    // by the check for silence.
    Announcements announcements(form.get());
    type("EdNettobetrag", "100");
    EXPECT_TRUE(announcements.heard().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announcements.heard().isEmpty(); }, 2000));
    EXPECT_EQ(announcements.heard(), QStringList{"MwSt. 19 %: 19.00, Bruttobetrag 19 %: 119.00, MwSt. 16 %: 16.00, "
                                                 "Bruttobetrag 16 %: 116.00, Differenz: 3.00"});
    // Leaving the field writes 100.00, and the amounts stay what they were: nothing new to say.
    leave();
    // A repeated announcement would come late as well. Without this second of waiting the count
    // would still be 1 simply because nothing had had time to be said.
    QTest::qWait(1000);
    EXPECT_EQ(announcements.heard().size(), 1);
    type("EdMwSt16", "8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return announcements.heard().size() == 2; }, 2000));
    EXPECT_EQ(announcements.heard().last(), "Nettobetrag: 50.00, MwSt. 19 %: 9.50, Bruttobetrag 19 %: 59.50, "
                                            "Bruttobetrag 16 %: 58.00, Differenz: 1.50");
}

TEST_F(Desktop, CopyAllIsSaidAloud)
{
    Announcements announcements(form.get());
    QTest::keyClick(field("EdNettobetrag"), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Unlike the results, this message is expected at once, with no wait between the key and the
    // check.
    EXPECT_EQ(announcements.heard(), QStringList{"Alle Beträge kopiert"});
}

TEST_F(Desktop, TheDifferenceDescribesItsDirection)
{
    EXPECT_EQ(field("EdBruttobetragDiff")->accessibleDescription(), "Bruttobetrag 19 % minus Bruttobetrag 16 %");
    // New rates change the captions of both gross amounts, and the description must follow them
    // without any typing.
    form->SetRates({kv::VatRate::parse("7").value(), kv::VatRate::parse("5").value()});
    EXPECT_EQ(field("EdBruttobetragDiff")->accessibleDescription(), "Bruttobetrag 7 % minus Bruttobetrag 5 %");
}

TEST_F(Desktop, F1OpensTheHelpCtrlQAndCtrlWClose)
{
    StubPrograms stubs{"xdg-open"};
    QTest::keyClick(field("EdNettobetrag"), Qt::Key_F1);
    EXPECT_EQ(stubs.argsOf("xdg-open"), std::string(TFormSolvarin::HelpAddress) + "\n");
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_W}) {
        // The key of the round before has closed the window, so each round shows it again and
        // waits until it is active before sending the next key. The form object outlives its
        // closing, which is why visibility is what gets checked.
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(field("EdMwSt19"), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(form->isVisible()) << QKeySequence(key).toString().toStdString();
    }
}

TEST_F(Desktop, CopiesAllAmountsForASpreadsheet)
{
    // The copy is taken while the field still holds "1234.5" as typed, yet the clipboard gets two
    // decimals, a decimal comma and thousands dots. 1234.50 * 0.19 = 234.555 becomes 234,56, and
    // the gross amount adds that rounded figure: 1.469,06.
    type("EdNettobetrag", "1234.5");
    QTest::keyClick(field("EdNettobetrag"), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Nettobetrag\t1.234,50\n"
                                                 "MwSt. 19 %\t234,56\n"
                                                 "Bruttobetrag 19 %\t1.469,06\n"
                                                 "MwSt. 16 %\t197,52\n"
                                                 "Bruttobetrag 16 %\t1.432,02\n"
                                                 "Differenz\t37,04\n");
    leave();
    // A small negative amount must keep its sign through rounding: -0.50 * 0.19 = -0.095 becomes
    // -0,10, and the gross amount is -0.60.
    type("EdNettobetrag", "-0.5");
    QTest::keyClick(field("EdNettobetrag"), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Nettobetrag\t-0,50\nMwSt. 19 %\t-0,10\n"))
        << QApplication::clipboard()->text().toStdString();
    // A single field's copy keeps the text it shows.
    field("EdBruttobetrag19")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field("EdBruttobetrag19"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "-0.60");
}

TEST_F(Desktop, FieldMenuOffersCopyAllWithItsShortcut)
{
    QString copyAll;
    // Queued before the menu is asked for, so that it runs from the event loop once the menu is
    // up, whether that loop turns inside sendEvent or in the qWait below.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed assertion leaves only this lambda. copyAll then stays empty, and the comparison
        // at the end of the test fails as well.
        ASSERT_NE(menu, nullptr);
        for (const QAction* a : menu->actions())
            if (a->text().remove(u'&').startsWith("Alle Beträge"))
                copyAll = a->text() + u'\t' + a->shortcut().toString(QKeySequence::NativeText);
        // The menu must be closed here, or it would stay open over the window and keep the input
        // to itself.
        menu->close();
    });
    auto* net = field("EdNettobetrag");
    QContextMenuEvent click(QContextMenuEvent::Keyboard, net->rect().center(), net->mapToGlobal(net->rect().center()));
    QApplication::sendEvent(net, &click);
    QTest::qWait(50);
    EXPECT_EQ(copyAll, "Alle Beträge &kopieren\tStrg+Umschalt+C");
}

TEST(Placement, OnlyWherePlatformsLetWindowsPlaceThemselves)
{
    // The decision depends on the platform name passed in, so Wayland's answer can be checked
    // while the tests run on another platform.
    for (const auto& [platform, places] : {std::pair{"xcb", true}, {"offscreen", true}, {"wayland", false},
                                          {"wayland-egl", false}})
        EXPECT_EQ(TFormSolvarin::PlacesItselfOn(platform), places) << platform;
}

} // namespace
