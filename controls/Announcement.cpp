#include "controls/Announcement.h"

#include "controls/EventGuard.h"

#include <QComboBox>

TAnnouncement::TAnnouncement(QWidget* parent) : QWidget(parent)
{
    // Outside every layout and of no size: nothing to see, nothing to click.
    setGeometry(0, 0, 0, 0);
    hide();
}

void TAnnouncement::Say(const QString& text)
{
    // Appearing is what a screen reader hears, so the notification first goes away.
    hide();
    setAccessibleName(text);
    show();
}

void announceValues(QComboBox* box, TAnnouncement* announcement)
{
    kv::connectGuarded(box, &QComboBox::currentTextChanged, box, &QWidget::setAccessibleDescription);
    box->setAccessibleDescription(box->currentText());
    kv::connectGuarded(box, &QComboBox::activated, announcement, [box, announcement] { announcement->Say(box->currentText()); });
}
