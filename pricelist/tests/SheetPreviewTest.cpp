/*
 * Checks what a preview of a workbook shows and that the file functions treat the same workbook
 * alike. Each test runs once for .xlsx and once for .ods: the fixture writes the given sheets into
 * a temporary folder of its own, and the test hands that path to previewSheet, checkFile,
 * convertFile or convertSheet. The options decide which sheet is chosen and whether prices are
 * converted, replaced or shown as they stand. The expected values are the same for both kinds, so
 * a difference between the two formats shows up as a failure of one of them.
 */
#include "pricelist/Files.h"
#include "pricelist/Sheet.h"
#include "pricelist/tests/Workbooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace kv::prices;
using fixtures::FixtureSheet;
using fixtures::WorkbookKind;

using Rows = std::vector<std::vector<std::string>>;

// A notes sheet before the list; the list's tea is priced by a formula.
const std::vector<FixtureSheet> kShop = {
    {"Hinweise", {{"Stand: Juli"}, {"Alle Preise brutto"}}},
    {"Preise", {{"Artikel", "Preis"}, {"Kaffee", "11.90"}, {"Tee", "=5.95"}, {}, {"Zucker", "2.38"}}},
};

struct KindCase {
    const char* name;
    WorkbookKind kind;
    const char* extension;
};

const KindCase kKinds[] = {{"Xlsx", WorkbookKind::Xlsx, ".xlsx"}, {"Ods", WorkbookKind::Ods, ".ods"}};

// The folder belongs to one test, so tests running side by side do not meet in the same file
// names.
class WorkbookFile : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/kvsheetpreviewXXXXXX";
        ASSERT_TRUE(::mkdtemp(folder));
        fFolder = folder;
    }
    // Removes the folder with its contents, so outputs that a test had converted there go too.
    void TearDown() override { std::filesystem::remove_all(fFolder); }

    // The path is the same on every call within a test, so a second workbook replaces the first.
    // EXPECT_TRUE is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    std::string workbook(const std::vector<FixtureSheet>& sheets)
    {
        const std::string path = fFolder + "/liste" + GetParam().extension;
        EXPECT_TRUE(fixtures::writeWorkbook(path, GetParam().kind, sheets));
        return path;
    }
    // No rate column is given, so the rows are taken at 19 %, the old rate of the one pair.
    static Options pricesIn(const char* column)
    {
        Options o;
        o.priceColumns = {Column::parse(column)};
        o.pairs = {*kv::parseRates("19/16")};
        return o;
    }

    std::string fFolder;
};

TEST_P(WorkbookFile, ChoosesTheSheetWhoseHeadingHoldsThePriceAndShowsItConverted)
{
    const SheetPreview p = previewSheet(workbook(kShop), pricesIn("Preis"), 100);
    EXPECT_EQ(p.sheets, (std::vector<std::string>{"Hinweise", "Preise"}));
    // Counted from 0: the second sheet. The first holds the word "Preise" only within a sentence,
    // which is no heading "Preis".
    EXPECT_EQ(p.chosen, 1u);
    EXPECT_EQ(p.preview.columns, (std::vector<std::string>{"Artikel", "Preis"}));
    EXPECT_EQ(p.preview.header,
              (std::vector<std::string>{"Artikel", "Preis", "Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"}));
    // 11.90 at 19 % is 10.00 net, at 16 % 1.60 VAT; 2.38 is 2.00 net.  The blank row is left out.
    const Rows want = {
        {"Kaffee", "11,90", "16", "10,00", "1,60", "11,60", "-0,30"},
        {"Tee", "5,95", "", "", "", "", ""},
        {"Zucker", "2,38", "16", "2,00", "0,32", "2,32", "-0,06"},
    };
    EXPECT_EQ(p.preview.rows, want);
    // Places in the header counted from 0: the five columns added after "Artikel" and "Preis".
    EXPECT_EQ(p.preview.newColumns, (std::vector<std::size_t>{2, 3, 4, 5, 6}));
    ASSERT_EQ(p.preview.results.size(), 3u);
    EXPECT_EQ(p.preview.results[0].outcome, RowResult::Outcome::Converted);
    EXPECT_EQ(p.preview.results[0].line, 2u);
    EXPECT_EQ(p.preview.results[1].outcome, RowResult::Outcome::Failed);
    // Lines are the sheet's own rows. The blank row 4 is not shown but still counts, so sugar is
    // at 5 though it is the third result.
    EXPECT_EQ(p.preview.results[1].line, 3u);
    EXPECT_NE(p.preview.results[1].detail.find("B3"), std::string::npos) << p.preview.results[1].detail;
    EXPECT_EQ(p.preview.results[2].line, 5u);
}

// The new gross takes the old price's place and no column is added. The tea's formula cannot be
// converted, so its 5,95 stays; newColumns names the overwritten column.
TEST_P(WorkbookFile, ReplacedPricesStandInTheirColumns)
{
    Options o = pricesIn("Preis");
    o.replace = true;
    const SheetPreview p = previewSheet(workbook(kShop), o, 100);
    EXPECT_EQ(p.preview.header, (std::vector<std::string>{"Artikel", "Preis"}));
    EXPECT_EQ(p.preview.rows, (Rows{{"Kaffee", "11,60"}, {"Tee", "5,95"}, {"Zucker", "2,32"}}));
    EXPECT_EQ(p.preview.newColumns, (std::vector<std::size_t>{1}));
}

TEST_P(WorkbookFile, BeforeAColumnIsChosenShowsTheFirstSheetWithAHeadingAsItStands)
{
    // The empty options name no price column, so nothing is converted and there are no results.
    // The sheet without rows is passed over, and of the two that follow the first is taken.
    const std::vector<FixtureSheet> sheets = {{"Leer", {}}, kShop[1], kShop[0]};
    const SheetPreview p = previewSheet(workbook(sheets), {}, 100);
    EXPECT_EQ(p.chosen, 1u);
    EXPECT_EQ(p.preview.header, (std::vector<std::string>{"Artikel", "Preis"}));
    EXPECT_EQ(p.preview.rows, (Rows{{"Kaffee", "11,90"}, {"Tee", "5,95"}, {"Zucker", "2,38"}}));
    EXPECT_TRUE(p.preview.results.empty());
    EXPECT_TRUE(p.preview.newColumns.empty());
}

// Numbers with a German decimal comma, as the sheet shows them: "1.789" is no 1789, and Excel's
// 17 digits of a double show as the price typed.  2,5 at 19 %: 2,10 + 0,34 = 2,44.
TEST_P(WorkbookFile, NumbersShowWithADecimalComma)
{
    const std::vector<FixtureSheet> sheets = {{"Preise", {{"Sorte", "Preis"}, {"Super", "1.789"}, {"Wasser", "2.5000000000000001"}}}};
    const SheetPreview p = previewSheet(workbook(sheets), pricesIn("Preis"), 100);
    // 1,789 has three places and its new amounts keep three: 1,503 + 0,240 = 1,743. The water's
    // price is shown as "2,5", not filled up to cents, while its new amounts have two places.
    EXPECT_EQ(p.preview.rows, (Rows{{"Super", "1,789", "16", "1,503", "0,240", "1,743", "-0,046"},
                                    {"Wasser", "2,5", "16", "2,10", "0,34", "2,44", "-0,06"}}));
}

TEST_P(WorkbookFile, TheSheetNamedByNameOrNumberIsTaken)
{
    // Both sheets have the heading "Preis", so the heading alone does not settle the choice. A
    // number counts from 1: "2" is the sheet at index 1.
    const std::vector<FixtureSheet> sheets = {kShop[1], {"Sonder", {{"Artikel", "Preis"}, {"Milch", "1.19"}}}};
    for (const char* named : {"Sonder", "2"}) {
        Options o = pricesIn("Preis");
        o.sheet = named;
        const SheetPreview p = previewSheet(workbook(sheets), o, 100);
        EXPECT_EQ(p.chosen, 1u) << named;
        EXPECT_EQ(p.preview.rows, (Rows{{"Milch", "1,19", "16", "1,00", "0,16", "1,16", "-0,03"}})) << named;
    }
    Options o = pricesIn("Preis");
    o.sheet = "Herbst";
    try {
        previewSheet(workbook(sheets), o, 100);
        ADD_FAILURE() << "no error for a sheet not there";
    } catch (const Error& e) {
        // The message for a wrong name must list the sheets that are there.
        EXPECT_NE(std::string(e.what()).find("„Sonder“"), std::string::npos) << e.what();
    }
}

// Unlike options without a price column, a column that is named but found in no heading is an
// error, not a plain view of the first sheet.
TEST_P(WorkbookFile, APriceColumnNoSheetHoldsIsSaid)
{
    EXPECT_THROW(previewSheet(workbook(kShop), pricesIn("VK"), 100), Error);
}

TEST_P(WorkbookFile, ShowsNoMoreThanTheRowsAsked)
{
    FixtureSheet list{"Preise", {{"Artikel", "Preis"}}};
    for (int i = 1; i <= 150; ++i)
        list.rows.push_back({"Artikel " + std::to_string(i), "1.19"});
    const SheetPreview p = previewSheet(workbook({list}), pricesIn("Preis"), 100);
    ASSERT_EQ(p.preview.rows.size(), 100u);
    ASSERT_EQ(p.preview.results.size(), 100u);
    EXPECT_EQ(p.preview.rows.back().front(), "Artikel 100");
    // The limit counts rows below the heading, so the hundredth of them stands in row 101.
    EXPECT_EQ(p.preview.results.back().line, 101u);
}

// The rows after those shown are never read: the sheet breaks off behind them, which a whole
// reading refuses.  An OpenDocument spreadsheet's content is read whole for its sheets' names
// unless they are given.
TEST_P(WorkbookFile, ReadsNoFurtherThanTheRowsShown)
{
    FixtureSheet list{"Preise", {{"Artikel", "Preis"}}, true};
    for (int i = 1; i <= 150; ++i)
        list.rows.push_back({"Artikel " + std::to_string(i), "1.19"});
    const std::string path = workbook({list});
    const SheetPreview p = previewSheet(path, pricesIn("Preis"), 100, {"Preise"});
    EXPECT_EQ(p.sheets, std::vector<std::string>{"Preise"});
    EXPECT_EQ(p.preview.rows.size(), 100u);
    // The counterpart that gives the test its worth: the same file is refused when read to its
    // end, so the preview above can only have succeeded by stopping early.
    EXPECT_THROW(convertSheet(path, fFolder + "/neu", pricesIn("Preis"), {}), Error);
}

// The file functions both front ends call take a workbook to the sheet code; a sheet is refused
// for a CSV list.
TEST_P(WorkbookFile, IsConvertedAndCheckedThroughTheFileFunctions)
{
    const std::string path = workbook(kShop);
    const std::string output = fFolder + "/neu" + GetParam().extension;
    const Report check = checkFile(path, pricesIn("Preis"), {});
    // Coffee and sugar; the tea priced by a formula is not counted as converted.
    EXPECT_EQ(check.converted, 2u);
    EXPECT_EQ(check.sheet, "Preise");
    EXPECT_FALSE(std::filesystem::exists(output));
    const Report run = convertFile(path, output, pricesIn("Preis"), {});
    EXPECT_EQ(run.converted, 2u);
    ASSERT_TRUE(std::filesystem::exists(output));
    Options named = pricesIn("Preis");
    named.sheet = "Preise";
    // The converted file has 2 + 5 = 7 columns, and its preview adds five again: 12.
    EXPECT_EQ(previewSheet(output, named, 100).preview.header.size(), 12u) << "the new columns added once more";

    const std::string list = fFolder + "/liste.csv";
    std::FILE* f = std::fopen(list.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("Artikel;Preis\nKaffee;11,90\n", f);
    std::fclose(f);
    // Here the options still name a sheet, which a CSV list does not have; without that name the
    // same list passes.
    EXPECT_THROW(checkFile(list, named, {}), Error);
    EXPECT_THROW(convertFile(list, fFolder + "/neu.csv", named, {}), Error);
    EXPECT_EQ(checkFile(list, pricesIn("Preis"), {}).converted, 1u);
}

// A save's progress, as the dialog's bar shows it: growing to the file's size, counting the rows.
TEST_P(WorkbookFile, SaveTellsItsProgressInBytesOfTheFile)
{
    FixtureSheet list{"Preise", {{"Artikel", "Preis"}}};
    for (int i = 1; i <= 3000; ++i)
        list.rows.push_back({"Artikel " + std::to_string(i), "1.19"});
    const std::string path = workbook({list});
    std::vector<Progress> told;
    Hooks hooks;
    hooks.onProgress = [&](const Progress& p) { told.push_back(p); };
    convertFile(path, fFolder + "/neu" + GetParam().extension, pricesIn("Preis"), hooks);
    // Needs at least two reports: with one, the loop below would compare nothing.
    ASSERT_GT(told.size(), 1u);
    for (std::size_t i = 1; i < told.size(); ++i)
        EXPECT_LE(told[i - 1].bytesRead, told[i].bytesRead);
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(path));
    // The last report must reach the file's size to within one byte, and the first must lie below
    // it, or the bar would start full.
    EXPECT_NEAR(static_cast<double>(told.back().bytesRead), static_cast<double>(size), 1.0);
    EXPECT_LT(told.front().bytesRead, size);
    EXPECT_EQ(told.back().rows, 3000u);
}

// The case's name becomes the end of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Sheet, WorkbookFile, ::testing::ValuesIn(kKinds), [](const auto& info) { return std::string(info.param.name); });

} // namespace
