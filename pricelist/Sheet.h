#pragma once

#include "pricelist/PriceList.h"

#include <string>

// Price lists in spreadsheets (Office Open XML workbooks, .xlsx and .xlsm, and OpenDocument
// spreadsheets, .ods) converted where they stand: the price cells (and rate cells) are replaced
// or new columns added after the last used one, and every other byte of the file is kept.
namespace kv::prices {

// Whether the file's first bytes show a ZIP archive or an OLE container (an old .xls or an
// encrypted workbook): a file for convertSheet(), not for the CSV reader.  False for "-" and a
// file that cannot be read.
bool isSpreadsheetFile(const std::string& path);

// Converts the workbook `input` to `output` as `options` ask, on the sheet options.sheet names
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
// standard input or output, an output that is no regular file, options.changedOnly (leaving
// rows out would move what formulas point at), a sheet or a column not found, a column chosen
// twice, a repeated row that is heading (or skipped) and data at once, and files that cannot be
// read or written.
Report convertSheet(const std::string& input, const std::string& output, const Options& options, const Hooks& hooks);

} // namespace kv::prices
