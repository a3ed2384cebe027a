// One row judged as a CSV list and a workbook give it: a stored number is read from its value
// and written back as one, a text in its own form and mark; formulas, names and shares of rates.

#include "testing/CaseName.h"
#include "pricelist/RowJudge.h"

#include <gtest/gtest.h>

namespace {

using namespace kv::prices;
using Outcome = RowResult::Outcome;

// A row given cell by cell; the cells not given are empty.
class Cells : public RowCells {
public:
    explicit Cells(std::vector<CellRead> cells) : fCells(std::move(cells)) {}
    CellRead at(std::size_t index) override { return index < fCells.size() ? fCells[index] : CellRead{}; }
    std::string place(std::size_t index) const override { return "Z" + std::to_string(index + 1); }

private:
    std::vector<CellRead> fCells;
};

Options ratesOfShops()
{
    Options o;
    o.pairs = {*kv::parseRates("19/16"), *kv::parseRates("7/5")};
    o.rateNames = {{"standard", *kv::VatRate::parse("19")}};
    return o;
}

constexpr CellRead text(const char* t) { return {t, false, false}; }
constexpr CellRead stored(const char* t) { return {t, true, false}; }
// A number in a cell whose format shows `decimals`.
constexpr CellRead shown(const char* t, int decimals) { return {t, true, false, decimals}; }

struct JudgeCase {
    const char* name;
    CellRead price;
    CellRead rate;
    // The list's mark (CSV), or none: each text shows its own (workbook).
    std::optional<char> mark;
    Outcome outcome;
    Reason reason;
    // For a converted row: the new price cell, and the new rate cell (nullptr: a name, kept).
    const char* newPrice = nullptr;
    const char* newRate = nullptr;
};

// 9,99 at 19 %: net 8,39 (8,3949), VAT 16 % 1,34 (1,3424), gross 9,73.
// 4,99 at 7 %: net 4,66 (4,6636), VAT 5 % 0,23 (0,233), gross 4,89.
// 1,234 at 19 %: net 1,037 (1,03697), VAT 16 % 0,166 (0,16592), gross 1,203.
// 1,789 at 19 %: net 1,503 (1,50336), VAT 16 % 0,240 (0,24048), gross 1,743.
// 1,79 at three places: net 1,504 (1,50420), VAT 16 % 0,241 (0,24064), gross 1,745.
const JudgeCase kJudgeCases[] = {
    {"StoredNumbers", stored("9.99"), stored("19"), std::nullopt, Outcome::Converted, {}, "9.73", "16"},
    // Excel's binary float written out: the stored value rounded to the cent.
    {"StoredFloatToTheCent", stored("9.9900000000000002"), stored("19"), std::nullopt, Outcome::Converted, {}, "9.73", "16"},
    {"StoredShareStaysShare", stored("4.99"), stored("0.07"), std::nullopt, Outcome::Converted, {}, "4.89", "0.05"},
    // A stored number is never read with the list's mark: with ',' the text "1.234" is 1234.
    {"StoredNumberIgnoresTheMark", stored("1.234"), stored("19"), ',', Outcome::Converted, {}, "1.203", "16"},
    // A fuel price: the places the cell shows, or its own where it shows the number as it is.
    {"ThreePlacesShown", shown("1.7889999999999999", 3), stored("19"), std::nullopt, Outcome::Converted, {}, "1.743", "16"},
    {"ThreePlacesAsStored", stored("1.789"), stored("19"), std::nullopt, Outcome::Converted, {}, "1.743", "16"},
    {"ThreePlacesShownOfTwoStored", shown("1.79", 3), stored("19"), std::nullopt, Outcome::Converted, {}, "1.745", "16"},
    {"NoPlacesShownStillCents", shown("9.99", 0), stored("19"), std::nullopt, Outcome::Converted, {}, "9.73", "16"},
    // 1,79 on the shelf and 1,789 in the cell: which one is the price?
    {"MoreStoredThanShownFails", shown("1.789", 2), stored("19"), std::nullopt, Outcome::Failed, Reason::UnreadablePrice},
    {"DateFails", shown("46000", kShownAsDate), stored("19"), std::nullopt, Outcome::Failed, Reason::UnreadablePrice},
    {"MoreThanFourPlacesFails", stored("3.3333333333333335"), stored("19"), std::nullopt, Outcome::Failed, Reason::UnreadablePrice},
    {"TextKeepsItsFormAndComma", text("9,99 €"), stored("19"), std::nullopt, Outcome::Converted, {}, "9,73 €", "16"},
    {"TextShowsItsOwnPoint", text("EUR 9.99"), text("19 %"), std::nullopt, Outcome::Converted, {}, "EUR 9.73", "16 %"},
    // The same text in a list whose mark is the comma: the point groups thousands, and 9.99 is no amount.
    {"TextTakesTheListsMark", text("9.99"), text("19"), ',', Outcome::Failed, Reason::UnreadablePrice},
    {"RateNameKeptAsWritten", text("9,99"), text("Standard"), ',', Outcome::Converted, {}, "9,73", nullptr},
    {"FormulaPriceFails", {"19.98", true, true}, stored("19"), std::nullopt, Outcome::Failed, Reason::UnreadablePrice},
    {"FormulaRateFails", stored("9.99"), {"19", true, true}, std::nullopt, Outcome::Failed, Reason::UnreadableRate},
    {"StoredZeroRateHasNoPair", stored("9.99"), stored("0"), std::nullopt, Outcome::Skipped, Reason::OtherRate},
    {"EmptyRateCellSkipped", stored("9.99"), text(""), std::nullopt, Outcome::Skipped, Reason::BlankRate},
    {"StoredBeyondTheLimitFails", stored("1000000000000000000"), stored("19"), std::nullopt, Outcome::Failed, Reason::UnreadablePrice},
    {"StoredTextNoRate", stored("9.99"), text("frei"), std::nullopt, Outcome::Failed, Reason::UnreadableRate},
};

class JudgeCells : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeCells, ReadsConvertsAndWritesAsItsCellStoresIt)
{
    const JudgeCase& c = GetParam();
    const Options options = ratesOfShops();
    const std::vector<Converted> converted{{0, 0, AmountKind::Gross, 0}};
    RowJudge judge(options, converted, 1, std::nullopt, c.mark);
    Cells cells({c.price, c.rate});
    RowResult result;
    const auto pair = judge.judge(cells, result);
    ASSERT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(pair.has_value(), c.outcome == Outcome::Converted);
    if (c.outcome != Outcome::Converted) {
        EXPECT_EQ(result.reason, c.reason);
        return;
    }
    EXPECT_EQ(judge.isNumber(0), c.price.number);
    EXPECT_EQ(judge.newCell(result, converted[0]), c.newPrice);
    EXPECT_EQ(judge.rateByName(), c.newRate == nullptr);
    if (c.newRate) {
        EXPECT_EQ(judge.newRateCell(c.rate.text, result.rates.second), c.newRate);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JudgeCells, testing::ValuesIn(kJudgeCases), CaseName());

TEST(RowJudge, FormulaNamedByItsPlace)
{
    const Options options = ratesOfShops();
    const std::vector<Converted> converted{{0, 0, AmountKind::Gross, 0}, {2, 1, AmountKind::Gross, 1}};
    RowJudge judge(options, converted, 1, std::nullopt, std::nullopt);
    Cells cells({stored("9.99"), stored("19"), {"", true, true}});
    RowResult result;
    judge.judge(cells, result);
    EXPECT_EQ(result.detail, "Zelle Z3 enthält eine Formel");
}

TEST(RowJudge, ValueBeyondThePlacesShownNamedByItsPlace)
{
    const Options options = ratesOfShops();
    const std::vector<Converted> converted{{0, 0, AmountKind::Gross, 0}};
    RowJudge judge(options, converted, 1, std::nullopt, std::nullopt);
    Cells cells({shown("1.7889999999999999", 2), stored("19")});
    RowResult result;
    judge.judge(cells, result);
    EXPECT_EQ(result.detail, "Zelle Z1: die Zelle zeigt 2 Nachkommastellen, ihr Wert hat 3");
}

// A stored net and gross of one price: checked to the cent, the message in a decimal comma
// where the options give no mark.  8,39 + 19 % = 9,98 (1,5941 VAT) is a cent from 9,99 and
// stands; 2,00 + 19 % is 2,38, not 2,50.
TEST(RowJudge, StoredNetAndGrossCheckedToTheCent)
{
    Options options = ratesOfShops();
    const std::vector<Converted> converted{{0, 0, AmountKind::Net, 0}, {1, 0, AmountKind::Gross, 1}};
    RowJudge judge(options, converted, 2, std::nullopt, std::nullopt);
    Cells fits({stored("8.39"), stored("9.99"), stored("19")});
    RowResult result;
    ASSERT_TRUE(judge.judge(fits, result));
    EXPECT_EQ(judge.newCell(result, converted[0]), "8.39");
    EXPECT_EQ(judge.newCell(result, converted[1]), "9.73");
    Cells apart({stored("2"), stored("2.5"), stored("19")});
    RowResult failed;
    EXPECT_FALSE(judge.judge(apart, failed));
    EXPECT_EQ(failed.reason, Reason::NetGrossMismatch);
    EXPECT_EQ(failed.detail, "zum Netto gehört bei 19 % der Bruttopreis 2,38");
    EXPECT_EQ(failed.cell, "2,50");
}

// An unused rate column counts the converted rows whose stored rate, a share too, is another.
TEST(RowJudge, UnusedRateColumnReadsStoredShares)
{
    const Options options = ratesOfShops();
    const std::vector<Converted> converted{{0, 0, AmountKind::Gross, 0}};
    RowJudge judge(options, converted, std::nullopt, 1, std::nullopt);
    const std::vector<std::vector<CellRead>> rows{
        {stored("9.99"), stored("0.19")}, {stored("9.99"), stored("0.07")}, {stored("9.99"), text("7 %")}};
    std::uint64_t line = 2;
    for (const auto& row : rows) {
        Cells cells(row);
        RowResult result;
        result.line = line++;
        ASSERT_TRUE(judge.judge(cells, result));
    }
    Report report;
    judge.unusedRateWarning("tax_rate", report);
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_NE(report.warnings[0].find("in 2 Zeilen (die erste: Zeile 3)"), std::string::npos) << report.warnings[0];
    EXPECT_TRUE(report.doubtful);
}

} // namespace
