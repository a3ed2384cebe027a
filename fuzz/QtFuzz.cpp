// What every widget fuzz target does once, kept out of QtFuzz.h so that it is defined once.

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

// The one application of the process, on the offscreen platform.  Qt's messages are dropped:
// every refused key makes QTest warn, and printing that would slow the run to a crawl.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals may be gone before it.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    return 0;
}

// fontconfig keeps a little memory it never frees once Qt has asked it for fonts; that is
// not ours to judge.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
