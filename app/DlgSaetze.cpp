#include "app/DlgSaetze.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

QString rateText(kv::VatRate rate)
{
    return QString::fromStdString(rate.text());
}

std::optional<kv::VatRate> rateOf(const QLineEdit* edit)
{
    return kv::VatRate::parse(edit->text().toStdString());
}

} // namespace

TDlgSaetze::TDlgSaetze(kv::VatRates current, QWidget* parent)
    : QDialog(parent), CbVorgabe(new QComboBox(this)), EdSatz1(new QLineEdit(this)), EdSatz2(new QLineEdit(this)),
      LabHinweis(new QLabel(this)), Buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(QStringLiteral("Steuersätze"));
    for (const kv::VatRates& preset : kv::kPresetRates)
        CbVorgabe->addItem(QString::fromStdString(kv::ratesCaption(preset)));
    CbVorgabe->addItem(QStringLiteral("Eigene Sätze"));
    LabHinweis->setText(QStringLiteral("Jeder Satz von 0 bis 99,99 % mit höchstens zwei Nachkommastellen."));
    LabHinweis->setWordWrap(true);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Vorgabe:"), CbVorgabe);
    form->addRow(QStringLiteral("&Linke Spalte (%):"), EdSatz1);
    form->addRow(QStringLiteral("&Rechte Spalte (%):"), EdSatz2);
    form->addRow(LabHinweis);
    form->addRow(Buttons);
    // The hint speaks for both fields to a screen reader as well.
    EdSatz1->setAccessibleDescription(LabHinweis->text());
    EdSatz2->setAccessibleDescription(LabHinweis->text());

    EdSatz1->setText(rateText(current.first));
    EdSatz2->setText(rateText(current.second));
    RatesEdited();
    CbVorgabe->setFocus();

    connect(CbVorgabe, &QComboBox::activated, this, &TDlgSaetze::PresetChosen);
    connect(EdSatz1, &QLineEdit::textEdited, this, &TDlgSaetze::RatesEdited);
    connect(EdSatz2, &QLineEdit::textEdited, this, &TDlgSaetze::RatesEdited);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::optional<kv::VatRates> TDlgSaetze::Rates() const
{
    const auto first = rateOf(EdSatz1);
    const auto second = rateOf(EdSatz2);
    if (!first || !second)
        return std::nullopt;
    return kv::VatRates{*first, *second};
}

void TDlgSaetze::PresetChosen(int index)
{
    if (index < 0 || index >= static_cast<int>(kv::kPresetRates.size()))
        return;
    EdSatz1->setText(rateText(kv::kPresetRates[index].first));
    EdSatz2->setText(rateText(kv::kPresetRates[index].second));
    RatesEdited();
}

void TDlgSaetze::RatesEdited()
{
    const auto rates = Rates();
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(rates.has_value());
    LabHinweis->setVisible(!rates);
    const auto preset = rates ? std::find(kv::kPresetRates.begin(), kv::kPresetRates.end(), *rates) : kv::kPresetRates.end();
    const QSignalBlocker quiet(CbVorgabe);
    CbVorgabe->setCurrentIndex(static_cast<int>(preset - kv::kPresetRates.begin()));
}
