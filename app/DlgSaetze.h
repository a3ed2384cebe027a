#pragma once

#include "tools/Vat.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTimer;
class TAnnouncement;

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
    // Offers OK and shows the hint and the preset as the fields stand.
    void RatesEdited();
    // After a key in a rate field: a text that no typing on can make a rate is refused at once,
    // one that may still become one ("2,") once typing pauses; a pair that stands then is said.
    void RateTyped();
    void TypingPaused();
    void SayRefused();

    QComboBox* CbVorgabe;
    QLineEdit* EdSatz1;
    QLineEdit* EdSatz2;
    QLabel* LabHinweis;
    QDialogButtonBox* Buttons;
    // Says a chosen preset, a typed pair and a refused rate to a screen reader.
    TAnnouncement* Announcement;
    QTimer* Pause;
    // The refusal has been said for the texts as they stand; said again only after a valid pair.
    bool RefusalSaid = false;
};
