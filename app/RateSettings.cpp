/*
 * Keeps the pair as one text under a single settings key: Save writes it with ratesText and Load
 * reads it with parseRates, so the two formats must agree. KeepChosenRates ties Save to the
 * window's RatesChosen signal.
 */
#include "app/RateSettings.h"

#include "app/kv.Solvarin.Hf.h"
#include "controls/EventGuard.h"

#include <QFileInfo>
#include <QSettings>

namespace {

constexpr auto kKey = "Saetze";

} // namespace

kv::VatRates TRateSettings::Load(std::ostream& err)
{
    const QSettings s;
    const QVariant kept = s.value(kKey);
    // Neither value nor file is the ordinary first start, so the defaults apply without a message.
    if (s.status() == QSettings::NoError && !kept.isValid() && !QFileInfo::exists(s.fileName()))
        return kv::kDefaultRates;
    const auto rates = s.status() == QSettings::NoError ? kv::parseRates(kept.toString().toStdString()) : std::nullopt;
    if (!rates)
        err << "kvsolvarin: Einstellungen in " << s.fileName().toStdString()
            << " nicht lesbar; es gelten die Sätze " << kv::ratesCaption(kv::kDefaultRates) << "\n";
    return rates.value_or(kv::kDefaultRates);
}

void TRateSettings::KeepChosenRates(TFormSolvarin& form, std::ostream& err)
{
    // The handler holds err by reference: the stream must outlive this connection.
    kv::connectGuarded(&form, &TFormSolvarin::RatesChosen, &form, [&form, &err](const kv::VatRates& rates) {
        if (!Save(rates, err))
            form.RatesNotKept(QSettings().fileName());
    });
}

bool TRateSettings::Save(const kv::VatRates& rates, std::ostream& err)
{
    QSettings s;
    s.setValue(kKey, QString::fromStdString(kv::ratesText(rates)));
    // setValue alone may leave the write for later; only after sync does status() tell whether it
    // failed.
    s.sync();
    if (s.status() == QSettings::NoError)
        return true;
    err << "kvsolvarin: Einstellungen in " << s.fileName().toStdString()
        << " nicht schreibbar; die Sätze gelten bis zum Ende des Programms\n";
    return false;
}
