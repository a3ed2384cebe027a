#include "app/kv.Solvarin.Hf.h"
#include "app/Config.h"
#include "ui_kv.Solvarin.Hf.h"

#include "app/AmountFields.h"
#include "controls/Announcement.h"
#include "controls/Edit2.h"

#include "controls/EdRightAccessible.h"
#include "controls/EventGuard.h"
#include "controls/ThreadCall.h"
#include "tools/Exceptions.h"
#include "tools/NumText.h"
#include "app/DlgPreisliste.h"
#include "app/DlgSaetze.h"
#include "tools/kvWinExec.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

QFont formFont()
{
    // The window is laid out for Tahoma; where the system lacks it, its own sans-serif
    // takes its place and the labels grow to fit.  Asking first is cheaper than a list of
    // families: the font matching would look for the missing Tahoma among fontconfig's
    // substitutes before it tried the next one.
    QFont font(QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                   ? QStringLiteral("Tahoma")
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // 8 pt at 96 dpi: 11 pixels, which Qt scales with the window.
    font.setPixelSize(11);
    return font;
}

// One amount as a screen reader is to hear it: its name and what the field shows.
QString amountText(const TNumEdit* field)
{
    return field->accessibleName() + QStringLiteral(": ") + field->text();
}

// An amount as a German spreadsheet reads a number: "1.234,56", "-0,05".  The cents are the
// ones the field shows; an empty field gives an empty cell, and a text that is no amount goes
// as it stands.
QString spreadsheetAmount(const TNumEdit* field)
{
    if (field->text().isEmpty() || !field->HoldsAmount())
        return field->text();
    const auto cents = kv::doubToScaledInt(field->GetValue(), 2);
    if (!cents)
        return field->text();
    const std::uint64_t magnitude = *cents < 0 ? 0 - static_cast<std::uint64_t>(*cents) : *cents;
    const QLocale german(QLocale::German, QLocale::Germany);
    return QStringLiteral("%1%2,%3")
        .arg(*cents < 0 ? QStringLiteral("-") : QString(), german.toString(static_cast<qulonglong>(magnitude / 100)))
        .arg(static_cast<int>(magnitude % 100), 2, 10, QChar(u'0'));
}

// How long typing must pause before the results are announced.
constexpr int kAnnounceDelayMs = 500;

} // namespace

const char* const TFormSolvarin::HelpAddress = KV_HELP_ADDRESS;

TFormSolvarin::TFormSolvarin(QWidget* parent, kv::VatRates rates)
    : QWidget(parent), ui(std::make_unique<Ui::FormSolvarin>()), fAnnounce(new QTimer(this)),
      fAnnouncement(new TAnnouncement(this)), fRates(rates)
{
    setFont(formFont());
    {
        FormReading reading;
        ui->setupUi(this);
    }
    // The form's size is the window's natural one until the user gives it another.
    fNatural = fFitted = size();
    for (std::size_t i = 0; i < fFields.size(); ++i)
        fFields[i] = findChild<TNumEdit*>(QLatin1String(kAmountFields[i]));
    fColumns = {{{FieldOf(kv::vatField(0)), FieldOf(kv::grossField(0)), ui->LabT19},
                 {FieldOf(kv::vatField(1)), FieldOf(kv::grossField(1)), ui->LabT16}}};
    for (TNumEdit* edit : AmountFields()) {
        if (edit != FieldOf(kv::Field::Difference))
            kv::connectHandler(edit, &TNumEdit::Changed, this, &TFormSolvarin::FieldChanged);
        kv::connectGuarded(edit, &TNumEdit::NothingToUndo, this, &TFormSolvarin::UndoStep);
        kv::connectGuarded(edit, &TNumEdit::NothingToRedo, this, &TFormSolvarin::RedoStep);
        // What a field says beside its text (a refused key, no amount) is heard as well as seen.
        kv::connectGuarded(edit, &TNumEdit::Notice, this,
                           [this](QObject*, const QString& text) { fAnnouncement->Say(text); });
    }
    // Leaving a field ends its edit: the next change, there too, is a step of its own.
    fFocusWatch = kv::connectGuarded(qApp, &QApplication::focusChanged, this, [this](QWidget* old) {
        if (old == fEditing)
            fEditing = nullptr;
    });
    CreateActions();
    ShowRates();
    kv::connectHandler(ui->BtnWebsite, &QPushButton::clicked, this, &TFormSolvarin::BtnWebsiteClick);
    LinkLabels();
    CreateKeys();
    fAnnounce->setSingleShot(true);
    fAnnounce->setInterval(kAnnounceDelayMs);
    kv::connectGuarded(fAnnounce, &QTimer::timeout, this, &TFormSolvarin::AnnounceResults);
    FormCreate(this);
    fShown = Shown();

    ui->EdNettobetrag->setFocus();
    ui->EdNettobetrag->selectAll();
    // Where the window manager decides (Wayland), a window's own placement is ignored anyway.
    if (const QScreen* s = screen(); s && PlacesItselfOn(QGuiApplication::platformName()))
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

TFormSolvarin::~TFormSolvarin()
{
    // The fields lose the focus as they go, after this window is no longer one.
    disconnect(fFocusWatch);
}

bool TFormSolvarin::PlacesItselfOn(const QString& platformName)
{
    return !platformName.startsWith(QLatin1String("wayland"));
}

void TFormSolvarin::LinkLabels()
{
    // Each field is named by its row and by its column heading; the mnemonics of the rows
    // lead to the left column.
    const std::pair<TNumEdit*, std::vector<QLabel*>> names[] = {
        {ui->EdNettobetrag, {ui->LabTNettobetrag}},
        {ui->EdMwSt19, {ui->LabTMwSt, ui->LabT19}},
        {ui->EdBruttobetrag19, {ui->LabTBruttobetrag, ui->LabT19}},
        {ui->EdMwSt16, {ui->LabTMwSt, ui->LabT16}},
        {ui->EdBruttobetrag16, {ui->LabTBruttobetrag, ui->LabT16}},
        {ui->EdBruttobetragDiff, {ui->LabTDifferenz, ui->LabTBruttobetrag}},
    };
    for (const auto& [field, labels] : names)
        for (QLabel* label : labels)
            kv::addAccessibleLabel(field, label);
    ui->LabTNettobetrag->setBuddy(ui->EdNettobetrag);
    ui->LabTMwSt->setBuddy(ui->EdMwSt19);
    ui->LabTBruttobetrag->setBuddy(ui->EdBruttobetrag19);
    ui->LabTDifferenz->setBuddy(ui->EdBruttobetragDiff);
}

void TFormSolvarin::CreateKeys()
{
    kv::connectHandler(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
                       &TFormSolvarin::BtnWebsiteClick);
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_W})
        kv::connectGuarded(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

void TFormSolvarin::CopyAllAmounts()
{
    // One amount a line, its name and the amount apart by a tab: a spreadsheet takes it as
    // two columns, a mail as a list.
    QString text;
    for (const TNumEdit* field : AmountFields())
        text += field->accessibleName() + u'\t' + spreadsheetAmount(field) + u'\n';
    QGuiApplication::clipboard()->setText(text);
    // The clipboard changes out of sight, and Orca confirms only a copy of the focused text.
    fAnnouncement->Say(QStringLiteral("Alle Beträge kopiert"));
}

void TFormSolvarin::AnnounceResults()
{
    fAnnounce->stop();
    // A screen reader does not read a field that changes without the focus: the focused field
    // describes the others once typing pauses.  The window's focus, which stays while a dialog
    // or an error box has the application's, is where the user returns.
    auto* focused = qobject_cast<TNumEdit*>(focusWidget());
    QStringList results;
    const QString none = NoResults();
    Said said = none;
    if (none.isEmpty()) {
        std::array<double, kv::kFieldCount> amounts{};
        for (std::size_t i = 0; i < fFields.size(); ++i) {
            amounts[i] = fFields[i]->GetValue();
            if (fFields[i] != focused)
                results << amountText(fFields[i]);
        }
        said = amounts;
    } else {
        // Neither the last figures nor names without them: there are none.
        results << none;
    }
    const QString described = results.join(QStringLiteral(", "));
    for (TNumEdit* field : AmountFields()) {
        const QString own = DescriptionOf(field);
        field->setAccessibleDescription(field != focused ? own
                                        : own.isEmpty() ? described
                                                        : own + QStringLiteral(". ") + described);
    }
    // Orca 43 cannot speak the description as it changes (Qt 6.4 sends no text with it), so
    // the results are also said aloud; once per change of the amounts, not again when leaving
    // a field formats the amount typed.
    if (said != fAnnounced) {
        fAnnounced = said;
        fAnnouncement->Say(described);
    }
}

void TFormSolvarin::FormCreate(QObject*)
{
    isBussy = false;
}

void TFormSolvarin::EdBetragChange(QObject* Sender)
{
    if (isBussy)
        return;
    auto* edit = static_cast<TNumEdit*>(Sender);
    const kv::Field changed = FieldAt(Sender);
    const double typed = edit->GetValue();
    // Leaving a field rewrites the amount that has just failed: the same error once more would
    // tell nothing new, but the field stays marked.
    if (fFailed && fFailed->sender == Sender && fFailed->value == typed) {
        edit->MarkFailed(fFailed->why);
        return;
    }
    isBussy = true;
    const auto done = qScopeGuard([this] {
        isBussy = false;
        fShown = Shown();
    });
    fFailed.reset();
    // The first change of an edit is a step that Ctrl+Z can take back once the field has no
    // undo of its own left.
    if (Sender != fEditing)
        BeginStep(static_cast<TNumEdit*>(Sender));
    fLastTyped = changed;
    // A text that is no amount gives no amounts at all: the field says so, and nothing stands
    // beside it that would pass for its result.
    fRecalculation = edit->HoldsAmount() ? kv::recalculate(changed, typed, fRates) : kv::Recalculation{};
    // No stale amount may stand beside new ones: what the recalculation did not reach shows
    // nothing until the next change.
    CalcFromNetto(Sender);
    if (fRecalculation.failure) {
        const QString why = TooLarge(fRecalculation);
        fFailed = Failure{Sender, typed, why};
        edit->MarkFailed(why);
        // Said at once: the error box takes the focus, and the field that has it again must not
        // describe the figures of before.
        AnnounceResults();
        throw kv::EAmountTooLarge(why.toStdString());
    }
    fAnnounce->start();
}

QString TFormSolvarin::TooLarge(const kv::Recalculation& failed) const
{
    try {
        std::rethrow_exception(failed.failure);
    } catch (const kv::EInvalidOp&) {
        // Past the amount limit: too large.
    } catch (const kv::EOverflow&) {
        // A quotient past the double range: too large as well.
    }
    const bool feminine = failed.failedAt == kv::Field::FirstVat || failed.failedAt == kv::Field::SecondVat ||
                          failed.failedAt == kv::Field::Difference;
    return QStringLiteral("%1 %2 ist zu groß zum Rechnen.")
        .arg(feminine ? QStringLiteral("Die") : QStringLiteral("Der"), FieldOf(failed.failedAt)->accessibleName());
}

QString TFormSolvarin::NoResults() const
{
    if (fFailed)
        return QStringLiteral("Keine Ergebnisse: ") + fFailed->why;
    const TNumEdit* typed = FieldOf(fLastTyped);
    if (!typed->HoldsAmount())
        return QStringLiteral("Keine Ergebnisse: %1 ist kein Betrag.").arg(typed->accessibleName());
    return {};
}

void TFormSolvarin::FieldChanged(QObject* Sender)
{
    auto* edit = static_cast<TNumEdit*>(Sender);
    // The field's own undo has taken it back to where its edit began, to a figure the window
    // wrote and rounded: the amounts of that moment come back as they stood, not recalculated
    // from it.  Its redo (Ctrl+Y) goes forward to what was typed.
    if (!isBussy && Sender == fEditing && !edit->isUndoAvailable() && edit->isRedoAvailable() && !fUndo.empty() &&
        edit->text() == fUndo.back().texts[static_cast<std::size_t>(FieldAt(Sender))]) {
        Restore(fUndo, fRedo);
        return;
    }
    EdBetragChange(Sender);
}

kv::Field TFormSolvarin::FieldAt(const QObject* field) const
{
    return static_cast<kv::Field>(std::find(fFields.begin(), fFields.end(), field) - fFields.begin());
}

void TFormSolvarin::CalcFromNetto(QObject* Sender)
{
    for (std::size_t i = 0; i < fFields.size(); ++i)
        if (fFields[i] != Sender && kv::Field(i) != kv::Field::Difference)
            Show(fFields[i], fRecalculation.amounts[i]);
    CalcDiff();
}

void TFormSolvarin::CalcDiff()
{
    Show(FieldOf(kv::Field::Difference), fRecalculation[kv::Field::Difference]);
}

void TFormSolvarin::Show(TNumEdit* field, const std::optional<double>& amount)
{
    if (amount)
        field->SetValue(*amount);
    else
        field->writeText(QString());
}

void TFormSolvarin::BtnWebsiteClick(QObject*)
{
    // The opener may start and fail all the same (xdg-open without a browser exits 3); it
    // tells so later, from a thread of the launcher's.
    const auto ended = kv::callOnThreadOf<bool>(this, [this](bool opened) {
        if (!opened)
            ShowHelpAddress(QStringLiteral("das Programm zum Öffnen von Webseiten meldete einen Fehler, etwa weil "
                                           "kein Browser eingerichtet ist"));
    });
    if (!kv::kvWinExec(HelpAddress, "", kv::SW_SHOW, ended))
        ShowHelpAddress(QStringLiteral("kein Programm zum Öffnen von Webseiten gefunden"));
}

void TFormSolvarin::ShowHelpAddress(const QString& reason)
{
    // Where nothing opened the page, the address is all the user can have: to be selected and
    // copied.
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(),
                                QStringLiteral("Die Hilfeseite ließ sich nicht öffnen: %1.\n\nBitte öffnen Sie die "
                                               "Adresse selbst im Browser:\n%2")
                                    .arg(reason, QString::fromUtf8(HelpAddress)),
                                QMessageBox::Ok, this);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

void TFormSolvarin::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!fScreenWatched) {
        fScreenWatched = true;
        kv::connectGuarded(windowHandle(), &QWindow::screenChanged, this, &TFormSolvarin::FitToScreen);
    }
    FitToScreen();
}

void TFormSolvarin::closeEvent(QCloseEvent* e)
{
    const auto dialogs = findChildren<TDlgPreisliste*>();
    const auto saving = std::find_if(dialogs.begin(), dialogs.end(), [](const TDlgPreisliste* d) { return d->IsConverting(); });
    if (saving == dialogs.end()) {
        QWidget::closeEvent(e);
        return;
    }
    e->ignore();
    (*saving)->raise();
    (*saving)->activateWindow();
    (*saving)->reject();
}

bool TFormSolvarin::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    // The layout has just taken in the fields' new widths, and grown the window where they
    // needed more: it is for the window to shrink again, and to stay on the screen.
    if (e->type() == QEvent::LayoutRequest && isVisible())
        FitToScreen();
    return handled;
}

void TFormSolvarin::FitToScreen()
{
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect available = s->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    // The amount columns widen for long amounts, but the window stays within the screen: past
    // that a field shows the start of its amount and the whole in its tooltip.
    const QGridLayout* grid = ui->GridBetraege;
    const QMargins margins = grid->contentsMargins();
    int fixed = margins.left() + margins.right() + frame.width();
    for (int column = 0; column < grid->columnCount(); ++column)
        if (grid->columnStretch(column) == 0)
            fixed += grid->columnMinimumWidth(column);
    const int columns = static_cast<int>(fColumns.size()) + 1;
    const int widest = std::max(0, (available.width() - fixed) / columns);
    for (TNumEdit* field : AmountFields())
        field->setMaximumWidth(widest);
    // The window's minimum size is then what its amounts need.
    layout()->activate();

    // An extent that is neither the one fitted last nor the layout's growth from it is one the
    // user gave the window by resizing it, and stays the least it returns to.
    const QSize ours = fFitted.expandedTo(minimumSize());
    if (width() != ours.width())
        fNatural.setWidth(width());
    if (height() != ours.height())
        fNatural.setHeight(height());
    fFitted = fNatural.expandedTo(minimumSize()).boundedTo(available.size() - frame);
    resize(fFitted);

    // Grown to the right or downwards, the window may reach past the screen's edge: it moves
    // back, frame and all.  Where the window manager places windows (Wayland) it does so.
    if (!PlacesItselfOn(QGuiApplication::platformName()))
        return;
    // The start nearest to `start` from which `length` ends by `last`; `first` where none does.
    const auto within = [](int start, int length, int first, int last) {
        return std::max(first, std::min(start, last + 1 - length));
    };
    const QRect placed = frameGeometry();
    const QPoint topLeft(within(placed.x(), placed.width(), available.left(), available.right()),
                         within(placed.y(), placed.height(), available.top(), available.bottom()));
    if (topLeft != placed.topLeft())
        move(topLeft);
}

void TFormSolvarin::SetRates(kv::VatRates rates)
{
    if (rates == fRates)
        return;
    fRates = rates;
    ShowRates();
    // New rates are a new attempt, even where the amount failed before.  The amount the user
    // typed last stays as typed, unless its field can no longer be typed in (a VAT at 0 %).
    fFailed.reset();
    if (FieldOf(fLastTyped)->isReadOnly())
        fLastTyped = kv::Field::Net;
    // The recalculation belongs to the step of the new rates; typing afterwards is one of its own.
    BeginStep(FieldOf(fLastTyped));
    kv::runHandler([this] { EdBetragChange(FieldOf(fLastTyped)); });
    fEditing = nullptr;
    // Said before the focus returns from the dialog that chose the rates, and described by the
    // field it returns to: the new figures come first.
    AnnounceResults();
}

void TFormSolvarin::BeginStep(TNumEdit* editing)
{
    fUndo.push_back(fShown);
    fRedo.clear();
    fEditing = editing;
}

void TFormSolvarin::ShowRates()
{
    for (std::size_t i = 0; i < fColumns.size(); ++i) {
        const RateColumn& c = fColumns[i];
        const kv::VatRate rate = i == 0 ? fRates.first : fRates.second;
        const QString heading = QString::fromStdString(rate.caption());
        c.heading->setText(heading);
        c.vat->setAccessibleName(QStringLiteral("MwSt. ") + heading);
        c.gross->setAccessibleName(QStringLiteral("Bruttobetrag ") + heading);
        // At 0 % the VAT can only be 0.00, and no net amount follows from it.
        c.vat->setReadOnly(rate.hundredths() == 0);
    }
    FieldOf(kv::Field::Difference)->setAccessibleDescription(DescriptionOf(FieldOf(kv::Field::Difference)));
    TickRates();
}

QString TFormSolvarin::DescriptionOf(const TNumEdit* field) const
{
    // The difference shows no sign of the way it is taken; the other fields need no words.
    if (field != FieldOf(kv::Field::Difference))
        return {};
    return FieldOf(kv::grossField(0))->accessibleName() + QStringLiteral(" minus ") +
           FieldOf(kv::grossField(1))->accessibleName();
}

void TFormSolvarin::TickRates()
{
    for (QAction* a : fPresetActions->actions())
        a->setChecked(kv::kPresetRates[static_cast<std::size_t>(a->data().toInt())] == fRates);
}

void TFormSolvarin::ChooseRates(kv::VatRates rates)
{
    if (rates == fRates)
        return;
    SetRates(rates);
    emit RatesChosen(rates);
}

void TFormSolvarin::RatesNotKept(const QString& where)
{
    // Said once: the user knows after the first time, and every later choice fails alike.
    if (fToldRatesNotKept)
        return;
    fToldRatesNotKept = true;
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(),
                                QStringLiteral("Die Steuersätze %1 gelten nur bis zum Ende des Programms: sie lassen "
                                               "sich nicht speichern.")
                                    .arg(QString::fromStdString(kv::ratesCaption(fRates))),
                                QMessageBox::Ok, this);
    box->setInformativeText(QStringLiteral("Die Einstellungsdatei %1 ist nicht beschreibbar. Beim nächsten Start "
                                           "gelten wieder die zuletzt gespeicherten Sätze.")
                                .arg(where));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

TFormSolvarin::State TFormSolvarin::Shown() const
{
    State state{{}, fRates, fLastTyped};
    for (std::size_t i = 0; i < fFields.size(); ++i)
        state.texts[i] = fFields[i]->text();
    return state;
}

void TFormSolvarin::UndoStep()
{
    Restore(fUndo, fRedo);
}

void TFormSolvarin::RedoStep()
{
    Restore(fRedo, fUndo);
}

void TFormSolvarin::Restore(std::vector<State>& from, std::vector<State>& to)
{
    if (from.empty())
        return;
    to.push_back(fShown);
    const State state = std::move(from.back());
    from.pop_back();
    // The amounts come back as they were shown, not recalculated.
    isBussy = true;
    const auto done = qScopeGuard([this] { isBussy = false; });
    fRates = state.rates;
    ShowRates();
    for (std::size_t i = 0; i < fFields.size(); ++i)
        fFields[i]->writeText(state.texts[i]);
    fLastTyped = state.lastTyped;
    fShown = state;
    fFailed.reset();
    fEditing = nullptr;
    fAnnounce->start();
}

QAction* TFormSolvarin::separator()
{
    auto* line = new QAction(this);
    line->setSeparator(true);
    return line;
}

void TFormSolvarin::CreateActions()
{
    fPresetActions = new QActionGroup(this);
    for (std::size_t i = 0; i < kv::kPresetRates.size(); ++i) {
        QAction* a = fPresetActions->addAction(QString::fromStdString(kv::ratesCaption(kv::kPresetRates[i])));
        a->setCheckable(true);
        a->setData(static_cast<int>(i));
        kv::connectGuarded(a, &QAction::triggered, this, [this, i] { ChooseRates(kv::kPresetRates[i]); });
    }
    fOwnRatesAction = new QAction(QStringLiteral("Andere Steuersätze \u2026"), this);
    fOwnRatesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    fOwnRatesAction->setShortcutContext(Qt::WindowShortcut);
    kv::connectGuarded(fOwnRatesAction, &QAction::triggered, this, &TFormSolvarin::OpenRatesDialog);

    fCopyAllAction = new QAction(QStringLiteral("Alle Beträge &kopieren"), this);
    fCopyAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    fCopyAllAction->setShortcutContext(Qt::WindowShortcut);
    kv::connectGuarded(fCopyAllAction, &QAction::triggered, this, &TFormSolvarin::CopyAllAmounts);

    fPriceListAction = new QAction(QStringLiteral("&Preisliste umrechnen \u2026"), this);
    fPriceListAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    fPriceListAction->setShortcutContext(Qt::WindowShortcut);
    kv::connectGuarded(fPriceListAction, &QAction::triggered, this, &TFormSolvarin::ChoosePriceList);
    setAcceptDrops(true);

    // The window's own context menu: a right click beside the fields or on a heading.
    addAction(fCopyAllAction);
    addAction(separator());
    addActions(fPresetActions->actions());
    addAction(separator());
    addAction(fOwnRatesAction);
    addAction(separator());
    addAction(fPriceListAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    const QString hint = QStringLiteral("Andere Steuersätze: Rechtsklick oder %1")
                             .arg(fOwnRatesAction->shortcut().toString(QKeySequence::NativeText));
    for (const RateColumn& c : fColumns) {
        c.heading->setToolTip(hint);
        c.heading->setContextMenuPolicy(Qt::NoContextMenu);  // the window's menu serves
    }

    // The fields' menus: the editing entries, then the same rate entries.
    for (TNumEdit* edit : AmountFields()) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        kv::connectGuarded(edit, &QWidget::customContextMenuRequested, this,
                           [this, edit](const QPoint& pos) { ShowFieldMenu(edit, pos); });
    }
}

void TFormSolvarin::ShowFieldMenu(TNumEdit* field, const QPoint& pos)
{
    QMenu* menu = field->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(fCopyAllAction);
    QMenu* rates = menu->addMenu(QStringLiteral("&Steuersätze"));
    rates->addActions(fPresetActions->actions());
    rates->addSeparator();
    rates->addAction(fOwnRatesAction);
    menu->addAction(fPriceListAction);
    menu->popup(field->mapToGlobal(pos));
}

void TFormSolvarin::OpenRatesDialog()
{
    auto* dialog = new TDlgSaetze(Rates(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    kv::connectGuarded(dialog, &QDialog::accepted, this, [this, dialog] {
        if (const auto rates = dialog->Rates())
            ChooseRates(*rates);
    });
    // Not exec(): the event loop goes on, and with it the tests that work the dialog.
    dialog->open();
}

void TFormSolvarin::OpenPriceList(const QString& file)
{
    auto* dialog = new TDlgPreisliste(file, Rates(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the calculator stays at hand while a list is looked at, and several lists can
    // be open at once.
    dialog->show();
}

void TFormSolvarin::ChoosePriceList()
{
    auto* ask = new QFileDialog(this, QStringLiteral("Preisliste öffnen"), QString(), TDlgPreisliste::ListFilter());
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setFileMode(QFileDialog::ExistingFile);
    kv::connectGuarded(ask, &QFileDialog::fileSelected, this, &TFormSolvarin::OpenPriceList);
    ask->open();
}

namespace {

// The one local file a drag brings, empty for anything else.
QString droppedFile(const QMimeData* data)
{
    const QList<QUrl> urls = data->urls();
    return urls.size() == 1 && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

} // namespace

void TFormSolvarin::dragEnterEvent(QDragEnterEvent* e)
{
    if (!droppedFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TFormSolvarin::dropEvent(QDropEvent* e)
{
    const QString file = droppedFile(e->mimeData());
    if (file.isEmpty())
        return;
    e->acceptProposedAction();
    kv::runHandler([&] { OpenPriceList(file); });
}
