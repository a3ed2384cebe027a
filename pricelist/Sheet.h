#pragma once

#include "pricelist/PriceList.h"

#include <cstddef>
#include <string>
#include <vector>

// Price lists in spreadsheets (Office Open XML workbooks, .xlsx and .xlsm, and OpenDocument
// spreadsheets, .ods) converted where they stand: the price cells (and rate cells) are replaced
// or new columns added after the last used one, and every other byte of the file is kept.
namespace kv::prices {

// Whether the file's first bytes show a ZIP archive or an OLE container (an old .xls or an
// encrypted workbook): a file for convertSheet(), not for the CSV reader.  False for "-", a file
// that cannot be read, and anything but a regular file (a pipe's bytes are left unread).
bool isSpreadsheetFile(const std::string& path);

// Converts the workbook `input` to `output` ("-": standard input, a regular file as
// convertFile() leaves it, and standard output) as `options` ask, on the sheet options.sheet names
// (by its tab's name or its number) or else the first sheet whose heading row (the first
// non-empty row below options.headerSkip rows) holds the first column converted.  The same for
// an Office Open XML workbook and an OpenDocument spreadsheet (known by its mimetype entry).
// Each row is judged by RowJudge as a CSV row is: numeric price cells are read from their
// stored value rounded to cents and written back as numbers in the cell's own style; text cells
// are read as a CSV cell is and keep their form.  A price or rate cell with a formula fails its
// row (named by its reference).  New columns go after the last used one, as layoutOf() names
// them for a CSV list.  A row an OpenDocument sheet stores once for several equal rows counts
// as each of them and is converted once.  Where a price changes, the cached results of every
// formula are dropped and an .xlsx asks to be recalculated on opening.  Every ZIP entry not
// changed keeps its bytes and place; of an OpenDocument spreadsheet only content.xml changes.
// The output is written as replaceFile() writes it (Files.h: a file without a name beside its
// path, put in place when complete, its permissions kept, a read-only target refused; with
// prepareSignals() nothing is left by a signal either); nothing is written where no row is
// converted, nor at all with options.checkOnly.  Throws Error (German) for an encrypted
// workbook or spreadsheet, an old .xls, strict Office Open XML, a ZIP that is no workbook,
// options.changedOnly (leaving rows out would move what formulas point at), a sheet or a column
// not found, a column chosen twice, a repeated row that is heading (or skipped) and data at
// once, and files that cannot be read or written.
Report convertSheet(const std::string& input, const std::string& output, const Options& options, const Hooks& hooks);

// What previewSheet() shows of a workbook.
struct SheetPreview {
    // The names on the sheets' tabs, in their order.
    std::vector<std::string> sheets;
    // The sheet previewed, its place in `sheets`.
    std::size_t chosen = 0;
    // As preview() fills it for a CSV list: `columns` the heading's texts up to its last (empty
    // for a column without one), `header` and `rows` the heading and the first data rows as the
    // converted sheet will hold them, each cell as text (a number with a decimal comma, as a
    // German sheet shows it: "9,99"), every row as wide as the sheet's used columns and the
    // added ones.  `dialect` is not read from a workbook and stays as it is made.  Without options.header, `header` names
    // the columns by their letters.
    Preview preview;
};

// The sheets of the workbook `path` (.xlsx, .xlsm or .ods) and its first `rows` data rows of
// the sheet convertSheet() would convert: the one options.sheet names, or the first whose heading
// holds the first column converted; before any price column is chosen, the first sheet with a
// heading (or the first sheet where none has one).  Each row is judged by the same RowJudge as
// convertSheet() judges it, and a formula in a price cell fails its row naming the cell (`rows` 0:
// the sheets and the heading's `columns` only).  Only the sheets' beginnings are read up to
// those rows, whatever the sheets' length (of an OpenDocument
// spreadsheet also its content once for the sheets' names); where the sheet's used columns reach
// further in rows not read than its <dimension> says, the added columns stand further right in
// the file than in the preview.  Throws Error as convertSheet() does for a file that is no
// workbook, a sheet or column not found, options.changedOnly, and Conflict for options that
// contradict each other.  `sheets` are the names an earlier preview of the same file gave, where
// the caller has them: an OpenDocument spreadsheet's content is then not read whole for them.
SheetPreview previewSheet(const std::string& path, const Options& options, std::size_t rows,
                          const std::vector<std::string>& sheets = {});

} // namespace kv::prices
