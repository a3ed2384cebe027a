#include "pricelist/PriceList.h"
#include "pricelist/SheetXml.h"

#include <gtest/gtest.h>


namespace {

using namespace kv::prices::sheet;

struct DecimalCase {
    const char* name;
    const char* text;
    int decimals;
    std::optional<std::int64_t> want;
};

const DecimalCase kDecimals[] = {
    {"Plain", "9.99", 2, 999},
    // Excel writes the double nearest 9.99 with 17 digits.
    {"DoubleNoiseAbove", "9.9900000000000002", 2, 999},
    {"DoubleNoiseBelow", "9.9899999999999998", 2, 999},
    {"HalfGoesAway", "9.995", 2, 1000},
    {"NegativeHalfGoesAway", "-9.995", 2, -1000},
    {"JustBelowHalf", "9.9949999999999", 2, 999},
    {"Whole", "12", 2, 1200},
    {"LeadingZeros", "00012.30", 2, 1230},
    {"NoIntegerPart", ".5", 2, 50},
    {"Exponent", "1.5E+2", 2, 15000},
    {"SmallExponentRoundsUp", "5E-3", 2, 1},
    {"SmallExponentRoundsToZero", "4.9E-3", 2, 0},
    {"TinyIsZero", "1E-30", 2, 0},
    {"NegativeZero", "-0.001", 2, 0},
    {"FractionRate", "0.19", 4, 1900},
    {"WholeUnits", "7.5", 0, 8},
    {"LargestUnits", "999999999999999.99", 2, 99999999999999999},
    {"BeyondLargest", "1000000000000000", 2, std::nullopt},
    {"HugeExponent", "1E+999999999", 2, std::nullopt},
    {"Empty", "", 2, std::nullopt},
    {"Letters", "abc", 2, std::nullopt},
    {"SignOnly", "-", 2, std::nullopt},
    {"PointOnly", ".", 2, std::nullopt},
    {"ExponentWithoutDigits", "1E", 2, std::nullopt},
    {"TwoPoints", "1.2.3", 2, std::nullopt},
    {"DecimalComma", "9,99", 2, std::nullopt},
    {"Blank", " 9.99", 2, std::nullopt},
};

class ScaledDecimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ScaledDecimal, RoundsHalfAwayWithoutDouble)
{
    const DecimalCase& c = GetParam();
    EXPECT_EQ(scaledDecimal(c.text, c.decimals), c.want) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Sheet, ScaledDecimal, ::testing::ValuesIn(kDecimals),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReferenceCase {
    const char* text;
    int column;
    std::uint64_t row;
};

TEST(SheetReference, ReadsColumnsAndRows)
{
    const ReferenceCase cases[] = {
        {"A1", 1, 1}, {"Z9", 26, 9}, {"AA10", 27, 10}, {"AZ3", 52, 3}, {"BA3", 53, 3}, {"$C$3", 3, 3},
        {"XFD1048576", 16384, 1048576},
    };
    for (const ReferenceCase& c : cases) {
        const auto ref = readReference(c.text);
        ASSERT_TRUE(ref) << c.text;
        EXPECT_EQ(ref->column, c.column) << c.text;
        EXPECT_EQ(ref->row, c.row) << c.text;
    }
    for (const char* bad : {"", "A", "1", "A0", "a1", "XFE1", "A1048577", "A1B", "C 3", "A-1"})
        EXPECT_FALSE(readReference(bad)) << bad;
}

TEST(SheetReference, EveryColumnReadsBackFromItsLetters)
{
    EXPECT_EQ(columnLetters(1), "A");
    EXPECT_EQ(columnLetters(26), "Z");
    EXPECT_EQ(columnLetters(27), "AA");
    EXPECT_EQ(columnLetters(702), "ZZ");
    EXPECT_EQ(columnLetters(703), "AAA");
    for (int column = 1; column <= 16384; ++column) {
        const auto ref = readReference(columnLetters(column) + "1");
        ASSERT_TRUE(ref) << column;
        ASSERT_EQ(ref->column, column);
    }
}

// A worksheet as producers write it: a prefix on some files, an XML declaration, entities,
// comments, cells without references, rich inline strings, shared formulas, an empty row.
const std::string kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<x:dimension ref=\"A1:C3\"/><!-- ein Kommentar <row> -->"
    "<x:sheetData>"
    "<x:row r=\"1\" spans=\"1:3\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:r><x:t>Pr</x:t></x:r><x:r><x:t>eis &amp; mehr</x:t></x:r></x:is></x:c>"
    "<x:c t=\"s\"><x:v>0</x:v></x:c></x:row>"
    "<x:row r=\"2\"><x:c r=\"A2\" s=\"3\"><x:v>9.99</x:v></x:c><x:c r=\"C2\"><x:f t=\"shared\" si=\"0\">A2*2</x:f><x:v>19.98</x:v></x:c></x:row>"
    "<x:row r=\"3\"/>"
    "<x:row r=\"5\"><x:c r=\"C5\"><x:f t=\"shared\" si=\"0\"/><x:v>0</x:v></x:c><x:c r=\"D5\"/></x:row>"
    "</x:sheetData><x:mergeCells count=\"1\"><x:mergeCell ref=\"A3:B3\"/></x:mergeCells></x:worksheet>";

std::string runPass(WorksheetPass pass, const std::string& xml, std::size_t piece)
{
    kv::prices::MemorySource source(xml, piece);
    std::string out;
    pass.read = [&](char* buffer, std::size_t size) { return source.read(buffer, size); };
    pass.write = [&](std::string_view bytes) { out += bytes; };
    pass.run();
    return out;
}

const std::size_t kPieces[] = {1, 2, 7, 64, 1 << 20};

TEST(WorksheetPass, CopiesEveryByteWithoutEdits)
{
    for (std::size_t piece : kPieces)
        EXPECT_EQ(runPass({}, kSheet, piece), kSheet) << piece;
}

TEST(WorksheetPass, ReadsRowsAndCellsAsProducersWriteThem)
{
    std::vector<Row> rows;
    WorksheetPass pass;
    pass.onRow = [&](const Row& r, std::vector<Edit>&) { rows.push_back(r); };
    runPass(pass, kSheet, 3);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].number, 1u);
    EXPECT_EQ(rows[0].name, "x:row");
    ASSERT_EQ(rows[0].cells.size(), 2u);
    EXPECT_EQ(rows[0].cells[0].value, "Preis & mehr");
    // No reference: the cell after the one before.
    EXPECT_EQ(rows[0].cells[1].column, 2);
    EXPECT_EQ(rows[0].cells[1].attribute("t"), "s");
    EXPECT_EQ(rows[1].cells[0].value, "9.99");
    EXPECT_FALSE(rows[1].cells[0].formula);
    EXPECT_TRUE(rows[1].cells[1].formula);
    EXPECT_EQ(rows[1].cells[1].column, 3);
    EXPECT_TRUE(rows[2].empty);
    EXPECT_TRUE(rows[2].cells.empty());
    EXPECT_EQ(rows[3].number, 5u);
    EXPECT_TRUE(rows[3].cells[0].formula);
    // The bytes the offsets name are the elements'.
    const Cell& price = rows[1].cells[0];
    EXPECT_EQ(kSheet.substr(price.begin, price.end - price.begin), "<x:c r=\"A2\" s=\"3\"><x:v>9.99</x:v></x:c>");
    EXPECT_EQ(kSheet.substr(price.contentBegin, price.contentEnd - price.contentBegin), "<x:v>9.99</x:v>");
    EXPECT_EQ(kSheet.substr(rows[1].contentEnd, rows[1].end - rows[1].contentEnd), "</x:row>");
}

TEST(WorksheetPass, ChangesOnlyTheEditedBytes)
{
    WorksheetPass pass;
    pass.onRow = [](const Row& r, std::vector<Edit>& edits) {
        if (r.number != 2)
            return;
        // Given out of order: the pass sorts them.
        edits.push_back({r.contentEnd, r.contentEnd, "<x:c r=\"D2\"><x:v>1</x:v></x:c>"});
        edits.push_back({r.cells[0].contentBegin, r.cells[0].contentEnd, "<x:v>9.73</x:v>"});
    };
    pass.onDimension = [](std::string_view ref) { return std::string(ref.substr(0, 3)) + "D3"; };
    pass.dropCachedValues = true;
    std::string want = kSheet;
    const auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = want.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        want.replace(at, from.size(), to);
    };
    replace("<x:dimension ref=\"A1:C3\"/>", "<x:dimension ref=\"A1:D3\"/>");
    replace("<x:v>9.99</x:v>", "<x:v>9.73</x:v>");
    replace("<x:v>19.98</x:v></x:c></x:row>", "</x:c><x:c r=\"D2\"><x:v>1</x:v></x:c></x:row>");
    replace("<x:f t=\"shared\" si=\"0\"/><x:v>0</x:v>", "<x:f t=\"shared\" si=\"0\"/>");
    for (std::size_t piece : kPieces)
        EXPECT_EQ(runPass(pass, kSheet, piece), want) << piece;
}

TEST(WorksheetPass, RefusesWhatIsNoWorksheetXml)
{
    const std::string bad[] = {"<worksheet><sheetData><row>", "<worksheet></sheet>", std::string("\xFF\xFE<\0w\0", 6), "9,99;19"};
    for (const std::string& xml : bad)
        EXPECT_THROW(runPass({}, xml, 64), kv::prices::Error) << xml;
}

TEST(WorksheetPass, RowBeyondTheLimitIsAnErrorNotAnAllocation)
{
    std::string xml = "<worksheet><sheetData><row r=\"1\"><c><is><t>";
    xml.append(kMaxRowBytes + (1 << 17), 'x');
    xml += "</t></is></c></row></sheetData></worksheet>";
    EXPECT_THROW(runPass({}, xml, 1 << 16), kv::prices::Error);
}

} // namespace
