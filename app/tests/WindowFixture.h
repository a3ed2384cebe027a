#pragma once

#include "app/AmountFields.h"
#include "controls/Announcement.h"
#include "controls/Edit2.h"
#include "app/kv.Solvarin.Hf.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>

// What a screen reader is told aloud in a window: the texts of its notifications as they
// appear, which is when a screen reader hears them.
class Announcements : public QObject {
public:
    explicit Announcements(QWidget* window)
    {
        for (TAnnouncement* a : window->findChildren<TAnnouncement*>()) {
            a->installEventFilter(this);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(a)->role(), QAccessible::Notification);
        }
    }

    const QStringList& heard() const { return fHeard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            fHeard << QAccessible::queryAccessibleInterface(watched)->text(QAccessible::Name);
        return false;
    }

private:
    QStringList fHeard;
};

// The calculator window, shown and active, with helpers that work it as a person does.
class Window : public testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TFormSolvarin>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        // No error box may be left open by a test that did not expect one.
        EXPECT_EQ(errorBox(), nullptr) << errorBox()->text().toStdString();
        closeErrorBoxes();
    }

    TNumEdit* field(const char* name) const { return form->findChild<TNumEdit*>(name); }

    // Tabs into the field (which selects its text) and types over it.
    void type(const char* name, const char* keys)
    {
        TNumEdit* ed = field(name);
        ed->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(ed, keys);
    }

    // Pastes text over the field's whole text, as the context menu does.
    void paste(const char* name, const char* text)
    {
        TNumEdit* ed = field(name);
        ed->setFocus(Qt::TabFocusReason);
        ed->selectAll();
        QApplication::clipboard()->setText(text);
        ed->paste();
    }

    void leave() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

    std::array<QString, kAmountFields.size()> shown() const
    {
        std::array<QString, kAmountFields.size()> texts;
        for (std::size_t i = 0; i < kAmountFields.size(); ++i)
            texts[i] = field(kAmountFields[i])->text();
        return texts;
    }

    // The open error box, once the event loop has had its turn.
    static QMessageBox* errorBox()
    {
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return box;
        return nullptr;
    }

    static void closeErrorBoxes()
    {
        while (QMessageBox* box = errorBox())
            box->close();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TFormSolvarin> form;
};
