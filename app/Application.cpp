#include "Application.h"

#include "EventGuard.h"

#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("kvSolvarin"));
    setApplicationVersion(QStringLiteral(KV_VERSION));
    setDesktopFileName(QStringLiteral("de.korvant.kvsolvarin"));
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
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
    kv::setExceptionReporter([this](std::exception_ptr e) { HandleException(e); });
}

TApplication::~TApplication()
{
    kv::setExceptionReporter(nullptr);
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
