#pragma once

#include "pricelist/PriceList.h"

#include <string>

// Price lists in spreadsheets (Office Open XML workbooks, .xlsx and .xlsm, and OpenDocument
// spreadsheets, .ods) converted where they stand: the price cells (and rate cells) are replaced
// or five columns added after the last used one, and every other byte of the file is kept.
namespace kv::prices {

// Whether the file's first bytes show a ZIP archive or an OLE container (an old .xls or an
// encrypted workbook): a file for convertSheet(), not for the CSV reader.  False for "-" and a
// file that cannot be read.
bool isSpreadsheetFile(const std::string& path);

// Converts the workbook `input` to `output` as `options` ask, on the first sheet whose heading
// row (the first non-empty row below options.headerSkip rows) holds the price column.  Numeric
// price cells are read from their stored value rounded to cents and written back as numbers with
// two decimals in the cell's own style; text cells are read as a CSV cell is.  A price cell with
// a formula fails its row (named by its reference).  Where a price changes, the cached results
// of every formula are dropped and an .xlsx asks to be recalculated on opening.  Every ZIP entry
// not changed keeps its bytes and place; of an OpenDocument spreadsheet (known by its mimetype
// entry) only content.xml changes.  A row an OpenDocument sheet stores once for several equal
// rows counts as each of them and is converted once.  The output is written beside its path and
// renamed into place when complete; nothing is written where no row is converted.  Throws Error
// (German) for an encrypted workbook, an old .xls, strict Office Open XML, a ZIP that is no
// workbook, standard input or output, a column not found, a repeated row that is heading (or
// skipped) and data at once, and files that cannot be read or written.
Report convertSheet(const std::string& input, const std::string& output, const Options& options, const Hooks& hooks);

} // namespace kv::prices
