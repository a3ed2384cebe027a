#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A worksheet's XML (SpreadsheetML) or a spreadsheet's content (OpenDocument) read as a stream of
// rows, and written again with only the bytes of the changed cells replaced: everything between
// them is copied as it stands.
namespace kv::prices::sheet {

// The last column a worksheet has, XFD.
inline constexpr int kLastColumn = 16384;

// Column 1 as "A", 27 as "AA".
std::string columnLetters(int column);

// A cell reference: "C3" is column 3, row 3; "$C$3" as well.  Empty for anything else.
struct CellRef {
    int column = 0;
    std::uint64_t row = 0;
};
std::optional<CellRef> readReference(std::string_view reference);

// A number as spreadsheets store it ("9.99", "-1.5E+2", "9.9900000000000002") in whole units of
// its `decimals`-th place, rounded half away from zero: scaledDecimal("9.995", 2) is 1000.  Exact
// decimal arithmetic, no double.  Empty for anything else and beyond 10^17 units.
std::optional<std::int64_t> scaledDecimal(std::string_view text, int decimals);

// The decimals of a stored number as the spreadsheet meant it: of its first 15 significant
// digits, as many as a spreadsheet keeps, without trailing zeros.  A double written with 17
// digits ("9.9900000000000002", "1.7889999999999999") has 2 and 3.  Empty for no number.
std::optional<int> storedDecimals(std::string_view text);

// `text` with &, <, > and " written as entities, for an attribute value or text content.
std::string xmlEscaped(std::string_view text);

using Attributes = std::vector<std::pair<std::string, std::string>>;

// One cell as the worksheet holds it; offsets count bytes from the start of the XML.
struct Cell {
    int column = 0;
    // The columns it stands for: an OpenDocument cell repeated over several columns.
    int repeat = 1;
    std::string name; // the element's name as written, with its prefix
    Attributes attributes;
    std::uint64_t begin = 0;
    // The end of the start tag, where the content begins.
    std::uint64_t contentBegin = 0;
    // The start of the end tag (contentBegin for an empty element).
    std::uint64_t contentEnd = 0;
    std::uint64_t end = 0;
    bool formula = false;
    // The text of <v>, or of an inline string's <t> elements; the cached <v> element's bytes.
    // OpenDocument: the text of the cell's paragraphs (joined by a line break, <text:s/> as its
    // spaces), and the bytes from the first paragraph to the end of the last.
    std::string value;
    std::uint64_t valueBegin = 0;
    std::uint64_t valueEnd = 0;
    // Attribute value, empty where it is missing.
    std::string_view attribute(std::string_view name) const;
};

struct Row {
    std::uint64_t number = 0;
    // The rows it stands for: an OpenDocument row repeated, the rows number .. number + repeat - 1.
    std::uint64_t repeat = 1;
    // The sheet in the order of the spreadsheet's content (OpenDocument; 0 for a worksheet).
    int sheet = 0;
    std::string name;
    Attributes attributes;
    std::uint64_t begin = 0;
    std::uint64_t contentBegin = 0;
    // The start of </row>; for <row/>, contentBegin.
    std::uint64_t contentEnd = 0;
    std::uint64_t end = 0;
    bool empty = false; // written as <row .../>
    std::vector<Cell> cells;
    // The row's bytes [begin, end), while onRow runs.
    std::string_view xml;
    // A cell's bytes, while onRow runs.
    std::string_view bytes(std::uint64_t from, std::uint64_t to) const { return xml.substr(from - begin, to - from); }
};

// Bytes [begin, end) of the XML replaced by `text`; an insertion where begin == end.
struct Edit {
    std::uint64_t begin;
    std::uint64_t end;
    std::string text;
};

// A start tag written again: `name` with `attributes` (values escaped), "/>" where `empty`.
std::string startTag(std::string_view name, const Attributes& attributes, bool empty);

// The rows longest accepted, in bytes of XML; a longer one is an Error, not an allocation.
inline constexpr std::uint64_t kMaxRowBytes = 1 << 22;

enum class Markup { SpreadsheetML, OpenDocument };

// Reads a worksheet from `read` (which fills up to `size` bytes, 0 at the end) and calls
// `onRow` for every row in order; the edits it adds (within the row, in any order, not
// overlapping) are made, and so is `onDimension`'s new ref for <dimension ref>.
// `onColumnWidths` hears the <col> elements of <cols> (none where it is missing) and returns the
// attributes of <col> elements to add after them (in a new <cols> where it is missing).  Where
// `dropCachedValues`, the cached <v> of every formula cell is removed.  The XML goes to `write`
// where one is given, every byte that no edit touches as it was read.  Throws Error (German) for
// XML that is not well-formed, not UTF-8 or a row beyond kMaxRowBytes; returns the number of
// edits made.
// OpenDocument (content.xml): the rows of every <table:table> in order, numbered from 1 in each
// sheet and counted through their repeats, the cells (<table:table-cell>, and the
// <table:covered-table-cell> of merged cells) by column through theirs; `onSheet` hears each
// sheet's name as it begins, and `onColumns` the number of columns its <table:table-column>
// elements define before its first row, returning the elements to add after the last of them.  A
// formula cell's dropped cache is its value, its value type and its paragraphs.
struct WorksheetPass {
    std::function<std::size_t(char*, std::size_t)> read;
    std::function<void(std::string_view)> write;
    std::function<void(const Row&, std::vector<Edit>&)> onRow;
    std::function<std::string(std::string_view ref)> onDimension;
    std::function<std::vector<Attributes>(const std::vector<Attributes>& columns)> onColumnWidths;
    bool dropCachedValues = false;
    Markup markup = Markup::SpreadsheetML;
    std::function<void(std::string_view name)> onSheet;
    std::function<std::string(int sheet, int columns)> onColumns;

    std::uint64_t run() const;
};

} // namespace kv::prices::sheet
