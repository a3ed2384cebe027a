#include "Application.h"

#include "EventGuard.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("kvSolvarin"));
    setApplicationVersion(QStringLiteral(KV_VERSION));
    setDesktopFileName(QStringLiteral("de.korvant.kvsolvarin"));
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/de.korvant.kvsolvarin-%1.png").arg(size));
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
