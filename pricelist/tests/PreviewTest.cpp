// The preview of a list's beginning and the guess of its price column.

#include "testing/CaseName.h"
#include "pricelist/PriceList.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;

struct GuessCase {
    const char* name;
    friend void PrintTo(const GuessCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> columns;
    int want;  // -1: none
    AmountKind kind;
};

const GuessCase kGuesses[] = {
    {"GrossByName", {"Artikel", "Bezeichnung", "VK brutto"}, 2, AmountKind::Gross},
    {"PriceWithNetIsNet", {"Nr", "Preis netto"}, 1, AmountKind::Net},
    // A gross column wins over an earlier net one: the customer's price is repriced.
    {"GrossBeforeNet", {"Netto", "Brutto"}, 1, AmountKind::Gross},
    {"AnyCase", {"ID", "PRICE"}, 1, AmountKind::Gross},
    {"NetAlone", {"Nr", "Nettobetrag"}, 1, AmountKind::Net},
    {"None", {"Nr", "Name", "Menge"}, -1, AmountKind::Gross},
};

class PriceColumnGuesses : public testing::TestWithParam<GuessCase> {};

TEST_P(PriceColumnGuesses, NameTheLikelyColumn)
{
    const GuessCase& c = GetParam();
    const auto guess = likelyPriceColumn(c.columns);
    if (c.want < 0) {
        EXPECT_FALSE(guess);
        return;
    }
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->index, static_cast<std::size_t>(c.want));
    EXPECT_EQ(guess->kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, PriceColumnGuesses, testing::ValuesIn(kGuesses), CaseName());

Options priceIn(const char* column)
{
    Options o;
    o.priceColumns = {Column::parse(column)};
    return o;
}

TEST(Preview, StopsAfterTheRowsAsked)
{
    std::string list = "Nr;Preis\n";
    for (int i = 0; i < 50; ++i)
        list += std::to_string(i) + ";1,19\n";
    const Preview p = preview(list, true, priceIn("Preis"), 10);
    EXPECT_EQ(p.rows.size(), 10u);
    EXPECT_EQ(p.results.size(), 10u);
    // 1.19 at 19 % is 1.00 net, 1.16 at 16 %.
    EXPECT_EQ(p.rows[9][5], "1,16");
    EXPECT_EQ(p.header[2], "Satz neu");
    EXPECT_EQ(p.newColumns, (std::vector<std::size_t>{2, 3, 4, 5, 6}));
}

TEST(Preview, LeavesOutARecordTheBeginningCutOff)
{
    const std::string beginning = "Nr;Bezeichnung;Preis\n1;Tee;4,49\n2;\"Kaffee\nin Bohnen";
    const Preview p = preview(beginning, false, priceIn("Preis"), 100);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0][1], "Tee");
    // The same bytes as a whole file have a quote never closed.
    EXPECT_THROW(preview(beginning, true, priceIn("Preis"), 100), Error);
}

TEST(Preview, ShowsReplacedCellsInUtf8)
{
    Options o = priceIn("Preis");
    o.replace = true;
    const Preview p = preview("Name;Preis\nK\xe4se;9,99\n", true, o, 100);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0][0], "K\u00e4se");
    EXPECT_EQ(p.rows[0][1], "9,73");
    EXPECT_EQ(p.newColumns, std::vector<std::size_t>{1});
    EXPECT_EQ(p.dialect.encoding.encoding, Encoding::Windows1252);
}

TEST(Preview, KeepsRecordsBeforeTheHeaderOutOfTheTable)
{
    Options o = priceIn("Preis");
    o.headerSkip = 1;
    const Preview p = preview("Export vom 1.1.;\nNr;Preis\n1;1,19\n", true, o, 100);
    EXPECT_EQ(p.header[1], "Preis");
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0][0], "1");
}

} // namespace

namespace {

TEST(Preview, MarksTheNewColumnOfEachPriceAndTheNewRate)
{
    Options o;
    o.priceColumns = {Column::parse("Sonderpreis"), Column::parse("Preis")};
    const Preview p = preview("Nr;Preis;Sonderpreis;Info\n1;9,99;8,99;x\n", true, o, 10);
    EXPECT_EQ(p.header, (std::vector<std::string>{"Nr", "Preis", "Preis neu", "Sonderpreis", "Sonderpreis neu", "Satz neu", "Info"}));
    EXPECT_EQ(p.newColumns, (std::vector<std::size_t>{2, 4, 5}));
    ASSERT_EQ(p.rows.size(), 1u);
    // 8,99 / 1,19 = 7,55 net, 1,21 VAT at 16 %.
    EXPECT_EQ(p.rows[0], (std::vector<std::string>{"1", "9,99", "9,73", "8,99", "8,76", "16", "x"}));
}

} // namespace
