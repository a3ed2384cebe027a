#pragma once

#include <QWidget>

class QComboBox;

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

// Makes a combo box's value heard: Orca 43 hears neither the value of a Qt 6.4 combo box as it
// gets the focus nor its change.  The box's description carries its value, and a choice the
// user makes is said through `announcement`.
void announceValues(QComboBox* box, TAnnouncement* announcement);
