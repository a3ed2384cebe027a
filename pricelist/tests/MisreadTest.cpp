// Lists that would be converted wrong if they were read as they first look: each is either read
// as its author meant it or not counted as a success, with the line and the reason said.

#include "testing/CaseName.h"
#include "pricelist/tests/Lists.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;
using Outcome = RowResult::Outcome;

// Sets the price column and leaves the rest at its defaults, which the expected numbers rest on: a
// header row, the pair 19 to 16 %, and new columns added instead of cells replaced. Column::parse
// takes a name or a number, so "2" asks for the second column.
Options priceIn(const char* column)
{
    Options o;
    o.priceColumns = {Column::parse(column)};
    return o;
}

// A conversion in memory with its report and every row's outcome.
struct Outcomes {
    std::string output;
    Report report;
    std::vector<RowResult> rows;
};

// An Error thrown by convertList passes through to the caller, and the tests of refused input
// depend on that. The output is taken from the sink after the conversion has returned.
Outcomes run(std::string_view input, const Options& options)
{
    Outcomes r;
    MemorySource source(input);
    MemorySink sink;
    Hooks hooks;
    // The row is copied into r.rows, so that the tests can look at it after the conversion has
    // ended.
    hooks.onRow = [&](const RowResult& row) { r.rows.push_back(row); };
    r.report = convertList(source, sink, options, hooks);
    r.output = sink.bytes;
    return r;
}

// Looks for a part of a line, so a test need not repeat a whole warning. With no lines the answer
// is false.
bool contains(const std::vector<std::string>& lines, std::string_view part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(Misread, AStrayQuoteFailsTheRecordItJoinsAndNamesItsLines)
{
    // The quote before "Mutter" runs to the one before "Dübel": rows 3 to 5 are one record with
    // as many cells as the header, and the price in it is Dübel's.
    const std::string list = "Nr;Name;Preis;EK\n"
                             "1;Schraube;9,99;5,00\n"
                             "2;\"Mutter 3;1,19;1,00\n"
                             "3;Bolzen;2,38;1,00\n"
                             "4;\"D\u00FCbel\";2,38;1,00\n"
                             "5;Haken;1,19;0,50\n";
    const Outcomes r = run(list, priceIn("Preis"));
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1].outcome, Outcome::Failed);
    // The joined record has four cells like the header, so a count of cells would let it pass and
    // Dübel's 2,38 would be converted under number 2.
    EXPECT_EQ(r.rows[1].reason, Reason::StrayQuote);
    EXPECT_EQ(r.rows[1].line, 3u);
    EXPECT_NE(r.rows[1].detail.find("bis Zeile 5"), std::string::npos) << r.rows[1].detail;
    EXPECT_EQ(r.rows[2].line, 6u);
    EXPECT_EQ(r.report.converted, 2u);
    EXPECT_EQ(r.report.failed(), 1u);
    // The joined record is copied as it stands, with no cells added in the wrong place.
    EXPECT_NE(r.output.find("2;\"Mutter 3;1,19;1,00\n3;Bolzen;2,38;1,00\n4;\"D\u00FCbel\";2,38;1,00\n"), std::string::npos);
}

TEST(Misread, ARecordWithOtherCellsThanTheHeaderFails)
{
    // The first row fits the header's three cells, the second is one short and the third has one
    // too many. Both directions must fail, since either may put a value under the wrong heading.
    const Outcomes r = run("Nr;Preis;EK\n1;9,99;5,00\n2;1,19\n3;1,19;0,5;x\n", priceIn("Preis"));
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1].reason, Reason::CellCount);
    EXPECT_EQ(r.rows[1].detail, "2 Zellen statt 3");
    EXPECT_EQ(r.rows[2].detail, "4 Zellen statt 3");
    EXPECT_EQ(rowText(r.rows[1]), "Zeile 3: Zellenzahl passt nicht zur Kopfzeile (2 Zellen statt 3)");
}

TEST(Misread, ASecondRunOverReplacedRatesConvertsNothingWritesNothingAndSaysWhy)
{
    Options o = priceIn("Preis");
    o.rateColumn = Column::parse("MwSt");
    // The assignment replaces the default list, so the pair 19 to 16 % has to be named again
    // beside 7 to 5 %.
    o.pairs = {kv::kDefaultRates, *kv::parseRates("7/5")};
    o.replace = true;
    // With replace set the rate cells are rewritten too: 19 becomes 16 and 7 becomes 5. The second
    // run therefore meets rates that no pair starts from.
    const Outcomes first = run("Art;Preis;MwSt\nA;9,99;19\nB;2,99;7\n", o);
    ASSERT_EQ(first.report.converted, 2u);
    const Outcomes second = run(first.output, o);
    EXPECT_EQ(second.report.converted, 0u);
    EXPECT_EQ(second.output, "");
    // The pairs are passed along because the report's rates alone do not tell that 16 and 5 are
    // what these pairs lead to.
    const std::string why = whyNothingConverted(second.report, o.pairs);
    EXPECT_NE(why.find("schon die neuen S\u00E4tze"), std::string::npos) << why;
    EXPECT_NE(why.find("16 % (1 Zeile)"), std::string::npos) << why;
    EXPECT_EQ(whyNothingConverted(first.report, o.pairs), "");
}

TEST(Misread, RatesNoPairStartsFromAreNamedWithThePairsAskedFor)
{
    Options o = priceIn("Preis");
    o.rateColumn = Column::parse("MwSt");
    // 20 % is neither the old nor the new rate of the default pair, so the reason must differ from
    // that of a list already converted. Rows of one rate are counted together.
    const Outcomes r = run("Art;Preis;MwSt\nA;9,99;20\nB;2,99;20\n", o);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(whyNothingConverted(r.report, o.pairs),
              "Die Satzspalte enth\u00E4lt 20 % (2 Zeilen), umgerechnet wird aber 19 % \u2192 16 %.");
}

TEST(Misread, EveryRowFailingWritesNothing)
{
    Options o = priceIn("Preis");
    // With a point as the decimal mark neither price can be read: one has a comma before two
    // digits, the other a comma after its point. Both rows count as failed, and the reason given
    // speaks of reading, not of rates.
    o.decimalMark = '.';
    const Outcomes r = run("Nr;Preis\n1;9,99 \u20AC\n2;1.234,56\n", o);
    EXPECT_EQ(r.report.converted, 0u);
    EXPECT_EQ(r.report.failed(), 2u);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(whyNothingConverted(r.report, o.pairs), "Keine Zeile lie\u00DF sich lesen.");
}

TEST(Misread, AnUnusedRateColumnIsNamedAndDoubtedWhereItsRatesDiffer)
{
    const Outcomes mixed = run("Art;Preis;MwSt\nWein;9,99;19\nBrot;2,99;7\nMilch;1,19;7\n", priceIn("Preis"));
    EXPECT_TRUE(mixed.report.doubtful);
    EXPECT_TRUE(contains(mixed.report.warnings, "\u201EMwSt\u201C")) << mixed.report.warnings.front();
    EXPECT_TRUE(contains(mixed.report.warnings, "in 2 Zeilen (die erste: Zeile 3)")) << mixed.report.warnings.front();
    // Where every row holds the rate converted from, the column is named but nothing is doubted.
    const Outcomes alike = run("Art;Preis;USt-Satz\nWein;9,99;19 %\n", priceIn("Preis"));
    EXPECT_FALSE(alike.report.doubtful);
    EXPECT_TRUE(contains(alike.report.warnings, "\u201EUSt-Satz\u201C"));
    // A column that names no rate draws no warning.
    EXPECT_TRUE(run("Art;Preis;Kunstleder\nA;9,99;7\n", priceIn("Preis")).report.warnings.empty());
}

TEST(Misread, AHeaderThatLooksLikeDataIsDoubted)
{
    // The header is on by default, so the first row of data is taken for headings. Asking by
    // number still finds a column, which leaves the doubt about "9,99" as the sign that something
    // is off.
    const Outcomes r = run("1;9,99\n2;1,19\n", priceIn("2"));
    EXPECT_TRUE(r.report.doubtful);
    EXPECT_TRUE(contains(r.report.warnings, "\u201E9,99\u201C")) << r.report.warnings.front();
    Options without = priceIn("2");
    without.header = false;
    const Outcomes fine = run("1;9,99\n2;1,19\n", without);
    EXPECT_FALSE(fine.report.doubtful);
    EXPECT_EQ(fine.report.converted, 2u);
    EXPECT_EQ(fine.rows.front().line, 1u);
}

TEST(Misread, WithoutAHeaderColumnsGoByNumber)
{
    // Without a header there are no headings to match "Preis" against, so the run must end in an
    // Error instead of settling on some column.
    Options o = priceIn("Preis");
    o.header = false;
    EXPECT_THROW(run("1;9,99\n", o), Error);
}

// PrintTo is a friend so that GoogleTest finds it through the argument's type and prints the
// case's name on a failure.
struct NameCase {
    const char* name;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
    const char* header;
    const char* asked;
    // The column found, 0 for none; for none, a part of the message.
    int found;
    // Left empty where the column is found; the catch branch searches the error's text for it.
    const char* message = "";
};

const NameCase kNames[] = {
    {"OtherCase", "Nr;Preis\n", "preis", 2},
    {"BlanksAround", "Nr; Preis \n", "Preis", 2},
    {"NoBreakSpaceInside", "Nr;Preis\u00A0brutto\n", "Preis brutto", 2},
    {"DecomposedUmlaut", "Nr;Ka\u0308sepreis\n", "K\u00E4sepreis", 2},
    {"ComposedAskedDecomposed", "Nr;K\u00E4sepreis\n", "Ka\u0308sepreis", 2},
    {"UpperUmlaut", "Nr;\u00D6kopreis\n", "\u00F6kopreis", 2},
    {"NearestContainsIt", "Nr;Preis brutto;EK\n", "Brutto", 0, "Am n\u00E4chsten kommt \u201EPreis brutto\u201C (Spalte 2)."},
    {"NearestByLetters", "Nr;Bruttopreis;EK\n", "Brutopreis", 0, "Am n\u00E4chsten kommt \u201EBruttopreis\u201C (Spalte 2)."},
    {"NoneNear", "Nr;Preis\n", "Artikelgewicht", 0, "die Kopfzeile nennt \u201ENr\u201C, \u201EPreis\u201C."},
};

class Names : public testing::TestWithParam<NameCase> {};

TEST_P(Names, AreFoundIgnoringCaseBlanksAndUnicodeForm)
{
    const NameCase& c = GetParam();
    // The same row follows each header, with three cells even under a header of two: these cases
    // judge the lookup of the column, not the row.
    const std::string list = std::string(c.header) + "1;9,99;1\n";
    try {
        const Inspection found = inspect(list, priceIn(c.asked));
        // Reached when inspect threw nothing, so a case that expects no column fails here.
        EXPECT_EQ(c.found, 2) << "found, though it should not be";
    } catch (const Error& e) {
        EXPECT_EQ(c.found, 0) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        // The headings listed in the message would not rule out a suggestion beside them, so this
        // case also checks that none is made. It is picked by its name in the table.
        if (std::string_view(c.name) == "NoneNear") {
            EXPECT_EQ(std::string(e.what()).find("Am n\u00E4chsten"), std::string::npos) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, Names, testing::ValuesIn(kNames), CaseName());

TEST(Misread, SpreadsheetsAreNamedAsSuch)
{
    // The length 10 is given because the bytes hold zeros, and a string built from the literal
    // alone would end at the first one. The first two cases share their first four bytes, which
    // therefore cannot tell the two kinds apart.
    const struct {
        std::string bytes;
        const char* kind;
    } cases[] = {
        {std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "[Content_Types].xml", "Excel-Arbeitsmappe (.xlsx)"},
        {std::string("PK\x03\x04\x0A\0\0\0\0\0", 10) + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet", "OpenDocument-Tabelle (.ods)"},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), "alten Format (.xls)"},
    };
    for (const auto& c : cases) {
        try {
            run(c.bytes, priceIn("Preis"));
            // ADD_FAILURE lets the loop go on to the other kinds, where FAIL would leave the test.
            ADD_FAILURE() << c.kind << " read as a list";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.kind), std::string::npos) << e.what();
        }
    }
}

TEST(Misread, AQuoteNeverClosedIsNamedWithTheLineItOpensOn)
{
    // The record begins on line 3 with a cell over two lines; the quote left open is on line 4.
    try {
        run("Nr;Text;Preis\n1;a;9,99\n2;\"b\nc\";\"1,00\n3;d;1,19\n", priceIn("Preis"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Das Anf\u00FChrungszeichen in Zeile 4 wird nie geschlossen.");
    }
}

TEST(Misread, OutputIsHeldBackOnlyUntilARowConverts)
{
    // Skipped rows before the first converted one are written with it, in their order.
    const Outcomes r = run("Nr;Preis\n1;\n2;\n3;1,19\n", priceIn("Preis"));
    // Each skipped row is filled up with five empty cells to the header's seven. 1,19 at 19 % is
    // 1,00 net; 16 % of that is 0,16, so the gross is 1,16 and the difference -0,03.
    EXPECT_EQ(r.output, "Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\n1;;;;;;\n2;;;;;;\n"
                        "3;1,19;16;1,00;0,16;1,16;-0,03\n");
    // Without a price column the list is copied, converted or not.
    Options copy;
    EXPECT_EQ(run("Nr;Preis\n1;\n", copy).output, "Nr;Preis\n1;\n");
}

TEST(Misread, AChosenEncodingOnAFileWithItsByteOrderMarkFindsTheFirstColumn)
{
    // The encoding is set here, not detected, and the mark must still be kept out of the first
    // heading, or "Preis" would not match. The output begins with the mark again.
    Options o = priceIn("Preis");
    o.encoding = Encoding::Utf8;
    const Outcomes r = run("\xEF\xBB\xBFPreis;Nr\n9,99;1\n", o);
    EXPECT_EQ(r.output, "\xEF\xBB\xBFPreis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz;Nr\n9,99;16;8,39;1,34;9,73;-0,26;1\n");
}

TEST(Misread, AUtf16ListBeyondTheFirstBlockReadsInPiecesOfOneByte)
{
    std::string utf8 = "Nr\tPreis\r\n";
    // The text is ASCII, so UTF-16 doubles it: at least 525,288 bytes become 1,050,576, past the
    // 1,048,576 of the first block.
    for (int i = 0; utf8.size() < (1u << 20) / 2 + 1000; ++i)
        utf8 += std::to_string(i) + "\t9,99\r\n";
    const std::string input = "\xFF\xFE" + listtest::utf16(utf8, false);
    ASSERT_GT(input.size(), std::size_t{1} << 20);
    const std::string whole = listtest::converted(input, priceIn("Preis"));
    // Pieces of one byte split each two-byte unit between two reads, and the result must not
    // depend on that.
    EXPECT_EQ(listtest::converted(input, priceIn("Preis"), 1), whole);
    // Two equal outputs could both be wrong, so one converted row is checked as well.
    EXPECT_NE(whole.find(listtest::utf16("9,99\t16\t8,39\t1,34\t9,73\t-0,26\r\n", false)), std::string::npos);
}

} // namespace
