#include "testing/QtPrinters.h"
#include "app/tests/WindowFixture.h"

#include "tools/Exceptions.h"
#include "testing/CaseName.h"
#include "testing/RecordingLauncher.h"
#include "testing/WatchedLauncher.h"
#include "testing/stubs/StubPrograms.h"

#include <QPushButton>

namespace {

using HelpButton = Window;

// The box that stands in for the help page: why it did not open, and its address to copy.
void expectAddressToCopy(QMessageBox* box, const char* reason)
{
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(TFormSolvarin::HelpAddress)) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("nicht öffnen"));
    EXPECT_TRUE(box->text().contains(reason)) << box->text().toStdString();
    // Words for people: no program names.
    EXPECT_FALSE(box->text().contains("xdg-open")) << box->text().toStdString();
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
}

TEST_F(HelpButton, ClickHandsTheConfiguredAddressToTheDesktopOpener)
{
    EXPECT_STREQ(TFormSolvarin::HelpAddress, "http://" KV_WIKI_HOST "/mwst_faq");
    StubPrograms stubs{"xdg-open"};
    QTest::mouseClick(form->findChild<QPushButton*>("BtnWebsite"), Qt::LeftButton);
    EXPECT_EQ(stubs.argsOf("xdg-open"), std::string(TFormSolvarin::HelpAddress) + "\n");
    // The window goes on at once.
    type("EdNettobetrag", "100");
    EXPECT_EQ(field("EdBruttobetrag19")->text(), "119.00");
}

TEST_F(HelpButton, ErrorFromTheClickReachesTheErrorBox)
{
    RecordingLauncher launcher;
    launcher.failure = std::make_exception_ptr(kv::Exception("kvWinExec -> Länge größer 1000"));
    QTest::mouseClick(form->findChild<QPushButton*>("BtnWebsite"), Qt::LeftButton);
    QMessageBox* box = errorBox();
    ASSERT_NE(box, nullptr);
    // Plain words first; the routine's own message only behind "Details".
    EXPECT_EQ(box->text(), "Das ließ sich nicht ausführen.");
    EXPECT_EQ(box->detailedText(), "kvWinExec -> Länge größer 1000");
    closeErrorBoxes();
}

TEST_F(HelpButton, WithoutAnOpenerTheAddressIsShownToCopy)
{
    // Nothing on PATH: no xdg-open to start.
    StubPrograms stubs{};
    setenv("PATH", stubs.dir().c_str(), 1);
    QTest::mouseClick(form->findChild<QPushButton*>("BtnWebsite"), Qt::LeftButton);
    expectAddressToCopy(errorBox(), "kein Programm");
    closeErrorBoxes();
}

struct OpenerCase {
    const char* name;
    int exitStatus;
    // What the box says went wrong; none where the page opened.
    const char* reason;
    friend void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }
};

class HelpOpener : public Window, public testing::WithParamInterface<OpenerCase> {};

// The real launcher and a stub opener: the box follows the opener's exit status, which
// arrives after the click.
TEST_P(HelpOpener, BoxWhereTheOpenerFails)
{
    const auto& c = GetParam();
    StubPrograms stubs{{"xdg-open"}, c.exitStatus};
    WatchedLauncher launcher;
    QTest::mouseClick(form->findChild<QPushButton*>("BtnWebsite"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.openersEnded() == 1; }, 10000));
    EXPECT_EQ(stubs.argsOf("xdg-open"), std::string(TFormSolvarin::HelpAddress) + "\n");
    // Its report reaches the window through the event loop, which errorBox() runs.
    if (c.reason) {
        expectAddressToCopy(errorBox(), c.reason);
        closeErrorBoxes();
    } else {
        EXPECT_EQ(errorBox(), nullptr);
    }
}

const OpenerCase kOpenerCases[] = {
    {"Opened", 0, nullptr},
    {"NoBrowser", 3, "meldete einen Fehler"},
    {"ActionFailed", 4, "meldete einen Fehler"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HelpOpener, testing::ValuesIn(kOpenerCases), CaseName());

TEST_F(HelpButton, BoxOnlyWhenTheRecordedOpenerReportsAFailure)
{
    for (const bool opened : {true, false}) {
        RecordingLauncher launcher;
        form->findChild<QPushButton*>("BtnWebsite")->click();
        ASSERT_EQ(launcher.opened, std::vector<std::string>{TFormSolvarin::HelpAddress});
        EXPECT_EQ(errorBox(), nullptr) << "before the opener ended";
        launcher.endOpener(opened);
        if (opened) {
            EXPECT_EQ(errorBox(), nullptr);
        } else {
            expectAddressToCopy(errorBox(), "meldete einen Fehler");
            closeErrorBoxes();
        }
    }
}

TEST(HelpButtonLifetime, AReportAfterTheWindowIsGoneIsDropped)
{
    RecordingLauncher launcher;
    {
        TFormSolvarin form;
        form.findChild<QPushButton*>("BtnWebsite")->click();
    }
    launcher.endOpener(false);
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(w), nullptr);
}

} // namespace
