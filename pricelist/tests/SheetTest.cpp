/*
 * Tests the layer below the workbook conversion: reading stored numbers and cell references, the
 * streaming pass over a sheet's XML, and the writing of OpenDocument cells. A WorksheetPass reads
 * bytes through one callback, hands rows with their byte offsets to others, takes edits back and
 * writes the result. The tests compare that output byte for byte with the input after the expected
 * replacements, so a change outside the edited places is noticed. Many of them repeat this for
 * several read sizes, since the result must not depend on where the input is cut.
 * OpenDocumentCells turns new or changed cells into such edits.
 */
#include "pricelist/PriceList.h"
#include "pricelist/RowJudge.h"
#include "pricelist/SheetCells.h"
#include "pricelist/SheetXml.h"

#include <gtest/gtest.h>


namespace {

using namespace kv::prices::sheet;

// `want` is the number times ten to the power of `decimals`, as a whole number; nullopt means the
// text is refused.
struct DecimalCase {
    const char* name;
    const char* text;
    int decimals;
    std::optional<std::int64_t> want;
};

// At two places 9.995 is 999.5 hundredths and goes to 1000, its negative to -1000; a double cannot
// hold 9.995 exactly and could land on either side. 5E-3 is half a hundredth and becomes 1, 4.9E-3
// becomes 0. The largest result accepted here has 17 digits; 1000000000000000 at two places would
// need 18 and is refused. The text must be a number with a point and nothing around it: a comma, a
// leading blank or an exponent without digits is refused, not read in part.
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
    // Both sides are optionals, so one comparison covers values and refusals: a refused text must
    // give nullopt, not 0.
    EXPECT_EQ(scaledDecimal(c.text, c.decimals), c.want) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Sheet, ScaledDecimal, ::testing::ValuesIn(kDecimals),
                         [](const auto& info) { return std::string(info.param.name); });

// What Excel (17 digits of a double) and LibreOffice (the shortest) write for numbers typed.
TEST(StoredDecimals, CountsTheDecimalsMeantNotTheNoise)
{
    // The expected counts are those of the value rounded to 15 significant digits with trailing
    // zeros dropped. 9.9900000000000002 becomes 9.99 and has 2, 0.99999999999999989 becomes 1 and
    // has 0, and 3.3333333333333335 keeps 14 threes after the point. An exponent is worked in:
    // 5E-3 is 0.005 and has 3.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"9.99", 2},           {"9.9900000000000002", 2}, {"1.7889999999999999", 3}, {"1.789", 3},
        {"12", 0},             {"12.50", 1},              {"1.5E+2", 0},             {"5E-3", 3},
        {"0.99999999999999989", 0}, {"-2.6749999999999998", 3}, {"3.3333333333333335", 14}, {"0", 0},
        {"1,5", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(storedDecimals(text), want) << text;
}

struct ReferenceCase {
    const char* text;
    int column;
    std::uint64_t row;
};

// Column letters count in base 26 without a zero: AZ is 1 * 26 + 26 = 52 and BA is 2 * 26 + 1 =
// 53. XFD with row 1048576 is the last cell a worksheet has. Absolute references with dollar signs
// read the same as plain ones.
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
    // One step past each end is refused (A0, XFE1, A1048577), as are small letters, a missing half
    // and anything after the row's digits.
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
    // Covers the whole width of a sheet, with the changes from one letter to two after 26 and from
    // two to three after 702. ASSERT ends the loop at the first wrong column instead of reporting
    // thousands.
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

// Runs a pass over a text in memory and returns what it writes. The pass is taken by value: its
// read and write callbacks refer to locals of this function, so they are set on the copy, and the
// caller can run the same pass again with another piece size.
std::string runPass(WorksheetPass pass, const std::string& xml, std::size_t piece)
{
    kv::prices::MemorySource source(xml, piece);
    std::string out;
    pass.read = [&](char* buffer, std::size_t size) { return source.read(buffer, size); };
    pass.write = [&](std::string_view bytes) { out += bytes; };
    pass.run();
    return out;
}

// Size 1 puts a border between any two bytes, so tags, entities and the bytes of one UTF-8
// character are all cut somewhere. The largest size exceeds the small documents here and gives
// them whole.
const std::size_t kPieces[] = {1, 2, 7, 64, 1 << 20};

// Without callbacks the pass is a plain copy, down to the XML declaration, the line break after it
// and the comment. The forms of the producer, such as an element closed in itself, must not be
// rewritten.
TEST(WorksheetPass, CopiesEveryByteWithoutEdits)
{
    for (std::size_t piece : kPieces)
        EXPECT_EQ(runPass({}, kSheet, piece), kSheet) << piece;
}

TEST(WorksheetPass, ReadsRowsAndCellsAsProducersWriteThem)
{
    std::vector<Row> rows;
    WorksheetPass pass;
    // The rows are copied, because they are looked at after the pass has ended.
    pass.onRow = [&](const Row& r, std::vector<Edit>&) { rows.push_back(r); };
    runPass(pass, kSheet, 3);
    // Four rows, not five: the "<row>" inside the comment is no element, and row 4 is absent from
    // the sheet, so the last one has number 5.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].number, 1u);
    // Names keep the file's prefix. Elements put into such a sheet have to carry it too.
    EXPECT_EQ(rows[0].name, "x:row");
    ASSERT_EQ(rows[0].cells.size(), 2u);
    // The two runs of the rich text are joined and the entity is resolved.
    EXPECT_EQ(rows[0].cells[0].value, "Preis & mehr");
    // No reference: the cell after the one before.
    EXPECT_EQ(rows[0].cells[1].column, 2);
    EXPECT_EQ(rows[0].cells[1].attribute("t"), "s");
    EXPECT_EQ(rows[1].cells[0].value, "9.99");
    EXPECT_FALSE(rows[1].cells[0].formula);
    EXPECT_TRUE(rows[1].cells[1].formula);
    // Taken from the reference C2: column B has no cell, so counting cells would give 2.
    EXPECT_EQ(rows[1].cells[1].column, 3);
    EXPECT_TRUE(rows[2].empty);
    EXPECT_TRUE(rows[2].cells.empty());
    EXPECT_EQ(rows[3].number, 5u);
    // This formula element is empty and only points to a shared formula by its number; the cell
    // must still count as calculated.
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
        // Replaces the bytes from the first offset up to the second. The edit above has both
        // offsets equal and so inserts without removing anything.
        edits.push_back({r.cells[0].contentBegin, r.cells[0].contentEnd, "<x:v>9.73</x:v>"});
    };
    // Keeps "A1:" and names a new last cell, so the sheet's stated range takes in the added column
    // D.
    pass.onDimension = [](std::string_view ref) { return std::string(ref.substr(0, 3)) + "D3"; };
    // C2 is A2*2 with the stored result 19.98. Once A2 becomes 9.73 that result is out of date, so
    // the stored values of formula cells are left out while the formulas stay.
    pass.dropCachedValues = true;
    std::string want = kSheet;
    const auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = want.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        want.replace(at, from.size(), to);
    };
    replace("<x:dimension ref=\"A1:C3\"/>", "<x:dimension ref=\"A1:D3\"/>");
    replace("<x:v>9.99</x:v>", "<x:v>9.73</x:v>");
    // C2 loses its value and D2 follows it directly: dropped values and inserted cells have to
    // work side by side in one row.
    replace("<x:v>19.98</x:v></x:c></x:row>", "</x:c><x:c r=\"D2\"><x:v>1</x:v></x:c></x:row>");
    replace("<x:f t=\"shared\" si=\"0\"/><x:v>0</x:v>", "<x:f t=\"shared\" si=\"0\"/>");
    for (std::size_t piece : kPieces)
        EXPECT_EQ(runPass(pass, kSheet, piece), want) << piece;
}

// Column definitions heard as they stand and added after them, or in a <cols> of their own
// before the rows where the sheet has none.
TEST(WorksheetPass, AddsColumnWidths)
{
    const std::string withCols = "<x:worksheet xmlns:x=\"s\"><x:cols><x:col min=\"1\" max=\"2\" width=\"18\"/>"
                                 "<x:col min=\"3\" max=\"3\" width=\"9\"></x:col></x:cols><x:sheetData/></x:worksheet>";
    const std::string withoutCols = "<x:worksheet xmlns:x=\"s\"><x:sheetData><x:row r=\"1\"/></x:sheetData></x:worksheet>";
    const std::string added = "<x:col min=\"4\" max=\"8\" width=\"18\"/>";
    std::vector<std::vector<Attributes>> heard;
    WorksheetPass pass;
    // Called once for a sheet, with the definitions already there. What it returns is written by
    // the pass as elements with the sheet's own prefix, which the callback does not need to know.
    pass.onColumnWidths = [&](const std::vector<Attributes>& columns) {
        heard.push_back(columns);
        return std::vector<Attributes>{{{"min", "4"}, {"max", "8"}, {"width", "18"}}};
    };
    for (std::size_t piece : kPieces) {
        // `heard` is shared by the runs, so it is emptied before each one; otherwise the count of
        // calls below would add up.
        heard.clear();
        EXPECT_EQ(runPass(pass, withCols, piece),
                  "<x:worksheet xmlns:x=\"s\"><x:cols><x:col min=\"1\" max=\"2\" width=\"18\"/>"
                  "<x:col min=\"3\" max=\"3\" width=\"9\"></x:col>" + added + "</x:cols><x:sheetData/></x:worksheet>")
            << piece;
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (std::vector<Attributes>{{{"min", "1"}, {"max", "2"}, {"width", "18"}}, {{"min", "3"}, {"max", "3"}, {"width", "9"}}}));
        heard.clear();
        EXPECT_EQ(runPass(pass, withoutCols, piece),
                  "<x:worksheet xmlns:x=\"s\"><x:cols>" + added + "</x:cols><x:sheetData><x:row r=\"1\"/></x:sheetData></x:worksheet>")
            << piece;
        // One call with an empty list, not no call: a sheet without definitions still gets the
        // chance to add some.
        EXPECT_EQ(heard, std::vector<std::vector<Attributes>>{{}});
    }
}

// An input that ends inside an open row, an end tag that does not match, UTF-16 and a CSV line.
// The pass must end with an error, since its output would otherwise be taken for a complete sheet.
TEST(WorksheetPass, RefusesWhatIsNoWorksheetXml)
{
    const std::string bad[] = {"<worksheet><sheetData><row>", "<worksheet></sheet>", std::string("\xFF\xFE<\0w\0", 6), "9,99;19"};
    for (const std::string& xml : bad)
        EXPECT_THROW(runPass({}, xml, 64), kv::prices::Error) << xml;
}

// Edits may reach back to a row's first cell, so a row's bytes have to be held until it is
// complete, and a limit keeps that from growing with the input. The limit applies here although no
// row callback is set.
TEST(WorksheetPass, RowBeyondTheLimitIsAnErrorNotAnAllocation)
{
    std::string xml = "<worksheet><sheetData><row r=\"1\"><c><is><t>";
    // 128 KiB above the limit, twice the piece size used, so the row is too long by more than one
    // read.
    xml.append(kMaxRowBytes + (1 << 17), 'x');
    xml += "</t></is></c></row></sheetData></worksheet>";
    EXPECT_THROW(runPass({}, xml, 1 << 16), kv::prices::Error);
}

// An OpenDocument spreadsheet's content as LibreOffice writes it: column definitions, a heading
// row among the header rows, a price repeated over two columns, a merged cell's covered part, a
// text with spaces, a span, two paragraphs and a comment, a formula, a repeated row, the empty
// filler to the sheet's last column, and a second sheet.
const std::string kContent =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\" xmlns:calcext=\"c\"><office:body><office:spreadsheet>"
    "<table:table table:name=\"Preise &amp; mehr\"><table:table-column table:number-columns-repeated=\"2\"/><table:table-column/>"
    "<table:table-header-rows><table:table-row><table:table-cell office:value-type=\"string\"><text:p>Preis</text:p></table:table-cell>"
    "</table:table-row></table:table-header-rows>"
    "<table:table-row><table:table-cell table:number-columns-repeated=\"2\" table:style-name=\"ce3\" office:value-type=\"currency\" "
    "office:currency=\"EUR\" office:value=\"9.99\"><text:p>9,99 €</text:p></table:table-cell><table:covered-table-cell/>"
    "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>Notiz</text:p></office:annotation>"
    "<text:p>Bio<text:s text:c=\"2\"/><text:span text:style-name=\"T1\">Kaffee</text:span><text:s/>&amp;</text:p><text:p>Tee</text:p></table:table-cell>"
    "<table:table-cell table:formula=\"of:=[.A2]*2\" office:value-type=\"float\" office:value=\"19.98\" calcext:value-type=\"float\"><text:p>19,98</text:p></table:table-cell>"
    "<table:table-cell table:number-columns-repeated=\"16379\"/></table:table-row>"
    "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"float\" office:value=\"2.38\"><text:p>2,38</text:p></table:table-cell></table:table-row>"
    "</table:table><table:table table:name=\"Summen\"><table:table-row><table:table-cell/></table:table-row></table:table>"
    "</office:spreadsheet></office:body></office:document-content>";

WorksheetPass contentPass()
{
    WorksheetPass pass;
    pass.markup = Markup::OpenDocument;
    return pass;
}

// The same copying rule for the other markup, with its repeats, covered cells and nested
// paragraphs.
TEST(SheetOpenDocumentPass, CopiesEveryByteWithoutEdits)
{
    for (std::size_t piece : kPieces)
        EXPECT_EQ(runPass(contentPass(), kContent, piece), kContent) << piece;
}

TEST(SheetOpenDocumentPass, CountsColumnsAndRowsThroughRepeatsAndMergedCells)
{
    std::vector<Row> rows;
    std::vector<std::string> sheets;
    std::vector<std::pair<int, int>> columns;
    WorksheetPass pass = contentPass();
    pass.onRow = [&](const Row& r, std::vector<Edit>&) { rows.push_back(r); };
    pass.onSheet = [&](std::string_view name) { sheets.emplace_back(name); };
    // Gets the sheet's index from 0 and the number of columns defined. The empty string returned
    // adds no definitions.
    pass.onColumns = [&](int sheet, int count) {
        columns.emplace_back(sheet, count);
        return std::string();
    };
    runPass(pass, kContent, 5);
    EXPECT_EQ(sheets, (std::vector<std::string>{"Preise & mehr", "Summen"}));
    // The first sheet defines 2 + 1 columns. The second defines none and is still reported, with
    // 0.
    EXPECT_EQ(columns, (std::vector<std::pair<int, int>>{{0, 3}, {1, 0}}));
    // The heading row inside the header group counts like the others, the repeated row is reported
    // once, and the fourth is from the second sheet.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].number, 1u);
    EXPECT_EQ(rows[0].cells[0].value, "Preis");
    const Row& data = rows[1];
    EXPECT_EQ(data.number, 2u);
    ASSERT_EQ(data.cells.size(), 5u);
    EXPECT_EQ(data.cells[0].column, 1);
    // One cell stands for columns 1 and 2, so the covered cell after it is column 3. The filler
    // starts at 6 and with 16379 columns ends at 6 + 16379 - 1 = 16384.
    EXPECT_EQ(data.cells[0].repeat, 2);
    EXPECT_EQ(data.cells[0].value, "9,99 €");
    EXPECT_EQ(data.cells[1].column, 3);
    EXPECT_EQ(data.cells[1].name, "table:covered-table-cell");
    // The comment's paragraph is no part of the cell's text.
    EXPECT_EQ(data.cells[2].column, 4);
    // The space element with a count of 2 gives two blanks, the one without a count gives one, and
    // the paragraphs are joined by a line feed.
    EXPECT_EQ(data.cells[2].value, "Bio  Kaffee &\nTee");
    // The value's range starts behind the comment, so a new text written over it leaves the
    // comment in place.
    EXPECT_EQ(kContent.substr(data.cells[2].valueBegin, data.cells[2].valueEnd - data.cells[2].valueBegin).substr(0, 11), "<text:p>Bio");
    EXPECT_TRUE(data.cells[3].formula);
    EXPECT_FALSE(data.cells[2].formula);
    EXPECT_EQ(data.cells[4].column, 6);
    EXPECT_EQ(data.cells[4].repeat, 16379);
    EXPECT_EQ(rows[2].number, 3u);
    // This one element stands for rows 3 to 5; a caller that counts rows has to count it three
    // times.
    EXPECT_EQ(rows[2].repeat, 3u);
    // Each sheet counts its rows from 1.
    EXPECT_EQ(rows[3].number, 1u);
    EXPECT_EQ(rows[3].sheet, 1);
    EXPECT_EQ(rows[2].sheet, 0);
}

TEST(SheetOpenDocumentPass, DropsFormulaResultsAndAddsColumnDefinitions)
{
    WorksheetPass pass = contentPass();
    pass.dropCachedValues = true;
    // The first sheet defines 3 columns, so reaching column 8 takes 5 more. The second sheet gets
    // none and must stay as it is.
    pass.onColumns = [](int sheet, int count) { return sheet == 0 ? OpenDocumentCells::columnsReaching(count, 8) : std::string(); };
    std::string want = kContent;
    const auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = want.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        want.replace(at, from.size(), to);
    };
    replace("<table:table-column/>", "<table:table-column/><table:table-column table:number-columns-repeated=\"5\"/>");
    // In this markup a formula's result stands in the attributes as well as in the paragraph.
    // Value, type and text go together, and the formula is left.
    replace("<table:table-cell table:formula=\"of:=[.A2]*2\" office:value-type=\"float\" office:value=\"19.98\" calcext:value-type=\"float\"><text:p>19,98</text:p></table:table-cell>",
            "<table:table-cell table:formula=\"of:=[.A2]*2\"></table:table-cell>");
    for (std::size_t piece : kPieces)
        EXPECT_EQ(runPass(pass, kContent, piece), want) << piece;
}

// Markup that nests a spreadsheet's table inside a row holds no sheet of its own: its column
// definitions get no new ones in the middle of the row that holds it.
TEST(SheetOpenDocumentPass, TableNestedInARowIsNoSheet)
{
    // The outer sheet has no column definition of its own; the one inside belongs to the nested
    // table and must not be counted for it.
    const std::string xml = "<office:spreadsheet><table:table><table:table-row><table:table-cell/>"
                            "<office:spreadsheet><table:table table:name=\"Innen\"><table:table-column/></table:table></office:spreadsheet>"
                            "</table:table-row></table:table></office:spreadsheet>";
    std::vector<std::string> sheets;
    WorksheetPass pass = contentPass();
    pass.onSheet = [&](std::string_view name) { sheets.emplace_back(name); };
    pass.onColumns = [](int, int count) { return OpenDocumentCells::columnsReaching(count, 3); };
    pass.onRow = [](const Row& r, std::vector<Edit>& edits) { edits.push_back({r.contentEnd, r.contentEnd, "<table:table-cell/>"}); };
    std::string want = xml;
    // 13 is the length of "<table:table>": the new definitions belong right behind the outer
    // table's start tag. With a count of 0, reaching column 3 takes all three.
    want.insert(want.find("<table:table>") + 13, "<table:table-column table:number-columns-repeated=\"3\"/>");
    // The first end tag of a row is the outer row's, so the new cell lands behind the nested table
    // and not inside it.
    want.insert(want.find("</table:table-row>"), "<table:table-cell/>");
    for (std::size_t piece : kPieces)
        EXPECT_EQ(runPass(pass, xml, piece), want) << piece;
    // One sheet for each run and no "Innen" among them.
    EXPECT_EQ(sheets, std::vector<std::string>(std::size(kPieces), ""));
}

TEST(SheetOpenDocumentPass, ColumnDefinitionsBeyondTheLimitAreAnErrorNotAnAllocation)
{
    std::string xml = "<office:spreadsheet><table:table>";
    // Each definition is 21 bytes and the counter advances by 20, so the text is sure to exceed
    // the limit. Definitions are held back like a row, because new ones are worked out from their
    // count, and the limit is that of a row.
    for (std::uint64_t size = 0; size <= kMaxRowBytes + (1 << 17); size += 20)
        xml += "<table:table-column/>";
    xml += "<table:table-row><table:table-cell/></table:table-row></table:table></office:spreadsheet>";
    EXPECT_THROW(runPass(contentPass(), xml, 1 << 16), kv::prices::Error);
}

// A row of one sheet written through OpenDocumentCells by `change`.
std::string changedRow(const std::string& row, const std::function<void(OpenDocumentCells&, const Row&, std::vector<Edit>&)>& change)
{
    const std::string head = "<office:spreadsheet><table:table table:name=\"T\">";
    const std::string tail = "</table:table></office:spreadsheet>";
    OpenDocumentCells cells;
    WorksheetPass pass = contentPass();
    pass.onRow = [&](const Row& r, std::vector<Edit>& edits) { change(cells, r, edits); };
    const std::string out = runPass(pass, head + row + tail, 7);
    return out.substr(head.size(), out.size() - head.size() - tail.size());
}

// How a new text without a model cell is written: a string cell with one paragraph and no style.
// kFull below is a cell in use, which appending must leave alone.
const std::string kA = "<table:table-cell office:value-type=\"string\"><text:p>a</text:p></table:table-cell>";
const std::string kB = "<table:table-cell office:value-type=\"string\"><text:p>b</text:p></table:table-cell>";
const std::string kFull = "<table:table-cell office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p></table:table-cell>";

// `after` is the column behind which the two new cells go, whether or not the row reaches that
// far.
struct AppendCase {
    const char* name;
    std::string row;
    int after;
    std::string want;
};

// Where the row has room its width stays the same: 2 used and 16382 empty columns are 16384, and
// so are 2 used, 2 new and 16380 empty. In the second case the filler covers columns 2 to 11; 2
// and 3 stay before the new cells, 4 and 5 are taken, and 6 remain. A row that is pushed wider
// instead would run past the sheet's last column.
const AppendCase kAppends[] = {
    // The filler LibreOffice writes to the last column gives up two of its columns.
    {"FillerSplit", "<table:table-row>" + kFull + kFull + "<table:table-cell table:number-columns-repeated=\"16382\"/></table:table-row>", 2,
     "<table:table-row>" + kFull + kFull + kA + kB + "<table:table-cell table:number-columns-repeated=\"16380\"/></table:table-row>"},
    // An empty cell before the new ones stays where it is, with its style.
    {"FillerSplitAfterItsFirstColumns", "<table:table-row>" + kFull + "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"10\"/></table:table-row>", 3,
     "<table:table-row>" + kFull + "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"2\"/>" + kA + kB +
         "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"6\"/></table:table-row>"},
    // Two single empty cells give up one column each; the one left keeps no repeat.
    {"SeveralEmptyCells", "<table:table-row>" + kFull + "<table:table-cell/><table:table-cell table:number-columns-repeated=\"2\"/></table:table-row>", 1,
     "<table:table-row>" + kFull + kA + kB + "<table:table-cell/></table:table-row>"},
    // Too few empty columns: they all go and the row grows by what is missing.
    {"FillerTooShort", "<table:table-row>" + kFull + "<table:table-cell/></table:table-row>", 1,
     "<table:table-row>" + kFull + kA + kB + "</table:table-row>"},
    // A row that ends before the new columns reaches them through an empty cell.
    {"ShortRowPadded", "<table:table-row>" + kFull + "</table:table-row>", 4,
     "<table:table-row>" + kFull + "<table:table-cell table:number-columns-repeated=\"3\"/>" + kA + kB + "</table:table-row>"},
    {"RowEndingAtTheLastColumn", "<table:table-row>" + kFull + "</table:table-row>", 1, "<table:table-row>" + kFull + kA + kB + "</table:table-row>"},
};

class OpenDocumentAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(OpenDocumentAppend, TakesTheEmptyColumnsAfterTheLastUsed)
{
    const AppendCase& c = GetParam();
    // The first field tells a number (true) from a text (false).
    const std::vector<NewCell> cells{{false, "a"}, {false, "b"}};
    EXPECT_EQ(changedRow(c.row, [&](OpenDocumentCells& f, const Row& r, std::vector<Edit>& edits) { f.append(r, c.after, cells, edits); }), c.want);
}

INSTANTIATE_TEST_SUITE_P(Sheet, OpenDocumentAppend, ::testing::ValuesIn(kAppends),
                         [](const auto& info) { return std::string(info.param.name); });

// A converted row whose second price is blank: its new column stays empty, the rate after it in
// its own column.
TEST(SheetOpenDocumentCells, EmptyNewTextLeavesItsColumnEmpty)
{
    const std::string got = changedRow("<table:table-row>" + kFull + "</table:table-row>", [](OpenDocumentCells& f, const Row& r, std::vector<Edit>& edits) {
        // The cell in the middle has no text but still takes column 3; if it were dropped, "b"
        // would move there from column 4.
        f.append(r, 1, {{false, "a"}, {}, {false, "b"}}, edits);
    });
    EXPECT_EQ(got, "<table:table-row>" + kFull + kA + "<table:table-cell/>" + kB + "</table:table-row>");
}

// The places shown are those at which the value's digits are the text's.
TEST(SheetOpenDocumentCells, PlacesShownAreReadFromTheText)
{
    // Marks and signs do not count, only the digits: "1,79" has the digits of 1.789 rounded to two
    // places, "1.234 €" those of 1234 at none, so its point groups thousands. Zero fits at no
    // places already, hence 0 for "0,00 €". Where no number of places fits, as with an exponent,
    // or the cell is a text, the answer is kShownAsStored.
    const std::tuple<const char*, const char*, const char*, int> cases[] = {
        {"currency", "9.99", "9,99 €", 2},       {"float", "1.789", "1,789", 3},     {"float", "1.789", "1,79", 2},
        {"currency", "1234", "1.234 €", 0},      {"currency", "1000", "1.000,00 €", 2}, {"float", "-2.5", "-2,50", 2},
        {"currency", "0", "0,00 €", 0},          {"float", "1234.5", "1,23E+003", kv::prices::kShownAsStored},
        {"string", "9.99", "9,99", kv::prices::kShownAsStored},
    };
    OpenDocumentCells cells;
    for (const auto& [type, value, text, want] : cases) {
        Cell c;
        // Built by hand without a pass: type, value and shown text are what these cases vary.
        c.attributes = {{"office:value-type", type}, {"office:value", value}};
        c.value = text;
        EXPECT_EQ(cells.shownDecimals(c), want) << text;
    }
}

TEST(SheetOpenDocumentCells, NewNumbersTakeTheStyleTypeAndFormOfTheirModel)
{
    const std::string row = "<table:table-row><table:table-cell table:style-name=\"ce3\" office:value-type=\"currency\" office:currency=\"EUR\" "
                            "office:value=\"9.99\"><text:p>9,99 €</text:p></table:table-cell></table:table-row>";
    const std::string got = changedRow(row, [](OpenDocumentCells& f, const Row& r, std::vector<Edit>& edits) {
        // The third field points to the cell whose look is taken over. The second number has none
        // and becomes a plain float without a style.
        f.append(r, 1, {{true, "-0.26", &r.cells[0]}, {true, "16"}}, edits);
    });
    // 18 is the length of "</table:table-row>": the old row up to its end tag stays, and the new
    // cells stand before that tag. The value in the attribute keeps the point, the text shown gets
    // the model's comma and euro sign.
    EXPECT_EQ(got, row.substr(0, row.size() - 18) +
                       "<table:table-cell table:style-name=\"ce3\" office:value-type=\"currency\" office:value=\"-0.26\" office:currency=\"EUR\">"
                       "<text:p>-0,26 €</text:p></table:table-cell>"
                       "<table:table-cell office:value-type=\"float\" office:value=\"16\"><text:p>16</text:p></table:table-cell></table:table-row>");
}

// The changes are applied in the order given, which need not be that of the columns.
struct ReplaceCase {
    const char* name;
    std::string row;
    // Columns replaced, with a number or a text.
    std::vector<std::pair<int, NewCell>> changes;
    std::string want;
};

// One element for columns 1 to 3 with the same price; changing one of them means splitting it.
const std::string kPrice = "<table:table-cell table:number-columns-repeated=\"3\" table:style-name=\"ce3\" office:value-type=\"currency\" "
                           "office:value=\"19\" calcext:value-type=\"currency\"><text:p>19,00 €</text:p></table:table-cell>";
// The rest of the split cell. A single column is written without the repeat attribute, not with a
// repeat of 1.
std::string priceRepeated(int count)
{
    const std::string repeat = " table:number-columns-repeated=\"3\"";
    std::string cell = kPrice;
    return cell.replace(cell.find(repeat), repeat.size(), count == 1 ? "" : " table:number-columns-repeated=\"" + std::to_string(count) + "\"");
}
// The changed column stands alone, so the repeat is gone; style, types and their order are the old
// cell's.
const std::string kNewPrice = "<table:table-cell table:style-name=\"ce3\" office:value-type=\"currency\" office:value=\"15.97\" "
                              "calcext:value-type=\"currency\"><text:p>15,97 €</text:p></table:table-cell>";

// In each split the parts still cover three columns: 1 + 2 for the first, 1 + 1 + 1 for the
// middle. The percentage 0.055 is shown as 5,5, because its text is in hundredths while its value
// is a share.
const ReplaceCase kReplaces[] = {
    {"FirstOfRepeated", "<table:table-row>" + kPrice + "</table:table-row>", {{1, {true, "15.97"}}},
     "<table:table-row>" + kNewPrice + priceRepeated(2) + "</table:table-row>"},
    {"MiddleOfRepeated", "<table:table-row>" + kPrice + "</table:table-row>", {{2, {true, "15.97"}}},
     "<table:table-row>" + priceRepeated(1) + kNewPrice + priceRepeated(1) + "</table:table-row>"},
    // A price and its rate in one repeated cell, both changed.
    {"TwoColumnsOfOneCell", "<table:table-row>" + kPrice + "</table:table-row>", {{3, {true, "16"}}, {1, {true, "15.97"}}},
     "<table:table-row>" + kNewPrice + priceRepeated(1) +
         "<table:table-cell table:style-name=\"ce3\" office:value-type=\"currency\" office:value=\"16\" calcext:value-type=\"currency\"><text:p>16,00 €</text:p></table:table-cell></table:table-row>"},
    // A percentage is shown as the hundredfold of its value; a model without a mark gets the comma.
    {"Percentage",
     "<table:table-row><table:table-cell office:value-type=\"percentage\" office:value=\"0.19\"><text:p>19%</text:p></table:table-cell></table:table-row>",
     {{1, {true, "0.055"}}},
     "<table:table-row><table:table-cell office:value-type=\"percentage\" office:value=\"0.055\"><text:p>5,5%</text:p></table:table-cell></table:table-row>"},
    // A text keeps the comment before its paragraph; its other paragraphs go.
    {"TextKeepsComment",
     "<table:table-row><table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><office:annotation><text:p>Notiz</text:p></office:annotation>"
     "<text:p>19 %</text:p><text:p>alt</text:p></table:table-cell></table:table-row>",
     {{1, {false, "16 %"}}},
     "<table:table-row><table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><office:annotation><text:p>Notiz</text:p></office:annotation>"
     "<text:p>16 %</text:p></table:table-cell></table:table-row>"},
};

class OpenDocumentReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(OpenDocumentReplace, SplitsRepeatedCellsWhereOneChanges)
{
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(changedRow(c.row,
                         [&](OpenDocumentCells& f, const Row& r, std::vector<Edit>& edits) {
                             for (const auto& [column, cell] : c.changes)
                                 f.replace(r, r.cells[0], column, cell, edits);
                         }),
              c.want);
}

INSTANTIATE_TEST_SUITE_P(Sheet, OpenDocumentReplace, ::testing::ValuesIn(kReplaces),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShownCase {
    const char* model;
    const char* value;
    const char* want;
};

// The text before and after the model's digits is kept, and the digits are replaced by the
// value's. Grouping is not carried over: after "1.234,56 €" the value 1203.44 is "1203,44 €". With
// two different marks the last one is the decimal mark, so "1,234.56" gives a point; with none the
// comma is used. Places are filled up, 16 becoming "16,00 €" after "19,00 €", but 5.25 after "19,0
// %" keeps both of its own.
TEST(SheetShownLike, KeepsTheTextAroundTheDigitsAndTheMark)
{
    const ShownCase cases[] = {
        {"9,99 €", "9.73", "9,73 €"},
        {"EUR 9.99", "-0.26", "EUR -0.26"},
        // The model's sign is its number's, not its text's.
        {"-5,00 €", "4.89", "4,89 €"},
        // A point written twice groups thousands: the mark is the comma.
        {"1.234.567 €", "1203.44", "1203,44 €"},
        {"1.234,56 €", "1203.44", "1203,44 €"},
        {"1,234.56", "1203.44", "1203.44"},
        {"19", "8.39", "8,39"},
        // Zeros up to the decimals shown, but none cut.
        {"19,00 €", "16", "16,00 €"},
        {"19,0 %", "5.25", "5,25 %"},
        {"", "16", "16"},
    };
    for (const ShownCase& c : cases)
        EXPECT_EQ(shownLike(c.model, c.value), c.want) << c.model << " " << c.value;
}

} // namespace
