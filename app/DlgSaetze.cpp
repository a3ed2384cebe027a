/*
 * Lets the user enter a pair of tax rates, either from a list of presets or by typing into two
 * fields. The two fields hold the state: Rates() parses them anew at each call, and the preset
 * box, the hint and the OK button are derived from them in RatesEdited(), which has to run after
 * every change of their text. Typing also drives a pause timer, so that a screen reader hears the
 * pair, or why it is refused, without being interrupted at each key.
 */
#include "app/DlgSaetze.h"

#include "controls/EventGuard.h"

#include "controls/Announcement.h"
#include "controls/Edit2.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

QString rateText(kv::VatRate rate)
{
    return QString::fromStdString(rate.text(','));
}

std::optional<kv::VatRate> rateOf(const QLineEdit* edit)
{
    return kv::VatRate::parse(edit->text().toStdString());
}

// Whether typing on at the end can still make the field's text a rate: it is one, or one more
// digit makes it one ("", "2,", "99,9").
bool mayBecomeRate(const QLineEdit* edit)
{
    // Tries one digit at the end and no more: "100" is above the range and no further digit brings
    // it back, so it is refused at once, while "2," can wait.
    const std::string text = edit->text().toStdString();
    if (kv::VatRate::parse(text))
        return true;
    for (char digit = '0'; digit <= '9'; ++digit)
        if (kv::VatRate::parse(text + digit))
            return true;
    return false;
}

// How long typing must pause before a pair is confirmed or an unfinished rate refused.
constexpr int kPauseMs = 700;

} // namespace

TDlgSaetze::TDlgSaetze(kv::VatRates current, QWidget* parent)
    : QDialog(parent), CbVorgabe(new QComboBox(this)), EdSatz1(new TEdText(this)), EdSatz2(new TEdText(this)),
      LabHinweis(new QLabel(this)), Buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      Announcement(new TAnnouncement(this)), Pause(new QTimer(this))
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
    // setText() does not emit textEdited, so the controls derived from the fields are brought in
    // line by hand here, as in PresetChosen().
    RatesEdited();
    CbVorgabe->setFocus();

    kv::connectGuarded(CbVorgabe, &QComboBox::activated, this, &TDlgSaetze::PresetChosen);
    announceValues(CbVorgabe, Announcement);
    Pause->setSingleShot(true);
    Pause->setInterval(kPauseMs);
    kv::connectGuarded(Pause, &QTimer::timeout, this, &TDlgSaetze::TypingPaused);
    kv::connectGuarded(EdSatz1, &QLineEdit::textEdited, this, &TDlgSaetze::RateTyped);
    kv::connectGuarded(EdSatz2, &QLineEdit::textEdited, this, &TDlgSaetze::RateTyped);
    kv::connectGuarded(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    kv::connectGuarded(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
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
    // "Eigene Sätze" comes after the presets, so its index equals their number; choosing it leaves
    // the fields as they are.
    if (index < 0 || index >= static_cast<int>(kv::kPresetRates.size()))
        return;
    EdSatz1->setText(rateText(kv::kPresetRates[index].first));
    EdSatz2->setText(rateText(kv::kPresetRates[index].second));
    RatesEdited();
}

void TDlgSaetze::RateTyped()
{
    RatesEdited();
    // A pair that reads allows a later refusal to be said again; an unfinished one leaves the flag
    // alone and only restarts the pause.
    if (Rates())
        RefusalSaid = false;
    else if (!(mayBecomeRate(EdSatz1) && mayBecomeRate(EdSatz2))) {
        // Otherwise the pause begun by an earlier key would still run out and call TypingPaused()
        // for this text.
        Pause->stop();
        SayRefused();
        return;
    }
    Pause->start();
}

void TDlgSaetze::TypingPaused()
{
    const auto rates = Rates();
    if (!rates) {
        SayRefused();
        return;
    }
    // OK alone turning active is silent: the pair it would take is said.
    Announcement->Say(QString::fromStdString(kv::ratesCaption(*rates)));
}

void TDlgSaetze::SayRefused()
{
    // Said once, not at every key after it.
    if (RefusalSaid)
        return;
    RefusalSaid = true;
    Announcement->Say(QStringLiteral("Kein gültiger Satz. ") + LabHinweis->text());
}

void TDlgSaetze::RatesEdited()
{
    const auto rates = Rates();
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(rates.has_value());
    LabHinweis->setVisible(!rates);
    // Without a match, or without two readable rates, this is end(), whose distance from begin()
    // is the index of "Eigene Sätze": with three presets it would be 3, just after 0 to 2.
    const auto preset = rates ? std::find(kv::kPresetRates.begin(), kv::kPresetRates.end(), *rates) : kv::kPresetRates.end();
    // Moving the box to match the fields is not a choice by the user, so its signals are held back
    // until the function returns.
    const QSignalBlocker quiet(CbVorgabe);
    CbVorgabe->setCurrentIndex(static_cast<int>(preset - kv::kPresetRates.begin()));
}
