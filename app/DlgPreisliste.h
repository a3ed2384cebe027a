#pragma once

#include "pricelist/OptionTable.h"
#include "pricelist/PriceList.h"
#include "pricelist/Sheet.h"
#include "tools/Vat.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class TAnnouncement;
class QSplitter;
class QPushButton;
class QTableView;
class QTableWidget;
class QThread;
class QTimer;
class TPreviewModel;

// Converts a price list file (a CSV or text list, or a workbook: .xlsx, .xlsm, .ods) as
// kvsolvarin-preise does, with the same choices: it shows what was detected in a CSV file or the
// sheets of a workbook to choose from, the columns its heading names as prices and rates, a preview of the
// first rows with their old and new cells and each row's outcome after every change of a choice,
// what a run would do with the whole list, and the equivalent command line; it saves the whole
// list away from the GUI thread, with progress and cancel, and then the rows it did not convert
// on request.  A list that cannot be read is said inside the dialog, which stays open for another
// choice; opening another list forgets everything of the one before.
class TDlgPreisliste : public QDialog {
    Q_OBJECT

public:
    // Opens `file` with the window's pair of rates preselected.
    TDlgPreisliste(const QString& file, kv::VatRates rates, QWidget* parent = nullptr);
    ~TDlgPreisliste() override;

    // Reads the beginning of `file` anew; every choice detected (columns, rate column, pairs, rate
    // names) goes back to what the file shows, and nothing of the list before stays shown.  A
    // workbook opens on the first sheet whose heading names a price and has rows below it, its
    // sheets offered in "Blatt" instead of the reading of a CSV file; then the sheet shown is the
    // one kvsolvarin-preise converts with the command line shown.  Only changed rows are not
    // offered for a workbook.
    void OpenFile(const QString& file);
    // The file dialog's filter of the lists the dialog opens, the likely kinds first.
    static QString ListFilter();
    // The choices as they stand; empty while a typed choice (pairs, endings, rate names) cannot
    // be read or single price columns of both kinds are ticked.
    std::optional<kv::prices::Options> Options() const;
    // The message the dialog shows, empty while there is none.
    QString Message() const;
    // The warnings about the list the dialog shows, empty while there are none.
    QString Warnings() const;
    // Converts the whole list to `output` on a worker thread; Finished() follows.  Refused with
    // a message for the input itself and while the choices cannot be read.
    void SaveTo(const QString& output);
    // Stops a running conversion; it leaves no file.
    void Cancel();
    // Closes the dialog; while it saves, asks first whether to cancel the conversion, and stays.
    void reject() override;
    // Shows the dialog sized to its screen the first time; later the user's size stands.
    void setVisible(bool visible) override;
    bool IsConverting() const;
    // The name offered for saving: beside the input, "-neu" before its extension, which it keeps.
    QString SuggestedOutput() const;
    // What a run with the choices as they stand would do, as kvsolvarin-preise --pruefen says it;
    // empty while it is being found out.
    QString CheckSummary() const;
    // Writes the rows the last save did not convert to `path`, as kvsolvarin-preise --fehler
    // writes them; a message says why where it cannot.
    void SaveFailures(const QString& path);

    // The rows the preview shows at most.
    static constexpr std::size_t kPreviewRows = 100;

signals:
    // A conversion ended: saved, cancelled or failed.
    void Finished();
    // The check of the whole list for the choices as they stand has ended.
    void Checked();

protected:
    bool event(QEvent* e) override;

private:
    void FitToScreen();
    // Shows the result of a save (empty: none) and says it.
    void ShowResult(const QString& result);
    void SayResult();
    // Says the price column in `row` of the column table: its name, whether it is converted,
    // what it holds and its pair; and the preview's row `row` with its outcome.
    void SayColumn(int row);
    void SayPreviewRow(int row);
    // The combo boxes of choices, each with the setting it chooses: how the file is read, and how
    // its prices are converted.
    std::vector<std::pair<QComboBox*, kv::prices::Setting>> ReadingChoices() const;
    std::vector<std::pair<QComboBox*, kv::prices::Setting>> RuleChoices() const;
    // The choices as they stand, or why a typed one cannot be read, naming its field.
    std::variant<kv::prices::Options, QString> ReadChoices() const;
    void BuildControls();
    void LinkControls();
    // Reads the options from the controls, fills the column lists and the preview, and checks
    // the whole list soon.
    void Refresh();
    // Forgets everything shown of the list opened before.
    void Clear();
    // A column of the heading for the options: by its name, by its number where the name would
    // not say which.
    kv::prices::Column ColumnAt(std::size_t index) const;
    // The chosen column named `name`; by name where the heading no longer holds it.
    kv::prices::Column ColumnNamed(const std::string& name) const;
    // Fills the rate names with the labels the rate column holds in the rows previewed, and
    // proposes the pairs for the rates it holds; without a rate column, the window's pair.
    void ProposeRates();
    void FillRateNames(const std::vector<std::string>& labels);
    // Proposes the pairs for the rates found and named, unless the user typed others.
    void ProposePairs();
    // The rate names as the option reads them: "standard=19"; a name without a rate is left out.
    std::vector<std::string> RateNameValues() const;
    // Refuses the input as the target before anything else, then asks before overwriting.
    void SaveChosen(const QString& output);
    bool IsInput(const QString& output) const;
    void ShowDetected(const kv::prices::Dialect& dialect);
    void FillColumns(const std::vector<std::string>& columns);
    // Ticks and pairs the columns of a heading as its names suggest, and proposes its rate column.
    void GuessColumns(const std::vector<std::string>& columns);
    // The first rows of the list, as preview() and previewSheet() read them with `options`.
    kv::prices::Preview PreviewOf(const kv::prices::Options& options) const;
    // Fills "Blatt" with the workbook's sheets, the one previewed chosen.
    void ShowSheets(const kv::prices::SheetPreview& found);
    void ShowMessage(const QString& message);
    void SayMessage();
    void AskWhereToSave();
    void ConversionEnded();
    void OpenFolder();
    void SetConverting(bool converting);
    void AskToCancel();
    // Checks the whole list with the choices as they stand, off the GUI thread, once the
    // choices have stood still for a moment; a check still running for older choices is stopped.
    void CheckSoon(const kv::prices::Options& options);
    void StartCheck();
    void CheckEnded();
    void StopCheck();
    void AskWhereToSaveFailures();

    QLineEdit* EdDatei;
    QPushButton* BtnDatei;
    QComboBox* CbTrenner;
    QComboBox* CbDezimal;
    QComboBox* CbKodierung;
    // A workbook's sheets; shown in place of the three choices of a CSV file's reading.
    QComboBox* CbBlatt;
    QWidget* fCsvReading = nullptr;
    QWidget* fSheetChoice = nullptr;
    // Every column of the heading: ticked where it is a price to convert, with what it holds
    // and the other column of its net/gross pair.
    QTableWidget* TabSpalten;
    QComboBox* CbSatzspalte;
    // The labels the rate column holds instead of a number, each with the rate it stands for.
    QTableWidget* TabSatznamen;
    QLineEdit* EdSaetze;
    QComboBox* CbHalten;
    QComboBox* CbWeg;
    QLineEdit* EdEndung;
    QComboBox* CbRunden;
    QCheckBox* ChkErsetzen;
    QCheckBox* ChkOhneKopfzeile;
    QCheckBox* ChkNurGeaendert;
    // What a run would do, before saving.
    QLabel* LabPruefung;
    QLabel* LabMeldung;
    // What the list shows that may not be what its author meant; saving stays possible.
    QLabel* LabHinweis;
    QTableView* TabVorschau;
    QLineEdit* EdBefehl;
    QProgressBar* Fortschritt;
    QPushButton* BtnSpeichern;
    QPushButton* BtnAbbrechen;
    QLabel* LabErgebnis;
    QPushButton* BtnOrdner;
    QPushButton* BtnFehlerliste;
    QPushButton* BtnSchliessen;
    TPreviewModel* fModel;

    QString fFile;
    // The file's first kv::prices::kProbeBytes, and whether that is the whole file.
    std::string fBeginning;
    bool fComplete = false;
    // Whether the file could be opened; without it there is nothing to refresh.
    bool fOpened = false;
    // Whether the file is a workbook, and the sheet the user chose in it (empty: the one the
    // conversion finds).
    bool fWorkbook = false;
    std::string fSheet;
    // The sheet whose heading the column table shows, and the names of all, read once: a large
    // OpenDocument spreadsheet is read whole for them.
    std::string fHeadingSheet;
    std::vector<std::string> fSheets;
    // What the user chose over what the file shows; empty: as detected.
    // Of these options only the delimiter, the decimal mark and the encoding are used.
    kv::prices::Options fReading;
    // The window's pair, proposed for a list without a rate column.
    kv::VatRates fWindowRates;
    // Each column of the heading as the user has it, kept by name while another delimiter is
    // tried: whether it is a price to convert, what it holds (the index of the choice
    // Setting::Amount), and the other column of its net/gross pair, whose kinds are fixed.
    struct PriceChoice {
        std::string name;
        bool price = false;
        int kind = 0;
        std::string partner;
    };
    std::vector<PriceChoice> fChoices;
    PriceChoice* ChoiceNamed(const std::string& name);
    // The rate column's name.
    std::optional<std::string> fRateColumn;
    // The rates the rate column holds in the rows previewed, and the pairs last proposed.
    std::vector<kv::VatRate> fFoundRates;
    QString fProposedPairs;
    std::vector<std::string> fColumns;
    bool fFilling = false;

    // The conversion on its worker thread, and what it hands back.
    struct Run;
    std::unique_ptr<Run> fRun;
    QThread* fWorker = nullptr;
    QTimer* fProgressTimer;
    QString fOutput;
    QScrollArea* fChoiceArea = nullptr;
    QSplitter* fSplitter = nullptr;
    bool fSized = false;
    QMetaObject::Connection fFocusWatch;
    QScrollArea* fResultArea = nullptr;
    // What a screen reader is told as it happens: a choice's new value, a message, the progress
    // of a save at its quarters, the result.
    TAnnouncement* Announcement = nullptr;
    int fQuartersSaid = 0;
    // The result not yet said, while the dialog was not active.
    QString fUnsaid;
    // The rows the last save did not convert, with their cells, and its report.
    std::vector<kv::prices::RowResult> fNotConverted;
    std::optional<kv::prices::Report> fSaved;

    // The check of the whole list, for the choices it was started with.
    struct Check;
    std::unique_ptr<Check> fCheck;
    QThread* fChecker = nullptr;
    std::optional<kv::prices::Options> fToCheck;
    QTimer* fCheckTimer;
    // A message shown while the user types is said after a pause; the last one said.
    QTimer* fMessageTimer;
    QString fSaidMessage;
};
