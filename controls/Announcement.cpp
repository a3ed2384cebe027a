#include "controls/Announcement.h"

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
