#include "testing/QtPrinters.h"
#include "app/tests/WindowFixture.h"

#include "app/RateSettings.h"
#include "app/DlgSaetze.h"

#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <random>
#include <sstream>

namespace {

kv::VatRates pair(const char* text)
{
    return *kv::parseRates(text);
}

// Whole cents of a two-decimal text, read without the program's own routines.
std::int64_t centsOf(const QString& text)
{
    bool ok = false;
    const std::int64_t cents = QString(text).remove(u'.').toLongLong(&ok);
    EXPECT_TRUE(ok && text.indexOf(u'.') == text.size() - 3) << text.toStdString();
    return cents;
}

QString amountText(std::int64_t cents)
{
    const std::int64_t a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3").arg(cents < 0 ? "-" : "").arg(a / 100).arg(a % 100, 2, 10, QChar(u'0'));
}

using Rates = Window;

TEST_F(Rates, TypedGrossAlwaysAddsUpForAnyPair)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> cents(-100000000, 100000000);
    for (const char* rates : {"19/16", "7/5", "19/7", "20/10", "5.5/2.1", "0/99.99"}) {
        form->SetRates(pair(rates));
        for (const char* gross : {"EdBruttobetrag19", "EdBruttobetrag16"}) {
            const char* vat = gross == std::string_view("EdBruttobetrag19") ? "EdMwSt19" : "EdMwSt16";
            for (int i = 0; i < 300; ++i) {
                const std::int64_t g = i < 100 ? i - 50 : cents(random);
                field(gross)->setText(amountText(g));
                ASSERT_EQ(centsOf(field("EdNettobetrag")->text()) + centsOf(field(vat)->text()), g)
                    << rates << ' ' << gross << ' ' << amountText(g).toStdString();
            }
        }
    }
}

TEST_F(Rates, HeadingsAndNamesFollowThePair)
{
    form->SetRates(pair("5,5/2,1"));
    EXPECT_EQ(form->findChild<QLabel*>("LabT19")->text(), "5,5 %");
    EXPECT_EQ(form->findChild<QLabel*>("LabT16")->text(), "2,1 %");
    const std::pair<const char*, const char*> names[] = {{"EdMwSt19", "MwSt. 5,5 %"},
                                                         {"EdBruttobetrag19", "Bruttobetrag 5,5 %"},
                                                         {"EdMwSt16", "MwSt. 2,1 %"},
                                                         {"EdBruttobetrag16", "Bruttobetrag 2,1 %"}};
    for (const auto& [name, accessible] : names)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field(name))->text(QAccessible::Name), accessible) << name;
    // The headings say how to choose another pair.
    EXPECT_TRUE(form->findChild<QLabel*>("LabT19")->toolTip().contains("Rechtsklick"));
}

TEST_F(Rates, NewPairRecalculatesFromTheNetShown)
{
    type("EdNettobetrag", "100");
    form->SetRates(pair("7/5"));
    EXPECT_EQ(shown(), (std::array<QString, 6>{"100", "7.00", "107.00", "5.00", "105.00", "2.00"}));
    EXPECT_EQ(form->Rates(), pair("7/5"));
    // 10.50 * 5.5 % = 0.5775, 10.50 * 2.1 % = 0.2205
    leave();
    type("EdNettobetrag", "10.50");
    form->SetRates(pair("5.5/2.1"));
    EXPECT_EQ(shown(), (std::array<QString, 6>{"10.50", "0.58", "11.08", "0.22", "10.72", "0.36"}));
}

// Picks the action captioned `caption` in the menu that pops up next.
void chooseInNextMenu(const QString& caption)
{
    QTimer::singleShot(0, [caption] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text() == caption) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        menu->close();
        ADD_FAILURE() << "no entry " << caption.toStdString();
    });
}

TEST_F(Rates, ChosenWithTheMouseFromTheHeadingsMenu)
{
    std::vector<kv::VatRates> chosen;
    QObject::connect(form.get(), &TFormSolvarin::RatesChosen, [&](kv::VatRates r) { chosen.push_back(r); });
    type("EdNettobetrag", "100");
    chooseInNextMenu("7 % / 5 %");
    // What a right click on the heading sends; the heading leaves it to the window.
    auto* heading = form->findChild<QLabel*>("LabT16");
    const QPoint at = heading->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, heading->mapToGlobal(at));
    QApplication::sendEvent(heading, &click);
    EXPECT_EQ(form->Rates(), pair("7/5"));
    EXPECT_EQ(form->findChild<QLabel*>("LabT19")->text(), "7 %");
    EXPECT_EQ(field("EdBruttobetrag16")->text(), "105.00");
    EXPECT_EQ(chosen, std::vector{pair("7/5")});
}

// Ctrl+T from the net field opens the rates dialog, with its list of pairs focused.
void openRatesDialog(TFormSolvarin& form)
{
    // A window manager would hand the activation back after a dialog; the offscreen platform
    // does not.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.findChild<TNumEdit*>("EdNettobetrag"), Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QComboBox*>(QApplication::focusWidget()) != nullptr; }));
    EXPECT_NE(QApplication::focusWidget()->window()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(Rates, ChosenWithTheKeyboardAlone)
{
    type("EdNettobetrag", "100");
    openRatesDialog(*form);
    // The next entry in the list of ready-made pairs is 7 % / 5 %.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form->Rates(), pair("7/5"));
    EXPECT_EQ(field("EdMwSt16")->text(), "5.00");

    // Two rates of one's own, typed into the dialog's fields.
    openRatesDialog(*form);
    for (const char* rate : {"5,5", "2,1"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), rate);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form->Rates(), pair("5.5/2.1"));
    EXPECT_EQ(form->findChild<QLabel*>("LabT16")->text(), "2,1 %");

    // Escape leaves the pair as it is.
    openRatesDialog(*form);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(form->Rates(), pair("5.5/2.1"));
}

// After OK the new figures are said at once, and the field the focus returns to describes them:
// nothing of the old pair comes first.
TEST_F(Rates, NewFiguresAreSaidFirstAfterOk)
{
    type("EdNettobetrag", "100");
    openRatesDialog(*form);
    Announcements announcements(form.get());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(form->Rates(), pair("7/5"));
    const QString figures = "MwSt. 7 %: 7.00, Bruttobetrag 7 %: 107.00, MwSt. 5 %: 5.00, Bruttobetrag 5 %: 105.00, "
                            "Differenz: 2.00";
    EXPECT_EQ(field("EdNettobetrag")->accessibleDescription(), figures);
    ASSERT_FALSE(announcements.heard().isEmpty());
    EXPECT_EQ(announcements.heard().last(), figures);
    EXPECT_FALSE(announcements.heard().join(" ").contains("19 %")) << announcements.heard().join(" | ").toStdString();
}

// A rate half typed ("2," of "2,1") is no refusal until typing pauses on it; one that no typing
// on can mend ("100") is refused at once; a pair that stands when typing pauses is said.
TEST(RatesDialog, RefusesOnlyWhatTypingCannotMend)
{
    TDlgSaetze dialog(kv::kDefaultRates);
    dialog.show();
    Announcements announcements(&dialog);
    auto* second = dialog.findChildren<QLineEdit*>().at(1);
    const auto typeInto = [&](const char* text) {
        second->setText(text);
        emit second->textEdited(text);
    };
    const QString refused = "Kein gültiger Satz. Jeder Satz von 0 bis 99,99 % mit höchstens zwei Nachkommastellen.";
    typeInto("2");
    typeInto("2,");
    EXPECT_TRUE(announcements.heard().isEmpty());
    typeInto("2,1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announcements.heard().isEmpty(); }, 3000));
    EXPECT_EQ(announcements.heard(), QStringList{"19 % / 2,1 %"});

    typeInto("2,");
    ASSERT_TRUE(QTest::qWaitFor([&] { return announcements.heard().size() == 2; }, 3000));
    EXPECT_EQ(announcements.heard().last(), refused);

    typeInto("2,1");
    typeInto("2,12");
    typeInto("2,123");
    EXPECT_EQ(announcements.heard().size(), 3);
    EXPECT_EQ(announcements.heard().last(), refused);
}

TEST(RatesDialog, OffersOkOnlyForRates)
{
    TDlgSaetze dialog(kv::kDefaultRates);
    auto* first = dialog.findChildren<QLineEdit*>().at(0);
    auto* combo = dialog.findChild<QComboBox*>();
    EXPECT_EQ(combo->currentText(), "19 % / 16 %");
    for (const auto& [text, ok] : {std::pair{"100", false}, {"7,125", false}, {"", false}, {"7", true}, {"0", true}}) {
        first->setText(text);
        emit first->textEdited(text);
        EXPECT_EQ(dialog.Rates().has_value(), ok) << text;
    }
    // 7 / 16 is none of the ready-made pairs.
    EXPECT_EQ(combo->currentText(), "Eigene Sätze");
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(dialog.Rates(), pair("19/7"));
}

TEST(RatesDialog, SaysItsPairAndWhyARateIsRefused)
{
    TDlgSaetze dialog(kv::kDefaultRates);
    dialog.show();
    Announcements announcements(&dialog);
    auto* first = dialog.findChildren<QLineEdit*>().at(0);
    auto* combo = dialog.findChild<QComboBox*>();
    // Orca reads the pair from the description as the list gets the focus.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Description), "19 % / 16 %");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Description), "7 % / 5 %");
    EXPECT_EQ(announcements.heard(), QStringList{"7 % / 5 %"});
    // A rate that is none is said once with the reason, not at every key after it.
    for (const char* text : {"10", "100", "1000"}) {
        first->setText(text);
        emit first->textEdited(text);
    }
    EXPECT_EQ(announcements.heard(), (QStringList{"7 % / 5 %", "Kein gültiger Satz. Jeder Satz von 0 bis 99,99 % "
                                                                "mit höchstens zwei Nachkommastellen."}));
    // The rate fields give a screen reader their text as one run, which Orca speaks whole.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(first)->textInterface();
    ASSERT_NE(text, nullptr);
    int start = -1;
    int end = -1;
    text->attributes(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, 4));
}

// The user's settings in a folder of the test's own.
class Settings : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    QString file() const { return dir.filePath("KORVANT/kvSolvarin.ini"); }
    void write(const QByteArray& content) const
    {
        QDir(dir.path()).mkpath("KORVANT");
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir dir;
    std::ostringstream err;
};

TEST_F(Settings, KeepsThePairBetweenRuns)
{
    EXPECT_EQ(TRateSettings::Load(err), kv::kDefaultRates);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(TRateSettings::Save(pair("5.5/2.1"), err));
    EXPECT_EQ(TRateSettings::Load(err), pair("5.5/2.1"));
    EXPECT_EQ(err.str(), "");
}

TEST_F(Settings, CorruptFileGivesTheDefaultAndOneLine)
{
    for (const QByteArray& content : {QByteArray("[General]\nSaetze=abc\n"), QByteArray("[General]\nSaetze=100/5\n"),
                                      QByteArray("\x00\xff\xfe garbage [[[", 15), QByteArray("")}) {
        write(content);
        err.str("");
        EXPECT_EQ(TRateSettings::Load(err), kv::kDefaultRates) << content.toStdString();
        const std::string said = err.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << content.toStdString();
        EXPECT_NE(said.find("nicht lesbar"), std::string::npos);
    }
}

TEST_F(Settings, UnusableFileIsSaidNotFailed)
{
    // A folder where the file should be can be neither read nor written, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkpath("KORVANT/kvSolvarin.ini"));
    EXPECT_EQ(TRateSettings::Load(err), kv::kDefaultRates);
    EXPECT_FALSE(TRateSettings::Save(pair("7/5"), err));
    EXPECT_NE(err.str().find("nicht schreibbar"), std::string::npos);
}

} // namespace
