// The run report as both front ends print it: counts by reason in German numbers, what the
// prices of each pair do, and the failed rows listed in the list's own dialect.

#include "pricelist/tests/Lists.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;

Report reportOf(std::string_view list, Options o)
{
    MemorySource source(list);
    MemorySink sink;
    return convertList(source, sink, o);
}

Options priceIn(const char* column)
{
    Options o;
    o.priceColumns = {Column::parse(column)};
    return o;
}

TEST(Report, CountsInTheRightNumber)
{
    EXPECT_EQ(counted(0, "Zeile", "Zeilen"), "0 Zeilen");
    EXPECT_EQ(counted(1, "Zeile", "Zeilen"), "1 Zeile");
    EXPECT_EQ(counted(2, "Zeile", "Zeilen"), "2 Zeilen");
    const Report none = reportOf("Nr;Preis\n1;frei\n", priceIn("Preis"));
    EXPECT_EQ(summaryLines(none).front(), "0 Zeilen umgerechnet, 0 übersprungen, 1 fehlerhaft (1 Betrag nicht lesbar).");
}

TEST(Report, SaysWhatThePricesOfEachPairDo)
{
    // 19 -> 16 %: 9,99 -> 9,73 (-0,26), 1,19 -> 1,16 (-0,03), 0,01 -> 0,01 (+-0); 7 -> 5 %:
    // -10,70 -> -10,50 (+0,20, dearer as a negative amount).
    Options o = priceIn("Preis");
    o.rateColumn = Column::parse("MwSt");
    o.pairs = {kv::kDefaultRates, *kv::parseRates("7/5")};
    const Report r = reportOf("Nr;Preis;MwSt\n1;1,19;19\n2;9,99;19\n3;0,01;19\n4;-10,70;7\n", o);
    const std::vector<std::string> lines = summaryLines(r);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "19 % \u2192 16 %: 2 billiger, 0 teurer, 1 gleich; Summe der \u00C4nderungen "
                        "\u22120,29\u00A0\u20AC; gr\u00F6\u00DFte Senkung \u22120,26\u00A0\u20AC (Zeile 3).");
    EXPECT_EQ(lines[2], "7 % \u2192 5 %: 0 billiger, 1 teurer, 0 gleich; Summe der \u00C4nderungen "
                        "0,20\u00A0\u20AC; gr\u00F6\u00DFte Erh\u00F6hung 0,20\u00A0\u20AC (Zeile 5).");
}

TEST(Report, SumsUnitPricesAtTheirOwnPlaces)
{
    // 1,789 -> 1,743 and 0,329 -> 0,320: -0,046 and -0,009.
    const Report r = reportOf("Sorte;Preis\nSuper;1,789\nStrom;0,329\n", priceIn("Preis"));
    EXPECT_EQ(summaryLines(r)[1], "19 % \u2192 16 %: 2 billiger, 0 teurer, 0 gleich; Summe der \u00C4nderungen "
                                  "\u22120,055\u00A0\u20AC; gr\u00F6\u00DFte Senkung \u22120,046\u00A0\u20AC (Zeile 2).");
}

TEST(Report, ListsRowsNotConvertedInTheListsDialect)
{
    // Windows-1252 with CR LF: the list of failures is too, with the list's own names.
    const std::string list = listtest::windows1252("Nr;Bezeichnung;Preis\r\n1;K\u00E4se;frei\r\n2;Brot;1,19\r\n3;Sa\u00DF;\r\n");
    MemorySource source(list);
    MemorySink sink;
    std::vector<RowResult> rows;
    Hooks hooks;
    hooks.rowCells = true;
    hooks.onRow = [&](const RowResult& row) {
        if (row.outcome != RowResult::Outcome::Converted)
            rows.push_back(row);
    };
    const Report r = convertList(source, sink, priceIn("Preis"), hooks);
    EXPECT_EQ(failureList(rows, r), listtest::windows1252("Zeile;Grund;Nr;Bezeichnung;Preis\r\n"
                                                          "2;Betrag nicht lesbar;1;K\u00E4se;frei\r\n"
                                                          "4;Preis leer;3;Sa\u00DF;\r\n"));
}

TEST(Report, NetAndGrossAMoreThanACentApartFail)
{
    // 8,39 net at 19 % is 9,98 gross: 9,97 and 9,99 lie a cent away, 9,96 two.
    Options o;
    o.netColumns = {Column::parse("Netto")};
    o.grossColumns = {Column::parse("Brutto")};
    o.replace = true;
    std::vector<RowResult> rows;
    Hooks hooks;
    hooks.onRow = [&](const RowResult& row) { rows.push_back(row); };
    MemorySource source("Netto;Brutto\n8,39;9,97\n8,39;9,99\n8,39;9,96\n");
    MemorySink sink;
    convertList(source, sink, o, hooks);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].outcome, RowResult::Outcome::Converted);
    EXPECT_EQ(rows[1].outcome, RowResult::Outcome::Converted);
    EXPECT_EQ(rows[2].reason, Reason::NetGrossMismatch);
    // The net stays; the gross is 8,39 + 1,34.
    EXPECT_EQ(sink.bytes, "Netto;Brutto\n8,39;9,73\n8,39;9,73\n8,39;9,96\n");
}

TEST(Report, EncodingTiesGoToWindows1252)
{
    // One well-formed UTF-8 sequence and one stray byte: as likely a Windows-1252 list that
    // happens to hold "Ã¤", which is read so.
    EXPECT_EQ(detectEncoding("K\xC3\xA4se;M\xE4hre\n", true).encoding, Encoding::Windows1252);
    EXPECT_EQ(detectEncoding("K\xC3\xA4se;B\xC3\xA4r;M\xE4hre\n", true).encoding, Encoding::Utf8);
}

} // namespace
