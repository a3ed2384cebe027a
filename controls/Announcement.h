#pragma once

#include <QWidget>

// Says a short German text to a screen reader and shows nothing: a notification of no size
// that appears with each text.  Orca 43 speaks a notification as it appears; what Qt 6.4
// sends for a changed description it cannot speak, and it reads no text that changes outside
// the focus.
class TAnnouncement : public QWidget {
    Q_OBJECT

public:
    explicit TAnnouncement(QWidget* parent);

    // The text the screen reader is to hear now; the same text again is heard again.
    void Say(const QString& text);
};
