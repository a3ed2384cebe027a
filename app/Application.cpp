#include "app/Application.h"
#include "app/Config.h"
#include "tools/Exceptions.h"
#include "tools/Vat.h"

#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), fReporter([this](std::exception_ptr e) { HandleException(e); })
{
    // The names also place the settings: ~/.config/KORVANT/kvSolvarin.ini.
    setOrganizationName(QStringLiteral("KORVANT"));
    setApplicationName(QStringLiteral("kvSolvarin"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    setApplicationVersion(QStringLiteral(KV_VERSION));
    setDesktopFileName(QStringLiteral("de.korvant.kvsolvarin"));
    // The window icon is no part of the first paint, and decoding its images would delay it:
    // it is read once the first window has been painted.
    installEventFilter(this);
    // The whole window speaks German, the context menus and button texts of Qt included.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (fQtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&fQtTexts);
}

bool TApplication::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        removeEventFilter(this);
        // After this paint has reached the screen.
        QMetaObject::invokeMethod(this, &TApplication::LoadWindowIcon, Qt::QueuedConnection);
    }
    return QApplication::eventFilter(watched, e);
}

void TApplication::LoadWindowIcon()
{
    QIcon icon;
    for (int size : {KV_WINDOW_ICON_SIZES}) {
        // Read by Qt's own PNG reader at once: a reader left to detect the format first loads
        // every image format plugin to ask it, which costs the startup milliseconds.
        QImageReader reader(QStringLiteral(":/icons/de.korvant.kvsolvarin-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    setWindowIcon(icon);
}

namespace {

// The largest amount the window computes with, as a German reads it: "70.368.744.177.663,99 €".
QString largestAmount()
{
    // The last cent below the limit, as a German reads amounts.
    const auto cents = static_cast<qulonglong>(kv::kAmountLimit * 100) - 1;
    const QLocale german(QLocale::German, QLocale::Germany);
    return QStringLiteral("%1,%2 \u20ac").arg(german.toString(cents / 100)).arg(cents % 100, 2, 10, QChar(u'0'));
}

} // namespace

void TApplication::HandleException(std::exception_ptr e)
{
    QString message;
    QString explanation;
    // The routines' own messages ("Ungültige Gleitkommaoperation") are for whoever looks into
    // a fault, not for the person at the window: they go behind "Details".
    QString details;
    const QString limit = QStringLiteral("Das Fenster rechnet mit Beträgen bis %1; bitte geben Sie einen kleineren "
                                         "Betrag ein.")
                              .arg(largestAmount());
    const QString goesOn = QStringLiteral("Der Vorgang wurde abgebrochen; das Programm läuft weiter.");
    try {
        std::rethrow_exception(e);
    } catch (const kv::EAmountTooLarge& ex) {
        message = QString::fromUtf8(ex.what());
        explanation = limit;
    } catch (const kv::EInvalidOp& ex) {
        message = QStringLiteral("Der Betrag ist zu groß zum Rechnen.");
        explanation = limit;
        details = QString::fromUtf8(ex.what());
    } catch (const kv::EOverflow& ex) {
        message = QStringLiteral("Der Betrag ist zu groß zum Rechnen.");
        explanation = limit;
        details = QString::fromUtf8(ex.what());
    } catch (const kv::EZeroDivide& ex) {
        message = QStringLiteral("Bei einem Satz von 0 % folgt aus der MwSt. kein Nettobetrag.");
        explanation = QStringLiteral("Bitte geben Sie den Netto- oder einen Bruttobetrag ein.");
        details = QString::fromUtf8(ex.what());
    } catch (const std::exception& ex) {
        message = QStringLiteral("Das ließ sich nicht ausführen.");
        explanation = goesOn;
        details = QString::fromUtf8(ex.what());
    } catch (...) {
        message = QStringLiteral("Das ließ sich nicht ausführen.");
        explanation = goesOn;
    }
    QMetaObject::invokeMethod(this, [=, this] { ShowException(message, explanation, details); }, Qt::QueuedConnection);
}

void TApplication::ShowException(const QString& message, const QString& explanation, const QString& details)
{
    auto* box = new QMessageBox(QMessageBox::Critical, applicationName(), message, QMessageBox::Ok, activeWindow());
    box->setInformativeText(explanation);
    box->setDetailedText(details);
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
