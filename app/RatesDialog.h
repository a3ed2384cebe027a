#pragma once

#include "Vat.h"

#include <QDialog>

#include <array>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// The pairs of rates offered ready-made: the changeover of the standard rate, of the reduced
// rate, and from the standard to the reduced rate.
inline constexpr std::array<kv::VatRates, 3> kPresetRates = {{
    kv::kDefaultRates,
    {*kv::VatRate::fromHundredths(700), *kv::VatRate::fromHundredths(500)},
    {*kv::VatRate::fromHundredths(1900), *kv::VatRate::fromHundredths(700)},
}};

// How a pair reads in menus and lists: "19 % / 16 %".
QString ratesCaption(const kv::VatRates& rates);

// Asks for a pair of rates: one of the presets from a list, or two rates of one's own.  OK is
// only offered while both rates read as rates from 0 to 99.99 %.
class TDlgSaetze : public QDialog {
    Q_OBJECT

public:
    explicit TDlgSaetze(kv::VatRates current, QWidget* parent = nullptr);

    // The pair as it stands in the fields; empty while either does not read as a rate.
    std::optional<kv::VatRates> Rates() const;

private:
    void PresetChosen(int index);
    void RatesEdited();

    QComboBox* CbVorgabe;
    QLineEdit* EdSatz1;
    QLineEdit* EdSatz2;
    QLabel* LabHinweis;
    QDialogButtonBox* Buttons;
};
