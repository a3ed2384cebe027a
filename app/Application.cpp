#include "Application.h"

#include "EventGuard.h"

#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("kvSolvarin"));
    setApplicationVersion(QStringLiteral(KV_VERSION));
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
