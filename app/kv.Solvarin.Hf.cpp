#include "kv.Solvarin.Hf.h"

#include "EventGuard.h"
#include "Exceptions.h"
#include "NumText.h"
#include "kvWinExec.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>

#include <cmath>

namespace {

// The amount in whole cents as its two-decimal text shows it.
std::int64_t Cents(double x)
{
    const auto cents = kv::doubToScaledInt(x, 2);
    if (!cents)
        throw kv::EInvalidOp();
    return *cents;
}

double FromCents(std::int64_t cents)
{
    return static_cast<double>(static_cast<long double>(cents) / 100);
}

// The VAT on a net amount of netCents at rate percent, to the cent, half a cent away from
// zero, exact in integers.  netCents * rate can outgrow 64 bits, so the whole euros and
// the cents below them are multiplied apart; both parts carry the sign of netCents.
std::int64_t VatCents(std::int64_t netCents, int rate)
{
    const std::int64_t euros = netCents / 100;
    const std::int64_t hundredths = netCents % 100 * rate;
    std::int64_t cents = euros * rate + hundredths / 100;
    if (hundredths % 100 >= 50)
        ++cents;
    else if (hundredths % 100 <= -50)
        --cents;
    return cents;
}

// The rounded net amount plus a VAT amount as its field holds it, to the cent, half a cent
// away from zero.  Summed in cents in extended precision, where the net's cents are exact:
// its double is not, and 0.03 + 0.005 would come out below the half.
std::int64_t GrossCents(std::int64_t netCents, double vat)
{
    const long double cents = std::round(netCents + 100.0L * vat);
    if (!(cents > -0x1p63L && cents < 0x1p63L))
        throw kv::EInvalidOp();
    return static_cast<std::int64_t>(cents);
}

QFont formFont()
{
    // The window is laid out for Tahoma; where the system lacks it, its own sans-serif
    // takes its place and the labels grow to fit.
    QFont font(QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                   ? QStringLiteral("Tahoma")
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // 8 pt at 96 dpi: 11 pixels, which Qt scales with the window.
    font.setPixelSize(11);
    return font;
}

// A plain QWidget window reads as a mere filler to screen readers; ours is the program's
// window and is announced by its title.
QAccessibleInterface* accessibleWindow(const QString& className, QObject* object)
{
    if (className == QLatin1String("TFormSolvarin"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

const char* const TFormSolvarin::HelpAddress = "http://" KV_WIKI_HOST "/mwst_faq";

TFormSolvarin::TFormSolvarin(QWidget* parent) : QWidget(parent)
{
    static const bool accessibleWindowKnown = (QAccessible::installFactory(accessibleWindow), true);
    Q_UNUSED(accessibleWindowKnown);
    setFont(formFont());
    {
        FormReading reading;
        ui.setupUi(this);
    }
    for (auto* label : findChildren<QLabel*>())
        label->adjustSize();

    for (TNumEdit* edit : {ui.EdNettobetrag, ui.EdMwSt19, ui.EdBruttobetrag19, ui.EdMwSt16, ui.EdBruttobetrag16})
        edit->OnChange = [this](QObject* Sender) { EdBetragChange(Sender); };
    connect(ui.BtnWebsite, &QPushButton::clicked, this,
            [this] { kv::runHandler([this] { BtnWebsiteClick(ui.BtnWebsite); }); });
    FormCreate(this);

    ui.EdNettobetrag->setFocus();
    ui.EdNettobetrag->selectAll();
    if (const QScreen* s = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

void TFormSolvarin::FormCreate(QObject*)
{
    isBussy = false;
}

double TFormSolvarin::RoundCent(double x)
{
    // Rounding x * 100 in binary would round the amounts that show a half cent ("0.125",
    // or 787.50 * 0.19 = 149.625) to the even cent, and binary 0.125 can even come out
    // below the half: the cents must be the ones the field shows and a person computes.
    return FromCents(Cents(x));
}

void TFormSolvarin::EdBetragChange(QObject* Sender)
{
    if (isBussy)
        return;
    isBussy = true;
    const auto done = qScopeGuard([this] { isBussy = false; });

    if (Sender == ui.EdMwSt19)
        ui.EdNettobetrag->SetValue(kv::toDouble(ui.EdMwSt19->GetValue() / 0.19L));
    if (Sender == ui.EdMwSt16)
        ui.EdNettobetrag->SetValue(kv::toDouble(ui.EdMwSt16->GetValue() / 0.16L));
    if (Sender == ui.EdBruttobetrag19)
        ui.EdNettobetrag->SetValue(kv::toDouble(ui.EdBruttobetrag19->GetValue() / 1.19L));
    if (Sender == ui.EdBruttobetrag16)
        ui.EdNettobetrag->SetValue(kv::toDouble(ui.EdBruttobetrag16->GetValue() / 1.16L));
    CalcFromNetto(Sender);
}

void TFormSolvarin::CalcFromNetto(QObject* Sender)
{
    const std::int64_t netCents = Cents(ui.EdNettobetrag->GetValue());
    if (Sender != ui.EdMwSt19)
        ui.EdMwSt19->SetValue(FromCents(VatCents(netCents, 19)));
    if (Sender != ui.EdMwSt16)
        ui.EdMwSt16->SetValue(FromCents(VatCents(netCents, 16)));
    // The gross amounts add the VAT as shown, which may be the one the user typed.
    if (Sender != ui.EdBruttobetrag19)
        ui.EdBruttobetrag19->SetValue(FromCents(GrossCents(netCents, ui.EdMwSt19->GetValue())));
    if (Sender != ui.EdBruttobetrag16)
        ui.EdBruttobetrag16->SetValue(FromCents(GrossCents(netCents, ui.EdMwSt16->GetValue())));
    CalcDiff();
}

void TFormSolvarin::CalcDiff()
{
    ui.EdBruttobetragDiff->SetValue(
        kv::toDouble(static_cast<long double>(ui.EdBruttobetrag19->GetValue()) - ui.EdBruttobetrag16->GetValue()));
}

void TFormSolvarin::BtnWebsiteClick(QObject*)
{
    kv::kvWinExec(HelpAddress, "", kv::SW_SHOW);
}

void TFormSolvarin::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The panel keeps to the bottom edge over the full width.
    QWidget* panel = ui.PanelWebsite;
    panel->setGeometry(0, height() - panel->height(), width(), panel->height());
}
