#pragma once

#include "ui_kv.Solvarin.Hf.h"

#include <QWidget>

#include <cstdint>

// The calculator window: a net amount, VAT and gross amounts at 19 % and at 16 %, and the
// difference of the two gross amounts.  Typing any of the five editable amounts
// recalculates all the others to the cent.
class TFormSolvarin : public QWidget {
    Q_OBJECT

public:
    explicit TFormSolvarin(QWidget* parent = nullptr);

    // x to the cent exactly as its two-decimal text shows it (half a cent rounds away from
    // zero).  Throws EInvalidOp where the cents do not fit a signed 64-bit integer or x is
    // not a number.
    static double RoundCent(double x);
    // The help page, on the wiki server chosen at build time.
    static const char* const HelpAddress;
    // Writes the gross amount at 19 % less the gross amount at 16 % into the difference field.
    void CalcDiff();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate(QObject* Sender);
    // The change handler of the five editable amounts.
    void EdBetragChange(QObject* Sender);
    // Recomputes every amount but Sender's from the net amount.
    void CalcFromNetto(QObject* Sender);
    // Opens the maker's page on the rate change in the default browser.
    void BtnWebsiteClick(QObject* Sender);

    Ui::FormSolvarin ui;
    // Set while a recalculation writes the fields, whose own change events then end at once.
    bool isBussy = false;
};
