#pragma once

#include "tools/Recalculation.h"
#include "tools/Vat.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QTimer;
class TAnnouncement;
class TNumEdit;

namespace Ui {
class FormSolvarin;
}

// The calculator window: a net amount, the VAT and gross amounts at two rates (19 % and 16 %
// unless the user chose another pair), and the difference of the two gross amounts.  Typing
// any of the five editable amounts recalculates all the others to the cent.
class TFormSolvarin : public QWidget {
    Q_OBJECT

public:
    explicit TFormSolvarin(QWidget* parent = nullptr, kv::VatRates rates = kv::kDefaultRates);
    ~TFormSolvarin() override;

    // Whether the window centres itself on the platform of that name: on X11, not on Wayland,
    // where the compositor places windows.
    static bool PlacesItselfOn(const QString& platformName);

    // The help page, on the wiki server chosen at build time.
    static const char* const HelpAddress;
    // Writes the difference of the gross amounts that the last recalculation reached, and
    // nothing where it did not reach it.
    void CalcDiff();

    kv::VatRates Rates() const { return fRates; }
    // Shows the columns at the new rates and recalculates every amount from the one the user
    // typed last, which stays as typed; a failure goes to the error box.  The same rates
    // change nothing.
    void SetRates(kv::VatRates rates);
    // Tells the user, once, that the rates chosen cannot be kept for the next start because
    // the settings file `where` cannot be written.
    void RatesNotKept(const QString& where);
    // Opens the price list dialog on `file` with the window's pair of rates; it is built only
    // now, so the window's start-up does not pay for it.
    void OpenPriceList(const QString& file);

signals:
    // The user chose another pair of rates in the window.
    void RatesChosen(kv::VatRates rates);

protected:
    void showEvent(QShowEvent* e) override;
    // Not while a price list is being saved: its dialog asks first.
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    // A file dropped on the window opens the price list dialog.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // One column of the grid: the VAT and the gross amount at one rate, under its heading.
    struct RateColumn {
        TNumEdit* vat;
        TNumEdit* gross;
        QLabel* heading;
    };

    // The form's OnCreate: the window's own state before the first change arrives.
    void FormCreate(QObject* Sender);
    // What a change of an editable amount's text is: the field's own undo back to where its
    // edit began, or a change that EdBetragChange recalculates from.
    void FieldChanged(QObject* Sender);
    // The change handler of the five editable amounts.
    void EdBetragChange(QObject* Sender);
    // Writes every amount but Sender's and the difference as the last recalculation reached
    // them; a field it did not reach shows nothing.
    void CalcFromNetto(QObject* Sender);
    // Opens the maker's page on the rate change in the default browser; where nothing could
    // open it, shows its address instead.
    void BtnWebsiteClick(QObject* Sender);
    // Tells why the help page did not open, with its address to select and copy.
    void ShowHelpAddress(const QString& reason);
    // The actions of the window's and the fields' context menus: copying all amounts, the
    // rates, and the rates dialog.
    void CreateActions();
    QAction* separator();
    void ChooseRates(kv::VatRates rates);
    // Shows the rates in the headings and the fields' names; a VAT field at 0 % is read-only.
    void ShowRates();
    // Ticks the menu entry of the rates shown, where they are a preset.
    void TickRates();
    void OpenRatesDialog();
    // Asks for a price list file (Ctrl+O) and opens the dialog on it.
    void ChoosePriceList();
    void ShowFieldMenu(TNumEdit* field, const QPoint& pos);
    // Links every field to the labels that name it, and the mnemonics to the fields.
    void LinkLabels();
    // F1 for the help page, Ctrl+Q and Ctrl+W to close.
    void CreateKeys();
    // Puts every amount with its name on the clipboard, as a spreadsheet reads it.
    void CopyAllAmounts();
    // What a field says of itself to a screen reader: for the difference, which gross amount
    // is taken from which.
    QString DescriptionOf(const TNumEdit* field) const;
    // Gives the focused field a description of the other amounts and says them, for screen
    // readers; where there are none, says so and why.
    void AnnounceResults();
    // Why the amounts are not there (a failure, a text that is no amount), empty where they are.
    QString NoResults() const;
    // Names the amount `failed` could not compute, in a sentence for the user ("Der Bruttobetrag
    // 19 % ist zu groß zum Rechnen."); rethrows a failure other than a size.
    QString TooLarge(const kv::Recalculation& failed) const;
    // Shows an amount the recalculation reached, and nothing for one it did not reach.
    static void Show(TNumEdit* field, const std::optional<double>& amount);
    // The amount fields in the order of kv::Field.
    const std::array<TNumEdit*, kv::kFieldCount>& AmountFields() const { return fFields; }
    TNumEdit* FieldOf(kv::Field f) const { return fFields[static_cast<std::size_t>(f)]; }
    // Which amount an amount field shows.
    kv::Field FieldAt(const QObject* field) const;
    // Gives the window the size its amounts need, but no less than its natural size and no
    // more than its screen's available area holds, frame included (past that a field shows the
    // start of its amount), and moves it back within that area where it reaches past.  The
    // natural size is the form's, or the one the user last gave the window by resizing it:
    // the window returns to it when the amounts narrow again.
    void FitToScreen();

    std::unique_ptr<Ui::FormSolvarin> ui;
    QTimer* fAnnounce;
    TAnnouncement* fAnnouncement;
    // The amounts said last, or why there were none, so that the same is not said twice.
    using Said = std::variant<std::array<double, kv::kFieldCount>, QString>;
    Said fAnnounced = std::array<double, kv::kFieldCount>{};
    QAction* fCopyAllAction = nullptr;
    std::array<TNumEdit*, kv::kFieldCount> fFields;
    std::array<RateColumn, 2> fColumns;
    kv::VatRates fRates;
    QActionGroup* fPresetActions = nullptr;
    QAction* fOwnRatesAction = nullptr;
    QAction* fPriceListAction = nullptr;
    // What the last change made every field show.
    kv::Recalculation fRecalculation;
    // What the window shows after a change: the amounts, the rates, the field typed last.
    struct State {
        std::array<QString, kv::kFieldCount> texts;
        kv::VatRates rates;
        kv::Field lastTyped;
    };
    State Shown() const;
    // Ctrl+Z and Ctrl+Y beyond the undo of the field: the amounts before the last change, and
    // back.
    void UndoStep();
    void RedoStep();
    void Restore(std::vector<State>& from, std::vector<State>& to);
    // A change that Ctrl+Z takes back as one step begins, in `editing` (or in none).
    void BeginStep(TNumEdit* editing);

    // The field the user typed in last, which new rates recalculate from.
    kv::Field fLastTyped = kv::Field::Net;
    // The steps behind and ahead, and the state after the last change.
    std::vector<State> fUndo;
    std::vector<State> fRedo;
    State fShown{{}, kv::kDefaultRates, kv::Field::Net};
    // The field being edited, until it is left.
    TNumEdit* fEditing = nullptr;
    bool fToldRatesNotKept = false;
    QMetaObject::Connection fFocusWatch;
    // The amount whose recalculation failed last, until one succeeds.
    struct Failure {
        QObject* sender;
        double value;
        // What the user was told.
        QString why;
    };
    std::optional<Failure> fFailed;
    bool fScreenWatched = false;
    // The size the window returns to when its amounts narrow, and the one it was last given
    // (FitToScreen).
    QSize fNatural;
    QSize fFitted;
    // Set while a recalculation writes the fields, whose own change events then end at once.
    bool isBussy = false;
};
