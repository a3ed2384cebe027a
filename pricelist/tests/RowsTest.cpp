// Rows one by one: their outcomes and lines, long lists across the reading's blocks, the
// record limit, what is refused as no text, and a cancelled conversion.

#include "testing/CaseName.h"
#include "pricelist/tests/Lists.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;
using listtest::converted;
using Outcome = RowResult::Outcome;

// Sets neither a rate pair nor a rate column, so a test that adds nothing converts by the options'
// own defaults; the long list below expects 19 to 16 from them.
Options priceIn(const char* column)
{
    Options o;
    o.priceColumns = {Column::parse(column)};
    return o;
}

TEST(Rows, ReportOutcomeLineAndCell)
{
    Options o = priceIn("Preis");
    o.rateColumn = Column::parse("Satz");
    // Neither pair starts from 0, so the row at 0 is skipped, while "frei" is no rate at all and
    // fails.
    o.pairs = {kv::kDefaultRates, *kv::parseRates("7/5")};
    std::vector<RowResult> rows;
    Hooks hooks;
    hooks.onRow = [&](const RowResult& r) { rows.push_back(r); };
    const std::string list = "Nr;Preis;Satz\n"
                             "1;9,99;19\n"          // line 2
                             "2;\"a\nb\";7\n"       // line 3, two lines
                             "3;auf Anfrage;19\n"   // line 5
                             "4;1,00;frei\n"        // line 6
                             "5;1,00;0\n"           // line 7: no pair from 0 %
                             "6;;19\n"              // line 8: no price
                             "7;1,07;7 %\n";        // line 9
    converted(list, o, SIZE_MAX, hooks);
    ASSERT_EQ(rows.size(), 7u);
    const Outcome want[] = {Outcome::Converted, Outcome::Failed,  Outcome::Failed,   Outcome::Failed,
                            Outcome::Skipped,   Outcome::Skipped, Outcome::Converted};
    const std::uint64_t lines[] = {2, 3, 5, 6, 7, 8, 9};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].outcome, want[i]) << "row " << i + 1;
        EXPECT_EQ(rows[i].line, lines[i]) << "row " << i + 1;
    }
    // The failed cell is reported as read: its quotes are gone, its line feed is kept.
    EXPECT_EQ(rows[1].cell, "a\nb");
    EXPECT_EQ(rows[2].cell, "auf Anfrage");
    EXPECT_EQ(rows[2].reason, Reason::UnreadablePrice);
    EXPECT_EQ(rows[3].cell, "frei");
    EXPECT_EQ(rows[3].reason, Reason::UnreadableRate);
    // Amounts are whole cents: 9,99 is 8,39 net, and 1,34 VAT at 16 % makes 973. The last row's
    // 1,07 at 7 % is 1,00 net, so 5 % makes 105.
    EXPECT_EQ(rows[0].prices.at(0)->newGross, 973);
    EXPECT_EQ(rows[6].rates, *kv::parseRates("7/5"));
    EXPECT_EQ(rows[6].prices.at(0)->newGross, 105);
}

TEST(Rows, CrossTheReadingsBlocksWithoutChange)
{
    // About 3.5 MiB of rows whose lengths shift against the 1 MiB blocks, some with line breaks
    // and doubled quotes in a quoted cell.
    std::string input = "Nr;Text;Preis\r\n";
    std::string want = "Nr;Text;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\r\n";
    for (int i = 0; i < 120000; ++i) {
        // The lengths cycle by 17 and by 29, which moves the block borders to different places
        // within the rows. The quoted text also holds a semicolon, which must not end the cell.
        const std::string text = i % 3 == 0 ? "\"Zeile\r\n\"\"" + std::string(i % 17, 'x') + "\"\";\"" : std::string(i % 29, 'y');
        const std::string row = std::to_string(i) + ";" + text + ";9,99";
        input += row + "\r\n";
        want += row + ";16;8,39;1,34;9,73;-0,26\r\n";
    }
    // Guards the test itself: a shorter list would cross fewer borders, and the comparison would
    // pass without having tried them.
    ASSERT_GT(input.size(), std::size_t{3} << 20);
    std::uint64_t converted = 0;
    Hooks hooks;
    hooks.onRow = [&](const RowResult& r) { converted += r.outcome == Outcome::Converted; };
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both strings of several MiB on a
    // difference. The namespace is written out because the local counter hides the function's
    // name.
    EXPECT_TRUE(listtest::converted(input, priceIn("Preis"), 100000, hooks) == want);
    EXPECT_EQ(converted, 120000u);
}

TEST(Rows, ARecordUpToTheLimitPassesAndOneBeyondFails)
{
    // The record is the cell and 8 bytes more: "9,99;", two quotes, the line feed.
    const auto list = [](std::size_t cell) { return "Preis;Text\n9,99;\"" + std::string(cell, 'x') + "\"\n"; };
    EXPECT_NO_THROW(converted(list(kMaxRecordBytes - 8), priceIn("Preis")));
    try {
        // One byte more than above: kMaxRecordBytes - 7 in the cell and 8 around it make
        // kMaxRecordBytes + 1.
        converted(list(kMaxRecordBytes - 7), priceIn("Preis"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Der Datensatz ab Zeile 2 ist länger als 1 MiB (ein Anführungszeichen, das nie geschlossen wird?).");
    }
}

struct RefusedCase {
    const char* name;
    // GoogleTest finds this by the argument's type and prints the case by its name; without it a
    // failure would show the object's raw bytes.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
    // A std::string rather than a C string, because some inputs hold NUL bytes and would end at
    // the first one.
    std::string input;
    const char* column;
    const char* message;
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithItsReason)
{
    const RefusedCase& c = GetParam();
    Options o = priceIn(c.column);
    try {
        converted(c.input, o);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// Inputs with NUL bytes state their length, since a string built from the literal alone stops at
// the first NUL; whoever changes such an input must count again. The odd UTF-16 input has 7 bytes
// and so ends in half a unit.
const RefusedCase kRefused[] = {
    {"Empty", "", "Preis", "Die Eingabe ist leer."},
    {"NulByte", std::string("Preis\n1\0\n", 9), "Preis", "Die Eingabe ist keine Textdatei: sie enthält NUL-Bytes."},
    {"LoneSurrogate", std::string("\xFF\xFEP\0\n\0\x00\xD8\n\0", 10), "P", "Die Eingabe ist keine Textdatei: fehlerhaftes UTF-16LE."},
    {"OddUtf16", std::string("\xFE\xFF\0P\0\n\0", 7), "P", "Die Eingabe ist keine Textdatei: fehlerhaftes UTF-16BE."},
    {"QuoteNeverClosed", "Nr;Preis\n1;9,99\n2;\"offen\n3;1,00\n", "Preis", "Das Anführungszeichen in Zeile 3 wird nie geschlossen."},
    {"ColumnNotFound", "Nr;Preis\n", "Brutto", "Spalte „Brutto“ nicht gefunden; die Kopfzeile nennt „Nr“, „Preis“."},
    {"ColumnTwice", "Preis;Nr;Preis\n", "Preis", "Spalte „Preis“ gibt es zweimal, als Spalte 1 und 3; die Nummer wählt eine."},
    {"ColumnBeyond", "Nr;Preis\n", "3", "Spalte 3 nicht gefunden: die Kopfzeile hat 2 Spalten."},
    // A workbook where a list is read: it came from a FIFO or a device.
    {"WorkbookInAStream", std::string("PK\x03\x04\x14\0\0\0\0\0xl/workbook.xml", 25), "Preis",
     "Die Eingabe ist eine Excel-Arbeitsmappe (.xlsx). Eine Arbeitsmappe wird aus einer Datei oder von der Standardeingabe („-“) gelesen, "
     "nicht aus einer FIFO oder einem Gerät."},
    {"OldWorkbookInAStream", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "Preis",
     "Die Eingabe ist eine Excel-Arbeitsmappe im alten Format (.xls). Bitte als .xlsx speichern und diese umrechnen."},
};

INSTANTIATE_TEST_SUITE_P(Lists, Refused, testing::ValuesIn(kRefused), CaseName());

TEST(Rows, StopWhenCancelled)
{
    std::string input = "Preis\n";
    // 300000 rows of 5 bytes are 1.5 MB, more than one block of 1 MiB, so input is left after the
    // first block.
    for (int i = 0; i < 300000; ++i)
        input += "9,99\n";
    std::atomic<bool> cancel{false};
    Hooks hooks;
    hooks.cancel = &cancel;
    // The flag is set from inside the running conversion, which must notice it afterwards and end
    // with Cancelled instead of returning a part of the list.
    hooks.onProgress = [&](const Progress&) { cancel = true; };
    EXPECT_THROW(converted(input, priceIn("Preis"), 1 << 20, hooks), Cancelled);
}

} // namespace
