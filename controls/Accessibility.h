#pragma once

class QAccessibleEvent;

namespace kv {

// What screen readers are told of the program's widgets, for as long as the scope lives:
//  - a TEdRight (every number field) is an editable text with its labels (TEdRightAccessible);
//  - a QFrame drawn as a horizontal or vertical line is a separator, not an unnamed frame;
//  - a TAnnouncement is a notification, which a screen reader speaks as it appears;
//  - a number field without the focus sends no text changes or caret moves
//    (toldToScreenReaders);
//  - a window of the program's own class, one derived from QWidget that no factory knows, is
//    a window: Qt presents it as a plain QWidget, a mere filler that a screen reader does not
//    announce by its title.  Qt's own windows stay as Qt presents them (a bare QWidget, a
//    dialog, a main window), and so does a window of ours derived from one of Qt's dialogs.
// QAccessible asks the factories installed last first: make the scope once the QApplication
// exists, which installs Qt's.  One scope at a time; its end removes what it installed.
class ScopedAccessibleFactory {
public:
    ScopedAccessibleFactory();
    ~ScopedAccessibleFactory();
    ScopedAccessibleFactory(const ScopedAccessibleFactory&) = delete;
    ScopedAccessibleFactory& operator=(const ScopedAccessibleFactory&) = delete;
};

// Whether a screen reader is told of the event.  A number field without the focus is one the
// program writes: the results of each keystroke.  Its text changes and caret moves tell a
// screen reader nothing it would speak, but with some twenty of them to every key, Orca fell
// behind on a loaded machine and pruned its queue, the results the window says aloud
// included.  Its other events (name, description, states) are told, and a field with the
// focus tells everything.
bool toldToScreenReaders(const QAccessibleEvent& event);

} // namespace kv
