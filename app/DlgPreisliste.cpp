/*
 * Lets the user convert a price list from one VAT rate to another: the dialog guesses how the
 * opened list is built, shows its first rows converted and saves the result to another file. The
 * controls and the stored choices (fReading, fChoices, fRateColumn, fSheet) are its state;
 * ReadChoices turns them into one prices::Options, and Refresh carries that into the preview, the
 * command line and the check. The check of the whole list and the save each run on a QThread that
 * works on a heap object of its own, Check or Run, whose results the window reads after the thread
 * has ended. OpenFile has to call Clear first and set fOpened before it guesses the columns. While
 * fFilling is set, the handlers ignore the signals that the dialog's own filling of tables and
 * combo boxes sets off.
 */
#include "app/DlgPreisliste.h"

#include "controls/Announcement.h"
#include "controls/Edit2.h"
#include "controls/EventGuard.h"
#include "pricelist/Files.h"
#include "pricelist/OptionTable.h"
#include "pricelist/cli/PriceArguments.h"
#include "tools/SystemError.h"
#include "tools/kvWinExec.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableView>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace prices = kv::prices;

namespace {

QString fromUtf8(const std::string& text)
{
    // fromStdString decodes UTF-8; bytes that are no valid UTF-8 come out as replacement
    // characters instead of failing.
    return QString::fromStdString(text);
}

// What the user reads of a failed row: its line, the reason and the cell.
QString failureText(const prices::RowResult& row)
{
    return fromUtf8(prices::rowText(row));
}

QString fromView(std::string_view text)
{
    // The length goes along because a string_view need not end in a null; with the pointer alone
    // fromUtf8 would read on past its end.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The items of a choice, as the option table names its words.
void fillChoice(QComboBox* combo, prices::Setting setting)
{
    // The items keep the order of the table's words, so a combo's index is the word's place in the
    // table. The callers hand just this index to choose() and set the one that index() returns; an
    // item added or sorted here would shift every choice after it.
    for (const prices::Word& word : prices::optionFor(setting).words)
        combo->addItem(fromView(word.item));
}

// A field's label as the option table has it, with its mnemonic.
QString labelOf(prices::Setting setting)
{
    return fromView(prices::optionFor(setting).label);
}

// What a net column holds, to find its index among the choices of Setting::Amount.
prices::Options netKind()
{
    // The options are only a carrier: index() of Setting::Amount is asked with them which item
    // stands for net, so that ReadChoices does not depend on the order of the words.
    prices::Options o;
    o.rule.column = prices::AmountKind::Net;
    return o;
}

// Failed rows the summary lists; the others are counted.
constexpr std::size_t kListedFailures = 5;

// A row's outcome in words, for the preview's column of its own: converted, with its gross
// price unchanged, skipped or failed with the reason; and where only changed rows are written,
// that it is not.
QString statusText(const prices::RowResult& row, bool changedOnly)
{
    const bool changed = prices::grossChanged(row);
    QString text;
    switch (row.outcome) {
    case prices::RowResult::Outcome::Converted:
        text = changed ? QStringLiteral("umgerechnet") : QStringLiteral("umgerechnet, Bruttopreis unverändert");
        break;
    case prices::RowResult::Outcome::Skipped:
        text = QStringLiteral("übersprungen: ") + fromView(prices::reasonText(row.reason));
        break;
    case prices::RowResult::Outcome::Failed:
        // The row's header already gives its line.
        text = QStringLiteral("fehlerhaft: ") + fromUtf8(prices::failureReason(row));
        break;
    }
    // With changedOnly, a converted row whose gross stays reads "umgerechnet, Bruttopreis
    // unverändert – wird nicht geschrieben". Skipped and failed rows get the same ending where
    // grossChanged() is false for them.
    return changedOnly && !changed ? text + QStringLiteral(" \u2013 wird nicht geschrieben") : text;
}

} // namespace

// The preview's cells: the converted rows as the file will hold them, the new columns marked,
// where the new cells replace the old ones each old cell in a column before it, and each row's
// outcome in a last column, a failed row marked with its reason.
class TPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // `old` holds the input's rows where the new cells replace theirs, else nothing;
    // `changedOnly` says that rows whose gross stays are not written.
    void show(prices::Preview preview, std::vector<std::vector<std::string>> old = {}, bool changedOnly = false)
    {
        // Rows and columns may both change in number, so the whole model is reset; the views then
        // drop the indexes they hold. All members have to be set between begin and end, as a view
        // may ask for cells as soon as the reset ends.
        beginResetModel();
        fPreview = std::move(preview);
        fOld = std::move(old);
        fChangedOnly = changedOnly;
        fShown.clear();
        // Lays out the view's columns over the file's. With the header Artikel, Netto, Brutto, the
        // last two new and old rows given, fShown becomes Cell 0, Old 1, Cell 1, Old 2, Cell 2 and
        // then Status: six columns in view for three in the file. Without old rows it is Cell 0,
        // Cell 1, Cell 2, Status.
        for (std::size_t c = 0; c < fPreview.header.size(); ++c) {
            if (!fOld.empty() && isNew(c))
                fShown.push_back({Source::Old, c});
            fShown.push_back({Source::Cell, c});
        }
        // A preview without results gets no status column. After clear(), where the header is
        // empty too, the model therefore has no columns at all.
        if (!fPreview.results.empty())
            fShown.push_back({Source::Status, 0});
        endResetModel();
    }
    void clear() { show({}); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The table is flat: a valid parent is a cell, and a cell has no children, so Qt expects 0
        // for it here and in columnCount().
        return parent.isValid() ? 0 : static_cast<int>(fPreview.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(fShown.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The index must be a valid one of this model, since fShown is read without a range check.
        // QModelIndex::data() answers an invalid index with an empty QVariant without asking the
        // model.
        const auto& [source, column] = fShown[static_cast<std::size_t>(index.column())];
        const auto row = static_cast<std::size_t>(index.row());
        const prices::RowResult* result = resultOf(index.row());
        const bool failed = result && result->outcome == prices::RowResult::Outcome::Failed;
        switch (role) {
        case Qt::DisplayRole:
            if (source == Source::Status)
                return result ? statusText(*result, fChangedOnly) : QString();
            return cellOf(source == Source::Old ? fOld : fPreview.rows, row, column);
        case Qt::TextAlignmentRole:
            // The old cells of a replaced column are aligned right like the new ones, as isNew()
            // looks at the file's column and not at the source. A status entry carries column 0,
            // which may itself be a new one, so it is ruled out first.
            return int((source != Source::Status && isNew(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            // A failed row is coloured across its whole width, status and old cells included; this
            // comes before the colour of new columns, which would otherwise hide the failure in
            // just the cells it concerns.
            if (failed)
                return QColor(0xFF, 0xE0, 0xE0);
            return source == Source::Cell && isNew(column) ? QVariant(QColor(0xE6, 0xF2, 0xE6)) : QVariant();
        case Qt::ToolTipRole:
            // failed is true only where there is a result, so the pointer can be followed here.
            return failed ? failureText(*result) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The row header shows the line a row came from where the preview has results, and counts
        // from 1 where it has none. statusText leaves the line out of its text because it stands
        // here.
        if (orientation == Qt::Vertical) {
            const prices::RowResult* result = resultOf(section);
            if (role == Qt::DisplayRole)
                return result ? QVariant::fromValue(result->line) : QVariant(section + 1);
            return {};
        }
        const auto& [source, column] = fShown[static_cast<std::size_t>(section)];
        if (role == Qt::DisplayRole) {
            if (source == Source::Status)
                return QStringLiteral("Status");
            return fromUtf8(fPreview.header[column]) + (source == Source::Old ? QStringLiteral(" (bisher)") : QString());
        }
        if (role == Qt::FontRole && source == Source::Cell && isNew(column)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::ToolTipRole && isNew(column))
            return source == Source::Old ? QStringLiteral("bisheriger Wert") : QStringLiteral("neue Spalte");
        return {};
    }

private:
    enum class Source { Cell, Old, Status };
    // One column of the view: where its cells come from, and which column of the file it shows.
    // For Source::Status the column is 0 and means nothing.
    struct Shown {
        Source source;
        std::size_t column;
    };

    static QString cellOf(const std::vector<std::vector<std::string>>& rows, std::size_t row, std::size_t column)
    {
        // A row shorter than the header, or one missing among the old rows, gives empty cells
        // instead of a read past the end.
        return row < rows.size() && column < rows[row].size() ? fromUtf8(rows[row][column]) : QString();
    }
    bool isNew(std::size_t column) const
    {
        const auto& n = fPreview.newColumns;
        return std::find(n.begin(), n.end(), column) != n.end();
    }
    // Returns null where the preview has fewer results than rows, so callers have to test it. The
    // row must not be negative.
    const prices::RowResult* resultOf(int row) const
    {
        return row < static_cast<int>(fPreview.results.size()) ? &fPreview.results[row] : nullptr;
    }

    prices::Preview fPreview;
    // Shares its row and column numbers with fPreview.rows, so that an old cell stands beside the
    // new one that replaces it. Empty means that there are no Old columns.
    std::vector<std::vector<std::string>> fOld;
    bool fChangedOnly = false;
    // Maps a column of the view to its source. show() rebuilds it from fPreview and fOld, and it
    // must never be changed outside a model reset.
    std::vector<Shown> fShown;
};

// One save. The window fills options, input, output and total before the thread starts; while it
// runs, the two sides share only the atomics, cancel set by the window and bytesRead by the
// worker, so no lock is needed. The worker holds a bare pointer to this object, which therefore
// has to live until the thread has been waited for, in ConversionEnded or in the destructor.
struct TDlgPreisliste::Run {
    prices::Options options;
    std::string input;
    std::string output;
    // The input's size in bytes and the divisor of the progress; at 0 the timer's handler leaves
    // the bar alone.
    std::uint64_t total = 0;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> bytesRead{0};
    // Written by the worker, read once it has ended.
    std::optional<prices::Report> summary;
    // Every row not converted, with its cells, for the list of them.
    std::vector<prices::RowResult> notConverted;
    // How the run ended if summary is empty: either cancelled is set or error holds the reason.
    // ConversionEnded asks in the order summary, cancelled, error.
    bool cancelled = false;
    std::string error;
};

// One check of the whole list, like Run but without an output or a progress. StartCheck makes a
// new one only when no checker thread is left, so a late worker cannot write into the check that
// follows it.
struct TDlgPreisliste::Check {
    prices::Options options;
    std::string input;
    std::atomic<bool> cancel{false};
    // Written by the worker, read once it has ended.
    std::optional<prices::Report> report;
    bool cancelled = false;
    std::string error;
};

// The order matters: LinkControls needs the preview's model, which BuildControls sets, for its
// selection model, and OpenFile comes last because its Refresh writes to nearly all controls and
// relies on their handlers. The combo boxes are filled before anything is connected to them.
TDlgPreisliste::TDlgPreisliste(const QString& file, kv::VatRates rates, QWidget* parent)
    : QDialog(parent), EdDatei(new TEdText(this)), BtnDatei(new QPushButton(QStringLiteral("Datei &öffnen \u2026"), this)),
      CbTrenner(new QComboBox(this)), CbDezimal(new QComboBox(this)), CbKodierung(new QComboBox(this)),
      CbBlatt(new QComboBox(this)), TabSpalten(new QTableWidget(0, 3, this)), CbSatzspalte(new QComboBox(this)),
      TabSatznamen(new QTableWidget(0, 2, this)), EdSaetze(new TEdText(this)), CbHalten(new QComboBox(this)), CbWeg(new QComboBox(this)),
      EdEndung(new TEdText(this)), CbRunden(new QComboBox(this)),
      ChkErsetzen(new QCheckBox(labelOf(prices::Setting::Replace), this)),
      ChkOhneKopfzeile(new QCheckBox(labelOf(prices::Setting::NoHeader), this)),
      ChkNurGeaendert(new QCheckBox(labelOf(prices::Setting::ChangedOnly), this)), LabPruefung(new QLabel(this)),
      LabMeldung(new QLabel(this)), LabHinweis(new QLabel(this)), TabVorschau(new QTableView(this)), EdBefehl(new TEdText(this)),
      Fortschritt(new QProgressBar(this)), BtnSpeichern(new QPushButton(QStringLiteral("&Umrechnen und speichern \u2026"), this)),
      BtnAbbrechen(new QPushButton(QStringLiteral("Abbre&chen"), this)), LabErgebnis(new QLabel(this)),
      BtnOrdner(new QPushButton(QStringLiteral("&Ordner öffnen"), this)),
      BtnFehlerliste(new QPushButton(QStringLiteral("Nicht u&mgerechnete Zeilen speichern \u2026"), this)),
      BtnSchliessen(new QPushButton(QStringLiteral("Schl&ießen"), this)), fModel(new TPreviewModel(this)),
      fWindowRates(rates), fProgressTimer(new QTimer(this)), fCheckTimer(new QTimer(this)), fMessageTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Preisliste umrechnen"));
    setObjectName(QStringLiteral("DlgPreisliste"));
    BuildControls();
    LinkControls();
    OpenFile(file);
    TabSpalten->setFocus();
}

TDlgPreisliste::~TDlgPreisliste()
{
    // The controls it looks at go before the dialog's own object does.
    disconnect(fFocusWatch);
    // A worker writes into the object that fRun or fCheck owns, so both threads must have ended
    // before the members go; destroying a QThread that still runs would also end the program.
    // Setting cancel first keeps the wait short.
    if (fWorker) {
        fRun->cancel = true;
        fWorker->wait();
    }
    if (fChecker) {
        fCheck->cancel = true;
        fChecker->wait();
    }
}

// Fills the fixed choices and lays out the controls. The only connection made here is the focus
// watch; the others follow in LinkControls, so nothing set here reaches Refresh.
void TDlgPreisliste::BuildControls()
{
    const std::pair<QWidget*, const char*> names[] = {
        {EdDatei, "EdDatei"},           {BtnDatei, "BtnDatei"},         {CbTrenner, "CbTrenner"},
        {CbDezimal, "CbDezimal"},       {CbKodierung, "CbKodierung"},   {CbBlatt, "CbBlatt"},
        {TabSpalten, "TabSpalten"},
        {EdSaetze, "EdSaetze"},         {CbSatzspalte, "CbSatzspalte"}, {TabSatznamen, "TabSatznamen"},
        {CbHalten, "CbHalten"},         {CbWeg, "CbWeg"},               {EdEndung, "EdEndung"},
        {CbRunden, "CbRunden"},         {ChkErsetzen, "ChkErsetzen"},   {ChkOhneKopfzeile, "ChkOhneKopfzeile"},
        {ChkNurGeaendert, "ChkNurGeaendert"}, {LabPruefung, "LabPruefung"}, {BtnFehlerliste, "BtnFehlerliste"},
        {LabMeldung, "LabMeldung"},     {LabHinweis, "LabHinweis"},
        {TabVorschau, "TabVorschau"},   {EdBefehl, "EdBefehl"},         {Fortschritt, "Fortschritt"},
        {BtnSpeichern, "BtnSpeichern"}, {BtnAbbrechen, "BtnAbbrechen"}, {LabErgebnis, "LabErgebnis"},
        {BtnOrdner, "BtnOrdner"},       {BtnSchliessen, "BtnSchliessen"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    Announcement = new TAnnouncement(this);
    // These combo boxes take their words from the option table once and for all. CbSatzspalte and
    // CbBlatt, below, depend on the list and are filled by FillColumns and ShowSheets.
    for (const auto& choices : {ReadingChoices(), RuleChoices()})
        for (const auto& [combo, setting] : choices) {
            fillChoice(combo, setting);
            announceValues(combo, Announcement);
        }
    announceValues(CbSatzspalte, Announcement);
    announceValues(CbBlatt, Announcement);
    CbBlatt->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    EdDatei->setReadOnly(true);
    EdBefehl->setReadOnly(true);
    EdSaetze->setToolTip(QStringLiteral("Paare vom alten zum neuen Satz, z. B. 19/16 oder 19/16,7/5"));
    EdEndung->setToolTip(QStringLiteral("Preisendungen neuer Bruttopreise, z. B. 99, 00, 9 oder 49;99; leer für keine"));
    EdEndung->setPlaceholderText(QStringLiteral("keine"));
    LabMeldung->setWordWrap(true);
    LabMeldung->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LabMeldung->setStyleSheet(QStringLiteral("color: #a00000;"));
    LabHinweis->setWordWrap(true);
    LabHinweis->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LabHinweis->hide();
    LabPruefung->setWordWrap(true);
    LabPruefung->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LabPruefung->setAccessibleName(QStringLiteral("Prüfung der ganzen Liste"));
    BtnFehlerliste->hide();
    LabErgebnis->setWordWrap(true);
    LabErgebnis->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TabSpalten->setHorizontalHeaderLabels({QStringLiteral("Spalte"), QStringLiteral("enthält"), QStringLiteral("Paar")});
    TabSpalten->setToolTip(QStringLiteral("Angehakte Spalten werden umgerechnet; Netto- und Bruttospalte eines Preises "
                                          "bleiben als Paar zusammen."));
    TabSatznamen->setHorizontalHeaderLabels({QStringLiteral("Name in der Liste"), QStringLiteral("Satz in %")});
    TabSatznamen->setToolTip(QStringLiteral("Für jeden Namen in der Satzspalte den Satz, für den er steht, z. B. 19 oder 7; "
                                            "leer: Zeilen mit diesem Namen werden nicht umgerechnet."));
    for (QTableWidget* table : {TabSpalten, TabSatznamen}) {
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // Tab leaves the table for the next control instead of going from cell to cell; the arrow
        // keys move within it. FillColumns builds its order of the kind boxes on that.
        table->setTabKeyNavigation(false);
        table->setMinimumHeight(110);
    }
    TabSpalten->setMinimumHeight(160);
    TabVorschau->setModel(fModel);
    TabVorschau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TabVorschau->setTabKeyNavigation(false);
    TabVorschau->setMinimumHeight(6 * TabVorschau->fontMetrics().height());
    // The bar counts in thousandths, so a value divided by 250 gives the quarters that the
    // progress timer announces.
    Fortschritt->setRange(0, 1000);
    Fortschritt->setAccessibleName(QStringLiteral("Fortschritt"));
    Fortschritt->hide();
    BtnAbbrechen->hide();
    BtnOrdner->hide();
    BtnSpeichern->setDefault(true);

    // Each control is named by its label, for the mnemonic and for a screen reader.
    const auto labelled = [this](const QString& text, QWidget* control) {
        // The accessible name is made from a copy of the text, so the label itself keeps its
        // mnemonic: "&Datei:" stays on the label, and a screen reader gets "Datei". The buddy is
        // what makes the mnemonic move the focus to the control.
        auto* label = new QLabel(text, this);
        label->setBuddy(control);
        control->setAccessibleName(label->text().remove(u'&').remove(u':'));
        return label;
    };
    // The file, the command line, the result and the buttons always in view; between them the
    // choices, which scroll where the screen is short, and the preview, which takes what is left.
    // Nothing that appears later (a message, a long result) makes the dialog grow.
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(labelled(QStringLiteral("&Datei:"), EdDatei));
    fileRow->addWidget(EdDatei, 1);
    fileRow->addWidget(BtnDatei);
    layout->addLayout(fileRow);

    // Has no parent yet; fChoiceArea takes it over with setWidget() below. The controls, created
    // as children of the dialog, move into the group boxes as their layouts take them in.
    auto* choices = new QWidget;
    auto* choicesLayout = new QVBoxLayout(choices);
    choicesLayout->setContentsMargins(0, 0, 0, 0);
    auto* reading = new QGroupBox(QStringLiteral("In der Datei erkannt"), choices);
    auto* readingRow = new QHBoxLayout(reading);
    // A CSV file's reading, or a workbook's sheet.
    fCsvReading = new QWidget(reading);
    auto* csvRow = new QHBoxLayout(fCsvReading);
    csvRow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [combo, setting] : ReadingChoices()) {
        csvRow->addWidget(labelled(labelOf(setting), combo));
        csvRow->addWidget(combo);
    }
    readingRow->addWidget(fCsvReading);
    fSheetChoice = new QWidget(reading);
    auto* sheetRow = new QHBoxLayout(fSheetChoice);
    sheetRow->setContentsMargins(0, 0, 0, 0);
    sheetRow->addWidget(labelled(labelOf(prices::Setting::Sheet), CbBlatt));
    sheetRow->addWidget(CbBlatt);
    fSheetChoice->hide();
    readingRow->addWidget(fSheetChoice);
    readingRow->addWidget(ChkOhneKopfzeile);
    readingRow->addStretch();
    choicesLayout->addWidget(reading);

    auto* conversion = new QGroupBox(QStringLiteral("Umrechnung"), choices);
    // FillRateNames reaches this form through the parent widget of TabSatznamen, to hide the
    // table's row together with its label. The table must therefore stay directly in this group
    // box, and the form must stay the box's own layout.
    auto* form = new QFormLayout(conversion);
    form->addRow(labelled(QStringLiteral("&Preisspalten:"), TabSpalten), TabSpalten);
    for (const auto& [field, setting] : std::initializer_list<std::pair<QWidget*, prices::Setting>>{
             {CbSatzspalte, prices::Setting::RateColumn}, {TabSatznamen, prices::Setting::RateNames},
             {EdSaetze, prices::Setting::Pairs}, {CbHalten, prices::Setting::Keep}, {CbWeg, prices::Setting::Route},
             {EdEndung, prices::Setting::Endings}, {CbRunden, prices::Setting::Rounding}})
        form->addRow(labelled(labelOf(setting), field), field);
    form->addRow(ChkErsetzen);
    form->addRow(ChkNurGeaendert);
    choicesLayout->addWidget(conversion);
    choicesLayout->addWidget(LabHinweis);
    choicesLayout->addWidget(LabPruefung);
    choicesLayout->addStretch();
    fChoiceArea = new QScrollArea;
    fChoiceArea->setObjectName(QStringLiteral("Wahl"));
    fChoiceArea->setWidget(choices);
    fChoiceArea->setWidgetResizable(true);
    fChoiceArea->setFrameShape(QFrame::NoFrame);
    // A choice reached by its mnemonic or by Tab scrolls into view.
    fFocusWatch = kv::connectGuarded(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal comes for every change of focus in the application, other windows included,
        // and `now` is null when the focus leaves it. isAncestorOf() keeps the handler to this
        // dialog's controls.
        if (now && fChoiceArea->widget()->isAncestorOf(now))
            fChoiceArea->ensureWidgetVisible(now);
        // Orca 43 does not hear an empty field reached: its name, that it is empty and its hint.
        if (auto* edit = qobject_cast<QLineEdit*>(now); edit && edit->text().isEmpty() && isAncestorOf(edit))
            Announcement->Say(QStringLiteral("%1: leer. %2").arg(edit->accessibleName(), edit->toolTip()));
        // The signal names only the combo box that got the focus; its row is found by comparing
        // the cell widgets, so that the column it belongs to can be said with it.
        for (int row = 0; now && row < TabSpalten->rowCount(); ++row)
            if (TabSpalten->cellWidget(row, 1) == now)
                SayColumn(row);
    });

    auto* preview = new QWidget;
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* previewLabel = labelled(
        QStringLiteral("&Vorschau der ersten 100 Zeilen (neue Spalten fett, fehlerhafte Zeilen rot, der Status jeder Zeile zuletzt):"),
        TabVorschau);
    previewLabel->setWordWrap(true);
    previewLayout->addWidget(previewLabel);
    previewLayout->addWidget(TabVorschau, 1);

    fSplitter = new QSplitter(Qt::Vertical, this);
    fSplitter->setObjectName(QStringLiteral("Teilung"));
    fSplitter->setChildrenCollapsible(false);
    fSplitter->addWidget(fChoiceArea);
    fSplitter->addWidget(preview);
    // Additional height is shared between choices and preview at three to two, and neither of them
    // can be dragged shut.
    fSplitter->setStretchFactor(0, 3);
    fSplitter->setStretchFactor(1, 2);
    layout->addWidget(fSplitter, 1);
    // Why the list cannot be saved as chosen stays in view below the preview.
    layout->addWidget(LabMeldung);

    layout->addWidget(labelled(QStringLiteral("&Befehlszeile:"), EdBefehl));
    layout->addWidget(EdBefehl);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(Fortschritt, 1);
    progressRow->addWidget(BtnAbbrechen);
    layout->addLayout(progressRow);
    // A result with its list of failed rows scrolls within a few lines.
    fResultArea = new QScrollArea(this);
    fResultArea->setObjectName(QStringLiteral("Ergebnis"));
    fResultArea->setWidget(LabErgebnis);
    fResultArea->setWidgetResizable(true);
    fResultArea->setFrameShape(QFrame::NoFrame);
    fResultArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fResultArea->setMaximumHeight(6 * fontMetrics().lineSpacing());
    fResultArea->hide();
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(fResultArea, 1);
    resultRow->addWidget(BtnOrdner);
    resultRow->addWidget(BtnFehlerliste);
    layout->addLayout(resultRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnSpeichern);
    buttons->addWidget(BtnSchliessen);
    layout->addLayout(buttons);
}

// show() and open() both end up here. fSized limits the fitting to the first time, so that a size
// the user gave the dialog survives hiding and showing it again.
void TDlgPreisliste::setVisible(bool visible)
{
    // Sized before it is shown, so that the dialog is placed on the screen with its size.
    if (visible && !fSized) {
        fSized = true;
        FitToScreen();
    }
    QDialog::setVisible(visible);
}

void TDlgPreisliste::FitToScreen()
{
    // As large as the choices and a preview of some rows want, but within the screen's free
    // area, less room for the window's frame and title, which that area does not leave out.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    const QSize choices = fChoiceArea->widget()->sizeHint() + QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    const QSize hint = sizeHint();
    // Qt limits the size hint of a scroll area, so the hint of its contents is put in its place.
    // If the dialog wants 700 pixels in height, the area 300 and the choices 520, at a text height
    // of 16, that makes 700 - 300 + 520 + 160 = 1080; on a screen with 1080 free, resize() gets
    // 1032.
    const QSize wanted(std::max(hint.width() - fChoiceArea->sizeHint().width() + choices.width(), hint.width()),
                       hint.height() - fChoiceArea->sizeHint().height() + choices.height() + 10 * TabVorschau->fontMetrics().height());
    resize(wanted.boundedTo(room));
}

void TDlgPreisliste::LinkControls()
{
    // A choice the user makes stands over what the file shows, until another file is opened.
    for (const auto& [combo, setting] : ReadingChoices())
        kv::connectGuarded(combo, &QComboBox::activated, this, [this, setting = setting](int i) {
            // activated comes only from a choice of the user's and not from setCurrentIndex(),
            // with which ShowDetected writes the detected values into the same boxes. So fReading
            // holds what the user picked, never what was merely detected, and Refresh does not
            // call itself.
            prices::optionFor(setting).choose(fReading, i);
            Refresh();
        });
    kv::connectGuarded(TabSpalten, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // FillColumns sets items as well, and without the test of fFilling each of them would
        // start a Refresh in a half-filled table. Only column 0 carries a tick. The row serves as
        // index into fColumns, which FillColumns keeps in step with the table.
        if (fFilling || item->column() != 0)
            return;
        if (PriceChoice* choice = ChoiceNamed(fColumns[static_cast<std::size_t>(item->row())])) {
            choice->price = item->checkState() == Qt::Checked;
            Refresh();
            SayColumn(item->row());
        }
    });
    // Orca 43 hears neither the cells of a Qt 6.4 table nor the name of a combo box in a cell:
    // the column reached, and each row of the preview, are said whole.
    kv::connectGuarded(TabSpalten, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { SayColumn(row); });
    // The selection model belongs to the model set in BuildControls. Another setModel() would
    // bring a new selection model, without this connection.
    kv::connectGuarded(TabVorschau->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                       [this](const QModelIndex& current, const QModelIndex&) { SayPreviewRow(current.row()); });
    kv::connectGuarded(TabSatznamen, &QTableWidget::itemChanged, this, [this] {
        // A rate given to a name can bring in another preset pair, so the proposal comes before
        // Refresh. ProposePairs changes EdSaetze with its signals blocked, which makes the Refresh
        // below the one that takes the new pairs in.
        ProposePairs();
        Refresh();
    });
    kv::connectGuarded(CbSatzspalte, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (fFilling || i < 0)
            return;
        // Item 0 is "keine", so item i stands for column i - 1: item 3 is fColumns[2]. An emptied
        // box reports -1, which has been turned away above.
        fRateColumn = i == 0 ? std::nullopt : std::optional(fColumns[static_cast<std::size_t>(i - 1)]);
        ProposeRates();
        Refresh();
    });
    for (QComboBox* combo : {CbHalten, CbWeg, CbRunden})
        kv::connectGuarded(combo, &QComboBox::currentIndexChanged, this, &TDlgPreisliste::Refresh);
    for (QLineEdit* edit : {EdSaetze, EdEndung})
        kv::connectGuarded(edit, &QLineEdit::textChanged, this, &TDlgPreisliste::Refresh);
    for (QCheckBox* box : {ChkErsetzen, ChkNurGeaendert})
        kv::connectGuarded(box, &QCheckBox::toggled, this, &TDlgPreisliste::Refresh);
    // Without a header the chosen columns go by their number.
    kv::connectGuarded(ChkOhneKopfzeile, &QCheckBox::toggled, this, &TDlgPreisliste::Refresh);
    // Another sheet holds other columns: they are taken at their word as a new list's are.
    kv::connectGuarded(CbBlatt, &QComboBox::activated, this, [this](int i) {
        if (i < 0)
            return;
        // fSheet is the sheet the user asked for and stays empty until then; ReadChoices passes it
        // on in the options. fHeadingSheet is the one whose heading is shown. A choice made here
        // sets both.
        fSheet = CbBlatt->itemText(i).toStdString();
        fHeadingSheet = fSheet;
        // GuessColumns only appends to fChoices and leaves fRateColumn alone where it finds no
        // likely one. Without clearing both, ticked columns of the former sheet would go on into
        // the options.
        fChoices.clear();
        fRateColumn.reset();
        prices::Options reading;
        reading.sheet = fSheet;
        try {
            GuessColumns(prices::previewSheet(QFile::encodeName(fFile).toStdString(), reading, 0, fSheets).preview.columns);
        } catch (const prices::Error&) {
            // Refresh says what the sheet lacks.
        }
        Refresh();
    });
    kv::connectGuarded(BtnDatei, &QPushButton::clicked, this, [this] {
        // The file dialog is opened without waiting for it: open() returns at once, the answer
        // arrives through fileSelected, and the dialog deletes itself when closed. The other
        // questions of this class work in the same way.
        auto* ask = new QFileDialog(this, QStringLiteral("Preisliste öffnen"), QFileInfo(fFile).absolutePath(), ListFilter());
        ask->setAttribute(Qt::WA_DeleteOnClose);
        ask->setFileMode(QFileDialog::ExistingFile);
        kv::connectGuarded(ask, &QFileDialog::fileSelected, this, &TDlgPreisliste::OpenFile);
        ask->open();
    });
    kv::connectGuarded(BtnSpeichern, &QPushButton::clicked, this, &TDlgPreisliste::AskWhereToSave);
    kv::connectGuarded(BtnAbbrechen, &QPushButton::clicked, this, &TDlgPreisliste::Cancel);
    kv::connectGuarded(BtnOrdner, &QPushButton::clicked, this, &TDlgPreisliste::OpenFolder);
    kv::connectGuarded(BtnFehlerliste, &QPushButton::clicked, this, &TDlgPreisliste::AskWhereToSaveFailures);
    // Typing goes on while the list is checked; only a pause starts the check.
    fCheckTimer->setSingleShot(true);
    fCheckTimer->setInterval(300);
    kv::connectGuarded(fCheckTimer, &QTimer::timeout, this, &TDlgPreisliste::StartCheck);
    fMessageTimer->setSingleShot(true);
    fMessageTimer->setInterval(1000);
    kv::connectGuarded(fMessageTimer, &QTimer::timeout, this, &TDlgPreisliste::SayMessage);
    kv::connectGuarded(BtnSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    fProgressTimer->setInterval(100);
    kv::connectGuarded(fProgressTimer, &QTimer::timeout, this, [this] {
        // fRun is null once ConversionEnded has taken it, and a total of 0 would be a division by
        // zero.
        if (!fRun || fRun->total == 0)
            return;
        // With 3,000,000 of 8,000,000 bytes read the value is 375 and the quarter 1, so "25 %
        // gespeichert" is said once. fQuartersSaid keeps the next tick from repeating it, and a
        // jump from 240 to 760 says 75 % alone.
        Fortschritt->setValue(static_cast<int>(std::min<std::uint64_t>(1000, fRun->bytesRead * 1000 / fRun->total)));
        // A quarter, a half and three quarters are said; the end is said by the result.
        const int quarter = Fortschritt->value() / 250;
        if (quarter > fQuartersSaid && quarter < 4) {
            fQuartersSaid = quarter;
            Announcement->Say(QStringLiteral("%1 % gespeichert").arg(quarter * 25));
        }
    });
}

// Takes the dialog back to having no list. OpenFile begins with it, so a file that cannot be
// opened leaves nothing of the former one on view. fOpened is false before the controls are
// emptied, which keeps Refresh from acting on their signals.
void TDlgPreisliste::Clear()
{
    fReading = {};
    fChoices.clear();
    fRateColumn.reset();
    fColumns.clear();
    fBeginning.clear();
    fComplete = false;
    fOpened = false;
    fWorkbook = false;
    fSheet.clear();
    fHeadingSheet.clear();
    fSheets.clear();
    {
        fFilling = true;
        const auto done = qScopeGuard([this] { fFilling = false; });
        TabSpalten->setRowCount(0);
        CbSatzspalte->clear();
        CbBlatt->clear();
        // With no rate column left, this empties the table of names and puts the window's own pair
        // into EdSaetze, even over a pair that was typed for the former list.
        ProposeRates();
    }
    fModel->clear();
    EdBefehl->clear();
    LabHinweis->clear();
    LabHinweis->hide();
    ShowMessage({});
    ShowResult({});
    BtnOrdner->hide();
    BtnFehlerliste->hide();
    fNotConverted.clear();
    fSaved.reset();
    StopCheck();
    BtnSpeichern->setEnabled(false);
}

void TDlgPreisliste::OpenFile(const QString& file)
{
    Clear();
    fFile = file;
    EdDatei->setText(QFileInfo(file).absoluteFilePath());
    // Opened by the system call, whose error has German words; QFile's errorString() is English.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    // On this way out fOpened remains false, so Refresh does nothing and saving stays disabled
    // until another file is opened. fFile already names the new file, and BtnDatei will start in
    // its folder.
    if (fd < 0) {
        ShowMessage(QStringLiteral("Die Datei %1 lässt sich nicht lesen: %2")
                        .arg(fromUtf8(prices::inQuotes(file.toStdString())), fromUtf8(kv::systemErrorText(errno))));
        return;
    }
    QFile in;
    // AutoCloseHandle gives the descriptor to `in`, which closes it when the function is left.
    // Nothing of a workbook is read through it: there the opening only shows whether the file can
    // be read.
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    fWorkbook = prices::isSpreadsheetFile(QFile::encodeName(file).toStdString());
    fCsvReading->setVisible(!fWorkbook);
    fSheetChoice->setVisible(fWorkbook);
    // A workbook's rows stay where they are: formulas and references point at them.
    if (fWorkbook)
        ChkNurGeaendert->setChecked(false);
    ChkNurGeaendert->setEnabled(!fWorkbook);
    ChkNurGeaendert->setToolTip(fWorkbook ? QStringLiteral("Nur für CSV-Listen: aus einer Arbeitsmappe werden keine Zeilen "
                                                           "weggelassen, sonst zeigten Formeln und Verweise auf andere Zeilen.")
                                          : QString());
    if (!fWorkbook) {
        fBeginning.resize(prices::kProbeBytes);
        // A CSV list is previewed from these bytes alone, so a changed choice does not read the
        // file again. read() returns -1 on an error, which leaves the beginning empty. fComplete
        // tells preview() whether the list ends within them or goes on in the file.
        const qint64 n = in.read(fBeginning.data(), static_cast<qint64>(fBeginning.size()));
        fBeginning.resize(static_cast<std::size_t>(std::max<qint64>(n, 0)));
        fComplete = in.atEnd();
    }
    // Set neither earlier nor later: unticking ChkNurGeaendert above sends a signal to Refresh,
    // which must not yet act, while ProposeRates, reached through GuessColumns below, reads the
    // rate cells only of an opened list.
    fOpened = true;
    try {
        if (fWorkbook) {
            // The first sheet whose heading names a price, where a user looks for the list;
            // without one, the first with a heading.
            const std::string path = QFile::encodeName(file).toStdString();
            // A list: a heading that names a price, and rows below it (a title alone is none).
            const auto holdsList = [](const prices::Preview& beginning) {
                const auto guesses = prices::guessColumns(beginning.columns);
                return !beginning.rows.empty() &&
                       std::any_of(guesses.begin(), guesses.end(), [](const prices::ColumnGuess& g) { return g.price; });
            };
            // Without a sheet in the options, previewSheet picks one itself. A single row is asked
            // for because holdsList only has to know whether any row follows the heading.
            const prices::SheetPreview first = prices::previewSheet(path, {}, 1);
            fSheets = first.sheets;
            fHeadingSheet = first.sheets[first.chosen];
            std::vector<std::string> heading = first.preview.columns;
            bool found = holdsList(first.preview);
            // The search goes on behind the sheet picked above and ends at the first that holds a
            // list. With the sheets Titel, Preise and Rabatt and Titel picked, Preise is read and
            // taken, and Rabatt is not read any more. If none qualifies, the heading of the picked
            // sheet stands.
            for (std::size_t i = first.chosen + 1; i < first.sheets.size() && !found; ++i) {
                prices::Options on;
                on.sheet = first.sheets[i];
                if (prices::Preview other = prices::previewSheet(path, on, 1, fSheets).preview; holdsList(other)) {
                    fHeadingSheet = on.sheet;
                    heading = std::move(other.columns);
                    found = true;
                }
            }
            GuessColumns(heading);
        } else {
            GuessColumns(prices::inspect(fBeginning, {}).columns);
        }
    } catch (const prices::Error&) {
        // Refresh says what the file lacks.
    }
    Refresh();
}

// Takes the guesses at their word: columns guessed as prices are ticked and pairs are joined,
// whereas FillColumns adds an unknown column unticked and without a partner. It only appends to
// fChoices, so callers empty that first.
void TDlgPreisliste::GuessColumns(const std::vector<std::string>& columns)
{
    fColumns = columns;
    const std::vector<prices::ColumnGuess> guesses = prices::guessColumns(columns);
    for (std::size_t i = 0; i < guesses.size(); ++i) {
        prices::Options kind;
        kind.rule.column = guesses[i].kind;
        // The guess gives the partner as an index, but it is kept by name, since columns change
        // their places under another reading. Where Netto and Brutto form a pair, each entry names
        // the other; an empty name means no partner.
        fChoices.push_back({columns[i], guesses[i].price, prices::optionFor(prices::Setting::Amount).index(kind),
                            guesses[i].partner ? columns[*guesses[i].partner] : std::string()});
    }
    if (const auto rate = prices::likelyRateColumn(columns))
        fRateColumn = columns[*rate];
    ProposeRates();
}

prices::Preview TDlgPreisliste::PreviewOf(const prices::Options& options) const
{
    if (!fWorkbook)
        return prices::preview(fBeginning, fComplete, options, kPreviewRows);
    // The sheet whose heading is shown, whatever sheet the options alone would find.
    prices::Options onSheet = options;
    if (onSheet.sheet.empty())
        onSheet.sheet = fHeadingSheet;
    // Reads the workbook from disk at each call, unlike the CSV branch, which works on fBeginning.
    // Both may throw prices::Error, which the callers catch.
    return prices::previewSheet(QFile::encodeName(fFile).toStdString(), onSheet, kPreviewRows, fSheets).preview;
}

void TDlgPreisliste::ShowSheets(const prices::SheetPreview& found)
{
    QStringList names;
    for (const std::string& name : found.sheets)
        names << fromUtf8(name);
    QStringList shown;
    for (int i = 0; i < CbBlatt->count(); ++i)
        shown << CbBlatt->itemText(i);
    // The box is refilled only when the names differ, so that it keeps its items during the many
    // calls from Refresh. Neither the refilling nor setCurrentIndex() sends activated, so the
    // handler that changes the sheet does not run.
    if (names != shown) {
        CbBlatt->clear();
        CbBlatt->addItems(names);
    }
    CbBlatt->setCurrentIndex(static_cast<int>(found.chosen));
}

QString TDlgPreisliste::ListFilter()
{
    return QStringLiteral("Preislisten (*.csv *.txt *.xlsx *.xlsm *.ods);;CSV- und Textdateien (*.csv *.txt);;"
                          "Excel-Arbeitsmappen (*.xlsx *.xlsm);;OpenDocument-Tabellen (*.ods);;Alle Dateien (*)");
}

// Collects the different contents of the rate column from the rows of the preview, in order of
// appearance. Cells 19, 7, 19 and "ermäßigt" give the found rates 19 and 7 and one line in the
// table of names, where the user says which rate "ermäßigt" stands for. Names that first occur
// further down in the list are not asked for.
void TDlgPreisliste::ProposeRates()
{
    fFoundRates.clear();
    std::vector<std::string> labels;
    if (fRateColumn && fOpened) {
        try {
            // The list copied as it stands, read as the user reads it: its rate cells as written.
            prices::Options copy;
            copy.delimiter = fReading.delimiter;
            copy.decimalMark = fReading.decimalMark;
            copy.encoding = fReading.encoding;
            const prices::Preview rows = PreviewOf(copy);
            const auto column = static_cast<std::size_t>(std::find(rows.columns.begin(), rows.columns.end(), *fRateColumn) -
                                                         rows.columns.begin());
            for (const auto& row : rows.rows) {
                // A row may be shorter than the heading and then has no rate cell to look at.
                if (column >= row.size())
                    continue;
                const std::string& cell = row[column];
                if (const auto rate = prices::readRate(cell)) {
                    if (std::find(fFoundRates.begin(), fFoundRates.end(), *rate) == fFoundRates.end())
                        fFoundRates.push_back(*rate);
                } else if (std::find(labels.begin(), labels.end(), cell) == labels.end()) {
                    labels.push_back(cell);
                }
            }
        } catch (const prices::Error&) {
            // Refresh says what the file lacks.
        }
    }
    FillRateNames(labels);
    // A list of its own gets pairs of its own, whatever was typed for the one before.
    fProposedPairs = EdSaetze->text();
    // The line above makes the present text count as a proposal, and that is what gets this call
    // past the test for typed pairs.
    ProposePairs();
}

void TDlgPreisliste::ProposePairs()
{
    // Pairs the user typed stand.
    if (EdSaetze->text() != fProposedPairs)
        return;
    std::vector<kv::VatRate> rates = fFoundRates;
    prices::Options named;
    // readValues returns what it refused, so the names count only if all their rates can be read.
    // While one is half typed, the proposal rests on the rates found as numbers.
    if (!prices::readValues(prices::optionFor(prices::Setting::RateNames), RateNameValues(), named))
        for (const prices::RateName& name : named.rateNames)
            rates.push_back(name.rate);
    // The presets in their order, the first for each old rate found.
    std::vector<kv::VatRates> pairs;
    // Were the presets to begin with 19, 19 and 7, then for the rates 7 and 19 the first preset
    // and the third would be taken: the order is that of the presets, not of the list, and the
    // second 19 is dropped because its old rate already has a pair.
    for (const kv::VatRates& preset : kv::kPresetRates)
        if (std::find(rates.begin(), rates.end(), preset.first) != rates.end() &&
            std::none_of(pairs.begin(), pairs.end(), [&](const kv::VatRates& p) { return p.first == preset.first; }))
            pairs.push_back(preset);
    if (pairs.empty())
        pairs.push_back(fWindowRates);
    QStringList texts;
    for (const kv::VatRates& pair : pairs)
        texts << fromUtf8(kv::ratesText(pair));
    fProposedPairs = texts.join(u',');
    // Without the blocker, textChanged would start a Refresh in the middle of OpenFile or of a
    // change of sheet. The callers that need one do it themselves afterwards.
    const QSignalBlocker quiet(EdSaetze);
    EdSaetze->setText(fProposedPairs);
}

std::vector<std::string> TDlgPreisliste::RateNameValues() const
{
    std::vector<std::string> values;
    // Gives the texts that the option for rate names reads, such as "ermäßigt=7"; a name without a
    // rate is left out. The name comes from Qt::UserRole because an empty one is displayed as
    // "(leer)" and has to go out as "=7". Every row needs both its items, which FillRateNames
    // sets.
    for (int row = 0; row < TabSatznamen->rowCount(); ++row)
        if (const QString rate = TabSatznamen->item(row, 1)->text().trimmed(); !rate.isEmpty())
            values.push_back(TabSatznamen->item(row, 0)->data(Qt::UserRole).toString().toStdString() + '=' + rate.toStdString());
    return values;
}

void TDlgPreisliste::FillRateNames(const std::vector<std::string>& labels)
{
    // itemChanged leads to RateNameValues, which follows the item pointers of all rows; sent from
    // here it would meet rows that have no items yet. ProposeRates, the caller, goes on to propose
    // the pairs itself.
    const QSignalBlocker quiet(TabSatznamen);
    TabSatznamen->setRowCount(static_cast<int>(labels.size()));
    for (int row = 0; row < TabSatznamen->rowCount(); ++row) {
        const std::string& label = labels[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(label.empty() ? QStringLiteral("(leer)") : fromUtf8(label));
        name->setData(Qt::UserRole, fromUtf8(label));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        TabSatznamen->setItem(row, 0, name);
        TabSatznamen->setItem(row, 1, new QTableWidgetItem);
    }
    // Most lists write rates as numbers; only names need the table.
    if (auto* form = qobject_cast<QFormLayout*>(TabSatznamen->parentWidget()->layout()))
        form->setRowVisible(TabSatznamen, !labels.empty());
}

// Null if no choice has this name; of two columns with the same name, the first answers for both.
// The pointer leads into fChoices and is good only until that grows, so it is not to be kept.
TDlgPreisliste::PriceChoice* TDlgPreisliste::ChoiceNamed(const std::string& name)
{
    const auto it = std::find_if(fChoices.begin(), fChoices.end(), [&](const PriceChoice& c) { return c.name == name; });
    return it == fChoices.end() ? nullptr : &*it;
}

prices::Column TDlgPreisliste::ColumnAt(std::size_t index) const
{
    // A column goes by its heading where that is unambiguous, else by its number counted from 1.
    // With Artikel, Preis, Preis the first goes as "Artikel" and the last as number 3. A heading
    // that parse() takes for a number goes by its position too, or it would point at the column
    // with that number.
    const std::string& name = fColumns[index];
    const bool unique = std::count(fColumns.begin(), fColumns.end(), name) == 1;
    const prices::Column byName = prices::Column::parse(name);
    return unique && byName.number == 0 && !name.empty() && !ChkOhneKopfzeile->isChecked()
               ? byName
               : prices::Column{{}, static_cast<int>(index) + 1};
}

prices::Column TDlgPreisliste::ColumnNamed(const std::string& name) const
{
    // A name the present reading does not have is passed on as a name, with number 0, so that the
    // choice is not silently lost.
    const auto it = std::find(fColumns.begin(), fColumns.end(), name);
    return it == fColumns.end() ? prices::Column{name, 0} : ColumnAt(static_cast<std::size_t>(it - fColumns.begin()));
}

std::vector<std::pair<QComboBox*, prices::Setting>> TDlgPreisliste::ReadingChoices() const
{
    // BuildControls, LinkControls and ShowDetected all go through this one list, so each box is
    // filled, labelled, connected and set with the same Setting.
    return {{CbTrenner, prices::Setting::Delimiter}, {CbDezimal, prices::Setting::DecimalMark},
            {CbKodierung, prices::Setting::Encoding}};
}

std::vector<std::pair<QComboBox*, prices::Setting>> TDlgPreisliste::RuleChoices() const
{
    return {{CbHalten, prices::Setting::Keep}, {CbWeg, prices::Setting::Route},
            {CbRunden, prices::Setting::Rounding}};
}

// Works on the controls and the stored choices alone and does not touch the file. The first
// refusal ends it, so the user gets one reason at a time. What only shows when the list is read is
// thrown later and caught in Refresh.
std::variant<prices::Options, QString> TDlgPreisliste::ReadChoices() const
{
    prices::Options o;
    // A net and a gross column of one price, both ticked, go as a pair; every other ticked
    // column on its own, all of one kind.
    std::optional<int> kind;
    for (const PriceChoice& c : fChoices) {
        if (!c.price)
            continue;
        // Take Netto and Brutto as partners. With both ticked, Netto adds the pair and Brutto,
        // finding its partner ticked but not being net itself, adds nothing, so the pair goes in
        // once. With only Brutto ticked it counts as a single column of its own kind.
        const auto partner = std::find_if(fChoices.begin(), fChoices.end(), [&](const PriceChoice& p) { return p.name == c.partner; });
        if (partner == fChoices.end() || !partner->price) {
            // The options have one rule.column for all single columns, so a net and a gross column
            // that are no pair cannot be expressed together. The first single column sets the
            // kind, and each later one has to agree with it.
            if (kind && *kind != c.kind)
                return QStringLiteral("Preisspalten: einzelne Preisspalten enthalten entweder alle Brutto- oder alle "
                                      "Nettopreise; bitte bei allen dasselbe wählen.");
            kind = c.kind;
            o.priceColumns.push_back(ColumnNamed(c.name));
        } else if (c.kind == prices::optionFor(prices::Setting::Amount).index(netKind())) {
            o.netColumns.push_back(ColumnNamed(c.name));
            o.grossColumns.push_back(ColumnNamed(partner->name));
        }
    }
    if (kind)
        prices::optionFor(prices::Setting::Amount).choose(o, *kind);
    if (fRateColumn)
        o.rateColumn = ColumnNamed(*fRateColumn);
    // The reading stands as detected until the user picks another.
    o.delimiter = fReading.delimiter;
    o.decimalMark = fReading.decimalMark;
    o.encoding = fReading.encoding;
    // A box without a selection has index -1 and counts as its first item.
    for (const auto& [combo, setting] : RuleChoices())
        prices::optionFor(setting).choose(o, std::max(0, combo->currentIndex()));
    for (const auto& [edit, setting] : {std::pair{EdSaetze, prices::Setting::Pairs}, std::pair{EdEndung, prices::Setting::Endings}}) {
        // An empty field of endings asks for none.
        if (setting == prices::Setting::Endings && edit->text().trimmed().isEmpty())
            continue;
        if (const auto refused = prices::readValues(prices::optionFor(setting), {edit->text().toStdString()}, o))
            return QStringLiteral("%1: %2").arg(fromUtf8(prices::labelText(prices::optionFor(setting))), fromUtf8(refused->second));
    }
    if (const auto refused = prices::readValues(prices::optionFor(prices::Setting::RateNames), RateNameValues(), o))
        return QStringLiteral("%1: %2").arg(fromUtf8(prices::labelText(prices::optionFor(prices::Setting::RateNames))),
                                            fromUtf8(refused->second));
    o.sheet = fSheet;
    o.replace = ChkErsetzen->isChecked();
    o.changedOnly = ChkNurGeaendert->isChecked();
    o.header = !ChkOhneKopfzeile->isChecked();
    return o;
}

std::optional<prices::Options> TDlgPreisliste::Options() const
{
    auto read = ReadChoices();
    // Drops the reason for a refusal; Refresh, which shows it, calls ReadChoices itself.
    if (auto* options = std::get_if<prices::Options>(&read))
        return std::move(*options);
    return std::nullopt;
}

QString TDlgPreisliste::Warnings() const
{
    // isHidden() asks only for the label's own state. isVisible() would also be false while the
    // dialog itself is not shown, and the text would be missing then. Message() and SetConverting
    // rely on the same.
    return LabHinweis->isHidden() ? QString() : LabHinweis->text();
}

QString TDlgPreisliste::Message() const
{
    return LabMeldung->isHidden() ? QString() : LabMeldung->text();
}

void TDlgPreisliste::ShowMessage(const QString& message)
{
    LabMeldung->setText(message);
    LabMeldung->setVisible(!message.isEmpty());
    // Said as it appears, as it is why saving is not possible; but while a field is being
    // typed in only once the typing pauses: "19/16," on the way to "19/16,7/5" is no news.
    if (message.isEmpty()) {
        // Forgetting what was said lets the same message be heard again when it comes back after
        // the fault was gone; stopping the timer keeps a message that has been dealt with from
        // being said late.
        fMessageTimer->stop();
        fSaidMessage.clear();
    } else if (qobject_cast<QLineEdit*>(focusWidget()) && focusWidget()->hasFocus()) {
        fMessageTimer->start();
    } else {
        SayMessage();
    }
}

void TDlgPreisliste::SayMessage()
{
    // The timer may fire after the message has gone, and Refresh sets the same text again with
    // each change. So only a message that is on view and differs from the last one said is
    // announced.
    if (!LabMeldung->isHidden() && LabMeldung->text() != fSaidMessage)
        Announcement->Say(fSaidMessage = LabMeldung->text());
}

void TDlgPreisliste::SayColumn(int row)
{
    // The row is -1 when no cell is current, and a row that FillColumns has just created has no
    // item yet; neither can be described.
    if (row < 0 || row >= TabSpalten->rowCount() || !TabSpalten->item(row, 0))
        return;
    const auto* kind = qobject_cast<const QComboBox*>(TabSpalten->cellWidget(row, 1));
    QString text = QStringLiteral("Spalte %1: %2").arg(TabSpalten->item(row, 0)->text(),
                                                      TabSpalten->item(row, 0)->checkState() == Qt::Checked
                                                          ? QStringLiteral("wird umgerechnet")
                                                          : QStringLiteral("wird nicht umgerechnet"));
    if (kind)
        text += QStringLiteral(", enthält %1").arg(kind->currentText());
    if (const QTableWidgetItem* pair = TabSpalten->item(row, 2); pair && !pair->text().isEmpty())
        text += QStringLiteral(", ") + pair->text();
    Announcement->Say(text);
}

void TDlgPreisliste::SayPreviewRow(int row)
{
    if (row < 0 || row >= fModel->rowCount())
        return;
    // The row's outcome first, then every cell with its column's name, however wide the row.
    const int columns = fModel->columnCount();
    const auto cell = [this, row](int column) { return fModel->index(row, column).data().toString(); };
    const auto heading = [this](int column) { return fModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(); };
    // Builds one sentence such as "Zeile 5, umgerechnet; Artikel: Stuhl; Preis: leer". The model
    // keeps the sources of its columns to itself, so the status column is recognised by its
    // heading.
    QString text = QStringLiteral("Zeile %1").arg(fModel->headerData(row, Qt::Vertical, Qt::DisplayRole).toString());
    if (columns > 0 && heading(columns - 1) == QStringLiteral("Status"))
        text += QStringLiteral(", ") + cell(columns - 1);
    for (int column = 0; column < columns; ++column)
        if (heading(column) != QStringLiteral("Status"))
            text += QStringLiteral("; %1: %2").arg(heading(column), cell(column).isEmpty() ? QStringLiteral("leer") : cell(column));
    Announcement->Say(text);
}

void TDlgPreisliste::ShowResult(const QString& result)
{
    LabErgebnis->setText(result);
    fResultArea->setVisible(!result.isEmpty());
    // A screen reader hears only the active window: a result that comes while the file dialog
    // is still closing is said once this dialog is active again.
    fUnsaid = result;
    if (isActiveWindow())
        SayResult();
}

void TDlgPreisliste::SayResult()
{
    // Called at every activation of the window as well as by ShowResult. Emptying fUnsaid in the
    // same step makes sure that a result is said once.
    if (!fUnsaid.isEmpty())
        Announcement->Say(std::exchange(fUnsaid, QString()));
}

bool TDlgPreisliste::event(QEvent* e)
{
    // The base class handles the event first and its answer is returned as it is; the announcement
    // is only an addition.
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        SayResult();
    return handled;
}

// Rebuilds all that follows from the choices, and is called after each change. It reads the
// controls, finds the columns without regard to the prices chosen, converts the beginning of the
// list, and only then queues the check of the whole. An error thrown on the way ends in one of the
// handlers below, which empty the preview and show the reason.
void TDlgPreisliste::Refresh()
{
    if (fFilling || !fOpened)
        return;
    const auto read = ReadChoices();
    // Disabled at the start and enabled again only after everything has worked, so no early return
    // or exception can leave saving open for choices that were refused.
    BtnSpeichern->setEnabled(false);
    if (const QString* why = std::get_if<QString>(&read)) {
        StopCheck();
        fModel->clear();
        EdBefehl->clear();
        ShowMessage(*why);
        return;
    }
    const prices::Options* options = &std::get<prices::Options>(read);
    CbRunden->setEnabled(!options->rule.endings.empty());
    try {
        // The first record names the columns in the table even in a list without a header,
        // where the chosen ones then go by their number.
        prices::Options reading = *options;
        // The columns are looked for without those chosen, so that the table can be filled even if
        // a chosen column does not exist under the new reading and the user has something to
        // choose from again.
        reading.priceColumns.clear();
        reading.netColumns.clear();
        reading.grossColumns.clear();
        reading.rateColumn.reset();
        reading.header = true;
        const std::string path = QFile::encodeName(fFile).toStdString();
        // Every row stays in the preview, with its outcome; only saving leaves out the unchanged.
        prices::Options shown = *options;
        shown.changedOnly = false;
        std::optional<prices::SheetPreview> converted;
        if (fWorkbook) {
            // The heading of the sheet the columns chosen are found on; before any is chosen, of
            // the sheet shown.
            if (options->converts()) {
                // One read of the workbook serves both the preview and the heading. The second
                // previewSheet below is needed only while no price column is chosen or when the
                // list has no header.
                converted = prices::previewSheet(path, shown, kPreviewRows, fSheets);
                fHeadingSheet = converted->sheets[converted->chosen];
            }
            // A list without a header shows its first row's cells as the names of the columns.
            if (!converted || !options->header) {
                if (reading.sheet.empty())
                    reading.sheet = fHeadingSheet;
                const prices::SheetPreview found = prices::previewSheet(path, reading, 0, fSheets);
                fHeadingSheet = found.sheets[found.chosen];
                ShowSheets(found);
                FillColumns(found.preview.columns);
            } else {
                ShowSheets(*converted);
                FillColumns(converted->preview.columns);
            }
        } else {
            const prices::Inspection found = prices::inspect(fBeginning, reading);
            ShowDetected(found.dialect);
            FillColumns(found.columns);
        }
        // Tested after the columns have been filled in, so that the table to tick them in is there
        // when the message asks for it. Throwing the error uses the same way out as a fault in the
        // list.
        if (!options->converts())
            throw prices::Error("Bitte mindestens eine Preisspalte anhaken.");
        PriceRun run;
        run.options = *options;
        // The path is absolute so that the command line shown works from any directory.
        run.input = QFileInfo(fFile).absoluteFilePath().toStdString();
        EdBefehl->setText(fromUtf8(commandLineOf(run)));
        prices::Preview preview;
        if (converted) {
            preview = std::move(converted->preview);
        } else {
            preview = prices::preview(fBeginning, fComplete, shown, kPreviewRows);
            // The decimal mark the prices decided, which the columns alone cannot show.
            ShowDetected(preview.dialect);
        }
        // The cells the new ones replace, from the list copied as it stands.
        std::vector<std::vector<std::string>> old;
        if (options->replace) {
            prices::Options copy;
            copy.delimiter = options->delimiter;
            copy.decimalMark = options->decimalMark;
            copy.encoding = options->encoding;
            // The skipped lines and the header have to agree with the converted preview: the model
            // sets old row n beside new row n, and a difference here would shift the two against
            // each other. No price column is named, so the cells come back unconverted.
            copy.headerSkip = options->headerSkip;
            copy.header = options->header;
            old = PreviewOf(copy).rows;
        }
        QStringList warnings;
        for (const std::string& warning : preview.warnings)
            warnings << QStringLiteral("Achtung: ") + fromUtf8(warning);
        LabHinweis->setText(warnings.join(u'\n'));
        LabHinweis->setVisible(!warnings.isEmpty());
        fModel->show(std::move(preview), std::move(old), options->changedOnly);
        ShowMessage({});
        BtnSpeichern->setEnabled(!IsConverting());
        CheckSoon(*options);
    } catch (const prices::Conflict& e) {
        StopCheck();
        fModel->clear();
        // The fields involved, by their labels.
        QString message = fromUtf8(e.what());
        // The fields are put in before the full stop: a message ending in "nicht." becomes "nicht
        // (Felder X und Y)." with the labels of the two settings in quotes.
        if (message.endsWith(u'.'))
            message.chop(1);
        for (std::size_t i = 0; i < e.settings.size(); ++i)
            message += (i == 0 ? QStringLiteral(" (Felder ") : QStringLiteral(" und ")) +
                       fromUtf8(prices::inQuotes(prices::labelText(prices::optionFor(e.settings[i]))));
        ShowMessage(message + QStringLiteral(")."));
    } catch (const prices::Error& e) {
        StopCheck();
        fModel->clear();
        ShowMessage(fromUtf8(e.what()));
    }
}

void TDlgPreisliste::CheckSoon(const prices::Options& options)
{
    // A later call overwrites what is waiting, so only the latest choice gets checked. Starting a
    // timer that already runs begins its 300 ms anew, which is how a pause in typing is
    // recognised.
    fToCheck = options;
    LabPruefung->setText(QStringLiteral("Die ganze Liste wird geprüft \u2026"));
    fCheckTimer->start();
}

void TDlgPreisliste::StartCheck()
{
    // There is at most one checker thread. A running one is told to stop, and fToCheck stays set
    // as the sign that another check is due.
    if (fChecker) {
        // CheckEnded starts the next one.
        fCheck->cancel = true;
        return;
    }
    if (!fToCheck)
        return;
    fCheck = std::make_unique<Check>();
    // Taking the options out leaves fToCheck empty while the check runs; CheckEnded reads a value
    // in it as a newer choice that makes this result stale.
    fCheck->options = *std::exchange(fToCheck, std::nullopt);
    fCheck->input = QFile::encodeName(fFile).toStdString();
    // The thread works on the Check alone and touches no control, as Qt allows widgets only in the
    // main thread. Errors travel back as text in the Check, because an exception that left the
    // thread's function would end the program.
    fChecker = QThread::create([check = fCheck.get()] {
        prices::Hooks hooks;
        hooks.cancel = &check->cancel;
        try {
            check->report = prices::checkFile(check->input, check->options, hooks);
        } catch (const prices::Cancelled&) {
            check->cancelled = true;
        } catch (const prices::Error& e) {
            check->error = e.what();
        } catch (const std::bad_alloc&) {
            check->error = "zu wenig Speicher";
        }
    });
    fChecker->setParent(this);
    kv::connectGuarded(fChecker, &QThread::finished, this, &TDlgPreisliste::CheckEnded);
    fChecker->start();
}

void TDlgPreisliste::CheckEnded()
{
    // The thread announces its end shortly before it is really over. Waiting makes sure that it
    // has let go of the Check before the result is read and the thread object deleted.
    fChecker->wait();
    fChecker->deleteLater();
    fChecker = nullptr;
    // Taken out of the member, so that StartCheck below can put a new Check there while this one
    // is freed on return.
    const std::unique_ptr<Check> check = std::move(fCheck);
    if (fToCheck) {
        // A newer choice is waiting, so this result is dropped. If the timer still runs, its
        // timeout will start the next check; if it has already fired while the thread was busy,
        // StartCheck returned without starting anything, and the check has to be started here.
        if (!fCheckTimer->isActive())
            StartCheck();
        return;
    }
    if (check->cancelled)
        return;
    QStringList lines;
    if (check->report) {
        for (const std::string& line : prices::summaryLines(*check->report))
            lines << fromUtf8(line);
        if (const std::string why = prices::whyNothingConverted(*check->report, check->options.pairs); !why.empty())
            lines << QStringLiteral("Nichts umgerechnet: ") + fromUtf8(why);
    } else {
        lines << QStringLiteral("Die Liste ließ sich nicht prüfen: ") + fromUtf8(check->error);
    }
    LabPruefung->setText(QStringLiteral("Prüfung der ganzen Liste: ") + lines.join(u'\n'));
    // Sent only when a result stands in LabPruefung, not for a check that was cancelled or
    // overtaken by a newer choice.
    emit Checked();
}

void TDlgPreisliste::StopCheck()
{
    // Does not wait for the thread: it ends in its own time and CheckEnded clears up after it.
    // fToCheck has to be emptied as well, or CheckEnded would start the next check.
    fToCheck.reset();
    fCheckTimer->stop();
    if (fCheck)
        fCheck->cancel = true;
    LabPruefung->clear();
}

QString TDlgPreisliste::CheckSummary() const
{
    // Empty while a check is due or running, as the label then holds only the notice that the list
    // is being checked.
    return fToCheck || fChecker ? QString() : LabPruefung->text();
}

void TDlgPreisliste::ShowDetected(const prices::Dialect& dialect)
{
    prices::Options shown;
    shown.delimiter = dialect.delimiter;
    shown.decimalMark = dialect.decimalMark;
    shown.encoding = dialect.encoding.encoding;
    for (const auto& [combo, setting] : ReadingChoices())
        combo->setCurrentIndex(prices::optionFor(setting).index(shown));
}

void TDlgPreisliste::FillColumns(const std::vector<std::string>& columns)
{
    // Refresh comes here with every change, also with one made in a combo box inside this table.
    // Refilling would delete the very box whose signal is being handled and lose the current cell,
    // so the table is left alone while the columns stay the same. The row count is compared too,
    // because OpenFile's guesses set fColumns before the emptied table has been filled.
    if (columns == fColumns && TabSpalten->rowCount() == static_cast<int>(columns.size()))
        return;
    // Holds off the handlers of TabSpalten and CbSatzspalte, and Refresh itself, until the filling
    // is complete. The guard takes the flag back on every way out, an exception included.
    fFilling = true;
    const auto done = qScopeGuard([this] { fFilling = false; });
    fColumns = columns;
    // A column that appears under another reading is offered, not ticked.
    const std::vector<prices::ColumnGuess> guesses = prices::guessColumns(columns);
    // Only missing choices are added. Those of columns that this reading lacks are kept, so
    // switching the delimiter and back finds the ticks as they were.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!ChoiceNamed(columns[i])) {
            prices::Options kind;
            kind.rule.column = guesses[i].kind;
            fChoices.push_back({columns[i], false, prices::optionFor(prices::Setting::Amount).index(kind), {}});
        }
    TabSpalten->setRowCount(static_cast<int>(columns.size()));
    // The kinds follow the list in the order of the keyboard, not at the end of the dialog.
    QWidget* before = TabSpalten;
    for (int row = 0; row < TabSpalten->rowCount(); ++row) {
        // The loop above has made sure that a choice exists for every column, so the pointer is
        // not null; and fChoices no longer grows in this function, so the reference stays good.
        const PriceChoice& choice = *ChoiceNamed(columns[static_cast<std::size_t>(row)]);
        auto* name = new QTableWidgetItem(fromUtf8(choice.name));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        name->setCheckState(choice.price ? Qt::Checked : Qt::Unchecked);
        TabSpalten->setItem(row, 0, name);
        auto* kind = new QComboBox;
        announceValues(kind, Announcement);
        fillChoice(kind, prices::Setting::Amount);
        kind->setCurrentIndex(choice.kind);
        kind->setAccessibleName(QStringLiteral("%1 enthält").arg(fromUtf8(choice.name)));
        // The two columns of a pair hold what their names say.
        kind->setEnabled(choice.partner.empty());
        // Connected after the index has been set, so filling in the value does not count as a
        // choice. The handler keeps the column's name and looks the choice up each time, because
        // fChoices may have moved in memory since.
        kv::connectGuarded(kind, &QComboBox::currentIndexChanged, this, [this, column = choice.name](int i) {
            ChoiceNamed(column)->kind = i;
            Refresh();
        });
        TabSpalten->setCellWidget(row, 1, kind);
        setTabOrder(before, kind);
        before = kind;
        auto* pair = new QTableWidgetItem(choice.partner.empty() ? QString()
                                                                 : QStringLiteral("mit %1").arg(fromUtf8(prices::inQuotes(choice.partner))));
        pair->setFlags(Qt::ItemIsEnabled);
        TabSpalten->setItem(row, 2, pair);
    }
    TabSpalten->resizeColumnsToContents();
    QStringList names;
    for (const std::string& c : columns)
        names << fromUtf8(c);
    CbSatzspalte->clear();
    CbSatzspalte->addItem(QStringLiteral("keine"));
    CbSatzspalte->addItems(names);
    const auto rate = fRateColumn ? std::find(columns.begin(), columns.end(), *fRateColumn) : columns.end();
    CbSatzspalte->setCurrentIndex(rate == columns.end() ? 0 : static_cast<int>(rate - columns.begin()) + 1);
}

QString TDlgPreisliste::SuggestedOutput() const
{
    const QFileInfo in(fFile);
    // Only the last suffix is split off: preise.alt.csv becomes preise.alt-neu.csv, and a file
    // named preise without a suffix becomes preise-neu, without a dot at its end.
    const QString suffix = in.suffix().isEmpty() ? QString() : u'.' + in.suffix();
    return in.absoluteDir().filePath(in.completeBaseName() + QStringLiteral("-neu") + suffix);
}

void TDlgPreisliste::AskWhereToSave()
{
    auto* ask = new QFileDialog(this, QStringLiteral("Umgerechnete Preisliste speichern"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setAcceptMode(QFileDialog::AcceptSave);
    // A workbook is saved as its own kind.
    const QString suffix = QFileInfo(fFile).suffix();
    ask->setNameFilters({fWorkbook ? QStringLiteral("Arbeitsmappen (*.%1)").arg(suffix) : QStringLiteral("CSV- und Textdateien (*.csv *.txt)"),
                         QStringLiteral("Alle Dateien (*)")});
    ask->setDirectory(QFileInfo(fFile).absolutePath());
    ask->selectFile(SuggestedOutput());
    // The question to overwrite comes after the refusal of the input itself.
    ask->setOption(QFileDialog::DontConfirmOverwrite);
    kv::connectGuarded(ask, &QFileDialog::fileSelected, this, &TDlgPreisliste::SaveChosen);
    ask->open();
}

void TDlgPreisliste::SaveChosen(const QString& output)
{
    const QFileInfo target(output);
    // The input itself goes to SaveTo without a question, since it is refused there; the user
    // would otherwise agree to replace a file and then be turned away.
    if (!target.exists() || IsInput(output)) {
        SaveTo(output);
        return;
    }
    auto* ask = new QMessageBox(QMessageBox::Question, QStringLiteral("Datei überschreiben?"),
                                QStringLiteral("Die Datei %1 gibt es schon. Soll sie ersetzt werden?")
                                    .arg(fromUtf8(prices::inQuotes(target.fileName().toStdString()))),
                                QMessageBox::Yes | QMessageBox::No, this);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setDefaultButton(QMessageBox::No);
    ask->button(QMessageBox::Yes)->setText(QStringLiteral("&Ersetzen"));
    ask->button(QMessageBox::No)->setText(QStringLiteral("&Nicht ersetzen"));
    // The path is captured by value, as this function has long returned when the user answers.
    // Anything but the button to replace, Escape included, saves nothing.
    kv::connectGuarded(ask, &QMessageBox::buttonClicked, this, [this, ask, output](QAbstractButton* button) {
        if (button == ask->button(QMessageBox::Yes))
            SaveTo(output);
    });
    ask->open();
}

bool TDlgPreisliste::IsInput(const QString& output) const
{
    const QFileInfo target(output);
    // Canonical paths have symbolic links and ".." resolved, so the list is recognised under
    // another spelling too. They are empty for files that do not exist, and two empty ones would
    // be equal, hence the test for existence.
    return target.exists() && target.canonicalFilePath() == QFileInfo(fFile).canonicalFilePath();
}

bool TDlgPreisliste::IsConverting() const
{
    return fWorker != nullptr;
}

void TDlgPreisliste::SaveTo(const QString& output)
{
    // A second save would replace fRun, and with it the object that the running worker writes
    // into.
    if (IsConverting())
        return;
    const auto options = Options();
    if (!options || !options->converts()) {
        ShowMessage(QStringLiteral("Die Wahl ist unvollständig; so lässt sich nichts speichern."));
        return;
    }
    const QFileInfo target(output);
    if (IsInput(output)) {
        ShowMessage(QStringLiteral("Die Preisliste kann nicht über sich selbst gespeichert werden; bitte einen anderen "
                                   "Namen wählen."));
        return;
    }
    // The save reads the list itself; a check beside it would only slow it down.
    StopCheck();
    fRun = std::make_unique<Run>();
    fRun->options = *options;
    fRun->input = QFile::encodeName(fFile).toStdString();
    fRun->output = QFile::encodeName(output).toStdString();
    fRun->total = prices::fileSize(fRun->input);
    fOutput = target.absoluteFilePath();
    fWorker = QThread::create([run = fRun.get()] {
        prices::Hooks hooks;
        hooks.cancel = &run->cancel;
        hooks.onProgress = [run](const prices::Progress& p) { run->bytesRead = p.bytesRead; };
        hooks.rowCells = true;
        // Collects skipped and failed rows in a plain vector, which the window must not read
        // before the thread has ended. The progress goes through an atomic instead, because the
        // timer reads it during the run.
        hooks.onRow = [run](const prices::RowResult& row) {
            if (row.outcome != prices::RowResult::Outcome::Converted)
                run->notConverted.push_back(row);
        };
        try {
            run->summary = prices::convertFile(run->input, run->output, run->options, hooks);
        } catch (const prices::Cancelled&) {
            run->cancelled = true;
        } catch (const prices::Error& e) {
            run->error = e.what();
        } catch (const std::bad_alloc&) {
            run->error = "zu wenig Speicher";
        }
    });
    fWorker->setParent(this);
    kv::connectGuarded(fWorker, &QThread::finished, this, &TDlgPreisliste::ConversionEnded);
    // The save reads the list itself; a check beside it would only slow it down.
    StopCheck();
    ShowMessage({});
    ShowResult({});
    BtnOrdner->hide();
    BtnFehlerliste->hide();
    // What the last save left is cleared before the new one starts. fNotConverted and fSaved
    // belong together, and without fSaved SaveFailures writes nothing, so rows of an earlier save
    // cannot be taken for those of this one.
    fNotConverted.clear();
    fSaved.reset();
    Fortschritt->setValue(0);
    fQuartersSaid = 0;
    SetConverting(true);
    fWorker->start();
    fProgressTimer->start();
}

void TDlgPreisliste::Cancel()
{
    // Only asks the worker to stop; the dialog changes when ConversionEnded runs. fRun is null if
    // the save ended before the question was answered.
    if (fRun)
        fRun->cancel = true;
}

void TDlgPreisliste::reject()
{
    // The close button, Escape and the window's own close all arrive here. During a save the
    // dialog stays open and asks; after the user agrees to cancel, it still has to be closed on
    // its own.
    if (IsConverting())
        AskToCancel();
    else
        QDialog::reject();
}

void TDlgPreisliste::AskToCancel()
{
    // Escape pressed repeatedly would otherwise pile up questions. The box deletes itself when
    // closed, so it is found by its name only as long as it lasts.
    if (findChild<QMessageBox*>(QStringLiteral("FrageAbbrechen")))
        return;
    auto* ask = new QMessageBox(QMessageBox::Question, windowTitle(), QStringLiteral("Umrechnung abbrechen?"),
                                QMessageBox::NoButton, this);
    ask->setObjectName(QStringLiteral("FrageAbbrechen"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setInformativeText(QStringLiteral("Die Preisliste wird gerade gespeichert. Abgebrochen bleibt keine Datei zurück."));
    QPushButton* stop = ask->addButton(QStringLiteral("Umrechnung &abbrechen"), QMessageBox::DestructiveRole);
    QPushButton* go = ask->addButton(QStringLiteral("&Weiter umrechnen"), QMessageBox::RejectRole);
    ask->setDefaultButton(go);
    kv::connectGuarded(stop, &QPushButton::clicked, this, &TDlgPreisliste::Cancel);
    // A conversion that ends meanwhile leaves nothing to ask.
    kv::connectGuarded(this, &TDlgPreisliste::Finished, ask, &QWidget::close);
    ask->open();
}

void TDlgPreisliste::SetConverting(bool converting)
{
    Fortschritt->setVisible(converting);
    BtnAbbrechen->setVisible(converting);
    // A message on view means that something stands against saving, so the end of a conversion
    // does not enable the button in that case.
    BtnSpeichern->setEnabled(!converting && LabMeldung->isHidden());
    for (QWidget* choice : std::initializer_list<QWidget*>{BtnDatei, CbTrenner, CbDezimal, CbKodierung, CbBlatt, TabSpalten,
                                                           EdSaetze, CbSatzspalte, TabSatznamen, CbHalten, CbWeg, EdEndung, ChkErsetzen,
                                                           ChkOhneKopfzeile})
        choice->setEnabled(!converting);
    ChkNurGeaendert->setEnabled(!converting && !fWorkbook);
    if (converting)
        BtnAbbrechen->setFocus();
}

void TDlgPreisliste::ConversionEnded()
{
    fProgressTimer->stop();
    fWorker->wait();
    fWorker->deleteLater();
    // Cleared before Finished is sent, since IsConverting looks at this pointer: whoever reacts to
    // the signal can then save again or close the dialog without being held up.
    fWorker = nullptr;
    const std::unique_ptr<Run> run = std::move(fRun);
    SetConverting(false);
    if (run->summary) {
        const prices::Report& s = *run->summary;
        const std::string why = prices::whyNothingConverted(s, run->options.pairs);
        const bool saved = prices::hasResult(s, run->options);
        QString text = saved ? QStringLiteral("Gespeichert in %1.").arg(fromUtf8(prices::inQuotes(fOutput.toStdString())))
                                   : QStringLiteral("Nichts umgerechnet, nichts gespeichert: %1").arg(fromUtf8(why));
        for (const std::string& warning : s.warnings)
            text += QStringLiteral("\nAchtung: ") + fromUtf8(warning);
        for (const std::string& line : prices::summaryLines(s))
            text += u'\n' + fromUtf8(line);
        // With twelve failed rows, five are listed and the last line counts seven more. The rest
        // is taken from failed() and not from the size of failures, so the count is right even if
        // the report holds fewer rows than failed.
        const std::size_t listed = std::min(s.failures.size(), kListedFailures);
        for (std::size_t i = 0; i < listed; ++i)
            text += u'\n' + failureText(s.failures[i]);
        if (s.failed() > listed)
            text += u'\n' + fromUtf8("\u2026 und " + prices::counted(s.failed() - listed, "weitere fehlerhafte Zeile", "weitere fehlerhafte Zeilen"));
        ShowResult(text);
        fSaved = s;
        fNotConverted = std::move(run->notConverted);
        BtnFehlerliste->setVisible(!fNotConverted.empty());
        if (saved) {
            BtnOrdner->show();
            BtnOrdner->setFocus();
        }
    } else if (run->cancelled) {
        ShowResult(QStringLiteral("Abgebrochen: es wurde keine Datei gespeichert."));
    } else {
        ShowResult(QStringLiteral("Nicht gespeichert: %1").arg(fromUtf8(run->error)));
    }
    // Sent last, when the result is shown and the buttons are set. It also closes the question
    // whether to cancel, if that is still open.
    emit Finished();
}

void TDlgPreisliste::AskWhereToSaveFailures()
{
    const QFileInfo in(fFile);
    // This file dialog asks by itself before it replaces a file, unlike the one in AskWhereToSave.
    // The suggestion is a CSV file even for a workbook: preise.xlsx gives preise-fehler.csv.
    auto* ask = new QFileDialog(this, QStringLiteral("Nicht umgerechnete Zeilen speichern"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setAcceptMode(QFileDialog::AcceptSave);
    ask->setNameFilters({QStringLiteral("CSV- und Textdateien (*.csv *.txt)"), QStringLiteral("Alle Dateien (*)")});
    ask->setDirectory(in.absolutePath());
    ask->selectFile(in.absoluteDir().filePath(in.completeBaseName() + QStringLiteral("-fehler.csv")));
    kv::connectGuarded(ask, &QFileDialog::fileSelected, this, &TDlgPreisliste::SaveFailures);
    ask->open();
}

void TDlgPreisliste::SaveFailures(const QString& path)
{
    if (!fSaved)
        return;
    try {
        prices::writeFile(QFile::encodeName(path).toStdString(), prices::failureList(fNotConverted, *fSaved),
                          QFile::encodeName(fFile).toStdString());
        // Appended to the text on view, so the summary of the save stays readable beside the note.
        ShowResult(LabErgebnis->text() + QStringLiteral("\nNicht umgerechnete Zeilen gespeichert in %1.")
                                                       .arg(fromUtf8(prices::inQuotes(QFileInfo(path).absoluteFilePath().toStdString()))));
    } catch (const prices::Error& e) {
        ShowMessage(QStringLiteral("Die nicht umgerechneten Zeilen wurden nicht gespeichert: ") + fromUtf8(e.what()));
    }
}

void TDlgPreisliste::OpenFolder()
{
    // As an address, so that the folder is opened and never run.
    const QString folder = QUrl::fromLocalFile(QFileInfo(fOutput).absolutePath()).toString();
    // When no program can be started nothing would happen on the screen, so the failure is put
    // into words.
    if (!kv::kvWinExec(folder.toStdString(), "", kv::SW_SHOW))
        ShowMessage(QStringLiteral("Der Ordner ließ sich nicht öffnen: kein Programm zum Öffnen gefunden (xdg-open)."));
}
