#pragma once

#include "controls/Accessibility.h"
#include "controls/EventGuard.h"

#include <QApplication>
#include <QTranslator>

#include <exception>
#include <memory>

// The application object: name, version and icon, the German texts of Qt's own widgets
// whatever the user's locale, the standard error box for an exception that escaped an
// event handler, and what screen readers are to know of the window.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    // Shows the exception's message in the error box once control is back in the event
    // loop; the program goes on.
    void HandleException(std::exception_ptr e);

protected:
    // Watches for the first paint of a window, after which the window icon is read.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void LoadWindowIcon();
    // A critical message box titled with the application's name: what went wrong in plain
    // words, below it what to do, and behind "Details" the routine's own message where it has
    // one.  It is modal but does not block the caller, so the loop (and a test) goes on while
    // it is open.
    void ShowException(const QString& message, const QString& explanation, const QString& details);

    QTranslator fQtTexts;
    // HandleException while the application lives; the reporter before it is back with its end.
    kv::ScopedExceptionReporter fReporter;
    // Made after the QApplication, so that it is asked before Qt's own widgets' factory.
    kv::ScopedAccessibleFactory fAccessibility;
};

// The application object for the program's window.  Where Qt reaches no display (no X server, no
// Wayland compositor), Qt would abort with a core dump; instead the process ends here with exit
// code 1 and a German message on stderr followed by Qt's reason.
std::unique_ptr<TApplication> makeApplication(int& argc, char** argv);
