// Lists in each encoding, delimiter, line ending and quoting style: the output is the input
// with the new or replaced cells, byte for byte, whether the source delivers it at once or in
// small pieces.

#include "testing/CaseName.h"
#include "pricelist/tests/Lists.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;
using listtest::converted;

enum class Form { Utf8, Utf8Bom, Windows1252, Utf16LE, Utf16BE };

std::string encoded(std::string_view utf8, Form form)
{
    switch (form) {
    case Form::Utf8:
        return std::string(utf8);
    case Form::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case Form::Windows1252:
        return listtest::windows1252(utf8);
    case Form::Utf16LE:
        return "\xFF\xFE" + listtest::utf16(utf8, false);
    case Form::Utf16BE:
        return "\xFE\xFF" + listtest::utf16(utf8, true);
    }
    return {};
}

struct DialectCase {
    const char* name;
    friend void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }
    Form form;
    const char* column;
    const char* input;
    const char* want;
    // Further options: a rate column, pairs, --ersetzen, --betrag netto, --kopfzeilen.
    const char* rateColumn = nullptr;
    std::vector<kv::VatRates> pairs = {kv::kDefaultRates};
    bool replace = false;
    AmountKind column_ = AmountKind::Gross;
    int headerSkip = 0;
    bool header = true;
};

class Dialect : public testing::TestWithParam<DialectCase> {
protected:
    Options options() const
    {
        const DialectCase& c = GetParam();
        Options o;
        o.priceColumns = {Column::parse(c.column)};
        if (c.rateColumn)
            o.rateColumn = Column::parse(c.rateColumn);
        o.pairs = c.pairs;
        o.replace = c.replace;
        o.rule.column = c.column_;
        o.headerSkip = c.headerSkip;
        o.header = c.header;
        return o;
    }
};

TEST_P(Dialect, OutputIsInputWithTheNewCells)
{
    const DialectCase& c = GetParam();
    const std::string input = encoded(c.input, c.form);
    const std::string want = encoded(c.want, c.form);
    EXPECT_EQ(converted(input, options()), want);
    // Pieces of one, two and three bytes cut the records, the UTF-16 code units and the UTF-8
    // sequences at every place.
    for (std::size_t chunk : {1, 2, 3})
        EXPECT_EQ(converted(input, options(), chunk), want) << "in pieces of " << chunk;
}

TEST_P(Dialect, CopiesEveryByteWithoutAPriceColumn)
{
    const std::string input = encoded(GetParam().input, GetParam().form);
    Options o = options();
    o.priceColumns.clear();
    o.rateColumn.reset();
    o.pairs = {kv::kDefaultRates};
    EXPECT_EQ(converted(input, o), input);
}

const auto p1916 = kv::VatRates{*kv::VatRate::fromHundredths(1900), *kv::VatRate::fromHundredths(1600)};
const auto p75 = kv::VatRates{*kv::VatRate::fromHundredths(700), *kv::VatRate::fromHundredths(500)};

const DialectCase kDialects[] = {
    {"ExcelWindows1252", Form::Windows1252, "Bruttopreis (\u20AC)",
     "Artikelnr;EAN;Bezeichnung;Bruttopreis (\u20AC);Bestand\r\n"
     "00123;4006381333931;\"Brot; dunkel\";9,99 \u20AC;007\r\n"
     "00124;4006381333948;\"Zeile eins\r\nZeile zwei\";1.234,56;12\r\n"
     "00125;4006381333955;\"Ma\u00DF \"\"gro\u00DF\"\"\";-5,00;0\r\n"
     "00126;;Spiel  mit   Leerraum ;  12,00  ;1\r\n",
     "Artikelnr;EAN;Bezeichnung;Bruttopreis (\u20AC);Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz;Bestand\r\n"
     "00123;4006381333931;\"Brot; dunkel\";9,99 \u20AC;16;8,39;1,34;9,73;-0,26;007\r\n"
     "00124;4006381333948;\"Zeile eins\r\nZeile zwei\";1.234,56;16;1037,45;165,99;1203,44;-31,12;12\r\n"
     "00125;4006381333955;\"Ma\u00DF \"\"gro\u00DF\"\"\";-5,00;16;-4,20;-0,67;-4,87;0,13;0\r\n"
     "00126;;Spiel  mit   Leerraum ;  12,00  ;16;10,08;1,61;11,69;-0,31;1\r\n"},
    {"Utf8BomAllQuotedCommaDecimalPoint", Form::Utf8Bom, "price",
     "\"id\",\"name\",\"price\"\n"
     "\"1\",\"Kaffee, gemahlen\",\"9.99\"\n"
     "\"2\",\"Tee \"\"gr\u00FCn\"\"\",\"1,234.56\"\n",
     "\"id\",\"name\",\"price\",Satz neu,Netto neu,MwSt. neu,Brutto neu,Differenz\n"
     "\"1\",\"Kaffee, gemahlen\",\"9.99\",16,8.39,1.34,9.73,-0.26\n"
     "\"2\",\"Tee \"\"gr\u00FCn\"\"\",\"1,234.56\",16,1037.45,165.99,1203.44,-31.12\n"},
    // A comma as the decimal mark in a comma-separated file: the new amounts are quoted.
    {"CommaDelimiterCommaDecimals", Form::Utf8, "Preis",
     "Nr,Preis\n1,\"9,99\"\n",
     "Nr,Preis,Satz neu,Netto neu,MwSt. neu,Brutto neu,Differenz\n1,\"9,99\",16,\"8,39\",\"1,34\",\"9,73\",\"-0,26\"\n"},
    {"UnicodeTextUtf16LE", Form::Utf16LE, "2",
     "Artikel\tPreis\tW\u00E4hrung\r\n"
     "\u00C4pfel \U0001F34E\t2,49\tEUR\r\n"
     "\u00D6l \u201Eextra\u201C\t12,99\t\u20AC\r\n",
     "Artikel\tPreis\tSatz neu\tNetto neu\tMwSt. neu\tBrutto neu\tDifferenz\tW\u00E4hrung\r\n"
     "\u00C4pfel \U0001F34E\t2,49\t16\t2,09\t0,33\t2,42\t-0,07\tEUR\r\n"
     "\u00D6l \u201Eextra\u201C\t12,99\t16\t10,92\t1,75\t12,67\t-0,32\t\u20AC\r\n"},
    {"Utf16BEPipes", Form::Utf16BE, "Preis",
     "Nr|Preis\n1|9,99\n",
     "Nr|Preis|Satz neu|Netto neu|MwSt. neu|Brutto neu|Differenz\n1|9,99|16|8,39|1,34|9,73|-0,26\n"},
    {"NoFinalLineEnding", Form::Utf8, "Preis",
     "Nr|Preis\n1|9,99",
     "Nr|Preis|Satz neu|Netto neu|MwSt. neu|Brutto neu|Differenz\n1|9,99|16|8,39|1,34|9,73|-0,26"},
    // Blank price cells are skipped with empty new cells; a blank line stays; a row without the
    // price column fails and stays as it is.
    // A short row is copied as it stands: where its cells belong is not known.
    {"BlankCellsLinesAndShortRows", Form::Utf8, "Preis",
     "Nr;Preis;Info\n1;;x\n\n2\n3;  ;y\n4;1,19;z\n",
     "Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz;Info\n1;;;;;;;x\n\n2\n3;  ;;;;;;y\n"
     "4;1,19;16;1,00;0,16;1,16;-0,03;z\n"},
    // 12.00 at 7 %: 11.2150 -> 11.21 net, 0.5605 -> 0.56 VAT.  No pair starts at 0 %: skipped.
    {"ReplaceWithRateColumn", Form::Utf8, "Preis",
     "Artikel;Preis;MwSt\nA;9,99;19.00\nB;12,00;\"7 %\"\nC;5,00;0\nD;auf Anfrage;19.00\n",
     "Artikel;Preis;MwSt\nA;9,73;16.00\nB;11,77;\"5 %\"\nC;5,00;0\nD;auf Anfrage;19.00\n",
     "MwSt", {p1916, p75}, true},
    // Unit prices at their own last place: 1.789 / 1.19 = 1.50336 -> 1.503, 1.503 * 16 % =
    // 0.24048 -> 0.240.
    {"UnitPrice", Form::Utf8, "Preis",
     "Nr;Preis\n1;1,789\n",
     "Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\n1;1,789;16;1,503;0,240;1,743;-0,046\n"},
    // Each new price in its cell's form: 0.3290 / 1.19 = 0.27647 -> 0.2765, + 0.04424 -> 0.0442;
    // 3.50 -> 2.94 + 0.47; 1299.00 -> 1091.60 + 174.66.
    {"ReplaceKeepsEachCellsForm", Form::Utf8, "Preis",
     "Sorte;Preis\nSuper;1,789\nStrom;0,3290 \u20AC\nRabatt;(3,50)\nSofa;1.299,00\nTisch;1.299,-\n",
     "Sorte;Preis\nSuper;1,743\nStrom;0,3207 \u20AC\nRabatt;(3,41)\nSofa;1.266,26\nTisch;1.266,26\n", nullptr,
     {p1916}, true},
    // The new price keeps the euro sign, in the file's own code page.
    {"ReplaceQuotedPrice", Form::Windows1252, "Preis",
     "Nr;Preis\r\n7;\"9,99 \u20AC\"\r\n",
     "Nr;Preis\r\n7;\"9,73 \u20AC\"\r\n", nullptr, {p1916}, true},
    // A DATEV export: one record before the header; a net column.
    {"DatevNetAfterOneRecord", Form::Windows1252, "Nettopreis",
     "\"EXTF\";700;21;\"Buchungsstapel\"\r\n"
     "Konto;Bezeichnung;Nettopreis\r\n"
     "4400;Erl\u00F6se;100,00\r\n",
     "\"EXTF\";700;21;\"Buchungsstapel\"\r\n"
     "Konto;Bezeichnung;Nettopreis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\r\n"
     "4400;Erl\u00F6se;100,00;16;100,00;16,00;116,00;-3,00\r\n",
     nullptr, {p1916}, false, AmountKind::Net, 1},
    // Excel for Mac's "CSV (Macintosh)" ends its lines with CR alone.
    {"CrOnlyLineEnds", Form::Windows1252, "Preis",
     "Nr;Preis\r1;9,99\r2;1,19\r",
     "Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\r1;9,99;16;8,39;1,34;9,73;-0,26\r"
     "2;1,19;16;1,00;0,16;1,16;-0,03\r"},
    // Without a header the first row is data, and the added columns have no headings.
    {"WithoutHeader", Form::Utf8, "2",
     "1;9,99\n2;1,19\n",
     "1;9,99;16;8,39;1,34;9,73;-0,26\n2;1,19;16;1,00;0,16;1,16;-0,03\n", nullptr, {p1916}, false, AmountKind::Gross, 0,
     false},
    {"WithoutHeaderReplaced", Form::Utf8, "2",
     "1;9,99\n2;1,19\n",
     "1;9,73\n2;1,16\n", nullptr, {p1916}, true, AmountKind::Gross, 0, false},
    // Excel's first line names the delimiter and stays; its "9,99" decides the decimal comma.
    {"ExcelSepLine", Form::Utf8Bom, "Preis",
     "sep=,\r\nNr,Preis\r\n1,\"9,99\"\r\n",
     "sep=,\r\nNr,Preis,Satz neu,Netto neu,MwSt. neu,Brutto neu,Differenz\r\n"
     "1,\"9,99\",16,\"8,39\",\"1,34\",\"9,73\",\"-0,26\"\r\n"},
    // The commas of the heading split no row alike; the semicolons split every one.
    {"DelimiterSplitsEveryRowAlike", Form::Utf8, "Preis",
     "Art;Bezeichnung, kurz, lang;Preis\n1;Schraube, M3, verzinkt;0,10\n2;Mutter, M3;0,20\n",
     "Art;Bezeichnung, kurz, lang;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\n"
     "1;Schraube, M3, verzinkt;0,10;16;0,08;0,01;0,09;-0,01\n2;Mutter, M3;0,20;16;0,17;0,03;0,20;0,00\n"},
    // Both split the heading and the row in two: the semicolon comes first.
    {"SemicolonBeforeComma", Form::Utf8, "Preis, brutto",
     "Nr;Preis, brutto\n1;9,99\n",
     "Nr;Preis, brutto;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\n1;9,99;16;8,39;1,34;9,73;-0,26\n"},
    // One Windows-1252 byte in a UTF-8 list: the list stays UTF-8, its "€" heading is found.
    {"StrayByteInUtf8", Form::Utf8, "Preis \u20AC",
     "Name;Preis \u20AC\nM\xE4hre;1,00\nK\u00E4se;9,99\n",
     "Name;Preis \u20AC;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\nM\xE4hre;1,00;16;0,84;0,13;0,97;-0,03\n"
     "K\u00E4se;9,99;16;8,39;1,34;9,73;-0,26\n"},
    // A whole-euro price replaced in a comma list with decimal commas must be quoted.
    {"ReplacedInCommaListQuoted", Form::Utf8, "Preis",
     "Nr,Preis\n1,\"1,19\"\n2,1\n",
     "Nr,Preis\n1,\"1,16\"\n2,\"0,97\"\n", nullptr, {p1916}, true},
    // The rate column before the price column: each cell replaced where it stands.
    {"RateColumnFirst", Form::Utf8, "Preis",
     "MwSt;Preis\n19;9,99\n7;1,07\n",
     "MwSt;Preis\n16;9,73\n5;1,05\n", "MwSt", {p1916, p75}, true},
    // A net column replaced keeps the net: 8,40 at 16 % is 9,74 gross, but the cell holds the net.
    {"NetColumnReplacedWithTheNet", Form::Utf8, "Netto",
     "Nr;Netto\n1;8,40\n",
     "Nr;Netto\n1;8,40\n", nullptr, {p1916}, true, AmountKind::Net},
    // A new rate with decimals is written with the list's mark: 10,70 at 7 % is 10,00 net.
    {"NewRateWithDecimals", Form::Utf8, "Preis",
     "Nr;Preis\n1;10,70\n",
     "Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\n1;10,70;5,5;10,00;0,55;10,55;-0,15\n", nullptr,
     {kv::VatRates{*kv::VatRate::fromHundredths(700), *kv::VatRate::fromHundredths(550)}}},
    // Whole euros show no mark: the semicolons make it a comma.
    {"WholeEuros", Form::Utf8, "Preis",
     "Nr;Preis\n1;12\n2;119\n",
     "Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\n1;12;16;10,08;1,61;11,69;-0,31\n"
     "2;119;16;100,00;16,00;116,00;-3,00\n"},
    // A no-break space before the euro sign, as Excel writes it in Windows-1252.
    {"Windows1252NoBreakSpace", Form::Windows1252, "Preis",
     "Nr;Preis\r\n1;9,99\u00A0\u20AC\r\n",
     "Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\r\n1;9,99\u00A0\u20AC;16;8,39;1,34;9,73;-0,26\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, Dialect, testing::ValuesIn(kDialects), CaseName());

TEST(Inspection, ReadsTheDialectFromTheBeginning)
{
    Options o;
    o.priceColumns = {Column::parse("Preis")};
    const Inspection excel = inspect(listtest::windows1252("Nr;\"Preis\";Gr\u00F6\u00DFe\r\n1;1.234;2\r\n"), o);
    EXPECT_EQ(excel.dialect.encoding, (TextEncoding{Encoding::Windows1252, false}));
    EXPECT_EQ(excel.dialect.delimiter, ';');
    EXPECT_EQ(excel.dialect.decimalMark, ',');
    EXPECT_TRUE(excel.dialect.crlf);
    EXPECT_EQ(excel.columns, (std::vector<std::string>{"Nr", "Preis", "Gr\u00F6\u00DFe"}));

    const Inspection unicode = inspect("\xFF\xFE" + listtest::utf16("a\tPreis\n1\t12.5\n2\t3\n", false), o);
    EXPECT_EQ(unicode.dialect.encoding, (TextEncoding{Encoding::Utf16LE, true}));
    EXPECT_EQ(unicode.dialect.delimiter, '\t');
    EXPECT_EQ(unicode.dialect.decimalMark, '.');
    EXPECT_FALSE(unicode.dialect.crlf);

    // Where no cell shows its mark, the option decides.
    o.decimalMark = '.';
    EXPECT_EQ(inspect("Preis|Nr\n12|1\n", o).dialect.decimalMark, '.');
    EXPECT_EQ(inspect("Preis|Nr\n12|1\n", o).dialect.delimiter, '|');
}

} // namespace
