#include "testing/QtPrinters.h"
#include "app/tests/WindowFixture.h"

#include "tools/Exceptions.h"
#include "testing/RecordingLauncher.h"
#include "testing/stubs/StubPrograms.h"

#include <QPushButton>

namespace {

using HelpButton = Window;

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
    EXPECT_EQ(box->text(), "kvWinExec -> Länge größer 1000");
    closeErrorBoxes();
}

TEST_F(HelpButton, WithoutAnOpenerTheAddressIsShownToCopy)
{
    // Nothing on PATH: no xdg-open to start.
    StubPrograms stubs{};
    setenv("PATH", stubs.dir().c_str(), 1);
    QTest::mouseClick(form->findChild<QPushButton*>("BtnWebsite"), Qt::LeftButton);
    QMessageBox* box = errorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(TFormSolvarin::HelpAddress)) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("nicht öffnen"));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    closeErrorBoxes();
}

} // namespace
