#include "controls/Accessibility.h"

#include "controls/Announcement.h"
#include "controls/EdRightAccessible.h"
#include "controls/Edit2.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>

namespace {

// For QAccessible::installFactory, which asks once for each class from the object's own
// upwards, with that class's name, until a factory answers.
QAccessibleInterface* programInterface(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // A field is answered for its own class, the first asked.
    if (auto* edit = qobject_cast<TEdRight*>(widget); edit && className == QLatin1String(widget->metaObject()->className()))
        return new TEdRightAccessible(edit);
    if (className == QLatin1String(TAnnouncement::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (className == QLatin1String(QFrame::staticMetaObject.className())) {
        const QFrame::Shape shape = static_cast<QFrame*>(widget)->frameShape();
        if (shape == QFrame::HLine || shape == QFrame::VLine)
            return new QAccessibleWidget(widget, QAccessible::Separator);
    }
    // Asked for QWidget, the question has passed every class of the widget's own unanswered,
    // Qt's dialogs and main windows included, which Qt answers for; a bare QWidget is Qt's.
    if (className == QLatin1String(QWidget::staticMetaObject.className()) && widget->isWindow() &&
        widget->metaObject() != &QWidget::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

// The update handler installed before the scope's; none means Qt's own delivery.
QAccessible::UpdateHandler earlierHandler = nullptr;

void passUpdate(QAccessibleEvent* event)
{
    if (!kv::toldToScreenReaders(*event))
        return;
    if (earlierHandler) {
        earlierHandler(event);
        return;
    }
    // Without a handler, QAccessible hands the event to the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(passUpdate);
}

} // namespace

bool kv::toldToScreenReaders(const QAccessibleEvent& event)
{
    auto* edit = qobject_cast<TEdRight*>(event.object());
    if (!edit || edit->hasFocus())
        return true;
    switch (event.type()) {
    case QAccessible::TextCaretMoved:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
        return false;
    default:
        return true;
    }
}

kv::ScopedAccessibleFactory::ScopedAccessibleFactory()
{
    QAccessible::installFactory(programInterface);
    earlierHandler = QAccessible::installUpdateHandler(passUpdate);
}

kv::ScopedAccessibleFactory::~ScopedAccessibleFactory()
{
    QAccessible::installUpdateHandler(earlierHandler);
    earlierHandler = nullptr;
    QAccessible::removeFactory(programInterface);
}
