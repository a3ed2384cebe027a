#include "pricelist/Sheet.h"
#include "pricelist/SheetKind.h"

#include "pricelist/Files.h"
#include "pricelist/ListConversion.h"
#include "pricelist/RowJudge.h"
#include "pricelist/SheetCells.h"
#include "pricelist/SheetXml.h"
#include "tools/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <expat.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace kv::prices {

using namespace sheet;

namespace {

bool blank(std::string_view cell)
{
    return isBlank(cell);
}

const std::string kContentTypes = "[Content_Types].xml";
const std::string kWorkbook = "xl/workbook.xml";
const std::string kWorkbookRelations = "xl/_rels/workbook.xml.rels";
constexpr std::string_view kOdsType = "application/vnd.oasis.opendocument.spreadsheet";

std::string reason()
{
    return systemErrorText(errno);
}

std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view prefixOf(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

// A small XML part (workbook, relations) read whole: every start tag with its offsets and depth.
struct Element {
    std::string name;
    Attributes attributes;
    std::uint64_t begin;
    std::uint64_t end;
    int depth;
    bool empty;
    std::string_view attribute(std::string_view wanted) const
    {
        for (const auto& [key, value] : attributes)
            if (key == wanted || localName(key) == wanted)
                return value;
        return {};
    }
};
struct Part {
    std::vector<Element> elements;
    // Where the root's end tag begins.
    std::uint64_t rootEnd = 0;
};

Part parsePart(const std::string& xml, const std::string& name)
{
    struct State {
        Part part;
        XML_Parser parser;
        const std::string* xml;
        int depth = 0;
    } state{{}, XML_ParserCreate("UTF-8"), &xml};
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> owner(state.parser, XML_ParserFree);
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(
        state.parser,
        [](void* data, const XML_Char* element, const XML_Char** atts) {
            auto* s = static_cast<State*>(data);
            const auto begin = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(s->parser));
            const auto end = begin + static_cast<std::uint64_t>(XML_GetCurrentByteCount(s->parser));
            Attributes attributes;
            for (; atts[0]; atts += 2)
                attributes.emplace_back(atts[0], atts[1]);
            const bool empty = std::string_view(*s->xml).substr(begin, end - begin).ends_with("/>");
            s->part.elements.push_back({element, std::move(attributes), begin, end, s->depth++, empty});
        },
        [](void* data, const XML_Char*) {
            auto* s = static_cast<State*>(data);
            if (--s->depth == 0)
                s->part.rootEnd = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(s->parser));
        });
    if (XML_Parse(state.parser, xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK)
        throw Error("Die Arbeitsmappe ist beschädigt: " + inQuotes(name) + " ist kein lesbares XML.");
    return std::move(state.part);
}

// The shared strings, read once into one block of text.
class SharedStrings {
public:
    std::string_view at(std::size_t i) const
    {
        if (i >= fEnds.size())
            return {};
        const std::size_t begin = i == 0 ? 0 : fEnds[i - 1];
        return std::string_view(fText).substr(begin, fEnds[i] - begin);
    }

    // Reads <sst>: each <si>'s text is its <t> elements' text, the phonetic runs (<rPh>) left out.
    void read(zip_file_t* file)
    {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> owner(parser, XML_ParserFree);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char* name, const XML_Char**) {
                auto* s = static_cast<SharedStrings*>(data);
                const std::string_view local = localName(name);
                s->fPhonetic += local == "rPh";
                s->fInText = local == "t" && s->fPhonetic == 0;
            },
            [](void* data, const XML_Char* name) {
                auto* s = static_cast<SharedStrings*>(data);
                const std::string_view local = localName(name);
                s->fPhonetic -= local == "rPh";
                s->fInText = false;
                if (local == "si")
                    s->fEnds.push_back(static_cast<std::uint32_t>(s->fText.size()));
            });
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
            auto* s = static_cast<SharedStrings*>(data);
            if (s->fInText)
                s->fText.append(text, static_cast<std::size_t>(length));
        });
        char block[1 << 16];
        while (true) {
            const zip_int64_t n = zip_fread(file, block, sizeof block);
            if (n < 0 || XML_Parse(parser, block, static_cast<int>(n), n == 0) != XML_STATUS_OK)
                throw Error("Die Arbeitsmappe ist beschädigt: die gemeinsamen Texte lassen sich nicht lesen.");
            if (fText.size() > UINT32_MAX)
                throw Error("Die gemeinsamen Texte der Arbeitsmappe sind größer als 4 GiB.");
            if (n == 0)
                break;
        }
    }

private:
    std::string fText;
    std::vector<std::uint32_t> fEnds;
    int fPhonetic = 0;
    bool fInText = false;
};

// The archive's own file for libzip: read from the input, written by zip_close() to another
// descriptor, not over the input as libzip does with a file it opens by name.
class ArchiveFiles {
public:
    // Throws Error where `input` cannot be opened.
    ArchiveFiles(const std::string& input, int output) : fOut(output)
    {
        zip_error_init(&fError);
        fIn = ::open(openedPath(input).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fIn < 0 || ::fstat(fIn, &st) != 0) {
            const std::string why = reason();
            // No destructor runs for an object whose constructor throws.
            if (fIn >= 0)
                ::close(fIn);
            throw Error("Die Eingabe " + shownPath(input) + " lässt sich nicht öffnen: " + why);
        }
        fSize = static_cast<zip_uint64_t>(st.st_size);
        fModified = st.st_mtime;
    }
    ~ArchiveFiles()
    {
        ::close(fIn);
        zip_error_fini(&fError);
    }
    ArchiveFiles(const ArchiveFiles&) = delete;
    ArchiveFiles& operator=(const ArchiveFiles&) = delete;

    // A source for zip_open_from_source() while this object lives.  Returns null where libzip
    // has no memory.
    zip_source_t* source()
    {
        return zip_source_function_create(
            [](void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
                return static_cast<ArchiveFiles*>(self)->run(data, length, command);
            },
            this, nullptr);
    }

    // The system's error where writing the output failed, else 0.
    int writeError() const { return fWriteError; }

private:
    zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_OPEN:
            fOffset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const ssize_t n = ::pread(fIn, data, length, static_cast<off_t>(fOffset));
            if (n < 0)
                return failed(ZIP_ER_READ);
            fOffset += static_cast<zip_uint64_t>(n);
            return n;
        }
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = zip_source_seek_compute_offset(fOffset, fSize, data, length, &fError);
            if (to < 0)
                return -1;
            fOffset = static_cast<zip_uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(fOffset);
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &fError);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->size = fSize;
            st->mtime = fModified;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&fError, data, length);
        case ZIP_SOURCE_WRITE:
            if ((fWriteError = writeAll(fOut, {static_cast<const char*>(data), static_cast<std::size_t>(length)})))
                return failed(ZIP_ER_WRITE);
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto* to = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &fError);
            if (!to)
                return -1;
            return ::lseek(fOut, static_cast<off_t>(to->offset), to->whence) < 0 ? failed(ZIP_ER_SEEK) : 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = ::lseek(fOut, 0, SEEK_CUR);
            return at < 0 ? failed(ZIP_ER_TELL) : at;
        }
        // The output is put in place, or left, by replaceFile(), not here.
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            // Also ZIP_SOURCE_REMOVE, for an archive left empty, which a conversion never does.
            zip_error_set(&fError, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    zip_int64_t failed(int code)
    {
        zip_error_set(&fError, code, errno);
        return -1;
    }

    int fIn = -1;
    int fOut;
    zip_uint64_t fSize = 0;
    time_t fModified = 0;
    zip_uint64_t fOffset = 0;
    int fWriteError = 0;
    zip_error_t fError;
};

// The zlib level of a rewritten entry: a list of 200,000 rows (70 MB of XML) takes a third of a
// second at 2, as at 1 for 3 % less, half a second at 3 and seven at 9, whose entry is a
// quarter smaller.
constexpr zip_uint32_t kNewEntryLevel = 2;

class Archive {
public:
    Archive(const std::string& path, int flags, const std::string& shown) : fShown(shown)
    {
        int error = 0;
        fZip = zip_open(openedPath(path).c_str(), flags, &error);
        if (!fZip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const std::string why = zip_error_strerror(&e);
            zip_error_fini(&e);
            throw Error("Die Eingabe " + shown + " ist kein lesbares ZIP-Archiv: " + why);
        }
    }
    // The archive `input`, whose close() writes it with its changes to the descriptor `fd` of
    // the file that takes the place of `output`.
    Archive(const std::string& input, const std::string& output, int fd)
        : fFiles(std::make_unique<ArchiveFiles>(input, fd)), fShown(output == "-" ? "(Standardausgabe)" : inQuotes(output))
    {
        zip_source_t* source = fFiles->source();
        zip_error_t error;
        zip_error_init(&error);
        fZip = source ? zip_open_from_source(source, 0, &error) : nullptr;
        if (!fZip) {
            const std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            if (source)
                zip_source_free(source);
            throw Error("Die Eingabe " + shownPath(input) + " ist kein lesbares ZIP-Archiv: " + why);
        }
        zip_error_fini(&error);
    }
    ~Archive()
    {
        if (fZip)
            zip_discard(fZip);
    }
    zip_t* get() const { return fZip; }

    std::optional<zip_uint64_t> find(const std::string& name) const
    {
        const zip_int64_t i = zip_name_locate(fZip, name.c_str(), 0);
        return i < 0 ? std::nullopt : std::optional<zip_uint64_t>(static_cast<zip_uint64_t>(i));
    }

    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> open(zip_uint64_t index) const
    {
        zip_file_t* file = zip_fopen_index(fZip, index, 0);
        if (!file)
            throw Error("Die Arbeitsmappe " + fShown + " lässt sich nicht lesen: " + zip_strerror(fZip));
        return {file, zip_fclose};
    }

    // A small entry whole; empty where it is missing.
    std::optional<std::string> read(const std::string& name) const
    {
        const auto index = find(name);
        if (!index)
            return {};
        const auto file = open(*index);
        std::string text;
        char block[1 << 16];
        zip_int64_t n;
        while ((n = zip_fread(file.get(), block, sizeof block)) > 0) {
            text.append(block, static_cast<std::size_t>(n));
            if (text.size() > (64u << 20))
                throw Error("Die Arbeitsmappe " + fShown + ": " + inQuotes(name) + " ist größer als 64 MiB.");
        }
        if (n < 0)
            throw Error("Die Arbeitsmappe " + fShown + " lässt sich nicht lesen: " + zip_file_strerror(file.get()));
        return text;
    }

    // Makes `source`, which the archive then owns, the new bytes of the entry `index`, deflated
    // at kNewEntryLevel.  The entry keeps the time it had, not the second it was written: the
    // same workbook converted the same way gives the same bytes, by the command line or the
    // dialog, today or later.
    void replace(zip_uint64_t index, zip_source_t* source) const
    {
        if (!source || zip_file_replace(fZip, index, source, 0) != 0) {
            if (source)
                zip_source_free(source);
            cannotChange();
        }
        // libzip forgets a level given with the method the entry already has (deflate), so the
        // level goes with ZIP_CM_DEFAULT, which is deflate too.  Its own default is level 9.
        if (zip_set_file_compression(fZip, index, ZIP_CM_DEFAULT, kNewEntryLevel) != 0)
            cannotChange();
        zip_stat_t before;
        zip_stat_init(&before);
        if (zip_stat_index(fZip, index, ZIP_FL_UNCHANGED, &before) != 0 || !(before.valid & ZIP_STAT_MTIME) ||
            zip_file_set_mtime(fZip, index, before.mtime, 0) != 0)
            cannotChange();
    }

    // Writes the changes and closes the archive.
    void close()
    {
        if (zip_close(fZip) == 0) {
            fZip = nullptr;
            return;
        }
        // A full disk or a file-size limit in the system's words, not in libzip's English.
        if (fFiles && fFiles->writeError() != 0)
            throw Error("Schreiben in " + fShown + " nicht möglich: " + systemErrorText(fFiles->writeError()));
        throw Error("Die Ausgabe " + fShown + " lässt sich nicht schreiben: " + zip_strerror(fZip));
    }

private:
    [[noreturn]] void cannotChange() const { throw Error(std::string("Die Arbeitsmappe lässt sich nicht ändern: ") + zip_strerror(fZip)); }

    // Declared first to go last: zip_discard() ends the source that uses them.
    std::unique_ptr<ArchiveFiles> fFiles;
    zip_t* fZip = nullptr;
    std::string fShown;
};

// An OLE container is an old workbook or, holding "EncryptionInfo", an encrypted new one.
[[noreturn]] void refuseOle(const std::string& path, const std::string& shown)
{
    const std::string bytes = firstBytes(openedPath(path), 64u << 20);
    std::string name;
    for (const char c : std::string_view("EncryptionInfo")) {
        name += c;
        name += '\0';
    }
    if (bytes.find(name) != std::string::npos)
        throw Error("Die Arbeitsmappe " + shown +
                    " ist mit einem Kennwort verschlüsselt. Bitte ohne Kennwort speichern und diese Kopie umrechnen.");
    throw Error("Die Eingabe " + shown +
                " ist eine Excel-Arbeitsmappe im alten Format (.xls). Bitte als .xlsx speichern und diese umrechnen.");
}

// Throws Error for an OLE container, which is read as no workbook.
void refuseNoZip(const std::string& input, const std::string& shown)
{
    if (firstBytes(openedPath(input), 8) == kOleMagic)
        refuseOle(input, shown);
}

// The sheets of the workbook in its order: name and the path of its XML in the archive.
struct SheetEntry {
    std::string name;
    std::string path;
};

std::vector<SheetEntry> sheetsOf(const Part& workbook, const Part& relations)
{
    std::map<std::string, std::string, std::less<>> targets;
    for (const Element& e : relations.elements)
        if (localName(e.name) == "Relationship") {
            const std::string target(e.attribute("Target"));
            targets[std::string(e.attribute("Id"))] = target.starts_with('/') ? target.substr(1) : "xl/" + target;
        }
    std::vector<SheetEntry> sheets;
    for (const Element& e : workbook.elements) {
        if (localName(e.name) != "sheet")
            continue;
        std::string_view id;
        for (const auto& [key, value] : e.attributes)
            if (localName(key) == "id" && key.find(':') != std::string::npos)
                id = value;
        if (const auto t = targets.find(id); t != targets.end())
            sheets.push_back({std::string(e.attribute("name")), t->second});
    }
    return sheets;
}

// The place among the sheets `names` (in their order) of the one `wanted` names: the one whose
// tab shows that name, else the one at that number, 1 for the first.  Throws Error naming the
// sheets there are.
std::size_t sheetNamed(const std::vector<std::string>& names, const std::string& wanted)
{
    if (const auto named = std::find(names.begin(), names.end(), wanted); named != names.end())
        return static_cast<std::size_t>(named - names.begin());
    const Column number = Column::parse(wanted);
    if (number.number > 0 && static_cast<std::size_t>(number.number) <= names.size())
        return static_cast<std::size_t>(number.number - 1);
    std::string shown;
    for (const std::string& name : names)
        shown += (shown.empty() ? "" : ", ") + inQuotes(name);
    throw Error("Das Blatt " + inQuotes(wanted) + " gibt es in der Arbeitsmappe nicht; sie hat " +
                counted(names.size(), "Blatt", "Blätter") + ": " + shown + ".");
}

// The path of the workbook's part of the relationship type ending in `type` ("/sharedStrings").
std::string partPath(const Part& relations, std::string_view type)
{
    for (const Element& e : relations.elements)
        if (localName(e.name) == "Relationship" && e.attribute("Type").ends_with(type)) {
            const std::string target(e.attribute("Target"));
            return target.starts_with('/') ? target.substr(1) : "xl/" + target;
        }
    return {};
}

// The decimals a number format code shows: "#,##0.00 €" 2, "0" 0; kShownAsDate for a date or
// time, kShownAsStored for "General", a fraction, a text and an exponent.  Of its first section,
// the one for positive numbers; quoted text, escaped characters and bracketed parts ("[$€-407]", "[Red]") hold no digits.
int decimalsShownBy(std::string_view code)
{
    int decimals = kShownAsStored;
    bool afterPoint = false;
    for (std::size_t i = 0; i < code.size() && code[i] != ';'; ++i) {
        const char c = code[i];
        const bool placeholder = c == '0' || c == '#' || c == '?';
        if (placeholder) {
            decimals = std::max(decimals, 0) + afterPoint;
            continue;
        }
        afterPoint = c == '.';
        if (c == '.')
            decimals = std::max(decimals, 0);
        else if (c == '"' || c == '[')
            i = std::min(code.find(c == '"' ? '"' : ']', i + 1), code.size());
        else if (c == '\\' || c == '_' || c == '*')
            ++i;
        else if (std::string_view("/@EeGg").find(c) != std::string_view::npos)
            return kShownAsStored;
        else if (std::string_view("YyMmDdHhSs").find(c) != std::string_view::npos)
            return kShownAsDate;
    }
    return decimals;
}

// The decimals each cell style of a workbook shows, from styles.xml: a cell's s is the index of
// its <xf> in <cellXfs>, whose numFmtId is a format of <numFmts> or a built-in one.
class NumberFormats {
public:
    void read(const std::string& xml, const std::string& path)
    {
        const Part styles = parsePart(xml, path);
        std::map<std::int64_t, int> custom;
        for (const Element& e : styles.elements)
            if (localName(e.name) == "numFmt")
                custom[scaledDecimal(e.attribute("numFmtId"), 0).value_or(-1)] = decimalsShownBy(e.attribute("formatCode"));
        int xfsDepth = -1;
        for (const Element& e : styles.elements) {
            if (localName(e.name) == "cellXfs") {
                xfsDepth = e.depth;
            } else if (e.depth <= xfsDepth) {
                xfsDepth = -1;
            } else if (xfsDepth >= 0 && e.depth == xfsDepth + 1 && localName(e.name) == "xf") {
                const std::int64_t id = scaledDecimal(e.attribute("numFmtId"), 0).value_or(0);
                const auto found = custom.find(id);
                fByStyle.push_back(found != custom.end() ? found->second : builtInDecimals(id));
            }
        }
    }
    // The decimals a cell of style `s` (its attribute, "" for the first style) shows.
    int decimals(std::string_view s) const
    {
        const std::int64_t style = s.empty() ? 0 : scaledDecimal(s, 0).value_or(-1);
        return style >= 0 && static_cast<std::size_t>(style) < fByStyle.size() ? fByStyle[static_cast<std::size_t>(style)] : kShownAsStored;
    }

private:
    // The built-in formats with digits: 1 "0", 2 "0.00", 3 "#,##0", 4 "#,##0.00", 5 to 8 and
    // 37 to 44 the currency and accounting ones, 9 "0%", 10 "0.00%"; 14 to 22 and 45 to 47 dates
    // and times.
    static int builtInDecimals(std::int64_t id)
    {
        switch (id) {
        case 1: case 3: case 5: case 6: case 9: case 37: case 38: case 41: case 42: return 0;
        case 2: case 4: case 7: case 8: case 10: case 39: case 40: case 43: case 44: return 2;
        default: return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) ? kShownAsDate : kShownAsStored;
        }
    }
    std::vector<int> fByStyle;
};

// The sheets of the workbook `archive` holds, its workbook.xml kept in `workbookXml`, its
// shared strings read into `strings` and its number formats into `formats`.  Throws Error for a
// ZIP that is no workbook, a binary workbook and strict Office Open XML.
std::vector<SheetEntry> readWorkbook(const Archive& archive, const std::string& shown, std::optional<std::string>& workbookXml,
                                     SharedStrings& strings, NumberFormats& formats)
{
    workbookXml = archive.read(kWorkbook);
    const std::optional<std::string> relationsXml = archive.read(kWorkbookRelations);
    if (archive.find("xl/workbook.bin"))
        throw Error("Die Arbeitsmappe " + shown +
                    " ist als Excel-Binärarbeitsmappe (.xlsb) gespeichert. Bitte als gewöhnliche Excel-Arbeitsmappe (.xlsx) speichern.");
    if (!archive.find(kContentTypes) || !workbookXml || !relationsXml)
        throw Error("Die Eingabe " + shown + " ist ein ZIP-Archiv, aber keine Excel-Arbeitsmappe (.xlsx).");
    if (workbookXml->find("http://purl.oclc.org/ooxml/") != std::string::npos)
        throw Error("Die Arbeitsmappe " + shown +
                    " ist im Format „Strict Open XML“ gespeichert. Bitte als gewöhnliche Excel-Arbeitsmappe (.xlsx) speichern.");
    const Part relations = parsePart(*relationsXml, kWorkbookRelations);
    if (const std::string path = partPath(relations, "/styles"); !path.empty())
        if (const auto styles = archive.read(path))
            formats.read(*styles, path);
    if (const std::string path = partPath(relations, "/sharedStrings"); !path.empty())
        if (const auto index = archive.find(path))
            strings.read(archive.open(*index).get());
    return sheetsOf(parsePart(*workbookXml, kWorkbook), relations);
}

void refuseChangedOnly(const Options& options)
{
    if (options.changedOnly)
        throw Error("Aus einer Arbeitsmappe werden keine Zeilen weggelassen: das verschöbe, worauf Formeln und Verweise "
                    "zeigen. Nur die geänderten Zeilen gibt es für CSV-Listen.");
}

// workbook.xml asking for a full recalculation on opening: fullCalcOnLoad="1" on <calcPr>, which
// is added, where missing, where the schema's order puts it.
std::string recalculating(const std::string& xml, const Part& workbook)
{
    static const std::string_view kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                                    "smartTagPr",     "smartTagTypes",       "webPublishing",
                                                    "fileRecoveryPr", "webPublishObjects",   "extLst"};
    const std::string_view prefix = prefixOf(workbook.elements.front().name);
    for (const Element& e : workbook.elements) {
        if (e.depth != 1)
            continue;
        if (localName(e.name) == "calcPr") {
            Attributes attributes = e.attributes;
            std::erase_if(attributes, [](const auto& a) { return a.first == "fullCalcOnLoad"; });
            attributes.emplace_back("fullCalcOnLoad", "1");
            return xml.substr(0, e.begin) + startTag(e.name, attributes, e.empty) + xml.substr(e.end);
        }
        if (std::find(std::begin(kAfterCalcPr), std::end(kAfterCalcPr), localName(e.name)) != std::end(kAfterCalcPr))
            return xml.substr(0, e.begin) + "<" + std::string(prefix) + "calcPr fullCalcOnLoad=\"1\"/>" + xml.substr(e.begin);
    }
    return xml.substr(0, workbook.rootEnd) + "<" + std::string(prefix) + "calcPr fullCalcOnLoad=\"1\"/>" +
           xml.substr(workbook.rootEnd);
}

// The cells of a worksheet: text from the shared strings or inline, a number in <v>; a text
// written anew as an inline string, new cells referenced by their column.
class SpreadsheetCells : public CellFormat {
public:
    SpreadsheetCells(const SharedStrings& strings, const NumberFormats& formats) : fStrings(strings), fFormats(formats) {}

    std::string_view text(const Cell& cell) const override
    {
        if (cell.attribute("t") == "s")
            return fStrings.at(static_cast<std::size_t>(scaledDecimal(cell.value, 0).value_or(-1)));
        // As Excel shows a truth value: its stored 1 is no price of 1 €.
        if (cell.attribute("t") == "b")
            return cell.value == "1" ? "WAHR" : "FALSCH";
        return cell.value;
    }

    bool isNumber(const Cell& cell) const override
    {
        const std::string_view type = cell.attribute("t");
        return type.empty() || type == "n";
    }

    int shownDecimals(const Cell& cell) const override { return fFormats.decimals(cell.attribute("s")); }

    int lastUsedColumn(const Cell& cell) const override { return cell.column; }

    // A number keeps its start tag, a text becomes an inline string.
    void replace(const Row& row, const Cell& c, int, const NewCell& with, std::vector<Edit>& edits) override
    {
        const std::string prefix(prefixOf(row.name));
        if (with.number) {
            edits.push_back({c.contentBegin, c.contentEnd, "<" + prefix + "v>" + with.value + "</" + prefix + "v>"});
            return;
        }
        Attributes a = c.attributes;
        std::erase_if(a, [](const auto& attribute) { return attribute.first == "t"; });
        a.emplace_back("t", "inlineStr");
        edits.push_back({c.begin, c.end, startTag(c.name, a, false) + inlineString(prefix, with.value) + "</" + c.name + ">"});
    }

    // The cells after the last used column, with the row's spans reaching them.
    void append(const Row& row, int after, const std::vector<NewCell>& cells, std::vector<Edit>& edits) override
    {
        const std::string prefix(prefixOf(row.name));
        std::string text;
        int column = after;
        for (const NewCell& c : cells) {
            if (!c.number && c.value.empty()) {
                ++column;
                continue;
            }
            Attributes a = c.model ? copied(*c.model, {"s"}) : Attributes();
            a.insert(a.begin(), {"r", columnLetters(++column) + std::to_string(row.number)});
            if (!c.number)
                a.emplace_back("t", "inlineStr");
            text += c.number ? startTag(prefix + "c", a, false) + "<" + prefix + "v>" + c.value + "</" + prefix + "v></" + prefix + "c>"
                             : startTag(prefix + "c", a, false) + inlineString(prefix, c.value) + "</" + prefix + "c>";
        }
        edits.push_back({row.contentEnd, row.contentEnd, std::move(text)});
        for (const auto& [key, value] : row.attributes) {
            if (key != "spans")
                continue;
            Attributes a = row.attributes;
            for (auto& [k, v] : a)
                if (k == "spans")
                    v = v.substr(0, v.find(':')) + ":" + std::to_string(column);
            edits.push_back({row.begin, row.contentBegin, startTag(row.name, a, row.empty)});
        }
    }

private:
    // An inline string's content.
    static std::string inlineString(const std::string& prefix, std::string_view text)
    {
        return "<" + prefix + "is><" + prefix + "t>" + xmlEscaped(text) + "</" + prefix + "t></" + prefix + "is>";
    }
    static Attributes copied(const Cell& cell, std::initializer_list<std::string_view> names)
    {
        Attributes a;
        for (const std::string_view name : names)
            if (const std::string_view value = cell.attribute(name); !value.empty())
                a.emplace_back(name, value);
        return a;
    }

    const SharedStrings& fStrings;
    const NumberFormats& fFormats;
};

// The cell that holds `column`, where one does.
const Cell* cellAt(const Row& row, int column)
{
    for (const Cell& c : row.cells)
        if (c.column <= column && column < c.column + c.repeat)
            return &c;
    return nullptr;
}

// Where the list lies in a sheet: its heading row and its headings, the columns converted (by
// their index, the column's number less one), and the extent of what is used.
struct SheetLayout {
    // The sheet's place in an OpenDocument spreadsheet's content.
    int sheet = 0;
    std::uint64_t headingRow = 0;
    std::map<int, std::string> headings;
    // Whether the first column converted is in the heading row: the sheet holds the list.
    bool holdsList = false;
    std::vector<Converted> converted;
    std::vector<Converted> byPlace;
    std::optional<std::size_t> rateIndex;
    std::optional<std::size_t> unusedRateIndex;
    int lastColumn = 0;
    std::uint64_t lastRow = 0;
    // The heading row's cell of the first column converted, whose style the added headings take.
    std::optional<Cell> headingCell;
    // With a single price column, the five columns after the last used one; otherwise one per
    // converted column and the new rate after them.
    bool fiveColumns = true;

    int added() const { return fiveColumns ? static_cast<int>(std::size(kAddedHeaders)) : static_cast<int>(converted.size()) + 1; }
};

// The new columns as wide as the first column converted, where it has a width of its own and
// no definition reaches them yet (LibreOffice defines every column up to its last): a new
// "1.037,45 €" in a column of the default width would show as "########".
std::vector<Attributes> newColumnWidths(const std::vector<Attributes>& columns, const SheetLayout& layout)
{
    const auto value = [](const Attributes& a, std::string_view key) {
        for (const auto& [name, text] : a)
            if (name == key)
                return std::string_view(text);
        return std::string_view();
    };
    const int first = layout.lastColumn + 1;
    const auto model = static_cast<std::int64_t>(layout.converted.front().index) + 1;
    std::string_view width;
    for (const Attributes& a : columns) {
        const std::int64_t min = scaledDecimal(value(a, "min"), 0).value_or(0);
        const std::int64_t max = scaledDecimal(value(a, "max"), 0).value_or(0);
        if (max >= first)
            return {};
        if (min <= model && model <= max)
            width = value(a, "width");
    }
    if (width.empty())
        return {};
    return {{{"min", std::to_string(first)},
             {"max", std::to_string(layout.lastColumn + layout.added())},
             {"width", std::string(width)},
             {"customWidth", "1"}}};
}

int columnIn(const Column& column, const std::map<int, std::string>& headings)
{
    if (column.number > 0)
        return column.number;
    const std::string wanted = nameKey(column.name);
    for (const auto& [number, text] : headings)
        if (nameKey(text) == wanted)
            return number;
    return 0;
}

// The first column the options convert: a sheet holds the list where its heading has it.
const Column& firstColumn(const Options& options)
{
    return options.priceColumns.empty() ? options.netColumns.front() : options.priceColumns.front();
}

// Throws the Error for a list whose first column is not in the heading of the sheet `named`, or
// where no sheet is named, of any sheet.
[[noreturn]] void listNotFound(const Options& options, const std::string* named)
{
    if (named)
        throw Error(firstColumn(options).describe() + " nicht gefunden in der Kopfzeile des Blatts " + inQuotes(*named) + ".");
    throw Error(firstColumn(options).describe() + " nicht gefunden: kein Blatt der Arbeitsmappe hat sie in seiner Kopfzeile.");
}

// The columns of the options placed in the sheet `name` that holds the list, as readBeginning()
// places them in a CSV list.  Throws Error for a column not in its heading or chosen twice, and
// where the sheet has no room for the columns added after its last used one.
void placeColumns(SheetLayout& layout, const Options& options, const std::string& name)
{
    ColumnPlaces places = placeColumns(
        options,
        [&](const Column& column) {
            const int number = columnIn(column, layout.headings);
            if (number == 0)
                throw Error(column.describe() + " nicht gefunden in der Kopfzeile des Blatts " + inQuotes(name) + ".");
            return static_cast<std::size_t>(number - 1);
        },
        [&](std::size_t index) {
            return "Die Spalte " + columnLetters(static_cast<int>(index) + 1) + " des Blatts " + inQuotes(name) +
                   " ist mehr als einmal gewählt.";
        });
    layout.converted = places.converted;
    layout.byPlace = places.byPlace;
    layout.rateIndex = places.rateIndex;
    layout.fiveColumns = places.fiveColumns;
    if (!options.rateColumn)
        for (const auto& [number, heading] : layout.headings)
            if (!places.taken(static_cast<std::size_t>(number - 1)) && namesRates(heading)) {
                layout.unusedRateIndex = static_cast<std::size_t>(number - 1);
                break;
            }
    if (!options.replace && layout.lastColumn + layout.added() > kLastColumn)
        throw Error("Das Blatt " + inQuotes(name) + " hat hinter seiner letzten Spalte " + columnLetters(layout.lastColumn) +
                    " keinen Platz für " + (layout.fiveColumns ? std::string("fünf") : std::to_string(layout.added())) +
                    " weitere Spalten; mit --ersetzen werden die Preise ersetzt.");
}

// Reads where the list lies in one sheet, row by row: no heading row where the sheet has no
// non-empty row below the rows skipped; the list not held where its heading lacks the first
// column converted.
class LayoutReader {
public:
    LayoutReader(const Options& options, const CellFormat& format, int sheet) : fOptions(options), fFormat(format)
    {
        layout.sheet = sheet;
        if (!options.header) {
            // The rows skipped stand where a heading would; the columns go by number.
            layout.headingRow = static_cast<std::uint64_t>(options.headerSkip);
            layout.holdsList = true;
        }
    }

    SheetLayout layout;

    void row(const Row& r)
    {
        for (const Cell& c : r.cells)
            layout.lastColumn = std::max(layout.lastColumn, fFormat.lastUsedColumn(c));
        layout.lastRow = std::max(layout.lastRow, r.number + r.repeat - 1);
        if (!fOptions.header || layout.headingRow != 0 || r.number <= static_cast<std::uint64_t>(fOptions.headerSkip))
            return;
        for (const Cell& c : r.cells)
            if (!blank(fFormat.text(c)))
                for (int column = c.column; column < c.column + c.repeat; ++column)
                    layout.headings[column] = fFormat.text(c);
        if (layout.headings.empty())
            return;
        layout.headingRow = r.number;
        const int first = fOptions.converts() ? columnIn(firstColumn(fOptions), layout.headings) : 0;
        // Before a column is chosen (a preview's first look), the first heading found holds it.
        layout.holdsList = first > 0 || !fOptions.converts();
        if (const Cell* c = cellAt(r, first))
            layout.headingCell = *c;
    }

private:
    const Options& fOptions;
    const CellFormat& fFormat;
};

// A row's cells as the row judgment reads them, the row taken as its line `line`.
class SheetRowCells : public RowCells {
public:
    SheetRowCells(const Row& row, std::uint64_t line, const CellFormat& format) : fRow(row), fLine(line), fFormat(format) {}
    CellRead at(std::size_t index) override
    {
        const Cell* c = cellAt(fRow, static_cast<int>(index) + 1);
        if (!c)
            return {};
        const bool number = fFormat.isNumber(*c);
        return {fFormat.text(*c), number, c->formula, number ? fFormat.shownDecimals(*c) : -1};
    }
    std::string place(std::size_t index) const override { return columnLetters(static_cast<int>(index) + 1) + std::to_string(fLine); }

private:
    const Row& fRow;
    const std::uint64_t fLine;
    const CellFormat& fFormat;
};

// Judges each row of the list by RowJudge, as a CSV list's rows are judged, and writes what it
// converts through the sheet's own cell format.
class SheetConversion {
public:
    // Tells the hooks of `bytes` of the input read, and of the rows judged so far.
    void progress(std::uint64_t bytes) const
    {
        if (fHooks.onProgress)
            fHooks.onProgress({bytes, fRows});
    }

    SheetConversion(const Options& options, const Hooks& hooks, CellFormat& format, const SheetLayout& layout)
        : fOptions(options), fHooks(hooks), fFormat(format), fLayout(layout),
          fJudge(options, layout.converted, layout.rateIndex, layout.unusedRateIndex, std::nullopt)
    {
        for (const VatRates& pair : options.pairs)
            report.pairs.push_back({pair});
        // The list's names as far as the sheet's used columns reach, for the list of failures.
        for (int column = 1; column <= layout.lastColumn; ++column) {
            const auto heading = layout.headings.find(column);
            report.columns.push_back(heading == layout.headings.end() ? std::string() : heading->second);
        }
    }

    Report report;

    // A row that stands for several (OpenDocument's repeated rows) is judged for each of them;
    // its cells are written once for all, which is right where every one of them is converted
    // alike, and refused where they are not (a heading among them).
    void row(const Row& r, std::vector<Edit>& edits)
    {
        if (r.sheet != fLayout.sheet || r.number + r.repeat - 1 < fLayout.headingRow)
            return;
        if (std::none_of(r.cells.begin(), r.cells.end(), [&](const Cell& c) { return !blank(fFormat.text(c)); }))
            return;
        for (std::uint64_t line = r.number; line < r.number + r.repeat; ++line) {
            std::vector<Edit> lineEdits;
            judge(r, line, lineEdits);
            if (line == r.number)
                edits = std::move(lineEdits);
            else if (lineEdits.size() != edits.size())
                throw Error("Die Zeilen " + std::to_string(r.number) + " bis " + std::to_string(r.number + r.repeat - 1) + " des Blatts " +
                            inQuotes(report.sheet) +
                            " sind gleich und als eine Zeile gespeichert, aber nicht alle sind Daten (auch die Kopfzeile oder "
                            "übersprungene Zeilen sind darunter). Bitte eine von ihnen ändern und erneut umrechnen.");
        }
    }

    // The report's warnings, after the last row.
    void finish()
    {
        if (fLayout.unusedRateIndex)
            fJudge.unusedRateWarning(fLayout.headings.at(static_cast<int>(*fLayout.unusedRateIndex) + 1), report);
    }

private:
    // Row `r` as its line `line`.
    void judge(const Row& r, std::uint64_t line, std::vector<Edit>& edits)
    {
        if (line < fLayout.headingRow)
            return;
        if (line == fLayout.headingRow) {
            if (fOptions.header && !fOptions.replace)
                addHeadings(r, edits);
            return;
        }
        if (fHooks.cancel && fHooks.cancel->load())
            throw Cancelled();
        ++fRows;
        RowResult result;
        result.line = line;
        SheetRowCells cells(r, line, fFormat);
        if (fJudge.judge(cells, result)) {
            write(r, result, edits);
        } else if (fHooks.rowCells) {
            for (int column = 1; column <= fLayout.lastColumn; ++column)
                result.cells.emplace_back(cells.at(static_cast<std::size_t>(column - 1)).text);
        }
        if (fHooks.onRow)
            fHooks.onRow(result);
        report.count(result);
    }

    void addHeadings(const Row& r, std::vector<Edit>& edits)
    {
        const Cell* model = fLayout.headingCell ? &*fLayout.headingCell : nullptr;
        std::vector<NewCell> cells;
        if (fLayout.fiveColumns) {
            for (std::string_view heading : kAddedHeaders)
                cells.push_back({false, std::string(heading), model});
        } else {
            for (const Converted& c : fLayout.byPlace) {
                const auto heading = fLayout.headings.find(static_cast<int>(c.index) + 1);
                cells.push_back({false, (heading == fLayout.headings.end() ? std::string() : heading->second) + std::string(kNewSuffix), model});
            }
            cells.push_back({false, std::string(kAddedHeaders[0]), model});
        }
        fFormat.append(r, fLayout.lastColumn, cells, edits);
    }

    void write(const Row& r, const RowResult& result, std::vector<Edit>& edits)
    {
        if (fOptions.replace) {
            for (const Converted& c : fLayout.converted)
                if (fJudge.read(c.slot)) {
                    const int column = static_cast<int>(c.index) + 1;
                    fFormat.replace(r, *cellAt(r, column), column, {fJudge.isNumber(c.slot), fJudge.newCell(result, c)}, edits);
                }
            if (fLayout.rateIndex && !fJudge.rateByName()) {
                const int column = static_cast<int>(*fLayout.rateIndex) + 1;
                if (const Cell* rate = cellAt(r, column))
                    fFormat.replace(r, *rate, column,
                                    {fFormat.isNumber(*rate), fJudge.newRateCell(fFormat.text(*rate), result.rates.second)}, edits);
            }
            return;
        }
        // A new amount takes the style of the number it comes from.
        const auto modelOf = [&](const Converted& c) -> const Cell* {
            const Cell* old = cellAt(r, static_cast<int>(c.index) + 1);
            return old && fFormat.isNumber(*old) ? old : nullptr;
        };
        const auto number = [](std::int64_t units, int decimals) {
            std::string text;
            appendAmount(text, units, decimals, '.');
            return text;
        };
        std::vector<NewCell> cells;
        if (fLayout.fiveColumns) {
            const Converted& c = fLayout.converted.front();
            const Prices& p = *result.prices.front();
            cells.push_back({true, result.rates.second.text()});
            for (const std::int64_t units : {p.net, p.vat, p.newGross, p.difference})
                cells.push_back({true, number(units, p.decimals), modelOf(c)});
        } else {
            for (const Converted& c : fLayout.byPlace) {
                // A blank price of a converted row (a sale price not set) gets no new one.
                if (!result.prices[c.price] || !fJudge.read(c.slot)) {
                    cells.emplace_back();
                    continue;
                }
                const auto [units, decimals] = fJudge.newAmount(result, c);
                cells.push_back({true, number(units, decimals), modelOf(c)});
            }
            cells.push_back({true, result.rates.second.text()});
        }
        fFormat.append(r, fLayout.lastColumn, cells, edits);
    }

    const Options& fOptions;
    const Hooks& fHooks;
    CellFormat& fFormat;
    const SheetLayout& fLayout;
    RowJudge fJudge;
    std::uint64_t fRows = 0;
};

// A ZIP entry's bytes as the source of a pass.
std::function<std::size_t(char*, std::size_t)> reader(zip_file_t* file)
{
    return [file](char* buffer, std::size_t size) {
        const zip_int64_t n = zip_fread(file, buffer, size);
        if (n < 0)
            throw Error(std::string("Die Arbeitsmappe lässt sich nicht lesen: ") + zip_file_strerror(file));
        return static_cast<std::size_t>(n);
    };
}

// Where the list lies in one worksheet.
SheetLayout layoutOf(const Archive& archive, zip_uint64_t index, const CellFormat& format, const Options& options)
{
    LayoutReader layout(options, format, 0);
    WorksheetPass scan;
    const auto file = archive.open(index);
    scan.read = reader(file.get());
    scan.onRow = [&](const Row& r, std::vector<Edit>&) { layout.row(r); };
    scan.run();
    return layout.layout;
}

// The rows of the entry `name` judged as a run judges them, and nothing written: what
// --pruefen reports.
Report checked(const Archive& archive, const std::string& name, Markup markup, SheetConversion& conversion)
{
    WorksheetPass pass;
    const auto file = archive.open(*archive.find(name));
    pass.markup = markup;
    pass.read = reader(file.get());
    pass.onRow = [&](const Row& r, std::vector<Edit>& edits) { conversion.row(r, edits); };
    pass.run();
    conversion.finish();
    return conversion.report;
}

// A pass's output in a temporary file that the archive takes as an entry's new bytes.
class TemporaryEntry {
public:
    TemporaryEntry()
    {
        const int fd = unnamedTemporary();
        fFile = ::fdopen(fd, "w+b");
        if (!fFile) {
            const std::string why = reason();
            ::close(fd);
            throw Error("Keine temporäre Datei möglich: " + why);
        }
    }
    ~TemporaryEntry()
    {
        if (fFile)
            std::fclose(fFile);
    }
    std::function<void(std::string_view)> writer()
    {
        return [this](std::string_view bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), fFile) != bytes.size())
                throw Error("Schreiben in eine temporäre Datei nicht möglich: " + reason());
        };
    }
    // Replaces the entry `index` of `archive`, which then owns the file.
    void replace(const Archive& archive, zip_uint64_t index)
    {
        if (std::fflush(fFile) != 0 || std::fseek(fFile, 0, SEEK_SET) != 0)
            throw Error("Schreiben in eine temporäre Datei nicht möglich: " + reason());
        zip_source_t* source = zip_source_filep(archive.get(), fFile, 0, -1);
        // A source that exists owns the file, whether the archive takes it or frees it.
        if (source)
            fFile = nullptr;
        archive.replace(index, source);
    }

private:
    FILE* fFile = nullptr;
};

// Writes `output`: the archive `input` with its entry `name` rewritten by `pass` (set up for
// the entry's markup and what it adds or drops) through `conversion`, then with what
// `alsoChange` changes in it, the other entries copied as they are.  Writes nothing where no row
// is converted.  Returns the conversion's report; throws Error as convertSheet() does.
Report writeConverted(const std::string& input, const std::string& output, const std::string& name, WorksheetPass& pass,
                      SheetConversion& conversion, const std::function<void(const Archive&)>& alsoChange)
{
    replaceFile(output, input, [&](int fd) {
        Archive archive(input, output, fd);
        const zip_uint64_t index = *archive.find(name);
        TemporaryEntry entry;
        {
            const auto file = archive.open(index);
            // The progress in bytes of the file: the sheet's XML read so far, in its share of the
            // file, as the sheet is nearly all of what a conversion reads.
            zip_stat_t stat;
            zip_stat_init(&stat);
            const double share = zip_stat_index(archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > 0
                                     ? static_cast<double>(fileSize(input)) / static_cast<double>(stat.size)
                                     : 0;
            std::uint64_t xmlRead = 0;
            pass.read = [&, read = reader(file.get())](char* buffer, std::size_t size) {
                const std::size_t n = read(buffer, size);
                xmlRead += n;
                conversion.progress(static_cast<std::uint64_t>(static_cast<double>(xmlRead) * share));
                return n;
            };
            pass.write = entry.writer();
            pass.onRow = [&](const Row& r, std::vector<Edit>& edits) { conversion.row(r, edits); };
            pass.run();
        }
        conversion.finish();
        if (conversion.report.converted == 0)
            return false;
        entry.replace(archive, index);
        if (alsoChange)
            alsoChange(archive);
        archive.close();
        return true;
    });
    return conversion.report;
}

const std::string kContent = "content.xml";

// Throws Error for an OpenDocument spreadsheet `input` that is encrypted or has no content.
void refuseUnreadable(const Archive& source, const std::string& input)
{
    // An encrypted entry is named in the manifest; its bytes are no XML.
    if (const auto manifest = source.read("META-INF/manifest.xml"); manifest && manifest->find("encryption-data") != std::string::npos)
        throw Error("Die OpenDocument-Tabelle " + shownPath(input) +
                    " ist mit einem Kennwort verschlüsselt. Bitte ohne Kennwort speichern und diese Kopie umrechnen.");
    if (!source.find(kContent))
        throw Error("Die OpenDocument-Tabelle " + shownPath(input) + " ist beschädigt: ihr Inhalt fehlt.");
}

// An OpenDocument spreadsheet converted in its content.xml, the only entry rewritten: its sheets
// are read in one pass, the one options.sheet names (or else the first whose heading holds the
// first column converted) converted in a second, which also drops the cached results of every
// formula; LibreOffice computes them on opening.
Report convertOpenDocument(const Archive& source, const std::string& input, const std::string& output, const Options& options,
                           const Hooks& hooks)
{
    refuseUnreadable(source, input);
    OpenDocumentCells cells;
    std::vector<std::string> names;
    std::vector<LayoutReader> layouts;
    {
        WorksheetPass scan;
        const auto file = source.open(*source.find(kContent));
        scan.markup = Markup::OpenDocument;
        scan.read = reader(file.get());
        scan.onSheet = [&](std::string_view name) {
            names.emplace_back(name);
            layouts.emplace_back(options, cells, static_cast<int>(layouts.size()));
        };
        scan.onRow = [&](const Row& r, std::vector<Edit>&) { layouts[static_cast<std::size_t>(r.sheet)].row(r); };
        scan.run();
    }
    std::size_t chosen = 0;
    if (!options.sheet.empty()) {
        chosen = sheetNamed(names, options.sheet);
        if (!layouts[chosen].layout.holdsList)
            listNotFound(options, &names[chosen]);
    } else {
        while (chosen < layouts.size() && !layouts[chosen].layout.holdsList)
            ++chosen;
        if (chosen == layouts.size())
            listNotFound(options, nullptr);
    }
    SheetLayout& layout = layouts[chosen].layout;
    placeColumns(layout, options, names[chosen]);
    SheetConversion conversion(options, hooks, cells, layout);
    conversion.report.sheet = names[chosen];
    if (options.checkOnly)
        return checked(source, kContent, Markup::OpenDocument, conversion);

    WorksheetPass pass;
    pass.markup = Markup::OpenDocument;
    pass.dropCachedValues = true;
    if (!options.replace)
        pass.onColumns = [&](int sheet, int columns) {
            return sheet == layout.sheet ? OpenDocumentCells::columnsReaching(columns, layout.lastColumn + layout.added()) : std::string();
        };
    return writeConverted(input, output, kContent, pass, conversion, nullptr);
}

// Ends a preview's pass once it has read what it needs.
struct Enough {};

// The names of an OpenDocument spreadsheet's sheets in their order, read from its content with
// nothing else of it.
std::vector<std::string> openDocumentSheets(const Archive& archive)
{
    struct State {
        std::vector<std::string> names;
        int depth = 0;
        int spreadsheetDepth = -2;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> owner(parser, XML_ParserFree);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* element, const XML_Char** atts) {
            auto* s = static_cast<State*>(data);
            const std::string_view local = localName(element);
            if (local == "spreadsheet")
                s->spreadsheetDepth = s->depth;
            else if (local == "table" && s->depth == s->spreadsheetDepth + 1) {
                std::string name;
                for (; atts[0]; atts += 2)
                    if (localName(atts[0]) == "name")
                        name = atts[1];
                s->names.push_back(std::move(name));
            }
            ++s->depth;
        },
        [](void* data, const XML_Char*) { --static_cast<State*>(data)->depth; });
    const auto file = archive.open(*archive.find(kContent));
    const auto read = reader(file.get());
    char block[1 << 16];
    std::size_t n;
    do {
        n = read(block, sizeof block);
        if (XML_Parse(parser, block, static_cast<int>(n), n == 0) != XML_STATUS_OK)
            throw Error("Die OpenDocument-Tabelle ist beschädigt: ihr Inhalt ist kein lesbares XML.");
    } while (n > 0);
    return std::move(state.names);
}

// The beginning of one sheet read for a preview: where its list lies, as far as its heading and
// its first `rows` data rows show it.
class BeginningReader {
public:
    BeginningReader(const Options& options, const CellFormat& format, int sheet, std::size_t rows)
        : reader(options, format, sheet), fOptions(options), fFormat(format), fRows(rows)
    {
    }

    LayoutReader reader;

    void row(const Row& r)
    {
        reader.row(r);
        const SheetLayout& layout = reader.layout;
        if (r.number > layout.headingRow && headingFound() &&
            std::any_of(r.cells.begin(), r.cells.end(), [&](const Cell& c) { return !blank(fFormat.text(c)); }))
            fLines += r.repeat;
    }
    // Whether more rows would show no more: the heading says the list is elsewhere, or the rows
    // wanted are read.
    bool done() const { return headingFound() && (!reader.layout.holdsList || fLines >= fRows); }

private:
    bool headingFound() const { return !fOptions.header || reader.layout.headingRow != 0; }

    const Options& fOptions;
    const CellFormat& fFormat;
    std::size_t fRows;
    std::uint64_t fLines = 0;
};

// Where the list lies in one worksheet, as its beginning shows it; the used columns reach as far
// as its <dimension> says where that is further.
SheetLayout beginningOf(const Archive& archive, zip_uint64_t index, const CellFormat& format, const Options& options, std::size_t rows)
{
    BeginningReader beginning(options, format, 0, rows);
    int dimensionColumn = 0;
    WorksheetPass scan;
    const auto file = archive.open(index);
    scan.read = reader(file.get());
    scan.onDimension = [&](std::string_view ref) {
        if (const auto last = readReference(ref.substr(ref.find(':') + 1)))
            dimensionColumn = last->column;
        return std::string(ref);
    };
    scan.onRow = [&](const Row& r, std::vector<Edit>&) {
        beginning.row(r);
        if (beginning.done())
            throw Enough();
    };
    try {
        scan.run();
    } catch (const Enough&) {
    }
    SheetLayout layout = beginning.reader.layout;
    layout.lastColumn = std::max(layout.lastColumn, dimensionColumn);
    return layout;
}

// A stored number as a German spreadsheet shows it: with a decimal comma, the decimals written
// (those meant where a double's noise follows: "9.9900000000000002" is "9,99") and at least those
// its cell shows ("11.9" in a cell of two is "11,90"), so that "1.789" is not read as 1789.
std::string shownNumber(std::string_view stored, int shown)
{
    const auto decimals = storedDecimals(stored);
    const std::size_t point = stored.find('.');
    const int written = point == std::string_view::npos ? 0 : static_cast<int>(stored.size() - point - 1);
    const bool plain = stored.find_first_of("eE") == std::string_view::npos && written <= kMaxDecimals;
    const int places = decimals ? std::max(plain ? written : *decimals, shown) : 0;
    const auto units = decimals ? scaledDecimal(stored, places) : std::nullopt;
    if (!units)
        return std::string(stored);
    std::string text;
    appendAmount(text, *units, places, ',');
    return text;
}

// A sheet's cells read through `format`; what a conversion writes is kept by column as the
// text the cell will hold instead of being written.
class PreviewCells : public CellFormat {
public:
    explicit PreviewCells(const CellFormat& format) : fFormat(format) {}

    std::string_view text(const Cell& cell) const override { return fFormat.text(cell); }
    bool isNumber(const Cell& cell) const override { return fFormat.isNumber(cell); }
    int shownDecimals(const Cell& cell) const override { return fFormat.shownDecimals(cell); }
    int lastUsedColumn(const Cell& cell) const override { return fFormat.lastUsedColumn(cell); }
    void replace(const Row&, const Cell&, int column, const NewCell& with, std::vector<Edit>&) override
    {
        written[column] = with.number ? shownNumber(with.value, kShownAsStored) : with.value;
    }
    void append(const Row&, int after, const std::vector<NewCell>& cells, std::vector<Edit>&) override
    {
        for (const NewCell& c : cells)
            written[++after] = c.number ? shownNumber(c.value, kShownAsStored) : c.value;
    }

    // The new cells of the line being converted, by column number.
    std::map<int, std::string> written;

private:
    const CellFormat& fFormat;
};

// The first `rows` data rows of the sheet `name` (the entry `index`), whose list `layout`
// places, converted as convertSheet() converts them and written nowhere.
Preview previewRows(const Archive& archive, zip_uint64_t index, Markup markup, const CellFormat& format, SheetLayout& layout,
                    const std::string& name, const Options& options, std::size_t rows)
{
    Preview preview;
    const bool converts = options.converts();
    if (converts)
        placeColumns(layout, options, name);
    const int width = layout.lastColumn + (converts && !options.replace ? layout.added() : 0);
    const int lastHeading = layout.headings.empty() ? 0 : layout.headings.rbegin()->first;
    for (int column = 1; column <= (options.header ? lastHeading : layout.lastColumn); ++column) {
        const auto heading = layout.headings.find(column);
        preview.columns.push_back(heading == layout.headings.end() ? std::string() : heading->second);
    }
    if (!options.header)
        for (int column = 1; column <= width; ++column)
            preview.header.push_back(columnLetters(column));
    if (converts) {
        for (const Converted& c : layout.converted)
            if (options.replace)
                preview.newColumns.push_back(c.index);
        if (options.replace && layout.rateIndex)
            preview.newColumns.push_back(*layout.rateIndex);
        std::sort(preview.newColumns.begin(), preview.newColumns.end());
        for (int column = layout.lastColumn; column < width; ++column)
            preview.newColumns.push_back(static_cast<std::size_t>(column));
    }

    PreviewCells cells(format);
    const Row* current = nullptr;
    // The line of the row being read as the converted sheet will hold it.
    const auto line = [&] {
        std::vector<std::string> out(static_cast<std::size_t>(width));
        for (int column = 1; column <= layout.lastColumn; ++column)
            if (const Cell* c = cellAt(*current, column))
                out[static_cast<std::size_t>(column - 1)] =
                    format.isNumber(*c) ? shownNumber(format.text(*c), format.shownDecimals(*c)) : std::string(format.text(*c));
        for (const auto& [column, text] : cells.written)
            if (column >= 1 && column <= width)
                out[static_cast<std::size_t>(column - 1)] = text;
        cells.written.clear();
        return out;
    };
    const auto add = [&](std::optional<RowResult> result) {
        preview.rows.push_back(line());
        if (result)
            preview.results.push_back(std::move(*result));
        if (preview.rows.size() >= rows)
            throw Enough();
    };
    Hooks hooks;
    hooks.onRow = [&](const RowResult& result) { add(result); };
    std::optional<SheetConversion> conversion;
    if (converts)
        conversion.emplace(options, hooks, cells, layout);
    WorksheetPass pass;
    const auto file = archive.open(index);
    pass.markup = markup;
    pass.read = reader(file.get());
    pass.onRow = [&](const Row& r, std::vector<Edit>& edits) {
        if (r.sheet != layout.sheet)
            return;
        if (preview.rows.size() >= rows)
            throw Enough();
        current = &r;
        if (conversion)
            conversion->row(r, edits);
        else if (r.number > layout.headingRow && std::any_of(r.cells.begin(), r.cells.end(), [&](const Cell& c) { return !blank(format.text(c)); }))
            for (std::uint64_t i = 0; i < r.repeat; ++i)
                add(std::nullopt);
        if (options.header && r.number <= layout.headingRow && layout.headingRow < r.number + r.repeat)
            preview.header = line();
    };
    try {
        pass.run();
    } catch (const Enough&) {
    }
    if (conversion) {
        conversion->finish();
        preview.warnings = conversion->report.warnings;
    }
    return preview;
}

} // namespace

SheetPreview previewSheet(const std::string& path, const Options& options, std::size_t rows, const std::vector<std::string>& sheets)
{
    check(options);
    const std::string shown = shownPath(path);
    refuseNoZip(path, shown);
    refuseChangedOnly(options);
    Archive archive(path, ZIP_RDONLY, shown);
    SheetPreview result;
    const auto choose = [&](const std::function<bool(std::size_t)>& holdsList) {
        if (result.sheets.empty())
            throw Error("Die Arbeitsmappe " + shown + " hat kein Blatt.");
        if (!options.sheet.empty()) {
            result.chosen = sheetNamed(result.sheets, options.sheet);
            if (!holdsList(result.chosen) && options.converts())
                listNotFound(options, &result.sheets[result.chosen]);
            return;
        }
        for (result.chosen = 0; result.chosen < result.sheets.size(); ++result.chosen)
            if (holdsList(result.chosen))
                return;
        if (options.converts())
            listNotFound(options, nullptr);
        // Before a column is chosen, a workbook of empty sheets shows its first.
        result.chosen = 0;
    };
    if (const auto type = archive.read("mimetype"); type && type->starts_with(kOdsType)) {
        refuseUnreadable(archive, path);
        result.sheets = sheets.empty() ? openDocumentSheets(archive) : sheets;
        const std::optional<std::size_t> named =
            options.sheet.empty() || result.sheets.empty() ? std::nullopt : std::optional(sheetNamed(result.sheets, options.sheet));
        OpenDocumentCells cells;
        std::vector<BeginningReader> beginnings;
        {
            WorksheetPass scan;
            const auto file = archive.open(*archive.find(kContent));
            scan.markup = Markup::OpenDocument;
            scan.read = reader(file.get());
            scan.onSheet = [&](std::string_view) { beginnings.emplace_back(options, cells, static_cast<int>(beginnings.size()), rows); };
            scan.onRow = [&](const Row& r, std::vector<Edit>&) {
                const auto sheet = static_cast<std::size_t>(r.sheet);
                beginnings[sheet].row(r);
                // The sheet wanted is read as far as needed: the one named, or the first that
                // holds the list; a sheet that does not is passed by.
                const bool wanted = named ? sheet == *named
                                          : beginnings[sheet].reader.layout.holdsList &&
                                                std::none_of(beginnings.begin(), beginnings.begin() + r.sheet,
                                                             [](const BeginningReader& b) { return b.reader.layout.holdsList; });
                if (wanted && beginnings[sheet].done())
                    throw Enough();
            };
            try {
                scan.run();
            } catch (const Enough&) {
            }
        }
        choose([&](std::size_t i) { return i < beginnings.size() && beginnings[i].reader.layout.holdsList; });
        SheetLayout layout = result.chosen < beginnings.size() ? beginnings[result.chosen].reader.layout : SheetLayout();
        layout.sheet = static_cast<int>(result.chosen);
        result.preview = previewRows(archive, *archive.find(kContent), Markup::OpenDocument, cells, layout,
                                     result.sheets[result.chosen], options, rows);
        return result;
    }
    std::optional<std::string> workbookXml;
    SharedStrings strings;
    NumberFormats formats;
    const std::vector<SheetEntry> entries = readWorkbook(archive, shown, workbookXml, strings, formats);
    for (const SheetEntry& s : entries)
        result.sheets.push_back(s.name);
    SpreadsheetCells cells(strings, formats);
    std::vector<std::optional<SheetLayout>> layouts(entries.size());
    const auto layoutAt = [&](std::size_t i) -> SheetLayout& {
        if (!layouts[i]) {
            const auto index = archive.find(entries[i].path);
            if (!index)
                throw Error("Die Arbeitsmappe ist beschädigt: das Blatt " + inQuotes(entries[i].name) + " fehlt.");
            layouts[i] = beginningOf(archive, *index, cells, options, rows);
        }
        return *layouts[i];
    };
    choose([&](std::size_t i) { return layoutAt(i).holdsList; });
    result.preview = previewRows(archive, *archive.find(entries[result.chosen].path), Markup::SpreadsheetML, cells,
                                 layoutAt(result.chosen), result.sheets[result.chosen], options, rows);
    return result;
}

Report convertSheet(const std::string& input, const std::string& output, const Options& options, const Hooks& hooks)
{
    const std::string shown = shownPath(input);
    refuseNoZip(input, shown);
    if (!options.converts())
        throw Error("Für eine Arbeitsmappe fehlt die Preisspalte (--spalte).");
    refuseChangedOnly(options);
    std::optional<std::string> workbookXml;
    std::vector<SheetEntry> sheets;
    SharedStrings strings;
    NumberFormats formats;
    SpreadsheetCells cells(strings, formats);
    SheetLayout layout;
    const SheetEntry* chosen = nullptr;
    {
        Archive archive(input, ZIP_RDONLY, shown);
        if (const auto type = archive.read("mimetype"); type && type->starts_with(kOdsType))
            return convertOpenDocument(archive, input, output, options, hooks);
        sheets = readWorkbook(archive, shown, workbookXml, strings, formats);
        std::vector<std::string> names;
        for (const SheetEntry& s : sheets)
            names.push_back(s.name);
        const SheetEntry* named = options.sheet.empty() ? nullptr : &sheets[sheetNamed(names, options.sheet)];
        for (const SheetEntry& s : sheets) {
            if (named && &s != named)
                continue;
            const auto index = archive.find(s.path);
            if (!index)
                throw Error("Die Arbeitsmappe ist beschädigt: das Blatt " + inQuotes(s.name) + " fehlt.");
            layout = layoutOf(archive, *index, cells, options);
            if (layout.holdsList) {
                chosen = &s;
                break;
            }
        }
        if (!chosen)
            listNotFound(options, named ? &named->name : nullptr);
        placeColumns(layout, options, chosen->name);
        if (options.checkOnly) {
            SheetConversion conversion(options, hooks, cells, layout);
            conversion.report.sheet = chosen->name;
            return checked(archive, chosen->path, Markup::SpreadsheetML, conversion);
        }
    }

    SheetConversion conversion(options, hooks, cells, layout);
    conversion.report.sheet = chosen->name;
    WorksheetPass pass;
    pass.dropCachedValues = true;
    if (!options.replace) {
        pass.onColumnWidths = [&](const std::vector<Attributes>& columns) { return newColumnWidths(columns, layout); };
        pass.onDimension = [&](std::string_view ref) {
            const std::string first(ref.substr(0, ref.find(':')));
            const auto firstCell = readReference(first);
            const std::uint64_t lastRow = std::max(layout.lastRow, firstCell ? firstCell->row : 0);
            return first + ":" + columnLetters(layout.lastColumn + layout.added()) + std::to_string(lastRow);
        };
    }
    // The archive holds the new workbook.xml's bytes until it is written.
    const std::string workbook = recalculating(*workbookXml, parsePart(*workbookXml, kWorkbook));
    return writeConverted(input, output, chosen->path, pass, conversion, [&](const Archive& archive) {
        // Formulas elsewhere may depend on the prices: their cached results go, to be computed anew.
        for (const SheetEntry& s : sheets) {
            if (&s == chosen)
                continue;
            const zip_uint64_t index = *archive.find(s.path);
            TemporaryEntry entry;
            WorksheetPass other;
            auto file = archive.open(index);
            other.read = reader(file.get());
            other.write = entry.writer();
            other.dropCachedValues = true;
            const bool changed = other.run() > 0;
            file.reset();
            if (changed)
                entry.replace(archive, index);
        }
        if (workbook != *workbookXml)
            archive.replace(*archive.find(kWorkbook), zip_source_buffer(archive.get(), workbook.data(), workbook.size(), 0));
    });
}

} // namespace kv::prices
