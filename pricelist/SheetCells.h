#pragma once

#include "pricelist/SheetXml.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// What SpreadsheetML and OpenDocument write differently about a cell, so that one conversion
// judges the rows of both: how a cell's text and number are read, how a cell is written anew and
// how cells are added after the last used column.
namespace kv::prices::sheet {

// A cell to write: a number (`value` as stored, "-12.34") or a text.  `model` is a cell of the
// same row or sheet whose style the new one takes, and for a number also its type and shown form
// ("9,99 €"); none for the default style.  Added by append(), a text with an empty `value`
// leaves its column empty.
struct NewCell {
    bool number = false;
    std::string value;
    const Cell* model = nullptr;
};

class CellFormat {
public:
    virtual ~CellFormat() = default;
    // The cell's text; for a number its stored value ("9.99"); empty for an empty cell.
    virtual std::string_view text(const Cell& cell) const = 0;
    // Whether the cell holds a number, which text() then gives as stored.
    virtual bool isNumber(const Cell& cell) const = 0;
    // The decimals a number cell shows ("9,99 €": 2); kShownAsStored where it shows the number as
    // it is (Excel's "Standard") or this cannot be told, kShownAsDate for a date or time.
    virtual int shownDecimals(const Cell& cell) const = 0;
    // The last column of those the cell stands for where it holds something (a value, a formula,
    // a merged cell's part); 0 for an empty cell, with a style or not.
    virtual int lastUsedColumn(const Cell& cell) const = 0;
    // Column `column` of `row`, held by `cell`, written as `with` in the cell's own style; the
    // cell's other columns, where it stands for several, are kept.  Several columns of one cell
    // may be replaced in one row.
    virtual void replace(const Row& row, const Cell& cell, int column, const NewCell& with, std::vector<Edit>& edits) = 0;
    // `cells` added to `row` as the columns after `after`, which is at least the row's last used
    // column; the empty columns they take are given up, so that the row grows no wider than it
    // must.
    virtual void append(const Row& row, int after, const std::vector<NewCell>& cells, std::vector<Edit>& edits) = 0;
};

// The cells of an OpenDocument spreadsheet (content.xml read with Markup::OpenDocument).
class OpenDocumentCells : public CellFormat {
public:
    std::string_view text(const Cell& cell) const override;
    bool isNumber(const Cell& cell) const override;
    int shownDecimals(const Cell& cell) const override;
    int lastUsedColumn(const Cell& cell) const override;
    void replace(const Row& row, const Cell& cell, int column, const NewCell& with, std::vector<Edit>& edits) override;
    void append(const Row& row, int after, const std::vector<NewCell>& cells, std::vector<Edit>& edits) override;

    // The <table:table-column> element that makes a sheet's `columns` definitions reach `wanted`
    // columns; empty where they already do.
    static std::string columnsReaching(int columns, int wanted);

private:
    // The columns replaced so far in the row being written, by the cell that holds them.
    std::uint64_t fRowBegin = UINT64_MAX;
    std::map<std::uint64_t, std::map<int, NewCell>> fReplaced;
};

// `value` ("-1234.5") as a number cell shown like `model` ("1.234,50 €", "EUR 9.99"): the model's
// text around its digits kept, its decimal mark used, zeros added up to its count of decimals
// (none cut, no thousands grouped).  Where the model shows no decimal mark, the comma.
std::string shownLike(std::string_view model, std::string_view value);

} // namespace kv::prices::sheet
