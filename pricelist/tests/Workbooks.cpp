/*
 * Writes small XLSX and ODS workbooks from rows of plain strings, and reads a zip archive back as
 * names and bytes. The type of a cell is judged from its text alone, by the same rule for both
 * formats. XLSX gets one XML part per sheet plus the parts that link them, while ODS puts all
 * sheets into one content part. The XML is built in memory first, then handed to libzip, which
 * needs those bytes until the archive is closed. A sheet marked as broken ends in malformed XML on
 * purpose, after its complete rows.
 */
#include "pricelist/tests/Workbooks.h"

#include <algorithm>
#include <list>
#include <zip.h>

namespace kv::prices::fixtures {

namespace {

enum class CellType { None, Text, Number, Formula };

// A leading '=' wins over everything else. A number needs at least one digit and nothing but
// digits, '.' and '-', so "-12.50" is a number, while "-" and "1,50" are text. The arrangement of
// the characters is not looked at.
CellType typeOf(const std::string& cell)
{
    if (cell.empty())
        return CellType::None;
    if (cell.front() == '=')
        return CellType::Formula;
    const bool numeric = std::all_of(cell.begin(), cell.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }) &&
                         std::any_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
    return numeric ? CellType::Number : CellType::Text;
}

// Quotes pass through unchanged, so sheet names, which end up in double-quoted attributes, must
// not contain any.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// Turns a zero-based column into its spreadsheet letters. There is no digit for zero, hence the -1
// in each step: 0 gives A, 25 gives Z. For 26 the loop starts at 27, writes A, goes on with 1,
// writes another A and stops, giving AA.
std::string letters(std::size_t column)
{
    std::string name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// What a broken sheet ends with: a row begun and never closed.
const std::string kBreak = "<row><c>&&";

std::string worksheet(const FixtureSheet& sheet)
{
    std::size_t width = 0;
    for (const auto& row : sheet.rows)
        width = std::max(width, row.size());
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // The range spans the widest row: three rows with at most four cells give A1:D3. Without any
    // cell there is no last column to name, so the element is left out.
    if (!sheet.rows.empty() && width > 0)
        xml += "<dimension ref=\"A1:" + letters(width - 1) + std::to_string(sheet.rows.size()) + "\"/>";
    xml += "<sheetData>";
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const std::string number = std::to_string(r + 1);
        xml += "<row r=\"" + number + "\">";
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
            const std::string& cell = sheet.rows[r][c];
            const std::string ref = " r=\"" + letters(c) + number + "\"";
            switch (typeOf(cell)) {
            // An empty cell can be skipped because every written cell carries its own reference,
            // so those after it keep their columns.
            case CellType::None:
                break;
            case CellType::Text:
                // Inline text keeps the string in the cell, so the workbook needs no shared
                // strings part.
                xml += "<c" + ref + " t=\"inlineStr\"><is><t>" + escaped(cell) + "</t></is></c>";
                break;
            case CellType::Number:
                xml += "<c" + ref + "><v>" + cell + "</v></c>";
                break;
            case CellType::Formula:
                // The text after '=' serves as both the formula and its stored result, and goes in
                // unescaped. Fixtures should therefore use a plain number there: "=12.5" stores
                // formula 12.5 with value 12.5.
                xml += "<c" + ref + "><f>" + cell.substr(1) + "</f><v>" + cell.substr(1) + "</v></c>";
                break;
            }
        }
        xml += "</row>";
    }
    return xml + (sheet.broken ? kBreak : "</sheetData></worksheet>");
}

std::string content(const std::vector<FixtureSheet>& sheets)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
                      "<office:body><office:spreadsheet>";
    for (const FixtureSheet& sheet : sheets) {
        xml += "<table:table table:name=\"" + escaped(sheet.name) + "\"><table:table-column/>";
        for (const auto& row : sheet.rows) {
            xml += "<table:table-row>";
            for (const std::string& cell : row) {
                switch (typeOf(cell)) {
                case CellType::None:
                    // Cells here carry no reference and count by position, so an empty one has to
                    // be written or the rest of the row would shift left.
                    xml += "<table:table-cell/>";
                    break;
                case CellType::Text:
                    xml += "<table:table-cell office:value-type=\"string\"><text:p>" + escaped(cell) + "</text:p></table:table-cell>";
                    break;
                case CellType::Number:
                    xml += "<table:table-cell office:value-type=\"float\" office:value=\"" + cell + "\"><text:p>" + cell +
                           "</text:p></table:table-cell>";
                    break;
                case CellType::Formula:
                    xml += "<table:table-cell table:formula=\"of:=" + cell.substr(1) + "\" office:value-type=\"float\" office:value=\"" +
                           cell.substr(1) + "\"><text:p>" + cell.substr(1) + "</text:p></table:table-cell>";
                    break;
                }
            }
            xml += "</table:table-row>";
        }
        // All sheets share this document, so a broken one ends it and the sheets after it are left
        // out. In XLSX the break stays within the sheet's own part.
        if (sheet.broken)
            return xml + "<table:table-row><table:table-cell>&&";
        xml += "</table:table>";
    }
    return xml + "</office:spreadsheet></office:body></office:document-content>";
}

} // namespace

// Returns true only if every entry was added and the archive was written. An existing file at the
// path is replaced. If adding an entry fails but closing works, the result is false although a
// file may have been written.
bool writeWorkbook(const std::string& path, WorkbookKind kind, const std::vector<FixtureSheet>& sheets)
{
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    // The entries' bytes stay until the archive is closed.
    std::list<std::string> kept;
    bool added = true;
    // The list matters: libzip keeps only a pointer to the bytes, and list elements stay where
    // they are as more are added. The 0 tells libzip not to free the buffer itself.
    const auto add = [&](const std::string& name, std::string bytes) {
        const std::string& text = kept.emplace_back(std::move(bytes));
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A successful zip_file_add takes over the source, so it is freed here only on
            // failure. A null source is accepted and ignored.
            zip_source_free(source);
            added = false;
        }
        return index;
    };
    if (kind == WorkbookKind::Ods) {
        // The ODF package format wants this entry first and uncompressed, so that the file type
        // can be recognised from the leading bytes. Keep it ahead of the other add calls.
        const zip_int64_t type = add("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
        // The check of added comes first, so an index of -1 never reaches the cast.
        added = added && zip_set_file_compression(zip, static_cast<zip_uint64_t>(type), ZIP_CM_STORE, 0) == 0;
        add("content.xml", content(sheets));
        add("META-INF/manifest.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
            "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
            "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
            "</manifest:manifest>");
    } else {
        std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                            "<Override PartName=\"/xl/workbook.xml\" "
                            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
        std::string workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
        std::string relations = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        // One number ties the three lists together: the first sheet is sheet1.xml, and rId1 in the
        // workbook points to the relationship of the same id. Changing one of these names means
        // changing the others.
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
            workbook += "<sheet name=\"" + escaped(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            relations += "<Relationship Id=\"rId" + n +
                         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                         "Target=\"worksheets/sheet" +
                         n + ".xml\"/>";
            add("xl/worksheets/sheet" + n + ".xml", worksheet(sheets[i]));
        }
        // These parts come after the loop because each sheet adds a line to them.
        add("[Content_Types].xml", types + "</Types>");
        add("xl/workbook.xml", workbook + "</sheets></workbook>");
        add("xl/_rels/workbook.xml.rels", relations + "</Relationships>");
        // This rId1 does not clash with the first sheet's, as ids only need to be unique within
        // one relationships part.
        add("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                           "Target=\"xl/workbook.xml\"/></Relationships>");
    }
    // The buffers are read and the file is written only here. A failed zip_close leaves the
    // archive open, so it has to be discarded to release it.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return added;
}

// Returns the entries in archive order, so a test can check their sequence as well as their
// content. A file that cannot be opened gives an empty list, and reading stops at the first entry
// that cannot be opened.
std::vector<std::pair<std::string, std::string>> zipEntries(const std::string& path)
{
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    std::vector<std::pair<std::string, std::string>> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_file_t* file = zip_fopen_index(zip, index, 0);
        if (!file)
            break;
        // The references point into the vector and hold only until the next emplace_back, so they
        // must not outlive this pass.
        auto& [name, bytes] = entries.emplace_back(zip_get_name(zip, index, 0), std::string());
        char block[1 << 16];
        zip_int64_t n;
        // zip_fread gives 0 at the end and -1 on an error. Both end the loop, so after an error
        // the entry keeps the bytes read so far.
        while ((n = zip_fread(file, block, sizeof block)) > 0)
            bytes.append(block, static_cast<std::size_t>(n));
        zip_fclose(file);
    }
    // Nothing was changed, so the archive is released without writing.
    zip_discard(zip);
    return entries;
}

} // namespace kv::prices::fixtures
