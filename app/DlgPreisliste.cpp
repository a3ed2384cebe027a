#include "app/DlgPreisliste.h"

#include "controls/EventGuard.h"
#include "pricelist/Files.h"
#include "pricelist/OptionTable.h"
#include "pricelist/cli/PriceArguments.h"
#include "tools/SystemError.h"
#include "tools/kvWinExec.h"

#include <QAbstractTableModel>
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
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableView>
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
    return QString::fromStdString(text);
}

// What the user reads of a failed row: its line, the reason and the cell.
QString failureText(const prices::RowResult& row)
{
    return fromUtf8(prices::rowText(row));
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The items of a choice, as the option table names its words.
void fillChoice(QComboBox* combo, prices::Setting setting)
{
    for (const prices::Word& word : prices::optionFor(setting).words)
        combo->addItem(fromView(word.item));
}

// A field's label as the option table has it, with its mnemonic.
QString labelOf(prices::Setting setting)
{
    return fromView(prices::optionFor(setting).label);
}

// Failed rows the summary lists; the others are counted.
constexpr std::size_t kListedFailures = 5;

} // namespace

// The preview's cells: the converted rows as the file will hold them, the new columns marked,
// a failed row marked with its reason.
class TPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void show(prices::Preview preview)
    {
        beginResetModel();
        fPreview = std::move(preview);
        endResetModel();
    }
    void clear() { show({}); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(fPreview.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(fPreview.header.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto& row = fPreview.rows[index.row()];
        const auto column = static_cast<std::size_t>(index.column());
        const prices::RowResult* result = resultOf(index.row());
        const bool failed = result && result->outcome == prices::RowResult::Outcome::Failed;
        switch (role) {
        case Qt::DisplayRole:
            return column < row.size() ? fromUtf8(row[column]) : QString();
        case Qt::TextAlignmentRole:
            return int((isNew(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (failed)
                return QColor(0xFF, 0xE0, 0xE0);
            return isNew(column) ? QVariant(QColor(0xE6, 0xF2, 0xE6)) : QVariant();
        case Qt::ToolTipRole:
            return failed ? failureText(*result) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical) {
            const prices::RowResult* result = resultOf(section);
            if (role == Qt::DisplayRole)
                return result ? QVariant::fromValue(result->line) : QVariant(section + 1);
            return {};
        }
        const auto column = static_cast<std::size_t>(section);
        if (role == Qt::DisplayRole)
            return fromUtf8(fPreview.header[column]);
        if (role == Qt::FontRole && isNew(column)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::ToolTipRole && isNew(column))
            return QStringLiteral("neue Spalte");
        return {};
    }

private:
    bool isNew(std::size_t column) const
    {
        const auto& n = fPreview.newColumns;
        return std::find(n.begin(), n.end(), column) != n.end();
    }
    const prices::RowResult* resultOf(int row) const
    {
        return row < static_cast<int>(fPreview.results.size()) ? &fPreview.results[row] : nullptr;
    }

    prices::Preview fPreview;
};

struct TDlgPreisliste::Run {
    prices::Options options;
    std::string input;
    std::string output;
    std::uint64_t total = 0;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> bytesRead{0};
    // Written by the worker, read once it has ended.
    std::optional<prices::Report> summary;
    bool cancelled = false;
    std::string error;
};

TDlgPreisliste::TDlgPreisliste(const QString& file, kv::VatRates rates, QWidget* parent)
    : QDialog(parent), EdDatei(new QLineEdit(this)), BtnDatei(new QPushButton(QStringLiteral("Datei &öffnen \u2026"), this)),
      CbTrenner(new QComboBox(this)), CbDezimal(new QComboBox(this)), CbKodierung(new QComboBox(this)),
      CbSpalte(new QComboBox(this)), CbBetrag(new QComboBox(this)), EdSaetze(new QLineEdit(this)),
      CbSatzspalte(new QComboBox(this)), CbHalten(new QComboBox(this)), CbWeg(new QComboBox(this)),
      EdEndung(new QLineEdit(this)), CbRunden(new QComboBox(this)),
      ChkErsetzen(new QCheckBox(labelOf(prices::Setting::Replace), this)),
      ChkOhneKopfzeile(new QCheckBox(labelOf(prices::Setting::NoHeader), this)),
      LabMeldung(new QLabel(this)), LabHinweis(new QLabel(this)), TabVorschau(new QTableView(this)), EdBefehl(new QLineEdit(this)),
      Fortschritt(new QProgressBar(this)), BtnSpeichern(new QPushButton(QStringLiteral("&Umrechnen und speichern \u2026"), this)),
      BtnAbbrechen(new QPushButton(QStringLiteral("Abbre&chen"), this)), LabErgebnis(new QLabel(this)),
      BtnOrdner(new QPushButton(QStringLiteral("&Ordner öffnen"), this)),
      BtnSchliessen(new QPushButton(QStringLiteral("Schl&ießen"), this)), fModel(new TPreviewModel(this)),
      fProgressTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Preisliste umrechnen"));
    setObjectName(QStringLiteral("DlgPreisliste"));
    BuildControls();
    EdSaetze->setText(QString::fromStdString(kv::ratesText(rates)));
    LinkControls();
    OpenFile(file);
    CbSpalte->setFocus();
}

TDlgPreisliste::~TDlgPreisliste()
{
    if (fWorker) {
        fRun->cancel = true;
        fWorker->wait();
    }
}

void TDlgPreisliste::BuildControls()
{
    const std::pair<QWidget*, const char*> names[] = {
        {EdDatei, "EdDatei"},           {BtnDatei, "BtnDatei"},         {CbTrenner, "CbTrenner"},
        {CbDezimal, "CbDezimal"},       {CbKodierung, "CbKodierung"},   {CbSpalte, "CbSpalte"},
        {CbBetrag, "CbBetrag"},         {EdSaetze, "EdSaetze"},         {CbSatzspalte, "CbSatzspalte"},
        {CbHalten, "CbHalten"},         {CbWeg, "CbWeg"},               {EdEndung, "EdEndung"},
        {CbRunden, "CbRunden"},         {ChkErsetzen, "ChkErsetzen"},   {ChkOhneKopfzeile, "ChkOhneKopfzeile"},
        {LabMeldung, "LabMeldung"},     {LabHinweis, "LabHinweis"},
        {TabVorschau, "TabVorschau"},   {EdBefehl, "EdBefehl"},         {Fortschritt, "Fortschritt"},
        {BtnSpeichern, "BtnSpeichern"}, {BtnAbbrechen, "BtnAbbrechen"}, {LabErgebnis, "LabErgebnis"},
        {BtnOrdner, "BtnOrdner"},       {BtnSchliessen, "BtnSchliessen"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    for (const auto& choices : {ReadingChoices(), RuleChoices()})
        for (const auto& [combo, setting] : choices)
            fillChoice(combo, setting);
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
    LabErgebnis->setWordWrap(true);
    LabErgebnis->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TabVorschau->setModel(fModel);
    TabVorschau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TabVorschau->setTabKeyNavigation(false);
    TabVorschau->setMinimumSize(720, 220);
    Fortschritt->setRange(0, 1000);
    Fortschritt->setAccessibleName(QStringLiteral("Fortschritt"));
    Fortschritt->hide();
    BtnAbbrechen->hide();
    BtnOrdner->hide();
    BtnSpeichern->setDefault(true);

    // Each control is named by its label, for the mnemonic and for a screen reader.
    const auto labelled = [this](const QString& text, QWidget* control) {
        auto* label = new QLabel(text, this);
        label->setBuddy(control);
        control->setAccessibleName(label->text().remove(u'&').remove(u':'));
        return label;
    };
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(labelled(QStringLiteral("&Datei:"), EdDatei));
    fileRow->addWidget(EdDatei, 1);
    fileRow->addWidget(BtnDatei);
    layout->addLayout(fileRow);

    auto* reading = new QGroupBox(QStringLiteral("In der Datei erkannt"), this);
    auto* readingRow = new QHBoxLayout(reading);
    for (const auto& [combo, setting] : ReadingChoices()) {
        readingRow->addWidget(labelled(labelOf(setting), combo));
        readingRow->addWidget(combo);
    }
    readingRow->addWidget(ChkOhneKopfzeile);
    readingRow->addStretch();
    layout->addWidget(reading);

    auto* conversion = new QGroupBox(QStringLiteral("Umrechnung"), this);
    auto* form = new QFormLayout(conversion);
    for (const auto& [field, setting] : std::initializer_list<std::pair<QWidget*, prices::Setting>>{
             {CbSpalte, prices::Setting::PriceColumn}, {CbBetrag, prices::Setting::Amount}, {EdSaetze, prices::Setting::Pairs},
             {CbSatzspalte, prices::Setting::RateColumn}, {CbHalten, prices::Setting::Keep}, {CbWeg, prices::Setting::Route},
             {EdEndung, prices::Setting::Endings}, {CbRunden, prices::Setting::Rounding}})
        form->addRow(labelled(labelOf(setting), field), field);
    form->addRow(ChkErsetzen);
    layout->addWidget(conversion);

    layout->addWidget(LabMeldung);
    layout->addWidget(LabHinweis);
    layout->addWidget(labelled(QStringLiteral("&Vorschau der ersten 100 Zeilen (neue Spalten fett, fehlerhafte Zeilen rot):"), TabVorschau));
    layout->addWidget(TabVorschau, 1);
    layout->addWidget(labelled(QStringLiteral("&Befehlszeile:"), EdBefehl));
    layout->addWidget(EdBefehl);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(Fortschritt, 1);
    progressRow->addWidget(BtnAbbrechen);
    layout->addLayout(progressRow);
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(LabErgebnis, 1);
    resultRow->addWidget(BtnOrdner);
    layout->addLayout(resultRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnSpeichern);
    buttons->addWidget(BtnSchliessen);
    layout->addLayout(buttons);
}

void TDlgPreisliste::LinkControls()
{
    // A choice the user makes stands over what the file shows, until another file is opened.
    for (const auto& [combo, setting] : ReadingChoices())
        kv::connectGuarded(combo, &QComboBox::activated, this, [this, setting = setting](int i) {
            prices::optionFor(setting).choose(fReading, i);
            Refresh();
        });
    // A column goes by its name, so that it is found again under another delimiter; by its
    // number where the name would not say which.
    const auto columnAt = [this](int i) {
        const std::string& name = fColumns[static_cast<std::size_t>(i)];
        const bool unique = std::count(fColumns.begin(), fColumns.end(), name) == 1;
        const prices::Column byName = prices::Column::parse(name);
        return unique && byName.number == 0 && !name.empty() && !ChkOhneKopfzeile->isChecked() ? byName
                                                                                                 : prices::Column{{}, i + 1};
    };
    kv::connectGuarded(CbSpalte, &QComboBox::currentIndexChanged, this, [this, columnAt](int i) {
        if (fFilling || i < 0)
            return;
        fPriceColumn = columnAt(i);
        Refresh();
    });
    kv::connectGuarded(CbSatzspalte, &QComboBox::currentIndexChanged, this, [this, columnAt](int i) {
        if (fFilling || i < 0)
            return;
        fRateColumn = i == 0 ? std::nullopt : std::optional(columnAt(i - 1));
        Refresh();
    });
    for (QComboBox* combo : {CbBetrag, CbHalten, CbWeg, CbRunden})
        kv::connectGuarded(combo, &QComboBox::currentIndexChanged, this, &TDlgPreisliste::Refresh);
    for (QLineEdit* edit : {EdSaetze, EdEndung})
        kv::connectGuarded(edit, &QLineEdit::textChanged, this, &TDlgPreisliste::Refresh);
    kv::connectGuarded(ChkErsetzen, &QCheckBox::toggled, this, &TDlgPreisliste::Refresh);
    // Without a header the columns have no names, and a chosen one goes by its number.
    kv::connectGuarded(ChkOhneKopfzeile, &QCheckBox::toggled, this, [this](bool none) {
        for (auto* column : {&fPriceColumn, &fRateColumn})
            if (none && *column && (*column)->number == 0) {
                const auto it = std::find(fColumns.begin(), fColumns.end(), (*column)->name);
                *column = it == fColumns.end() ? std::nullopt
                                               : std::optional(prices::Column{{}, static_cast<int>(it - fColumns.begin()) + 1});
            }
        Refresh();
    });
    kv::connectGuarded(BtnDatei, &QPushButton::clicked, this, [this] {
        auto* ask = new QFileDialog(this, QStringLiteral("Preisliste öffnen"), QFileInfo(fFile).absolutePath(),
                                    QStringLiteral("CSV- und Textdateien (*.csv *.txt);;Alle Dateien (*)"));
        ask->setAttribute(Qt::WA_DeleteOnClose);
        ask->setFileMode(QFileDialog::ExistingFile);
        kv::connectGuarded(ask, &QFileDialog::fileSelected, this, &TDlgPreisliste::OpenFile);
        ask->open();
    });
    kv::connectGuarded(BtnSpeichern, &QPushButton::clicked, this, &TDlgPreisliste::AskWhereToSave);
    kv::connectGuarded(BtnAbbrechen, &QPushButton::clicked, this, &TDlgPreisliste::Cancel);
    kv::connectGuarded(BtnOrdner, &QPushButton::clicked, this, &TDlgPreisliste::OpenFolder);
    kv::connectGuarded(BtnSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    fProgressTimer->setInterval(100);
    kv::connectGuarded(fProgressTimer, &QTimer::timeout, this, [this] {
        if (fRun && fRun->total > 0)
            Fortschritt->setValue(static_cast<int>(std::min<std::uint64_t>(1000, fRun->bytesRead * 1000 / fRun->total)));
    });
}

void TDlgPreisliste::OpenFile(const QString& file)
{
    fFile = file;
    EdDatei->setText(QFileInfo(file).absoluteFilePath());
    fReading = {};
    fPriceColumn.reset();
    fRateColumn.reset();
    fBeginning.clear();
    fComplete = false;
    fOpened = false;
    LabErgebnis->clear();
    BtnOrdner->hide();
    // Opened by the system call, whose error has German words; QFile's errorString() is English.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string reason = kv::systemErrorText(errno);
        fModel->clear();
        fColumns.clear();
        EdBefehl->clear();
        BtnSpeichern->setEnabled(false);
        ShowMessage(QStringLiteral("Die Datei %1 lässt sich nicht lesen: %2")
                        .arg(fromUtf8(prices::inQuotes(file.toStdString())), fromUtf8(reason)));
        return;
    }
    QFile in;
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    fBeginning.resize(prices::kProbeBytes);
    const qint64 n = in.read(fBeginning.data(), static_cast<qint64>(fBeginning.size()));
    fBeginning.resize(static_cast<std::size_t>(std::max<qint64>(n, 0)));
    fComplete = in.atEnd();
    fOpened = true;
    try {
        const prices::Inspection found = prices::inspect(fBeginning, {});
        if (const auto guess = prices::likelyPriceColumn(found.columns)) {
            fColumns = found.columns;
            fPriceColumn = prices::Column{{}, static_cast<int>(guess->index) + 1};
            const std::string& name = found.columns[guess->index];
            if (std::count(found.columns.begin(), found.columns.end(), name) == 1 && prices::Column::parse(name).number == 0)
                fPriceColumn = prices::Column{name, 0};
            const QSignalBlocker quiet(CbBetrag);
            prices::Options guessed;
            guessed.rule.column = guess->kind;
            CbBetrag->setCurrentIndex(prices::optionFor(prices::Setting::Amount).index(guessed));
        }
    } catch (const prices::Error&) {
        // Refresh says what the file lacks.
    }
    Refresh();
}

std::vector<std::pair<QComboBox*, prices::Setting>> TDlgPreisliste::ReadingChoices() const
{
    return {{CbTrenner, prices::Setting::Delimiter}, {CbDezimal, prices::Setting::DecimalMark},
            {CbKodierung, prices::Setting::Encoding}};
}

std::vector<std::pair<QComboBox*, prices::Setting>> TDlgPreisliste::RuleChoices() const
{
    return {{CbBetrag, prices::Setting::Amount}, {CbHalten, prices::Setting::Keep}, {CbWeg, prices::Setting::Route},
            {CbRunden, prices::Setting::Rounding}};
}

std::variant<prices::Options, QString> TDlgPreisliste::ReadChoices() const
{
    prices::Options o;
    if (fPriceColumn)
        o.priceColumns = {*fPriceColumn};
    o.rateColumn = fRateColumn;
    // The reading stands as detected until the user picks another.
    o.delimiter = fReading.delimiter;
    o.decimalMark = fReading.decimalMark;
    o.encoding = fReading.encoding;
    for (const auto& [combo, setting] : RuleChoices())
        prices::optionFor(setting).choose(o, std::max(0, combo->currentIndex()));
    for (const auto& [edit, setting] : {std::pair{EdSaetze, prices::Setting::Pairs}, std::pair{EdEndung, prices::Setting::Endings}}) {
        // An empty field of endings asks for none.
        if (setting == prices::Setting::Endings && edit->text().trimmed().isEmpty())
            continue;
        if (const auto refused = prices::readValues(prices::optionFor(setting), {edit->text().toStdString()}, o))
            return QStringLiteral("%1: %2").arg(fromUtf8(prices::labelText(prices::optionFor(setting))), fromUtf8(refused->second));
    }
    o.replace = ChkErsetzen->isChecked();
    o.header = !ChkOhneKopfzeile->isChecked();
    return o;
}

std::optional<prices::Options> TDlgPreisliste::Options() const
{
    auto read = ReadChoices();
    if (auto* options = std::get_if<prices::Options>(&read))
        return std::move(*options);
    return std::nullopt;
}

QString TDlgPreisliste::Warnings() const
{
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
}

void TDlgPreisliste::Refresh()
{
    if (fFilling || !fOpened)
        return;
    const auto read = ReadChoices();
    BtnSpeichern->setEnabled(false);
    if (const QString* why = std::get_if<QString>(&read)) {
        fModel->clear();
        EdBefehl->clear();
        ShowMessage(*why);
        return;
    }
    const prices::Options* options = &std::get<prices::Options>(read);
    CbRunden->setEnabled(!options->rule.endings.empty());
    try {
        prices::Options reading = *options;
        reading.priceColumns.clear();
        reading.rateColumn.reset();
        const prices::Inspection found = prices::inspect(fBeginning, reading);
        ShowDetected(found.dialect);
        FillColumns(found.columns);
        if (!fPriceColumn)
            throw prices::Error("Bitte die Preisspalte wählen.");
        PriceRun run;
        run.options = *options;
        run.input = QFileInfo(fFile).absoluteFilePath().toStdString();
        EdBefehl->setText(fromUtf8(commandLineOf(run)));
        prices::Preview preview = prices::preview(fBeginning, fComplete, *options, kPreviewRows);
        QStringList warnings;
        for (const std::string& warning : preview.warnings)
            warnings << QStringLiteral("Achtung: ") + fromUtf8(warning);
        LabHinweis->setText(warnings.join(u'\n'));
        LabHinweis->setVisible(!warnings.isEmpty());
        fModel->show(std::move(preview));
        ShowMessage({});
        BtnSpeichern->setEnabled(!IsConverting());
    } catch (const prices::Conflict& e) {
        fModel->clear();
        // The fields involved, by their labels.
        QString message = fromUtf8(e.what());
        if (message.endsWith(u'.'))
            message.chop(1);
        for (std::size_t i = 0; i < e.settings.size(); ++i)
            message += (i == 0 ? QStringLiteral(" (Felder ") : QStringLiteral(" und ")) +
                       fromUtf8(prices::inQuotes(prices::labelText(prices::optionFor(e.settings[i]))));
        ShowMessage(message + QStringLiteral(")."));
    } catch (const prices::Error& e) {
        fModel->clear();
        ShowMessage(fromUtf8(e.what()));
    }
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
    fFilling = true;
    const auto done = qScopeGuard([this] { fFilling = false; });
    fColumns = columns;
    // The index of a chosen column among these; -1 where it is not among them.
    const auto indexOfColumn = [&](const std::optional<prices::Column>& c) {
        if (!c)
            return -1;
        if (c->number > 0)
            return c->number <= static_cast<int>(columns.size()) ? c->number - 1 : -1;
        const auto it = std::find(columns.begin(), columns.end(), c->name);
        return it == columns.end() ? -1 : static_cast<int>(it - columns.begin());
    };
    QStringList names;
    for (const std::string& c : columns)
        names << fromUtf8(c);
    CbSpalte->clear();
    CbSpalte->addItems(names);
    CbSpalte->setCurrentIndex(indexOfColumn(fPriceColumn));
    CbSatzspalte->clear();
    CbSatzspalte->addItem(QStringLiteral("keine"));
    CbSatzspalte->addItems(names);
    CbSatzspalte->setCurrentIndex(fRateColumn ? indexOfColumn(fRateColumn) + 1 : 0);
}

QString TDlgPreisliste::SuggestedOutput() const
{
    const QFileInfo in(fFile);
    const QString suffix = in.suffix().isEmpty() ? QString() : u'.' + in.suffix();
    return in.absoluteDir().filePath(in.completeBaseName() + QStringLiteral("-neu") + suffix);
}

void TDlgPreisliste::AskWhereToSave()
{
    auto* ask = new QFileDialog(this, QStringLiteral("Umgerechnete Preisliste speichern"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setAcceptMode(QFileDialog::AcceptSave);
    ask->setNameFilters({QStringLiteral("CSV- und Textdateien (*.csv *.txt)"), QStringLiteral("Alle Dateien (*)")});
    ask->setDirectory(QFileInfo(fFile).absolutePath());
    ask->selectFile(SuggestedOutput());
    kv::connectGuarded(ask, &QFileDialog::fileSelected, this, &TDlgPreisliste::SaveTo);
    ask->open();
}

bool TDlgPreisliste::IsConverting() const
{
    return fWorker != nullptr;
}

void TDlgPreisliste::SaveTo(const QString& output)
{
    if (IsConverting())
        return;
    const auto options = Options();
    if (!options || !options->converts()) {
        ShowMessage(QStringLiteral("Die Wahl ist unvollständig; so lässt sich nichts speichern."));
        return;
    }
    const QFileInfo target(output);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(fFile).canonicalFilePath()) {
        ShowMessage(QStringLiteral("Die Preisliste kann nicht über sich selbst gespeichert werden; bitte einen anderen "
                                   "Namen wählen."));
        return;
    }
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
    ShowMessage({});
    LabErgebnis->clear();
    BtnOrdner->hide();
    Fortschritt->setValue(0);
    SetConverting(true);
    fWorker->start();
    fProgressTimer->start();
}

void TDlgPreisliste::Cancel()
{
    if (fRun)
        fRun->cancel = true;
}

void TDlgPreisliste::reject()
{
    if (IsConverting())
        AskToCancel();
    else
        QDialog::reject();
}

void TDlgPreisliste::AskToCancel()
{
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
    BtnSpeichern->setEnabled(!converting && LabMeldung->isHidden());
    for (QWidget* choice : std::initializer_list<QWidget*>{BtnDatei, CbTrenner, CbDezimal, CbKodierung, CbSpalte, CbBetrag,
                                                           EdSaetze, CbSatzspalte, CbHalten, CbWeg, EdEndung, ChkErsetzen,
                                                           ChkOhneKopfzeile})
        choice->setEnabled(!converting);
    if (converting)
        BtnAbbrechen->setFocus();
}

void TDlgPreisliste::ConversionEnded()
{
    fProgressTimer->stop();
    fWorker->wait();
    fWorker->deleteLater();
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
        const std::size_t listed = std::min(s.failures.size(), kListedFailures);
        for (std::size_t i = 0; i < listed; ++i)
            text += u'\n' + failureText(s.failures[i]);
        if (s.failed() > listed)
            text += u'\n' + fromUtf8("\u2026 und " + prices::counted(s.failed() - listed, "weitere fehlerhafte Zeile", "weitere fehlerhafte Zeilen"));
        LabErgebnis->setText(text);
        if (saved) {
            BtnOrdner->show();
            BtnOrdner->setFocus();
        }
    } else if (run->cancelled) {
        LabErgebnis->setText(QStringLiteral("Abgebrochen: es wurde keine Datei gespeichert."));
    } else {
        LabErgebnis->setText(QStringLiteral("Nicht gespeichert: %1").arg(fromUtf8(run->error)));
    }
    emit Finished();
}

void TDlgPreisliste::OpenFolder()
{
    // As an address, so that the folder is opened and never run.
    const QString folder = QUrl::fromLocalFile(QFileInfo(fOutput).absolutePath()).toString();
    if (!kv::kvWinExec(folder.toStdString(), "", kv::SW_SHOW))
        ShowMessage(QStringLiteral("Der Ordner ließ sich nicht öffnen: kein Programm zum Öffnen gefunden (xdg-open)."));
}
