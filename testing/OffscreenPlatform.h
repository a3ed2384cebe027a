#pragma once

#include <QByteArray>
#include <QtGlobal>

// Puts Qt on the offscreen platform unless a platform is set, so that the tests and the
// benchmarks need no display, while a run under Xvfb can still ask for xcb.  Called before
// the application object is made.
inline void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
