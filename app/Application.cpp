#include "app/Application.h"
#include "app/Config.h"

#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), fReporter([this](std::exception_ptr e) { HandleException(e); })
{
    setApplicationName(QStringLiteral("kvSolvarin"));
    setApplicationVersion(QStringLiteral(KV_VERSION));
    setDesktopFileName(QStringLiteral("de.korvant.kvsolvarin"));
    QIcon icon;
    for (int size : {KV_WINDOW_ICON_SIZES}) {
        // Read by Qt's own PNG reader at once: a reader left to detect the format first loads
        // every image format plugin to ask it, which costs the startup milliseconds.
        QImageReader reader(QStringLiteral(":/icons/de.korvant.kvsolvarin-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    setWindowIcon(icon);
    // The whole window speaks German, the context menus and button texts of Qt included.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (fQtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&fQtTexts);
}

void TApplication::HandleException(std::exception_ptr e)
{
    QString message;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        message = QString::fromUtf8(ex.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    QMetaObject::invokeMethod(this, [this, message] { ShowException(message); }, Qt::QueuedConnection);
}

void TApplication::ShowException(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Critical, applicationName(), message, QMessageBox::Ok, activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

namespace {

QtMessageHandler gPreviousHandler = nullptr;

// Qt reports a platform plugin that cannot start by a fatal message and aborts once the handler
// returns, so the handler ends the process itself.  _Exit, as the half-made application object
// and Qt's globals are in no state to be torn down.
void exitWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        gPreviousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "kvsolvarin: keine grafische Oberfläche erreichbar (DISPLAY/WAYLAND_DISPLAY prüfen)\n%s\n",
                 qPrintable(message));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

std::unique_ptr<TApplication> makeApplication(int& argc, char** argv)
{
    struct HandlerScope {
        HandlerScope() { gPreviousHandler = qInstallMessageHandler(exitWithoutDisplay); }
        ~HandlerScope() { qInstallMessageHandler(gPreviousHandler); }
    } scope;
    return std::make_unique<TApplication>(argc, argv);
}
