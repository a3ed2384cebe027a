#include "app/tests/WindowFixture.h"
#include "testing/QtPrinters.h"

#include "app/RateSettings.h"

#include <QDir>
#include <QAction>
#include <QSettings>
#include <QTemporaryDir>

#include <sstream>

// What the user typed is never lost to the program: not to new rates, not to a failure, not to
// leaving a field; what is copied is what is shown; Ctrl+Z takes back the window's changes.

namespace {

kv::VatRates pair(const char* text)
{
    return *kv::parseRates(text);
}

using Shown = std::array<QString, 6>;

class KeptAmounts : public Window {
protected:
    void copyAll() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); }
    void undo() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier); }
    void redo() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier); }
    // Chooses a pair from the window's context menu.
    void choose(const QString& caption)
    {
        for (QAction* a : form->actions())
            if (a->text() == caption)
                return a->trigger();
        ADD_FAILURE() << "no entry " << caption.toStdString();
    }
};

// New rates recalculate from the amount the user typed last, which stays as typed: a gross
// amount of 99.99 stays 99.99 and its VAT follows from it, however often the pair is chosen.
TEST_F(KeptAmounts, NewRatesKeepTheTypedGross)
{
    type("EdBruttobetrag19", "99.99");
    leave();
    const Shown before = shown();
    EXPECT_EQ(before, (Shown{"84.03", "15.96", "99.99", "13.44", "97.47", "2.52"}));
    form->SetRates(pair("19/16"));
    EXPECT_EQ(shown(), before);
    // 19 % stays in the left column: the typed 99.99 stays, the right column follows at 7 %.
    form->SetRates(pair("19/7"));
    EXPECT_EQ(shown(), (Shown{"84.03", "15.96", "99.99", "5.88", "89.91", "10.08"}));
    form->SetRates(pair("19/16"));
    EXPECT_EQ(shown(), before);
}

TEST_F(KeptAmounts, NewRatesKeepATypedVat)
{
    type("EdMwSt16", "16");
    leave();
    form->SetRates(pair("7/16"));
    EXPECT_EQ(shown(), (Shown{"100.00", "7.00", "107.00", "16.00", "116.00", "-9.00"}));
}

// After a failure the fields it emptied stay empty when they are left, tabbed through or
// copied, and the typed amount stays.
TEST_F(KeptAmounts, EmptiedFieldsStayEmptyAfterAFailure)
{
    type("EdNettobetrag", "60000000000000");
    ASSERT_NE(errorBox(), nullptr);
    closeErrorBoxes();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const Shown failed{"60000000000000", "11400000000000.00", "", "9600000000000.00", "", ""};
    ASSERT_EQ(shown(), failed);
    for (int i = 0; i < 6; ++i)
        leave();
    EXPECT_EQ(errorBox(), nullptr);
    closeErrorBoxes();
    EXPECT_EQ(shown()[2], "");
    EXPECT_EQ(shown()[4], "");
    EXPECT_EQ(shown()[5], "");
    EXPECT_EQ(shown()[0], "60000000000000.00");
    copyAll();
    EXPECT_EQ(QApplication::clipboard()->text(), "Nettobetrag\t60.000.000.000.000,00\n"
                                                 "MwSt. 19 %\t11.400.000.000.000,00\n"
                                                 "Bruttobetrag 19 %\t\n"
                                                 "MwSt. 16 %\t9.600.000.000.000,00\n"
                                                 "Bruttobetrag 16 %\t\n"
                                                 "Differenz\t\n");
    // The next edit recalculates as usual.
    type("EdNettobetrag", "100");
    EXPECT_EQ(shown(), (Shown{"100", "19.00", "119.00", "16.00", "116.00", "3.00"}));
}

// A VAT at 0 % can only be 0.00: its field takes no typing, and nothing divides by zero.
TEST_F(KeptAmounts, VatAtZeroPercentIsReadOnly)
{
    form->SetRates(pair("0/16"));
    TNumEdit* vat = field("EdMwSt19");
    EXPECT_TRUE(vat->isReadOnly());
    EXPECT_FALSE(field("EdMwSt16")->isReadOnly());
    type("EdMwSt19", "5");
    QTest::keyClick(vat, Qt::Key_Backspace);
    EXPECT_EQ(errorBox(), nullptr);
    EXPECT_EQ(shown(), (Shown{"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}));
    type("EdBruttobetrag19", "10");
    EXPECT_EQ(shown(), (Shown{"10.00", "0.00", "10", "1.60", "11.60", "-1.60"}));
    // A VAT typed before the change to 0 % gives way to the net amount it made.
    form->SetRates(pair("19/16"));
    EXPECT_FALSE(vat->isReadOnly());
    type("EdMwSt19", "19");
    leave();
    form->SetRates(pair("0/16"));
    EXPECT_EQ(errorBox(), nullptr);
    EXPECT_EQ(shown(), (Shown{"100.00", "0.00", "100.00", "16.00", "116.00", "-16.00"}));
}

// The error box names the amount that is too large, in plain words, and the largest there is.
TEST_F(KeptAmounts, ErrorBoxExplainsTheLargestAmount)
{
    type("EdNettobetrag", "60000000000000");
    QMessageBox* box = errorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Der Bruttobetrag 19 % ist zu groß zum Rechnen.");
    EXPECT_TRUE(box->informativeText().contains("70.368.744.177.663,99 €")) << box->informativeText().toStdString();
    EXPECT_FALSE(box->text().contains("Gleitkomma"));
    closeErrorBoxes();
}

// After an amount nothing follows from, the field that keeps the focus describes no figures,
// neither the last ones nor names without them, and the same is said.
TEST_F(KeptAmounts, NoResultsAreDescribedAsNone)
{
    type("EdNettobetrag", "100");
    Announcements announcements(form.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announcements.heard().isEmpty(); }, 2000));
    const auto before = announcements.heard().size();
    paste("EdNettobetrag", "auf Anfrage");
    TNumEdit* net = field("EdNettobetrag");
    EXPECT_TRUE(net->MarkedInvalid());
    const QString none = "Keine Ergebnisse: Nettobetrag ist kein Betrag.";
    ASSERT_TRUE(QTest::qWaitFor([&] { return announcements.heard().last() == none; }, 2000))
        << announcements.heard().join(" | ").toStdString();
    EXPECT_EQ(net->accessibleDescription(), none);
    for (const QString& said : announcements.heard().mid(before))
        EXPECT_FALSE(said.contains("19.00") || said.contains(": ,")) << said.toStdString();

    // A failure after it: the error box, and again no figures of before.
    paste("EdNettobetrag", "60000000000000");
    ASSERT_NE(errorBox(), nullptr) << announcements.heard().join(" | ").toStdString();
    EXPECT_EQ(net->accessibleDescription(), "Keine Ergebnisse: Der Bruttobetrag 19 % ist zu groß zum Rechnen.");
    EXPECT_EQ(announcements.heard().last(), net->accessibleDescription());
    closeErrorBoxes();
}

// Copy all takes a text that is no amount as it stands, never as 0,00.
TEST_F(KeptAmounts, CopyAllKeepsATextThatIsNoAmount)
{
    paste("EdNettobetrag", "auf Anfrage");
    copyAll();
    EXPECT_EQ(QApplication::clipboard()->text(), "Nettobetrag\tauf Anfrage\n"
                                                 "MwSt. 19 %\t\n"
                                                 "Bruttobetrag 19 %\t\n"
                                                 "MwSt. 16 %\t\n"
                                                 "Bruttobetrag 16 %\t\n"
                                                 "Differenz\t\n");
}

// Ctrl+Z in a field the window wrote brings back the amounts as they stood before the edit, not
// recalculated from the rounded figure it held; Ctrl+Y goes forward to what was typed.
TEST_F(KeptAmounts, UndoInAWrittenFieldBringsBackTheAmountsBefore)
{
    type("EdBruttobetrag19", "200");
    leave();
    // 200 / 1.19 = 168.067...; the VAT is what the gross contains; 168.07 * 0.16 = 26.89.
    const Shown gross200{"168.07", "31.93", "200.00", "26.89", "194.96", "5.04"};
    ASSERT_EQ(shown(), gross200);
    type("EdMwSt19", "7");
    // 7 / 0.19 = 36.84; 36.84 * 0.16 = 5.89.
    const Shown vat7{"36.84", "7", "43.84", "5.89", "42.73", "1.11"};
    ASSERT_EQ(shown(), vat7);
    undo();
    EXPECT_EQ(shown(), gross200);
    redo();
    EXPECT_EQ(shown(), vat7);
    // And back once more, after the redo.
    undo();
    EXPECT_EQ(shown(), gross200);
}

// Ctrl+Z where the field has nothing left to undo brings back the amounts before the last
// change, step by step; Ctrl+Y goes forward again.
TEST_F(KeptAmounts, UndoTakesBackTheWindowsChanges)
{
    const Shown opening = shown();
    type("EdNettobetrag", "100");
    leave();
    const Shown net100 = shown();
    type("EdBruttobetrag19", "200");
    leave();
    const Shown gross200 = shown();
    ASSERT_NE(gross200, net100);

    field("EdNettobetrag")->setFocus(Qt::TabFocusReason);
    undo();
    EXPECT_EQ(shown(), net100);
    undo();
    EXPECT_EQ(shown(), opening);
    undo();
    EXPECT_EQ(shown(), opening);
    redo();
    EXPECT_EQ(shown(), net100);
    redo();
    EXPECT_EQ(shown(), gross200);

    // Within a field, Ctrl+Z first undoes its own typing.
    type("EdMwSt16", "5");
    undo();
    EXPECT_EQ(field("EdMwSt16")->text(), gross200[3]);
    // A new change forgets the steps ahead.
    undo();
    type("EdNettobetrag", "1");
    redo();
    EXPECT_EQ(field("EdNettobetrag")->text(), "1");
}

// What a field says beside its text reaches a screen reader too: a refused key, no amount.
TEST_F(KeptAmounts, FieldNoticesAreHeard)
{
    Announcements announcements(form.get());
    type("EdNettobetrag", "1.234");
    ASSERT_FALSE(announcements.heard().isEmpty());
    EXPECT_EQ(announcements.heard().first(),
              "Höchstens 2 Nachkommastellen. Der Punkt ist hier das Dezimalzeichen, Tausenderpunkte bitte weglassen");
    paste("EdMwSt19", "auf Anfrage");
    EXPECT_TRUE(announcements.heard().contains("Kein Betrag: bitte eine Zahl eingeben, z. B. 1234,56"));
    EXPECT_EQ(shown(), (Shown{"", "auf Anfrage", "", "", "", ""}));
}

// A pair that cannot be kept is said in the window, once.
TEST_F(KeptAmounts, RatesThatCannotBeKeptAreSaidOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    // A folder where the file should be: not writable, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkpath("KORVANT/kvSolvarin.ini"));
    std::ostringstream err;
    TRateSettings::KeepChosenRates(*form, err);

    choose("7 % / 5 %");
    EXPECT_EQ(form->Rates(), pair("7/5"));
    QMessageBox* box = errorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("7 % / 5 %")) << box->text().toStdString();
    EXPECT_TRUE(box->informativeText().contains("kvSolvarin.ini")) << box->informativeText().toStdString();
    closeErrorBoxes();

    choose("19 % / 7 %");
    EXPECT_EQ(form->Rates(), pair("19/7"));
    EXPECT_EQ(errorBox(), nullptr);
    EXPECT_NE(err.str().find("nicht schreibbar"), std::string::npos);
}

} // namespace
