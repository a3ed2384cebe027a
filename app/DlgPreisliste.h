#pragma once

#include "pricelist/OptionTable.h"
#include "pricelist/PriceList.h"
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
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class TPreviewModel;

// Converts a price list file as kvsolvarin-preise does, with the same choices: it shows what was
// detected in the file, a preview of the first rows with their new cells after every change of a
// choice, and the equivalent command line; it saves the whole list away from the GUI thread,
// with progress and cancel.  A list that cannot be read is said inside the dialog, which stays
// open for another choice.
class TDlgPreisliste : public QDialog {
    Q_OBJECT

public:
    // Opens `file` with the window's pair of rates preselected.
    TDlgPreisliste(const QString& file, kv::VatRates rates, QWidget* parent = nullptr);
    ~TDlgPreisliste() override;

    // Reads the beginning of `file` anew; every choice detected goes back to what the file shows.
    void OpenFile(const QString& file);
    // The choices as they stand; empty while a typed choice (pairs, endings) cannot be read.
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
    bool IsConverting() const;
    // The name offered for saving: beside the input, "-neu" before its extension.
    QString SuggestedOutput() const;

    // The rows the preview shows at most.
    static constexpr std::size_t kPreviewRows = 100;

signals:
    // A conversion ended: saved, cancelled or failed.
    void Finished();

private:
    // The combo boxes of choices, each with the setting it chooses: how the file is read, and how
    // its prices are converted.
    std::vector<std::pair<QComboBox*, kv::prices::Setting>> ReadingChoices() const;
    std::vector<std::pair<QComboBox*, kv::prices::Setting>> RuleChoices() const;
    // The choices as they stand, or why a typed one cannot be read, naming its field.
    std::variant<kv::prices::Options, QString> ReadChoices() const;
    void BuildControls();
    void LinkControls();
    // Reads the options from the controls, fills the column lists and the preview.
    void Refresh();
    void ShowDetected(const kv::prices::Dialect& dialect);
    void FillColumns(const std::vector<std::string>& columns);
    void ShowMessage(const QString& message);
    void AskWhereToSave();
    void ConversionEnded();
    void OpenFolder();
    void SetConverting(bool converting);
    void AskToCancel();

    QLineEdit* EdDatei;
    QPushButton* BtnDatei;
    QComboBox* CbTrenner;
    QComboBox* CbDezimal;
    QComboBox* CbKodierung;
    QComboBox* CbSpalte;
    QComboBox* CbBetrag;
    QLineEdit* EdSaetze;
    QComboBox* CbSatzspalte;
    QComboBox* CbHalten;
    QComboBox* CbWeg;
    QLineEdit* EdEndung;
    QComboBox* CbRunden;
    QCheckBox* ChkErsetzen;
    QCheckBox* ChkOhneKopfzeile;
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
    QPushButton* BtnSchliessen;
    TPreviewModel* fModel;

    QString fFile;
    // The file's first kv::prices::kProbeBytes, and whether that is the whole file.
    std::string fBeginning;
    bool fComplete = false;
    // Whether the file could be opened; without it there is nothing to refresh.
    bool fOpened = false;
    // What the user chose over what the file shows; empty: as detected.
    // Of these options only the delimiter, the decimal mark and the encoding are used.
    kv::prices::Options fReading;
    // The price and rate columns chosen, kept by name while another delimiter is tried.
    std::optional<kv::prices::Column> fPriceColumn;
    std::optional<kv::prices::Column> fRateColumn;
    std::vector<std::string> fColumns;
    bool fFilling = false;

    // The conversion on its worker thread, and what it hands back.
    struct Run;
    std::unique_ptr<Run> fRun;
    QThread* fWorker = nullptr;
    QTimer* fProgressTimer;
    QString fOutput;
};
