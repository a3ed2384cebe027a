// The preview of a list's beginning and the guess of its price and rate columns.

#include "testing/CaseName.h"
#include "pricelist/PriceList.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;

struct GuessCase {
    const char* name;
    friend void PrintTo(const GuessCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> columns;
    // Per column, written by hand: "-" not a price, "B"/"N" a gross/net price, lower case the
    // kind of a column that is no price.
    std::string want;
    // The net/gross pairs, as (net, gross) indexes.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    int rateColumn;  // -1: none
};

// The headings of real shop exports, and the corners between them.
const GuessCase kGuesses[] = {
    {"WooCommerce", {"ID", "Type", "SKU", "Name", "Tax status", "Tax class", "Sale price", "Regular price", "Meta: _purchase_price"},
     "gggggg" "BB" "g", {}, 5},
    // The cost per item is what the shop pays, not what it asks.
    {"Shopify", {"Handle", "Title", "Variant SKU", "Variant Price", "Variant Compare At Price", "Cost per item", "Status"},
     "ggg" "BB" "gg", {}, -1},
    // The purchase prices form a pair of their own, never ticked.
    {"Shopware", {"id", "product_number", "name", "tax_rate", "price_net", "price_gross", "purchase_prices_net",
                  "purchase_prices_gross", "stock"},
     "gggg" "NB" "ng" "g", {{4, 5}, {6, 7}}, 3},
    {"Jtl", {"Artikelnummer", "Artikelname", "Std. VK Netto", "VK Netto Händler", "EK Netto", "Steuersatz"}, "gg" "NN" "n" "g", {}, 5},
    {"Lexware", {"Artikelnummer", "Bezeichnung", "Preis 1", "Preis 2", "Preis 3", "Steuerart"}, "gg" "BBB" "g", {}, 5},
    {"Restaurant", {"Gericht", "Preis"}, "gB", {}, -1},
    {"GermanPair", {"Nr", "Netto", "Brutto", "UVP", "Sonderpreis"}, "g" "NB" "BB", {{1, 2}}, -1},
    // "EK" is a word of its own, and "Einkaufspreis" holds "preis" but is no selling price.
    {"PurchaseWords", {"Einkaufspreis", "EK", "Kosten", "Lieferant"}, "gngg", {}, -1},
    {"AnyCase", {"ID", "PRICE", "VK-BRUTTO"}, "gBB", {}, -1},
    // An amount of tax is neither a price nor the rate; the rate stands after it.
    {"TaxAmountIsNoPrice", {"Nr", "Preis inkl. MwSt", "MwSt-Betrag", "MwSt"}, "gBgg", {}, 3},
    {"RateBeforeTaxAlone", {"Nr", "USt", "Preis", "USt-Satz"}, "ggBg", {}, 3},
    {"None", {"Nr", "Name", "Menge", "Internet"}, "gggg", {}, -1},
};

class ColumnGuesses : public testing::TestWithParam<GuessCase> {};

TEST_P(ColumnGuesses, TickSellingPricesWithTheirKindAndPairs)
{
    const GuessCase& c = GetParam();
    const std::vector<ColumnGuess> guesses = guessColumns(c.columns);
    ASSERT_EQ(guesses.size(), c.columns.size());
    std::string got;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < guesses.size(); ++i) {
        const char kind = guesses[i].kind == AmountKind::Net ? 'n' : 'g';
        got += guesses[i].price ? (kind == 'n' ? 'N' : 'B') : kind;
        if (const auto other = guesses[i].partner) {
            EXPECT_EQ(guesses[*other].partner, i) << c.columns[i];
            if (guesses[i].kind == AmountKind::Net)
                pairs.emplace_back(i, *other);
        }
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(pairs, c.pairs);
    const auto rate = likelyRateColumn(c.columns);
    EXPECT_EQ(rate ? static_cast<int>(*rate) : -1, c.rateColumn);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnGuesses, testing::ValuesIn(kGuesses), CaseName());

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
