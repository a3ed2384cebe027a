// The price list dialog: its preview after each choice, the errors it shows and survives, and
// saving, which must give the bytes kvsolvarin-preise gives and leave nothing when cancelled.

#include "testing/CaseName.h"
#include "testing/QtPrinters.h"
#include "testing/RecordingLauncher.h"
#include "app/DlgPreisliste.h"
#include "app/tests/WindowFixture.h"
#include "pricelist/tests/Workbooks.h"
#include "tools/kvWinExec.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QGroupBox>
#include <QHeaderView>
#include <QMap>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives the whole file as bytes, and an empty array both for an empty file and for one that cannot
// be opened. Two missing files would therefore compare equal, so tests that compare two outputs
// also check that the dialog's own file exists.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the real kvsolvarin-preise with the words of `line` (split as a shell splits them, the
// program's name first) and then `more`; returns its standard error.
QString runCommandLine(const QString& line, const QStringList& more)
{
    // The words are split here and handed to QProcess as a list, with no shell between. A quoted
    // word such as 'Sale price' thus reaches the program as one argument with its blank.
    const auto words = kv::splitCommandLine(line.toStdString());
    EXPECT_GE(words.size(), 2u);
    // EXPECT lets the function go on after a failure, so front() is asked for only when there is a
    // word.
    EXPECT_EQ(words.empty() ? std::string() : words.front(), "kvsolvarin-preise");
    QStringList args;
    // Starts at 1, since word 0 is the program's name and QProcess takes the program separately.
    for (std::size_t i = 1; i < words.size(); ++i)
        args << QString::fromStdString(words[i]);
    QProcess cli;
    // KV_PRICES_CLI is a string literal from the build that tells which program to start. The
    // words of `more` come last, so an output path in them stands after everything the dialog
    // wrote.
    cli.start(QStringLiteral(KV_PRICES_CLI), args + more);
    EXPECT_TRUE(cli.waitForFinished(60000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // Exit codes 0 and 1 both pass, and anything above fails the test with the program's own error
    // text as explanation.
    EXPECT_LE(cli.exitCode(), 1) << err.toStdString();
    return err;
}

using kv::prices::fixtures::FixtureSheet;
using kv::prices::fixtures::WorkbookKind;

// A workbook of two sheets: a title whose name says a price, then the list, one of whose prices
// is a formula.
const std::vector<FixtureSheet> kWorkbook = {
    {"Hinweise", {{"Preisliste Juli"}}},
    {"Preise", {{"Artikel", "Preis", "Menge"}, {"Kaffee", "11.90", "10"}, {"Tee", "=5.95", "5"}, {"Zucker", "2.38", "2"}}},
};

// The dialog on a file of its own in a folder of its own.
class PriceDialog : public testing::Test {
protected:
    // Writes the sheets as a file of the given kind into the test's folder and returns its full
    // path. It checks with EXPECT because GoogleTest's ASSERT macros return without a value and so
    // cannot stand in a function that returns one.
    QString workbook(const char* name, WorkbookKind kind, const std::vector<FixtureSheet>& sheets)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(kv::prices::fixtures::writeWorkbook(path.toStdString(), kind, sheets));
        return path;
    }

    // Writes the bytes as they are, so the encoding and line ends of a list are the test's choice.
    // Opening with WriteOnly empties a file of the same name first. The QFile closes when the
    // function returns, so the bytes are on disk before the dialog reads the path.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Puts the bytes into liste.csv and shows a new dialog on it with the default rates. A second
    // call in the same test overwrites the file, and replaces the earlier dialog once the new one
    // is built. Tests that build the dialog themselves without show() have to ask isHidden()
    // instead of isVisible().
    void open(const QByteArray& bytes)
    {
        dialog = std::make_unique<TDlgPreisliste>(write("liste.csv", bytes), kv::kDefaultRates);
        dialog->show();
    }

    template <class T>
    T* child(const char* name) const
    {
        // Searches the whole tree below the dialog by object name and type. The result is null
        // where nothing matches, which ClosingWhileSaving uses to see that the question has gone.
        return dialog->findChild<T*>(QLatin1String(name));
    }
    // Asked of the view at each call and never kept, so a test goes on working if the dialog gives
    // its view another model.
    QAbstractItemModel* model() const { return child<QTableView>("TabVorschau")->model(); }
    // The preview's cell in `row` (0 the first data row) under the header `column`.
    QString cell(int row, const QString& column) const
    {
        // Compares the whole header and takes the leftmost match. "Preis" therefore does not find
        // "Preis (bisher)", the column beside it when cells are replaced.
        for (int c = 0; c < model()->columnCount(); ++c)
            if (model()->headerData(c, Qt::Horizontal).toString() == column)
                return model()->index(row, c).data().toString();
        // An empty cell is a result some tests expect, so a missing column must not look like one.
        // This text names the column in the failure.
        return QStringLiteral("(keine Spalte %1)").arg(column);
    }
    void choose(const char* combo, const QString& text)
    {
        // Selects an entry by its exact text. setCurrentIndex() emits currentIndexChanged but not
        // activated, so the dialog does not see a user's pick here; pick() is for tests where that
        // matters.
        auto* box = child<QComboBox>(combo);
        const int i = box->findText(text);
        // A missing entry is a fatal failure that leaves this helper only; the calling test runs
        // on with the old choice.
        ASSERT_GE(i, 0) << combo << ": " << text.toStdString();
        box->setCurrentIndex(i);
    }
    QTableWidget* columns() const { return child<QTableWidget>("TabSpalten"); }
    // The row of `column` in the list of columns, -1 where it has none.
    int columnRow(const QString& column) const
    {
        for (int row = 0; row < columns()->rowCount(); ++row)
            if (columns()->item(row, 0)->text() == column)
                return row;
        return -1;
    }
    // Ticks `column` as the only price column; `kind` is an entry of what it holds.
    void onlyPrice(const QString& column, const char* kind = nullptr)
    {
        // Checked first because the row is used below as an index for cellWidget().
        ASSERT_GE(columnRow(column), 0) << column.toStdString();
        // Sets every row, so a column ticked by detection is unticked. The rows change one after
        // another, and in between there may be no ticked column or two; only the state after the
        // loop counts.
        for (int row = 0; row < columns()->rowCount(); ++row)
            columns()->item(row, 0)->setCheckState(row == columnRow(column) ? Qt::Checked : Qt::Unchecked);
        if (kind) {
            // What a column holds is a combo box set into the table's second column as a cell
            // widget. Without `kind` the dialog's own finding for that column stays.
            auto* box = qobject_cast<QComboBox*>(columns()->cellWidget(columnRow(column), 1));
            ASSERT_NE(box, nullptr);
            ASSERT_GE(box->findText(QString::fromUtf8(kind)), 0) << kind;
            box->setCurrentIndex(box->findText(QString::fromUtf8(kind)));
        }
    }
    // The columns ticked, in the order of the heading.
    QStringList ticked() const
    {
        // Reads the check states from the table row by row, so right after opening a list it gives
        // what the dialog detected by itself.
        QStringList names;
        for (int row = 0; row < columns()->rowCount(); ++row)
            if (columns()->item(row, 0)->checkState() == Qt::Checked)
                names << columns()->item(row, 0)->text();
        return names;
    }
    // Gives the rate name `label` (as the rate column holds it) the rate `rate`.
    void nameRate(const QString& label, const QString& rate)
    {
        auto* names = child<QTableWidget>("TabSatznamen");
        // Rows are matched by the label kept under Qt::UserRole, not by the text displayed. That
        // way the empty label can be named too, as in the WooCommerce export, where some rows have
        // no tax class.
        for (int row = 0; row < names->rowCount(); ++row)
            if (names->item(row, 0)->data(Qt::UserRole).toString() == label) {
                // Changing the item's text stands in for typing into the cell. The first matching
                // row ends the search, and a label without a row is reported as a failure below.
                names->item(row, 1)->setText(rate);
                return;
            }
        ADD_FAILURE() << "no rate name " << label.toStdString();
    }
    QStringList rateNames() const
    {
        auto* names = child<QTableWidget>("TabSatznamen");
        QStringList labels;
        for (int row = 0; row < names->rowCount(); ++row)
            labels << names->item(row, 0)->data(Qt::UserRole).toString();
        return labels;
    }
    // Waits for the check of the whole list and returns what it says.
    QString checked()
    {
        // The spy exists before the summary is looked at, so no signal can fall between the two. A
        // check that has already ended will not signal again, so waiting is right only while the
        // summary is empty.
        QSignalSpy done(dialog.get(), &TDlgPreisliste::Checked);
        if (dialog->CheckSummary().isEmpty()) {
            EXPECT_TRUE(done.wait(60000));
        }
        return dialog->CheckSummary();
    }
    // Picks an entry as the user does, which marks it as chosen over what was detected.
    void pick(const char* combo, int index)
    {
        auto* box = child<QComboBox>(combo);
        box->setCurrentIndex(index);
        // Qt emits activated only for a user's action, so it is emitted by hand after the index
        // has changed. The order matters: a slot for activated must already find the new entry as
        // the current one.
        emit box->activated(index);
    }
    QString message() const { return dialog->Message(); }

    // Saves to `name` in the folder and waits for the end.
    QString save(const char* name)
    {
        // wait() looks for a signal that comes after it is called. This helper therefore suits
        // only saves that really start and end later through the event loop. Where SaveTo()
        // refuses at once, as over the input, the tests call it directly. The path is returned
        // whether or not a file was written.
        const QString out = dir.filePath(QString::fromLatin1(name));
        QSignalSpy finished(dialog.get(), &TDlgPreisliste::Finished);
        dialog->SaveTo(out);
        EXPECT_TRUE(finished.wait(60000));
        return out;
    }

    // Declared before the dialog and so destroyed after it: the dialog is gone before the folder
    // and its files are removed.
    QTemporaryDir dir;
    std::unique_ptr<TDlgPreisliste> dialog;
};

// One list, the full set of choices made on it and one cell expected in the preview. Texts are
// UTF-8 and converted when used, except `list`, whose bytes go to the file unchanged because its
// encoding can be what the case is about.
struct PreviewCase {
    const char* name;
    const char* list;
    const char* column;
    const char* betrag;  // an entry of what the price column holds
    const char* halten;
    // As typed into the field: old and new rate with a slash, pairs separated by commas, as in
    // "19/16,7/5".
    const char* pairs;
    // An entry of the rate column box, where "keine" stands for none.
    const char* rateColumn;
    // Price endings as typed; an empty text asks for none.
    const char* endings;
    const char* runden;
    // True puts the new values into the price and rate cells themselves, so `header` is then the
    // list's own column name. False looks for them in added columns such as "Brutto neu".
    bool replace;
    // The cell of the first data row under `header`, computed by hand.
    const char* header;
    const char* want;
};

// These must match the entries of the dialog's boxes letter for letter, since the helpers look
// them up by their text.
constexpr const char* kGross = "Bruttopreise";
constexpr const char* kNet = "Nettopreise";
constexpr const char* kKeepNet = "Nettobetrag halten (Bruttopreis ändert sich)";
constexpr const char* kKeepGross = "Bruttopreis halten";

// Differenz is the new gross less the old one: 9.73 - 9.99 = -0.26, and 11.60 - 11.90 = -0.30 for
// the net column. With a rate of 7 in the row, 10.70 / 1.07 = 10.00, 5 % of it is 0.50, so 10.50;
// with 19/16 the result would differ, which shows that the row chose the pair.
const PreviewCase kPreviewCases[] = {
    // 9.99 / 1.19 = 8.395 -> 8.39 net, 8.39 * 0.16 = 1.3424 -> 1.34, gross 9.73.
    {"GrossKeepsNet", "Nr;Preis\n1;9,99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "", "abrunden", false, "Brutto neu", "9,73"},
    {"GrossKeepsNetVat", "Nr;Preis\n1;9,99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "", "abrunden", false, "MwSt. neu", "1,34"},
    {"GrossDifference", "Nr;Preis\n1;9,99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "", "abrunden", false, "Differenz", "-0,26"},
    // A net 10.00: 16 % is 1.60, gross 11.60 against 11.90 before.
    {"NetColumn", "Nr;Netto\n1;10,00\n", "Netto", kNet, kKeepNet, "19/16", "keine", "", "abrunden", false, "Differenz", "-0,30"},
    // 9.99 kept: net 9.99 / 1.16 = 8.612 -> 8.61.
    {"KeepGross", "Nr;Preis\n1;9,99\n", "Preis", kGross, kKeepGross, "19/16", "keine", "", "abrunden", false, "Netto neu", "8,61"},
    // 9.73 down to the ending 99 is 8.99, up 9.99.
    {"EndingDown", "Nr;Preis\n1;9,99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "99", "abrunden", false, "Brutto neu", "8,99"},
    {"EndingUp", "Nr;Preis\n1;9,99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "99", "aufrunden", false, "Brutto neu", "9,99"},
    {"Replace", "Nr;Preis\n1;9,99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "", "abrunden", true, "Preis", "9,73"},
    // The row's rate picks the pair: 10.70 at 7 % is 10.00 net, 10.50 at 5 %.
    {"RateColumnPicksPair", "Nr;Preis;Satz\n1;10,70;7\n", "Preis", kGross, kKeepNet, "19/16,7/5", "Satz", "", "abrunden", false, "Brutto neu", "10,50"},
    {"RateReplaced", "Nr;Preis;Satz\n1;10,70;7\n", "Preis", kGross, kKeepNet, "19/16,7/5", "Satz", "", "abrunden", true, "Satz", "5"},
    // Detected: comma-separated with decimal points.
    {"CommaSeparatedPoints", "Nr,Preis\n1,9.99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "", "abrunden", false, "Brutto neu", "9.73"},
    // Windows-1252: the cells are shown as text.
    {"Windows1252", "Nr;Bezeichnung;Preis\n1;K\xe4se;9,99\n", "Preis", kGross, kKeepNet, "19/16", "keine", "", "abrunden", false, "Bezeichnung", "Käse"},
};

// Joins the dialog helpers with GetParam(), so a TEST_P can use both. The other parameterized
// suites here are built the same way.
class PreviewChoices : public PriceDialog, public testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewChoices, ShowTheNewCells)
{
    const PreviewCase& c = GetParam();
    open(c.list);
    onlyPrice(QString::fromUtf8(c.column), c.betrag);
    choose("CbHalten", QString::fromUtf8(c.halten));
    child<QLineEdit>("EdSaetze")->setText(QString::fromUtf8(c.pairs));
    choose("CbSatzspalte", QString::fromUtf8(c.rateColumn));
    child<QLineEdit>("EdEndung")->setText(QString::fromUtf8(c.endings));
    choose("CbRunden", QString::fromUtf8(c.runden));
    child<QCheckBox>("ChkErsetzen")->setChecked(c.replace);
    // Looked at only after the last choice. On the way the choices can contradict each other: two
    // pairs are typed before the rate column is chosen, and two pairs without such a column are
    // themselves an error.
    EXPECT_EQ(message(), "");
    // Fatal, because the cell is read from row 0 next.
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(cell(0, QString::fromUtf8(c.header)), QString::fromUtf8(c.want));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewChoices, testing::ValuesIn(kPreviewCases), CaseName());

TEST_F(PriceDialog, PreselectsTheLikelyPriceColumnAndTheWindowsPair)
{
    const QString file = write("liste.csv", "Artikel;Bezeichnung;VK brutto\n1;Tee;4,49\n");
    // Built without any choice by the test, so the ticked column is purely what the dialog found
    // in the heading. The rates passed in differ from the default to show that they, and not a
    // fixed pair, fill the field.
    dialog = std::make_unique<TDlgPreisliste>(file, *kv::parseRates("7/5"));
    EXPECT_EQ(ticked(), QStringList{"VK brutto"});
    EXPECT_EQ(child<QLineEdit>("EdSaetze")->text(), "7/5");
    // 4.49 / 1.07 = 4.196 -> 4.20 net, 5 % of it 0.21.
    EXPECT_EQ(cell(0, "Brutto neu"), "4,41");
}

TEST_F(PriceDialog, MarksFailedRowsAndNewColumns)
{
    open("Nr;Preis\n1;auf Anfrage\n2;1,19\n");
    onlyPrice("Preis");
    ASSERT_EQ(model()->rowCount(), 2) << message().toStdString();
    // The reason of a failed row hangs on its first cell, not just on the price cell, and the
    // background marks it as well. A converted row has no tooltip at all.
    EXPECT_TRUE(model()->index(0, 0).data(Qt::ToolTipRole).toString().contains("Betrag nicht lesbar"));
    EXPECT_TRUE(model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model()->index(1, 0).data(Qt::ToolTipRole).isValid());
    // The added columns stand right after the price and read right-aligned.
    EXPECT_EQ(model()->headerData(2, Qt::Horizontal).toString(), "Satz neu");
    // Columns 0 and 1 are the list's own, the added ones begin at 2, so 4 is one of the new
    // columns. The flag is tested with & because an alignment usually also holds a vertical part.
    EXPECT_TRUE(model()->index(1, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_FALSE(model()->index(1, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // The vertical header counts the file's lines.
    EXPECT_EQ(model()->headerData(1, Qt::Vertical).toInt(), 3);
}

TEST_F(PriceDialog, PreviewsOnlyTheFirstRows)
{
    // The list must be longer than kPreviewRows, or the row count would say nothing about the
    // limit. If the limit is ever raised to 500 or more, this list has to grow with it.
    QByteArray list = "Nr;Preis\n";
    for (int i = 0; i < 500; ++i)
        list += QByteArray::number(i) + ";1,19\n";
    open(list);
    onlyPrice("Preis");
    EXPECT_EQ(model()->rowCount(), static_cast<int>(TDlgPreisliste::kPreviewRows));
}

// A file that cannot be taken as a list, and a part of the message expected for it. The message is
// searched with contains(), so a path or other words may stand around it.
struct ErrorCase {
    const char* name;
    const char* list;  // nullptr: no such file
    const char* message;
};

// A list with a NUL byte, which no text file holds.
constexpr char kNotText[] = "Nr;Preis\n1;\0\n";

const ErrorCase kErrorCases[] = {
    {"Missing", nullptr, "lässt sich nicht lesen: Datei oder Ordner nicht gefunden"},
    {"Empty", "", "leer"},
    {"QuoteNeverClosed", "Nr;\"Preis\n1;9,99\n", "nie geschlossen"},
    {"NotText", kNotText, "keine Textdatei"},
    // Known as workbooks by their first bytes, whatever their name.
    {"OldExcelWorkbook", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 Rest", "im alten Format (.xls)"},
    {"BrokenZip", "PK\x03\x04 abgeschnitten", "kein lesbares ZIP-Archiv"},
};

// Each case opens a bad file first and then a good one in the same dialog.
class PriceDialogErrors : public PriceDialog, public testing::WithParamInterface<ErrorCase> {};

TEST_P(PriceDialogErrors, AreSaidAndTheDialogStaysUsable)
{
    const ErrorCase& c = GetParam();
    // A QByteArray built from a pointer and -1 measures up to the first NUL. kNotText has one
    // inside, so its length is given: the array has 14 bytes, less the terminator 13, where
    // measuring would stop after 11 and lose the very byte the case needs. Comparing pointers is
    // enough, as the table holds the address of that array.
    const QString bad = c.list ? write("falsch.csv", QByteArray(c.list, c.list == kNotText ? sizeof kNotText - 1 : -1))
                               : dir.filePath("fehlt.csv");
    dialog = std::make_unique<TDlgPreisliste>(bad, kv::kDefaultRates);
    EXPECT_TRUE(message().contains(QString::fromUtf8(c.message))) << message().toStdString();
    // The preview must have a model even when no list could be read, and it is empty.
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_FALSE(child<QPushButton>("BtnSpeichern")->isEnabled());
    // A good file opened in the same dialog must clear the message, fill the preview and let the
    // user save again. 9,73 is 9,99 converted from 19 to 16 %.
    dialog->OpenFile(write("gut.csv", "Nr;Preis\n1;9,99\n"));
    EXPECT_EQ(message(), "");
    EXPECT_EQ(cell(0, "Brutto neu"), "9,73");
    EXPECT_TRUE(child<QPushButton>("BtnSpeichern")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, PriceDialogErrors, testing::ValuesIn(kErrorCases), CaseName());

TEST_F(PriceDialog, ColumnThatVanishesUnderAnotherDelimiterIsSaid)
{
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    // With commas the heading is the single cell "Nr;Preis", so the column chosen before no longer
    // exists. The command line still shows the delimiter picked.
    pick("CbTrenner", 1);  // a comma
    EXPECT_TRUE(message().contains("nicht gefunden")) << message().toStdString();
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_TRUE(child<QLineEdit>("EdBefehl")->text().contains("--trenner ,"));
    // Entry 0 returns to the detected delimiter. The price column chosen before is found again
    // without being chosen anew.
    pick("CbTrenner", 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(cell(0, "Brutto neu"), "9,73");
}

TEST_F(PriceDialog, UnreadableChoicesAreSaid)
{
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    // A pair whose new rate is still missing cannot be read, so saving is blocked.
    child<QLineEdit>("EdSaetze")->setText("19/");
    EXPECT_FALSE(message().isEmpty());
    EXPECT_FALSE(child<QPushButton>("BtnSpeichern")->isEnabled());
    child<QLineEdit>("EdSaetze")->setText("19/16");
    // Endings while the gross is kept contradict each other.
    child<QLineEdit>("EdEndung")->setText("99");
    // An ending changes the last digits of the gross price, which cannot happen while that price
    // is to be kept. Going back to keeping the net removes the contradiction, and the message goes
    // with it.
    choose("CbHalten", kKeepGross);
    EXPECT_TRUE(message().contains("Preisendungen")) << message().toStdString();
    choose("CbHalten", kKeepNet);
    EXPECT_EQ(message(), "");
}

// An entry of the decimal mark box, the character it must set in the options and the words it must
// add to the command line.
struct MarkCase {
    const char* name;
    const char* item;
    char mark;
    const char* word;
};

const MarkCase kMarkCases[] = {
    {"Point", "Punkt .", '.', "--dezimal ."},
    {"Comma", "Komma ,", ',', "--dezimal ,"},
};

class ChosenDecimalMark : public PriceDialog, public testing::WithParamInterface<MarkCase> {};

// The mark the user picks over the detected one reaches the conversion and its command line.
TEST_P(ChosenDecimalMark, IsPassedOnAndShown)
{
    const MarkCase& c = GetParam();
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    // pick() and not choose(), because the list has decimal commas already. In the Comma case the
    // entry agrees with what was detected, and yet a mark picked by the user must be written out.
    pick("CbDezimal", child<QComboBox>("CbDezimal")->findText(QString::fromUtf8(c.item)));
    // Options() is empty while the choices do not make a valid conversion, so it is checked before
    // it is dereferenced.
    ASSERT_TRUE(dialog->Options());
    EXPECT_EQ(dialog->Options()->decimalMark, c.mark);
    EXPECT_TRUE(child<QLineEdit>("EdBefehl")->text().contains(QString::fromUtf8(c.word)))
        << child<QLineEdit>("EdBefehl")->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChosenDecimalMark, testing::ValuesIn(kMarkCases), CaseName());

// An entry of the rounding box with the direction it stands for. A null `word` means the command
// line must not mention rounding. The blank at the end of the others makes sure the value is a
// whole word, followed by another.
struct RoundingCase {
    const char* name;
    const char* item;
    kv::prices::Rounding rounding;
    // In the command line; the default is not written.
    const char* word;
};

const RoundingCase kRoundingCases[] = {
    {"Down", "abrunden", kv::prices::Rounding::Down, nullptr},
    {"Up", "aufrunden", kv::prices::Rounding::Up, "--runden auf "},
    {"Nearest", "zur nächsten", kv::prices::Rounding::Nearest, "--runden naechst "},
};

class RoundingItems : public PriceDialog, public testing::WithParamInterface<RoundingCase> {};

TEST_P(RoundingItems, MapToTheirDirection)
{
    const RoundingCase& c = GetParam();
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    // Gives the rounding an ending to round to.
    child<QLineEdit>("EdEndung")->setText("99");
    choose("CbRunden", QString::fromUtf8(c.item));
    ASSERT_TRUE(dialog->Options());
    EXPECT_EQ(dialog->Options()->rule.rounding, c.rounding);
    const QString line = child<QLineEdit>("EdBefehl")->text();
    if (c.word)
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.word))) << line.toStdString();
    else
        EXPECT_FALSE(line.contains("--runden")) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundingItems, testing::ValuesIn(kRoundingCases), CaseName());

TEST_F(PriceDialog, EndingFiveKeepsItsZeroInTheCommandLine)
{
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    // Typed with two digits, and the zero must not be lost on the way to the command line. The
    // blank after 05 in the expected text shows that nothing is attached to it.
    child<QLineEdit>("EdEndung")->setText("05");
    EXPECT_TRUE(child<QLineEdit>("EdBefehl")->text().contains("--endung 05 ")) << child<QLineEdit>("EdBefehl")->text().toStdString();
}

// Three fields that together make an invalid choice, and the part of the message that must name
// the fields concerned.
struct MessageCase {
    const char* name;
    const char* pairs;
    const char* endings;
    const char* halten;
    // The message names the fields by their labels.
    const char* want;
};

const MessageCase kMessageCases[] = {
    {"EndingsWhileTheGrossIsKept", "19/16", "99", kKeepGross, "(Felder „Endungen“ und „Halten“)"},
    {"TwoPairsWithoutARateColumn", "19/16,7/5", "", kKeepNet, "(Felder „Satzpaare (alt/neu)“ und „Satzspalte“)"},
    {"AmbiguousPairs", "19/16,7", "", kKeepNet, "Satzpaare (alt/neu): „19/16,7“ ist mehrdeutig"},
    {"EqualRates", "19/19", "", kKeepNet, "Satzpaare (alt/neu): „19/19“ ändert den Satz nicht"},
    {"UnreadableEnding", "19/16", "999", kKeepNet, "Endungen: \u201E999\u201C ist keine Liste von Endungen"},
};

class DialogMessages : public PriceDialog, public testing::WithParamInterface<MessageCase> {};

// The dialog speaks of its own fields, never of the command line's options.
TEST_P(DialogMessages, NameFieldsNotOptions)
{
    const MessageCase& c = GetParam();
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    // The three fields are set one after another and only the last message is read, so what is
    // said in between does not matter. All three are set in each case, an empty ending included,
    // so that no case leans on a default.
    child<QLineEdit>("EdSaetze")->setText(QString::fromUtf8(c.pairs));
    child<QLineEdit>("EdEndung")->setText(QString::fromUtf8(c.endings));
    choose("CbHalten", QString::fromUtf8(c.halten));
    EXPECT_TRUE(message().contains(QString::fromUtf8(c.want))) << message().toStdString();
    // Options of the command line begin with two hyphens, so their absence shows that none is
    // mentioned.
    EXPECT_FALSE(message().contains("--")) << message().toStdString();
    EXPECT_FALSE(child<QPushButton>("BtnSpeichern")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogMessages, testing::ValuesIn(kMessageCases), CaseName());

TEST_F(PriceDialog, ListWithoutHeaderTakesColumnsByNumber)
{
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    // Preis is the second column and numbers count from 1, hence 2 in the options and in the
    // command line.
    child<QCheckBox>("ChkOhneKopfzeile")->setChecked(true);
    ASSERT_TRUE(dialog->Options());
    EXPECT_FALSE(dialog->Options()->header);
    // The column chosen by its name goes on by its number.
    EXPECT_EQ(dialog->Options()->priceColumns.front().number, 2);
    EXPECT_TRUE(child<QLineEdit>("EdBefehl")->text().contains("--spalte 2 --ohne-kopfzeile ")) << child<QLineEdit>("EdBefehl")->text().toStdString();
}

// A list to be saved by the dialog and by the program. It is a QByteArray and not a pointer
// because the UTF-16 list contains zero bytes, at which a plain string would end.
struct SaveCase {
    const char* name;
    QByteArray list;
    const char* column;
    bool replace;
};

// Encodes text as UTF-16 with the low byte first, after a byte order mark. The letter N, U+004E,
// becomes 4E 00. The loop goes over UTF-16 units, so a character made of two of them would be
// written as both.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xff);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// The lists mix what both ways of saving must treat alike: failed and empty prices, a blank line,
// a quoted amount with a thousands point, both kinds of line end and several encodings. One
// literal is split before its "e" because a hexadecimal escape takes every hex digit that follows
// and would swallow the letter.
const SaveCase kSaveCases[] = {
    {"Semicolons", "Nr;Preis;Satz\n1;9,99;19\n2;auf Anfrage;19\n3;;19\n\n4;\"1.234,56\";19\n", "Preis", false},
    {"Replaced", "Nr;Preis\r\n1;9,99\r\n2;0,01\r\n", "Preis", true},
    {"Windows1252", "Nr;Bezeichnung;Preis\n1;K\xe4se;9,99\n2;Gr\xfc\xdf" "e;1,00\n", "Preis", false},
    {"Utf16WithBom", utf16le(QStringLiteral("Nr\tPreis\n1\t9,99\n2\t12,50\n")), "Preis", false},
};

class SavedLikeTheCommandLine : public PriceDialog, public testing::WithParamInterface<SaveCase> {};

TEST_P(SavedLikeTheCommandLine, ByteForByte)
{
    const SaveCase& c = GetParam();
    open(c.list);
    onlyPrice(c.column);
    child<QCheckBox>("ChkErsetzen")->setChecked(c.replace);
    const QString ours = save("dialog.csv");
    // On failure the dialog's result text tells why there is no file.
    ASSERT_TRUE(QFile::exists(ours)) << child<QLabel>("LabErgebnis")->text().toStdString();
    EXPECT_TRUE(child<QLabel>("LabErgebnis")->text().contains("umgerechnet"));

    // The command line the dialog shows, run by the real program.
    const QString theirs = dir.filePath("cli.csv");
    // The field's text already holds the program, the options and the input; only the output path
    // is added. It differs from the dialog's own, so both files exist for the comparison.
    runCommandLine(child<QLineEdit>("EdBefehl")->text(), {theirs});
    EXPECT_EQ(contents(ours), contents(theirs));
    // contents() is empty for an unreadable file, so equality alone would not prove that anything
    // was written.
    EXPECT_FALSE(contents(ours).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedLikeTheCommandLine, testing::ValuesIn(kSaveCases), CaseName());

TEST_F(PriceDialog, SummaryListsTheFirstFailedLines)
{
    open("Nr;Preis\n1;9,99\n2;frei\n3;\n");
    onlyPrice("Preis");
    save("neu.csv");
    const QString summary = child<QLabel>("LabErgebnis")->text();
    EXPECT_TRUE(summary.contains("1 Zeile umgerechnet, 1 übersprungen (1 Preis leer), 1 fehlerhaft (1 Betrag nicht lesbar)")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Zeile 3: Betrag nicht lesbar")) << summary.toStdString();
}

// Many blocks, so that a conversion is still running when the test acts on it.
QByteArray longList()
{
    // Each row has 16 bytes, so 24 << 20 bytes (24 MiB) take about 1.57 million rows. The size is
    // what matters here, not the content: with a shorter list the conversion could be over before
    // a test cancels or closes.
    QByteArray list = "Nr;Preis\n";
    const QByteArray row = "123456;1.234,56\n";
    list.reserve(24 << 20);
    while (list.size() < (24 << 20))
        list += row;
    return list;
}

TEST_F(PriceDialog, ShowsTheDecimalMarkThePricesDecided)
{
    // Semicolons, yet decimal points, as Shopware writes its export.
    open("id;price_net;price_gross\na1;8.39;9.98\na2;2.79;2.99\n");
    // The expected index is looked up through the setting itself, with options that have just this
    // mark set, so the test does not depend on the order of the box's entries. The lambda is
    // called on the spot to build those options.
    EXPECT_EQ(child<QComboBox>("CbDezimal")->currentIndex(), kv::prices::optionFor(kv::prices::Setting::DecimalMark).index([] {
        kv::prices::Options o;
        o.decimalMark = '.';
        return o;
    }()));
    open("id;price_net;price_gross\na1;8,39;9,98\na2;2,79;2,99\n");
    EXPECT_EQ(child<QComboBox>("CbDezimal")->currentIndex(), kv::prices::optionFor(kv::prices::Setting::DecimalMark).index([] {
        kv::prices::Options o;
        o.decimalMark = ',';
        return o;
    }()));
}

TEST_F(PriceDialog, FitsItsScreenAndGrowsForNoMessageNorResult)
{
    // Wide, and with a failed row in every other line: a long result after saving.
    QByteArray list = "Nr;Artikel;Kurztext;Langtext;Kategorie;Marke;Farbe;Größe;Gewicht;EAN;Lager;Preis;Bild;Tags;Aktiv\n";
    // Even numbers get "frei" and odd ones a price, so 30 of the 60 rows fail. The 15 columns with
    // long names would push a dialog wider if it followed its content.
    for (int i = 0; i < 60; ++i)
        list += "1;Kaffee;Bohnen;Bohnen, ganz;Lebensmittel;Marke;braun;500 g;0,5;4000000000001;12;" +
                QByteArray(i % 2 ? "9,99" : "frei") + ";kaffee.jpg;;1\n";
    open(list);
    // Lets pending layout and show events run, so that the sizes read next are the final ones.
    QCoreApplication::processEvents();
    const QRect free = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->width(), free.width());
    EXPECT_LE(dialog->height(), free.height());
    const QSize size = dialog->size();

    child<QLineEdit>("EdSaetze")->setText("19/16,7/");
    QCoreApplication::processEvents();
    auto* message = child<QLabel>("LabMeldung");
    ASSERT_TRUE(message->isVisible());
    // isVisible() stays true for a label that is scrolled or clipped out of sight; an empty
    // visible region reveals that.
    EXPECT_FALSE(message->visibleRegion().isEmpty()) << "the message is out of view";
    EXPECT_EQ(dialog->size(), size);

    child<QLineEdit>("EdSaetze")->setText("19/16");
    save("neu.csv");
    QCoreApplication::processEvents();
    // Makes sure the result really is long; with a short text the unchanged size would prove
    // nothing.
    EXPECT_GT(child<QLabel>("LabErgebnis")->text().count(u'\n'), 6);
    EXPECT_FALSE(child<QLabel>("LabErgebnis")->visibleRegion().isEmpty());
    EXPECT_EQ(dialog->size(), size);
}

TEST_F(PriceDialog, ChoicesMessagesProgressAndResultAreSaid)
{
    open(longList());
    onlyPrice("Preis");
    // Made after the list is open, so what was said while opening is not in the record.
    Announcements heard(dialog.get());
    // A combo box's value is its description, and a value chosen is said.
    auto* keep = child<QComboBox>("CbHalten");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(keep)->text(QAccessible::Description), keep->currentText());
    keep->setFocus();
    // Changed by key and not by index, since it is the user's own change that has to be spoken.
    QTest::keyClick(keep, Qt::Key_Down);
    ASSERT_EQ(keep->currentIndex(), 1);
    EXPECT_TRUE(heard.heard().contains(keep->currentText())) << heard.heard().join(" | ").toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(keep)->text(QAccessible::Description), keep->currentText());
    // Back to the first entry, so the save below runs with the choice the list started with.
    QTest::keyClick(keep, Qt::Key_Up);

    child<QLineEdit>("EdSaetze")->setText("19/16,7/");
    // Text set by the program is not typing, so its message is expected at once. The pause while
    // typing has a test of its own.
    EXPECT_TRUE(heard.heard().contains(dialog->Message())) << heard.heard().join(" | ").toStdString();
    child<QLineEdit>("EdSaetze")->setText("19/16");

    save("neu.csv");
    const QString result = child<QLabel>("LabErgebnis")->text();
    ASSERT_TRUE(result.startsWith("Gespeichert in")) << result.toStdString();
    EXPECT_EQ(heard.heard().last(), result);
    // The save of 24 MB takes long enough for its quarters to be said, in order, each once.
    const QStringList quarters = heard.heard().filter(" % gespeichert");
    EXPECT_FALSE(quarters.isEmpty());
    // The first word of each announcement is its number. Each must be greater than the one before,
    // which rules out both a wrong order and a repetition. How many quarters are heard is left
    // open, as it depends on the speed of the machine.
    for (qsizetype i = 1; i < quarters.size(); ++i)
        EXPECT_LT(quarters[i - 1].section(u' ', 0, 0).toInt(), quarters[i].section(u' ', 0, 0).toInt()) << quarters.join(", ").toStdString();
}

// Typing "19/16,7/5" passes through texts that are no pairs yet; they are shown at once but
// said only when the typing pauses, and a message said is not said again.
TEST_F(PriceDialog, MessagesWhileTypingAreSaidAfterAPause)
{
    open("Nr;Preis;MwSt\n1;9,99;19\n");
    onlyPrice("Preis");
    // A widget has the keyboard focus only in the active window, so without this hasFocus() below
    // could fail.
    QApplication::setActiveWindow(dialog.get());
    auto* pairs = child<QLineEdit>("EdSaetze");
    pairs->setFocus();
    ASSERT_TRUE(pairs->hasFocus());
    // Emptied before the recording starts, so that a message about the empty field is not counted.
    pairs->clear();
    Announcements heard(dialog.get());
    QTest::keyClicks(pairs, "19/16,7");
    EXPECT_FALSE(message().isEmpty());
    // The message is on the screen but not yet spoken. Nothing in between runs the event loop for
    // long, so a timer started by the typing has not run out.
    EXPECT_TRUE(heard.heard().filter("Satzpaare").isEmpty()) << heard.heard().join(" | ").toStdString();
    QTest::keyClicks(pairs, "/5");
    EXPECT_EQ(message(), "");
    // Leaves "19/16,7/", which is no pair again. This time the typing stops, so the message is
    // spoken after the pause, and once.
    QTest::keyClick(pairs, Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!heard.heard().filter("Satzpaare").isEmpty(), 5000);
    EXPECT_EQ(heard.heard().filter("Satzpaare"), QStringList{message()});
    // The blank changes the text but not what is wrong with it. The wait gives a repetition time
    // to turn up before the count is checked.
    QTest::keyClick(pairs, Qt::Key_Space);
    QTest::qWait(1500);
    EXPECT_EQ(heard.heard().filter("Satzpaare").size(), 1) << heard.heard().join(" | ").toStdString();
}

TEST_F(PriceDialog, NothingIsSavedWhenNoRowWasConverted)
{
    open("Nr;Preis\n1;frei\n2;auf Anfrage\n");
    onlyPrice("Preis");
    // Both rows fail, yet the conversion runs and ends normally, so Finished comes and save() can
    // wait for it. The result says why there is no file, and the button for the folder stays away.
    save("neu.csv");
    const QString summary = child<QLabel>("LabErgebnis")->text();
    EXPECT_TRUE(summary.startsWith("Nichts umgerechnet, nichts gespeichert: Keine Zeile ließ sich lesen.\n0 Zeilen umgerechnet"))
        << summary.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("neu.csv")));
    EXPECT_TRUE(child<QPushButton>("BtnOrdner")->isHidden());
}

TEST_F(PriceDialog, SummaryCountsTheFailedLinesItDoesNotList)
{
    std::string list = "Nr;Preis\n1;1,19\n";
    for (int i = 2; i <= 8; ++i)
        list += std::to_string(i) + ";frei\n";
    open(QByteArray::fromStdString(list));
    onlyPrice("Preis");
    save("neu.csv");
    const QString summary = child<QLabel>("LabErgebnis")->text();
    // Seven failed rows: five listed, the last of them line 7, and two counted.
    EXPECT_TRUE(summary.contains("Zeile 7: Betrag nicht lesbar")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("Zeile 8: Betrag nicht lesbar")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("\u2026 und 2 weitere fehlerhafte Zeilen")) << summary.toStdString();
}

TEST_F(PriceDialog, WarnsOfAnUnusedRateColumnBeforeSaving)
{
    open("Art;Preis;MwSt\nWein;9,99;19\nBrot;2,99;7\n");
    choose("CbSatzspalte", "keine");
    EXPECT_TRUE(dialog->Warnings().contains("\u201EMwSt\u201C")) << dialog->Warnings().toStdString();
    EXPECT_TRUE(dialog->Warnings().contains("die erste: Zeile 3")) << dialog->Warnings().toStdString();
    choose("CbSatzspalte", "MwSt");
    EXPECT_EQ(dialog->Warnings(), "");
}

TEST_F(PriceDialog, CancelledConversionLeavesNoFile)
{
    open(longList());
    onlyPrice("Preis");
    const QString out = dir.filePath("neu.csv");
    QSignalSpy finished(dialog.get(), &TDlgPreisliste::Finished);
    dialog->SaveTo(out);
    // SaveTo() returns while the conversion runs on. This fails if the list is too short to keep
    // it busy until here.
    EXPECT_TRUE(dialog->IsConverting());
    // Cancel() is a request: the end comes later as Finished, and only then may the folder be
    // examined.
    dialog->Cancel();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(QFile::exists(out));
    // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
    // Only the input may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"liste.csv"});
    EXPECT_TRUE(child<QLabel>("LabErgebnis")->text().contains("Abgebrochen"));
    // And the next try goes through.
    save("neu.csv");
    EXPECT_TRUE(QFile::exists(out));
}

// A way to close the dialog during a save, the answer given to its question and whether the save
// is then cancelled.
struct CloseCase {
    const char* name;
    // Escape, or the window's close button (Alt+F4).
    bool escape;
    // The button's text as text() returns it, with the ampersand of its mnemonic.
    const char* answer;
    bool cancelled;
};

const CloseCase kCloseCases[] = {
    {"EscapeThenGoOn", true, "&Weiter umrechnen", false},
    {"EscapeThenCancel", true, "Umrechnung &abbrechen", true},
    {"CloseThenCancel", false, "Umrechnung &abbrechen", true},
};

class ClosingWhileSaving : public PriceDialog, public testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingWhileSaving, AsksAndSaysWhatHappened)
{
    const CloseCase& c = GetParam();
    open(longList());
    onlyPrice("Preis");
    const QString out = dir.filePath("neu.csv");
    QSignalSpy finished(dialog.get(), &TDlgPreisliste::Finished);
    dialog->SaveTo(out);
    if (c.escape)
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else
        EXPECT_FALSE(dialog->close());
    // The question is a child widget that does not block the caller, otherwise the test would hang
    // above and never get here. It must be there as soon as the key or the close request has been
    // handled.
    auto* ask = child<QMessageBox>("FrageAbbrechen");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text(), "Umrechnung abbrechen?");
    EXPECT_TRUE(dialog->isVisible());
    // Asking does not stop the save; it goes on until the user has answered.
    EXPECT_TRUE(dialog->IsConverting());
    const auto buttons = ask->buttons();
    const auto answer = std::find_if(buttons.begin(), buttons.end(), [&](auto* b) { return b->text() == c.answer; });
    ASSERT_NE(answer, buttons.end());
    (*answer)->click();
    // The save may have ended before the click, and wait() takes only a signal still to come. So a
    // signal already recorded counts as well.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QFile::exists(out), !c.cancelled);
    EXPECT_EQ(child<QLabel>("LabErgebnis")->text().contains("Abgebrochen"), c.cancelled) << child<QLabel>("LabErgebnis")->text().toStdString();
    // The question may be deleted only when the event loop runs again, hence the repeated look
    // instead of a single one.
    QTRY_VERIFY(child<QMessageBox>("FrageAbbrechen") == nullptr);
    // Once it has ended, closing closes.
    EXPECT_TRUE(dialog->close());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingWhileSaving, testing::ValuesIn(kCloseCases), CaseName());

TEST_F(PriceDialog, NeverSavesOverTheInput)
{
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    EXPECT_NE(dialog->SuggestedOutput(), dir.filePath("liste.csv"));
    EXPECT_EQ(dialog->SuggestedOutput(), dir.filePath("liste-neu.csv"));
    // Called directly and not through save(): a refused save never starts, so there would be no
    // Finished to wait for. The input must be left byte for byte as it was.
    dialog->SaveTo(dir.filePath("liste.csv"));
    EXPECT_FALSE(dialog->IsConverting());
    EXPECT_TRUE(message().contains("nicht über sich selbst")) << message().toStdString();
    EXPECT_EQ(contents(dir.filePath("liste.csv")), "Nr;Preis\n1;9,99\n");
}

TEST_F(PriceDialog, OpensTheFolderThroughTheLauncher)
{
    // Lives through the whole test, so that the click on the button is recorded in `opened`.
    RecordingLauncher launcher;
    open("Nr;Preis\n1;9,99\n");
    onlyPrice("Preis");
    save("neu.csv");
    auto* folder = child<QPushButton>("BtnOrdner");
    ASSERT_TRUE(folder->isVisible());
    folder->click();
    ASSERT_EQ(launcher.opened.size(), 1u);
    // The launcher gets a URL. Turning it back into a local path undoes its encoding, so special
    // characters in the folder's name do not matter.
    EXPECT_EQ(QUrl(QString::fromStdString(launcher.opened.front())).toLocalFile(), QDir(dir.path()).absolutePath());
}

// The exports of shop_exports.py, byte for byte.
struct ShopCase {
    const char* name;
    // GoogleTest finds this function when it prints a parameter and shows the case's name instead
    // of dumping the whole list.
    friend void PrintTo(const ShopCase& c, std::ostream* os) { *os << c.name; }
    QByteArray list;
    // What the dialog finds in the heading, by hand from the shop's own columns.
    QStringList ticked;
    const char* rateColumn;
    QStringList rateNames;
    const char* pairs;
    // What the user then chooses, as shop_exports.py does.
    const char* newPairs;  // nullptr: as proposed
    // Rate label and rate, in the order they are entered. A label left out stays without a rate,
    // as zero-rate does for WooCommerce.
    std::vector<std::pair<const char*, const char*>> names;
    const char* keep;  // nullptr: as it stands
    bool replace;
    bool changedOnly;
    // The columns in the command line, as shop_exports.py gives them.
    const char* columns;
};

// WooCommerce has to stay the first entry: three tests below take it as kShopCases[0] for its
// named rates and its nine columns.
const ShopCase kShopCases[] = {
    {"WooCommerce",
     "ID,Type,SKU,Name,Tax status,Tax class,Sale price,Regular price,Meta: _purchase_price\n"
     "101,simple,WOO-1,\"Kaffee, gemahlen\",taxable,,,8.99,4.10\n"
     "102,simple,WOO-2,\"Teekanne 1,5 l\",taxable,standard,24.99,29.99,12.00\n"
     "103,simple,WOO-3,Brot,taxable,reduced-rate,,3.49,1.20\n"
     "104,simple,WOO-4,Gutschein,none,zero-rate,,25.00,\n",
     {"Sale price", "Regular price"}, "Tax class", {"", "standard", "reduced-rate", "zero-rate"}, "19/16",
     "19/16,7/5", {{"", "19"}, {"standard", "19"}, {"reduced-rate", "7"}}, nullptr, true, false,
     "--spalte 'Sale price' --spalte 'Regular price' "},
    {"Shopify",
     "Handle,Title,Variant SKU,Variant Price,Variant Compare At Price,Cost per item,Status\n"
     "tasse,Tasse,T-1,12.90,14.90,4.00,active\n"
     "teller,Teller,T-2,9.99,,3.00,active\n",
     {"Variant Price", "Variant Compare At Price"}, "keine", {}, "19/16", nullptr, {}, nullptr, false, true,
     "--spalte 'Variant Price' --spalte 'Variant Compare At Price' "},
    {"Shopware",
     "id;product_number;name;tax_rate;price_net;price_gross;purchase_prices_net;purchase_prices_gross;stock\n"
     "a1;SW10001;Kaffee;19.00;8.39;9.98;4.20;5.00;10\n"
     "a2;SW10002;Brot;7.00;2.79;2.99;1.10;1.18;5\n"
     "a3;SW10003;Falsch;19.00;8.39;9.00;4.20;5.00;1\n",
     {"price_net", "price_gross"}, "tax_rate", {}, "19/16,7/5", nullptr, {}, kKeepGross, true, false,
     "--netto-spalte price_net --brutto-spalte price_gross "},
    {"Jtl",
     "Artikelnummer;Artikelname;Std. VK Netto;VK Netto H\xe4ndler;EK Netto;Steuersatz\r\n"
     "J-1;M\xf6hren 1 kg;1,86;1,50;0,90;7\r\n"
     "J-2;Gie\xdf" "kanne;16,80;14,00;8,00;19\r\n",
     {"Std. VK Netto", "VK Netto Händler"}, "Steuersatz", {}, "19/16,7/5", nullptr, {}, kKeepGross, true, false,
     "--spalte 'Std. VK Netto' --spalte 'VK Netto Händler' --betrag netto "},
    {"Lexware",
     "\"Artikelnummer\";\"Bezeichnung\";\"Preis 1\";\"Preis 2\";\"Preis 3\";\"Steuerart\"\r\n"
     "\"1000\";\"Kaffeebecher \x84" "B\xfcro\x93\";\"9,99\";\"8,99\";\"7,99\";\"USt 19%\"\r\n"
     "\"1001\";\"Zucker 1 kg\";\"1,49\";\"1,39\";\"\";\"USt 7%\"\r\n",
     {"Preis 1", "Preis 2", "Preis 3"}, "Steuerart", {}, "19/16,7/5", nullptr, {}, nullptr, true, false,
     "--spalte 'Preis 1' --spalte 'Preis 2' --spalte 'Preis 3' "},
    {"Restaurant", "Gericht;Preis\nSchnitzel mit Pommes;16,90 \xe2\x82\xac\nApfelschorle 0,4 l;3,80 \xe2\x82\xac\n", {"Preis"}, "keine",
     {}, "19/16", "19/7", {}, kKeepGross, false, false, "--spalte Preis "},
};

class ShopExports : public PriceDialog, public testing::WithParamInterface<ShopCase> {};

// The dialog takes the export's word for its columns and rates, and saves what its command line
// makes kvsolvarin-preise write.
TEST_P(ShopExports, AreTakenAtTheirWordAndSavedLikeTheCommandLine)
{
    const ShopCase& c = GetParam();
    open(c.list);
    // Everything down to the pairs is read before the first choice, so it is the dialog's own
    // reading of the heading and the cells.
    EXPECT_EQ(ticked(), c.ticked);
    EXPECT_EQ(child<QComboBox>("CbSatzspalte")->currentText(), QString::fromUtf8(c.rateColumn));
    EXPECT_EQ(rateNames(), c.rateNames);
    EXPECT_EQ(child<QLineEdit>("EdSaetze")->text(), QString::fromUtf8(c.pairs));
    if (c.newPairs)
        child<QLineEdit>("EdSaetze")->setText(QString::fromUtf8(c.newPairs));
    // The pairs are typed before the rates are named. Typed pairs stay, whereas proposed ones
    // would follow each name entered here.
    for (const auto& [label, rate] : c.names)
        nameRate(QString::fromUtf8(label), QString::fromUtf8(rate));
    if (c.keep)
        choose("CbHalten", QString::fromUtf8(c.keep));
    child<QCheckBox>("ChkErsetzen")->setChecked(c.replace);
    child<QCheckBox>("ChkNurGeaendert")->setChecked(c.changedOnly);
    // Fatal, because with a message standing the save below might never start and save() would
    // wait in vain.
    ASSERT_EQ(message(), "");
    const QString line = child<QLineEdit>("EdBefehl")->text();
    EXPECT_TRUE(line.contains(QString::fromUtf8(c.columns))) << line.toStdString();

    const QString ours = save("dialog.csv");
    ASSERT_TRUE(QFile::exists(ours)) << child<QLabel>("LabErgebnis")->text().toStdString();
    const QString theirs = dir.filePath("cli.csv");
    runCommandLine(line, {theirs});
    EXPECT_EQ(contents(ours), contents(theirs));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShopExports, testing::ValuesIn(kShopCases), CaseName());

TEST_F(PriceDialog, NamedRatesProposeTheirPairsUntilPairsAreTyped)
{
    const QString woo = write("woo.csv", kShopCases[0].list);
    dialog = std::make_unique<TDlgPreisliste>(woo, *kv::parseRates("7/5"));
    // No rate is found until one is named: the window's pair.
    EXPECT_EQ(child<QLineEdit>("EdSaetze")->text(), "7/5");
    // Each rate named adds its pair to the proposal: 19 gives 19/16, and 7 then adds 7/5. The
    // window's pair gives way to the first of them.
    nameRate("standard", "19");
    EXPECT_EQ(child<QLineEdit>("EdSaetze")->text(), "19/16");
    nameRate("reduced-rate", "7");
    EXPECT_EQ(child<QLineEdit>("EdSaetze")->text(), "19/16,7/5");
    ASSERT_TRUE(dialog->Options());
    EXPECT_EQ(dialog->Options()->rateNames.size(), 2u);
    // From here on the field belongs to the user. Naming another rate must not overwrite "19/7".
    child<QLineEdit>("EdSaetze")->setText("19/7");
    nameRate("zero-rate", "0");
    EXPECT_EQ(child<QLineEdit>("EdSaetze")->text(), "19/7");
    // A rate that is none is said, naming the field.
    nameRate("zero-rate", "null");
    EXPECT_TRUE(message().startsWith("Satznamen:")) << message().toStdString();
}

// Ticked with the space bar, and what a column holds is the next stop of the tab key.
TEST_F(PriceDialog, ColumnsAreChosenByKeyboard)
{
    open("Nr;Preis;UVP\n1;9,99;12,00\n");
    QApplication::setActiveWindow(dialog.get());
    columns()->setFocus();
    // Preis and UVP are both ticked when the list opens, so the space bar unticks UVP and leaves
    // Preis alone.
    columns()->setCurrentCell(columnRow("UVP"), 0);
    QTest::keyClick(columns(), Qt::Key_Space);
    EXPECT_EQ(ticked(), QStringList{"Preis"});
    ASSERT_TRUE(dialog->Options());
    EXPECT_EQ(dialog->Options()->priceColumns.size(), 1u);
    QWidget* const stops[] = {columns()->cellWidget(0, 1), columns()->cellWidget(1, 1), columns()->cellWidget(2, 1),
                              child<QComboBox>("CbSatzspalte")};
    for (QWidget* stop : stops) {
        // The key goes to the widget that has the focus at that moment, so each round starts where
        // the last one ended. The boxes of the table's rows come from top to bottom, then the rate
        // column.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stop) << stop->accessibleName().toStdString();
    }
}

TEST_F(PriceDialog, APairWithOneColumnUntickedConvertsTheOtherAlone)
{
    open("id;tax_rate;price_net;price_gross\na1;19.00;8.39;9.98\n");
    ASSERT_TRUE(dialog->Options());
    EXPECT_EQ(dialog->Options()->netColumns.size(), 1u);
    // A net and a gross column are converted as a pair, which needs both. With one unticked, the
    // other must become an ordinary price column with its own kind, here gross, and both lists of
    // the pair must be empty.
    columns()->item(columnRow("price_net"), 0)->setCheckState(Qt::Unchecked);
    const auto options = dialog->Options();
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->netColumns.empty());
    EXPECT_TRUE(options->grossColumns.empty());
    ASSERT_EQ(options->priceColumns.size(), 1u);
    EXPECT_EQ(options->priceColumns.front().name, "price_gross");
    EXPECT_EQ(options->rule.column, kv::prices::AmountKind::Gross);
}

TEST_F(PriceDialog, SinglePriceColumnsOfTwoKindsAreRefused)
{
    open("Nr;Preis;UVP\n1;9,99;12,00\n");
    // The inner parentheses keep the macro from splitting its arguments at the comma within the
    // braces.
    ASSERT_EQ(ticked(), (QStringList{"Preis", "UVP"}));
    auto* kind = qobject_cast<QComboBox*>(columns()->cellWidget(columnRow("UVP"), 1));
    ASSERT_NE(kind, nullptr);
    // One kind of amount applies to all single price columns, so a net column beside a gross one
    // cannot be converted. Setting both to gross again removes the message.
    kind->setCurrentIndex(kind->findText(kNet));
    EXPECT_TRUE(message().startsWith("Preisspalten:")) << message().toStdString();
    EXPECT_FALSE(dialog->Options());
    EXPECT_FALSE(child<QPushButton>("BtnSpeichern")->isEnabled());
    kind->setCurrentIndex(kind->findText(kGross));
    EXPECT_EQ(message(), "");
}

TEST_F(PriceDialog, NothingOfTheListBeforeSurvivesAnother)
{
    const QString woo = write("woo.csv", kShopCases[0].list);
    dialog = std::make_unique<TDlgPreisliste>(woo, *kv::parseRates("7/5"));
    // Leaves as many traces as possible before the next file: typed pairs, a named rate, a result
    // and rows that failed. Without them the checks below would pass on a fresh dialog too.
    child<QLineEdit>("EdSaetze")->setText("19/16,7/5");
    nameRate("standard", "19");
    save("neu.csv");
    ASSERT_TRUE(child<QLabel>("LabErgebnis")->text().startsWith("Gespeichert")) << child<QLabel>("LabErgebnis")->text().toStdString();
    ASSERT_FALSE(child<QPushButton>("BtnFehlerliste")->isHidden());

    // Checks that apply to either kind of next file. The pairs must be the window's 7/5 again and
    // not the typed ones. The button's own hidden state is asked because this dialog was never
    // shown.
    const auto nothingOfWoo = [this](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(rateNames(), QStringList());
        EXPECT_EQ(child<QLabel>("LabErgebnis")->text(), "");
        EXPECT_TRUE(child<QPushButton>("BtnFehlerliste")->isHidden());
        EXPECT_EQ(child<QLineEdit>("EdSaetze")->text(), "7/5");
        EXPECT_FALSE(ticked().contains("Regular price"));
        EXPECT_FALSE(child<QLineEdit>("EdBefehl")->text().contains("woo.csv"));
    };
    dialog->OpenFile(dir.filePath("fehlt.csv"));
    nothingOfWoo("after a file that cannot be read");
    EXPECT_EQ(columns()->rowCount(), 0);
    EXPECT_EQ(child<QComboBox>("CbSatzspalte")->count(), 0);
    EXPECT_EQ(child<QLineEdit>("EdBefehl")->text(), "");
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(dialog->Warnings(), "");
    EXPECT_EQ(dialog->CheckSummary(), "");
    EXPECT_TRUE(message().contains("lässt sich nicht lesen")) << message().toStdString();

    // Opened again so that there is something to leave behind before the good file follows.
    dialog->OpenFile(woo);
    dialog->OpenFile(write("gut.csv", "Nr;Preis\n1;9,99\n"));
    nothingOfWoo("after a good one");
    EXPECT_EQ(ticked(), QStringList{"Preis"});
    EXPECT_EQ(child<QComboBox>("CbSatzspalte")->currentText(), "keine");
    EXPECT_EQ(message(), "");
}

TEST_F(PriceDialog, TheInputIsRefusedBeforeAnyQuestion)
{
    open("Nr;Preis\n1;9,99\n");
    const QString other = write("andere.csv", "alt");
    // Clicks the save button and returns the file dialog it opens. Earlier ones were rejected but
    // may still exist as children, so the last in the list is taken.
    const auto fileDialog = [this] {
        child<QPushButton>("BtnSpeichern")->click();
        const auto asks = dialog->findChildren<QFileDialog*>();
        return asks.isEmpty() ? nullptr : asks.back();
    };
    QFileDialog* ask = fileDialog();
    ASSERT_NE(ask, nullptr);
    // The dialog asks about overwriting itself. Qt's own question would come before the chosen
    // path is known here, and so before the input could be refused.
    EXPECT_TRUE(ask->testOption(QFileDialog::DontConfirmOverwrite));
    // Emitted by hand in place of a user's choice in the file dialog. The input is refused without
    // a question about replacing it.
    emit ask->fileSelected(dir.filePath("liste.csv"));
    EXPECT_TRUE(dialog->findChildren<QMessageBox*>().isEmpty());
    EXPECT_TRUE(message().contains("nicht über sich selbst")) << message().toStdString();
    ask->reject();

    // Another file that exists is replaced only when the user says so.
    ask = fileDialog();
    emit ask->fileSelected(other);
    auto* question = dialog->findChild<QMessageBox*>();
    ASSERT_NE(question, nullptr);
    // No must leave the file untouched and start no conversion.
    question->button(QMessageBox::No)->click();
    EXPECT_FALSE(dialog->IsConverting());
    EXPECT_EQ(contents(other), "alt");
    ask->reject();
    ask = fileDialog();
    emit ask->fileSelected(other);
    // In place before Yes is clicked, since that click starts the save. As with the file dialogs,
    // the newest question is the last child; the one answered before may still be there.
    QSignalSpy finished(dialog.get(), &TDlgPreisliste::Finished);
    question = dialog->findChildren<QMessageBox*>().back();
    question->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(contents(other).startsWith("Nr;Preis;Satz neu"));
}

TEST_F(PriceDialog, TheCheckSaysWhatTheProgramSaysOfTheWholeList)
{
    QByteArray list = "Nr;Preis\n";
    // The rows 7, 107 and 207 fail, which makes 3 of 300 and leaves 297.
    for (int i = 0; i < 300; ++i)
        list += QByteArray::number(i) + (i % 100 == 7 ? ";frei\n" : ";1,19\n");
    open(list);
    const QString summary = checked();
    // The whole list, not the rows previewed.
    EXPECT_TRUE(summary.contains("297 Zeilen umgerechnet, 0 übersprungen, 3 fehlerhaft")) << summary.toStdString();
    // Given only the option and no output path, as the check writes no list.
    const QString err = runCommandLine(child<QLineEdit>("EdBefehl")->text(), {"--pruefen"});
    // section() drops what stands before the first colon and keeps later colons. Each remaining
    // line must appear in the program's error output behind its own name.
    for (const QString& line : summary.section(u':', 1).trimmed().split(u'\n'))
        EXPECT_TRUE(err.contains("kvsolvarin-preise: " + line)) << line.toStdString() << "\n" << err.toStdString();

    // Every choice checks the list anew.
    child<QLineEdit>("EdSaetze")->setText("7/5");
    // checked() returns a summary that is already there, so the change of pairs must have cleared
    // the old one at once. The new text may no longer mention 19 %.
    const QString again = checked();
    EXPECT_TRUE(again.contains("7 % → 5 %: 297 billiger")) << again.toStdString();
    EXPECT_FALSE(again.contains("19 %")) << again.toStdString();
}

TEST_F(PriceDialog, TheRowsNotConvertedAreSavedAsTheProgramListsThem)
{
    open("Nr;Preis\n1;9,99\n2;frei\n3;\n4;1,19\n");
    // No column is chosen here: Preis is ticked by detection. Rows 2 and 3 are not converted, one
    // failed and one empty, so the button for the list of failures appears.
    save("neu.csv");
    auto* button = child<QPushButton>("BtnFehlerliste");
    ASSERT_FALSE(button->isHidden());
    const QString ours = dir.filePath("fehler.csv");
    // Takes the path directly, without a file dialog, and the file is complete when it returns, as
    // it is compared without waiting.
    dialog->SaveFailures(ours);
    EXPECT_TRUE(child<QLabel>("LabErgebnis")->text().contains("fehler.csv")) << child<QLabel>("LabErgebnis")->text().toStdString();
    const QString theirs = dir.filePath("cli-fehler.csv");
    runCommandLine(child<QLineEdit>("EdBefehl")->text(), {"--fehler", theirs, dir.filePath("cli.csv")});
    EXPECT_EQ(contents(ours), contents(theirs));
    EXPECT_TRUE(contents(ours).contains("frei"));
}

TEST_F(PriceDialog, OnlyChangedRowsGoToTheCommandLine)
{
    open("Nr;Preis\n1;9,99\n");
    child<QCheckBox>("ChkNurGeaendert")->setChecked(true);
    ASSERT_TRUE(dialog->Options());
    EXPECT_TRUE(dialog->Options()->changedOnly);
    EXPECT_TRUE(child<QLineEdit>("EdBefehl")->text().contains("--nur-geaendert")) << child<QLineEdit>("EdBefehl")->text().toStdString();
}

TEST_F(PriceDialog, ReplacedCellsAreShownBesideTheirNewOnes)
{
    open("Nr;Preis;MwSt\n1;9,99;19\n");
    // MwSt is taken as the rate column unaided, so both it and the price are replaced, and each
    // old cell stands right before its new one.
    child<QCheckBox>("ChkErsetzen")->setChecked(true);
    QStringList headers;
    for (int c = 0; c < model()->columnCount(); ++c)
        headers << model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Nr", "Preis (bisher)", "Preis", "MwSt (bisher)", "MwSt", "Status"}));
    EXPECT_EQ(cell(0, "Preis (bisher)"), "9,99");
    // 9.99 / 1.19 = 8.395 -> 8.39 net, 16 % of it 1.34.
    EXPECT_EQ(cell(0, "Preis"), "9,73");
    EXPECT_EQ(cell(0, "MwSt (bisher)"), "19");
    EXPECT_EQ(cell(0, "MwSt"), "16");
}

// The same four rows are read with and without leaving out unchanged ones; `want` holds the status
// of each row in the list's order.
struct StatusCase {
    const char* name;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
    bool changedOnly;
    std::array<const char*, 4> want;
};

const StatusCase kStatusCases[] = {
    {"AllRows", false,
     {"umgerechnet", "übersprungen: Preis leer", "fehlerhaft: Betrag nicht lesbar: „frei“",
      "umgerechnet, Bruttopreis unverändert"}},
    // The preview keeps every row and says which ones are left out.
    {"ChangedOnly", true,
     {"umgerechnet", "übersprungen: Preis leer – wird nicht geschrieben",
      "fehlerhaft: Betrag nicht lesbar: „frei“ – wird nicht geschrieben",
      "umgerechnet, Bruttopreis unverändert – wird nicht geschrieben"}},
};

class PreviewStatus : public PriceDialog, public testing::WithParamInterface<StatusCase> {};

TEST_P(PreviewStatus, SaysEachRowsOutcomeInWords)
{
    const StatusCase& c = GetParam();
    // A gross of 0,00 stays 0,00.
    open("Nr;Preis\n1;9,99\n2;\n3;frei\n4;0,00\n");
    // Changes nothing in the number of rows previewed, only in what their status says.
    child<QCheckBox>("ChkNurGeaendert")->setChecked(c.changedOnly);
    ASSERT_EQ(model()->rowCount(), 4) << message().toStdString();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(cell(row, "Status"), QString::fromUtf8(c.want[static_cast<std::size_t>(row)])) << row;
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewStatus, testing::ValuesIn(kStatusCases), CaseName());

// A screen reader names every control, and no two mnemonics of the dialog share a letter.
TEST_F(PriceDialog, ControlsHaveNamesAndMnemonicsOfTheirOwn)
{
    open(kShopCases[0].list);
    // Saving first brings out the controls that appear only with a result, so that their names and
    // keys are checked too.
    save("neu.csv");
    // The lists and fields a combo box is made of are its own.
    const auto insideACombo = [this](QWidget* w) {
        // Climbs from the parent, not from the widget itself, so a combo box does not count as
        // being inside one. It stops at the dialog.
        for (QWidget* p = w->parentWidget(); p && p != dialog.get(); p = p->parentWidget())
            if (qobject_cast<QComboBox*>(p))
                return true;
        return false;
    };
    int named = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // A QHeaderView is an item view as well, but it belongs to its table and is no control of
        // its own.
        const bool control = qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                             (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w));
        if (!control || insideACombo(w))
            continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        ++named;
    }
    // The fixed controls and a kind for each of the nine columns.
    EXPECT_GE(named, 20);
    // The keys of the controls shown together, for a CSV list and for a workbook, whose sheet
    // takes the place of the CSV file's reading.
    const auto keys = [this] {
        // A label's mnemonic works only through its buddy, so labels without one are left out.
        // isVisibleTo() asks what would be seen if the dialog were shown. Hidden controls may
        // therefore share a letter with visible ones.
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy() && label->isVisibleTo(dialog.get()))
                texts << label->text();
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if ((qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button)) && button->isVisibleTo(dialog.get()))
                texts << button->text();
        QMap<QChar, QString> seen;
        for (const QString& text : texts) {
            // The key is the letter after the first ampersand, in lower case since Alt+P does not
            // depend on the case: "Bla&tt:" gives t. A text without an ampersand, or with one only
            // at its end, has no key.
            const qsizetype at = text.indexOf(u'&');
            if (at < 0 || at + 1 >= text.size())
                continue;
            const QChar key = text[at + 1].toLower();
            EXPECT_FALSE(seen.contains(key)) << text.toStdString() << " and " << seen.value(key).toStdString();
            seen.insert(key, text);
        }
        return seen;
    };
    const auto csv = keys();
    EXPECT_TRUE(csv.contains(u'p'));
    EXPECT_TRUE(csv.contains(u't'));
    // The letter t must be in use for both kinds of file, which works because the controls for CSV
    // files make way for the sheet's.
    dialog->OpenFile(workbook("liste.xlsx", WorkbookKind::Xlsx, kWorkbook));
    const auto sheet = keys();
    EXPECT_EQ(sheet.value(u't'), QStringLiteral("Bla&tt:"));
    EXPECT_TRUE(sheet.contains(u'p'));
}

// A kind of workbook, the file it is written to and the name the dialog must suggest for the
// result, with the same extension.
struct WorkbookCase {
    const char* name;
    WorkbookKind kind;
    const char* file;
    const char* saved;
};

const WorkbookCase kWorkbookCases[] = {
    {"Xlsx", WorkbookKind::Xlsx, "liste.xlsx", "liste-neu.xlsx"},
    {"Ods", WorkbookKind::Ods, "liste.ods", "liste-neu.ods"},
};

class Workbooks : public PriceDialog, public testing::WithParamInterface<WorkbookCase> {
protected:
    // Opens the workbook before each test with the default rates and no choices, so the sheet and
    // columns found are the dialog's own doing.
    void SetUp() override
    {
        dialog = std::make_unique<TDlgPreisliste>(workbook(GetParam().file, GetParam().kind, kWorkbook), kv::kDefaultRates);
        dialog->show();
    }
    QComboBox* sheets() const { return child<QComboBox>("CbBlatt"); }
};

// The sheet with the list is shown, its heading taken at its word, and the workbook saved as
// the command line the dialog shows saves it.
TEST_P(Workbooks, AreShownByTheirListsSheetAndSavedLikeTheCommandLine)
{
    ASSERT_EQ(message(), "");
    EXPECT_TRUE(sheets()->isVisibleTo(dialog.get()));
    EXPECT_FALSE(child<QComboBox>("CbTrenner")->isVisibleTo(dialog.get()));
    ASSERT_EQ(sheets()->count(), 2);
    // The sheet "Hinweise" comes first and its title mentions a price, yet the one with the list
    // must be shown.
    EXPECT_EQ(sheets()->currentText(), "Preise");
    EXPECT_EQ(ticked(), QStringList{"Preis"});
    // Rows are never left out of a workbook.
    EXPECT_FALSE(child<QCheckBox>("ChkNurGeaendert")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("ChkNurGeaendert")->toolTip().isEmpty());
    EXPECT_EQ(dialog->SuggestedOutput(), dir.filePath(QString::fromLatin1(GetParam().saved)));
    // 11.90 at 19 % is 10.00 net and 11.60 at 16 %; the tea's price is a formula.
    EXPECT_EQ(cell(0, "Brutto neu"), "11,60");
    EXPECT_EQ(cell(0, "Differenz"), "-0,30");
    // A price that is a formula is not converted, so its new cells stay empty. Row 2 is then 2.38
    // / 1.19 = 2.00 net, and two rows in all are converted.
    EXPECT_EQ(cell(1, "Brutto neu"), "");
    EXPECT_EQ(cell(2, "Netto neu"), "2,00");
    EXPECT_TRUE(checked().contains("2 Zeilen umgerechnet")) << checked().toStdString();
    const QString line = child<QLineEdit>("EdBefehl")->text();
    EXPECT_TRUE(line.contains("--spalte Preis ")) << line.toStdString();
    // A sheet found by detection is not written into the command line. Once the user has chosen
    // one, it is, even if it is the same.
    EXPECT_FALSE(line.contains("--blatt")) << line.toStdString();

    const QString ours = save(GetParam().saved);
    ASSERT_TRUE(QFile::exists(ours)) << child<QLabel>("LabErgebnis")->text().toStdString();
    const QString theirs = dir.filePath(QStringLiteral("cli-") + QString::fromLatin1(GetParam().saved));
    runCommandLine(line, {theirs});
    // Shows that the result can still be read as a ZIP archive and has entries; the comparison
    // then covers every byte.
    EXPECT_FALSE(kv::prices::fixtures::zipEntries(ours.toStdString()).empty());
    EXPECT_EQ(contents(ours), contents(theirs));
}

// Another sheet chosen by keyboard is said, shows its own list and goes to the command line by
// its name.
TEST_P(Workbooks, AnotherSheetChangesThePreviewAndTheCommandLine)
{
    // One press of the up key reaches "Hinweise" only if it stands directly above.
    ASSERT_EQ(sheets()->findText("Hinweise"), sheets()->currentIndex() - 1);
    Announcements heard(dialog.get());
    sheets()->setFocus();
    QTest::keyClick(sheets(), Qt::Key_Up);
    EXPECT_EQ(sheets()->currentText(), "Hinweise");
    EXPECT_TRUE(heard.heard().contains("Hinweise")) << heard.heard().join(" | ").toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheets())->text(QAccessible::Description), "Hinweise");
    EXPECT_EQ(columnRow("Preisliste Juli"), 0);
    EXPECT_EQ(columnRow("Preis"), -1);
    EXPECT_TRUE(child<QLineEdit>("EdBefehl")->text().contains("--blatt Hinweise")) << child<QLineEdit>("EdBefehl")->text().toStdString();
    // The sheet's single row is taken as the heading, which leaves no data.
    EXPECT_EQ(model()->rowCount(), 0);
    const int list = sheets()->findText("Preise");
    sheets()->setCurrentIndex(list);
    // Marks the sheet as the user's choice, so it is named in the command line although detection
    // would find the same one.
    emit sheets()->activated(list);
    EXPECT_EQ(ticked(), QStringList{"Preis"});
    ASSERT_EQ(message(), "");
    const QString line = child<QLineEdit>("EdBefehl")->text();
    EXPECT_TRUE(line.contains("--blatt Preise")) << line.toStdString();
    EXPECT_EQ(cell(0, "Brutto neu"), "11,60");
}

INSTANTIATE_TEST_SUITE_P(Cases, Workbooks, testing::ValuesIn(kWorkbookCases), CaseName());

using PriceListWindow = Window;

TEST_F(PriceListWindow, MenusAndCtrlOOfferTheDialog)
{
    const auto isPriceList = [](QAction* a) { return a->text() == QStringLiteral("&Preisliste umrechnen \u2026"); };
    const auto actions = form->actions();
    // Looked up by its full text, with the mnemonic's ampersand, among the actions of the window
    // itself, where its shortcut can work.
    const auto it = std::find_if(actions.begin(), actions.end(), isPriceList);
    ASSERT_NE(it, actions.end());
    EXPECT_EQ((*it)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST_F(PriceListWindow, OpenPriceListShowsTheDialogWithTheWindowsPair)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("liste.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Nr;Preis\n1;9,99\n");
    // The file object lives to the end of the test, so it is closed here to have the bytes on disk
    // before the dialog reads them.
    f.close();
    form->SetRates(*kv::parseRates("7/5"));
    form->OpenPriceList(file);
    // The dialog is a child of the window that opened it, so it can be found there.
    auto* dialog = form->findChild<TDlgPreisliste*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("EdSaetze")->text(), "7/5");
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible() || form->findChild<TDlgPreisliste*>() == nullptr);
}

TEST_F(PriceListWindow, ListsOpenBesideTheCalculatorWhichAsksBeforeClosingOnASave)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    form->OpenPriceList(write("kurz.csv", "Nr;Preis\n1;9,99\n"));
    form->OpenPriceList(write("lang.csv", longList()));
    // Opening a second list must not replace the first, and neither may block the calculator.
    const auto dialogs = form->findChildren<TDlgPreisliste*>();
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (TDlgPreisliste* d : dialogs)
        EXPECT_EQ(d->windowModality(), Qt::NonModal);
    // The calculator still takes typing.
    form->activateWindow();
    type("EdNettobetrag", "100");
    EXPECT_EQ(field("EdBruttobetrag19")->text(), "119.00");

    // Told apart by the file shown, so the order in which the children are listed does not matter.
    TDlgPreisliste* saving = dialogs[0]->findChild<QLineEdit*>("EdDatei")->text().endsWith("lang.csv") ? dialogs[0] : dialogs[1];
    // "Preis" is ticked as the list's price.
    ASSERT_TRUE(saving->Options() && saving->Options()->converts());
    QSignalSpy finished(saving, &TDlgPreisliste::Finished);
    saving->SaveTo(dir.filePath("neu.csv"));
    // The window refuses to close while a save runs in one of its dialogs. The question belongs to
    // the dialog that is saving, not to the window.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    auto* ask = saving->findChild<QMessageBox*>("FrageAbbrechen");
    ASSERT_NE(ask, nullptr);
    for (QAbstractButton* b : ask->buttons())
        if (b->text() == "Umrechnung &abbrechen")
            b->click();
    // As in the closing test, the end may have come before the click. After that nothing holds the
    // window back.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
    EXPECT_TRUE(form->close());
}

// The parameter is a file name whose extension decides what is written into it.
class DroppedFiles : public Window, public testing::WithParamInterface<const char*> {};

TEST_P(DroppedFiles, OpenTheDialog)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(GetParam()));
    if (file.endsWith(".csv")) {
        // Declared within this block, so it is closed before the drop makes the dialog read it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Nr;Preis\n1;9,99\n");
    } else {
        ASSERT_TRUE(kv::prices::fixtures::writeWorkbook(file.toStdString(), file.endsWith(".ods") ? WorkbookKind::Ods : WorkbookKind::Xlsx,
                                                        kWorkbook));
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the answer can be read from the event on the next line. In
    // a real drag a drop follows only an accepted enter, and the test keeps that order.
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);
    auto* dialog = form->findChild<TDlgPreisliste*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("EdDatei")->text(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(dialog->Message(), "");
    // The box for sheets shows for the two workbooks and stays away for the CSV file.
    EXPECT_EQ(dialog->findChild<QComboBox*>("CbBlatt")->isVisibleTo(dialog), !file.endsWith(".csv"));
    dialog->close();
}

// Test names may contain only letters, digits and underscores, so the file name with its dot
// cannot serve; the extension does, giving csv, xlsx and ods.
INSTANTIATE_TEST_SUITE_P(Kinds, DroppedFiles, testing::Values("liste.csv", "liste.xlsx", "liste.ods"),
                         [](const auto& info) { return QFileInfo(QString::fromLatin1(info.param)).suffix().toStdString(); });

TEST_F(PriceListWindow, TextIsNoFileToDrop)
{
    QMimeData data;
    data.setText("9,99");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted event afterwards could come only from the window's own
    // handling.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

} // namespace
