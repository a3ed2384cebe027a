#include "pricelist/SheetCells.h"

#include "pricelist/Amounts.h"
#include "pricelist/RowJudge.h"

#include <algorithm>
#include <string>

namespace kv::prices::sheet {

namespace {

constexpr std::string_view kColumnsRepeated = "table:number-columns-repeated";
constexpr std::string_view kValueType = "office:value-type";
// What a cell stores as its value besides its paragraphs; a replaced cell holds only the new one.
constexpr std::string_view kValues[] = {"office:value", "office:date-value", "office:time-value",
                                        "office:boolean-value", "office:string-value"};

bool numberType(std::string_view type)
{
    return type == "float" || type == "currency" || type == "percentage";
}

void set(Attributes& attributes, std::string_view name, std::string value)
{
    for (auto& [key, old] : attributes)
        if (key == name) {
            old = std::move(value);
            return;
        }
    attributes.emplace_back(name, std::move(value));
}

// The attributes with the count of columns repeated set where it stands, or left out for one.
Attributes repeated(Attributes attributes, int count)
{
    if (count == 1)
        std::erase_if(attributes, [](const auto& a) { return a.first == kColumnsRepeated; });
    else
        set(attributes, kColumnsRepeated, std::to_string(count));
    return attributes;
}

std::string paragraph(std::string_view text)
{
    return "<text:p>" + xmlEscaped(text) + "</text:p>";
}

// A number shown as `model` shows its own: a percentage as the hundredfold of its value.
std::string shownAs(const Cell* model, std::string_view value)
{
    const std::string_view form = model ? std::string_view(model->value) : std::string_view();
    const auto hundredths = model && model->attribute(kValueType) == "percentage" ? scaledDecimal(value, 4) : std::nullopt;
    if (!hundredths)
        return shownLike(form, value);
    std::string percent;
    appendAmount(percent, *hundredths, 2, '.');
    while (percent.back() == '0')
        percent.pop_back();
    if (percent.back() == '.')
        percent.pop_back();
    return shownLike(form, percent);
}

// The element `cell` with `attributes` and `content` (its element's name kept).
std::string element(const Cell& cell, const Attributes& attributes, std::string_view content)
{
    if (content.empty())
        return startTag(cell.name, attributes, true);
    return startTag(cell.name, attributes, false) + std::string(content) + "</" + cell.name + ">";
}

// The cell as it was, standing for `count` of its columns; nothing for none.
std::string kept(const Row& row, const Cell& cell, int count)
{
    if (count <= 0)
        return {};
    return element(cell, repeated(cell.attributes, count), row.bytes(cell.contentBegin, cell.contentEnd));
}

// One column of `cell` holding `with`: its attributes but the value's, its content but the
// paragraphs, which become the one that shows the new value.
std::string rewritten(const Row& row, const Cell& cell, const NewCell& with)
{
    Attributes attributes = repeated(cell.attributes, 1);
    std::erase_if(attributes, [&](const auto& a) {
        return (!with.number || a.first != kValues[0]) && std::find(std::begin(kValues), std::end(kValues), a.first) != std::end(kValues);
    });
    std::string shown = with.value;
    if (with.number) {
        set(attributes, kValues[0], with.value);
        shown = shownAs(&cell, with.value);
    } else {
        set(attributes, kValueType, "string");
        for (auto& [key, value] : attributes)
            if (key == "calcext:value-type")
                value = "string";
    }
    const bool hasParagraphs = cell.valueEnd > cell.valueBegin;
    const std::uint64_t from = hasParagraphs ? cell.valueBegin : cell.contentEnd;
    const std::uint64_t to = hasParagraphs ? cell.valueEnd : cell.contentEnd;
    const std::string content = std::string(row.bytes(cell.contentBegin, from)) + paragraph(shown) +
                                std::string(row.bytes(to, cell.contentEnd));
    return element(cell, attributes, content);
}

// A new cell: a number in its model's style and type, a text in its model's style, an empty
// text an empty cell.
std::string created(const NewCell& cell)
{
    if (!cell.number && cell.value.empty())
        return startTag("table:table-cell", {}, true);
    Attributes attributes;
    if (cell.model)
        if (const std::string_view style = cell.model->attribute("table:style-name"); !style.empty())
            attributes.emplace_back("table:style-name", style);
    std::string shown = cell.value;
    if (cell.number) {
        const std::string_view modelType = cell.model ? cell.model->attribute(kValueType) : std::string_view();
        attributes.emplace_back(kValueType, numberType(modelType) ? modelType : "float");
        attributes.emplace_back("office:value", cell.value);
        if (cell.model && !cell.model->attribute("office:currency").empty())
            attributes.emplace_back("office:currency", cell.model->attribute("office:currency"));
        shown = shownAs(cell.model, cell.value);
    } else {
        attributes.emplace_back(kValueType, "string");
    }
    return startTag("table:table-cell", attributes, false) + paragraph(shown) + "</table:table-cell>";
}

} // namespace

std::string shownLike(std::string_view model, std::string_view value)
{
    const std::size_t first = model.find_first_of("0123456789");
    if (first == std::string_view::npos) {
        std::string text(value);
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    }
    const std::size_t begin = first > 0 && model[first - 1] == '-' ? first - 1 : first;
    const std::size_t end = model.find_last_of("0123456789") + 1;
    const std::string_view number = model.substr(begin, end - begin);
    // A mark written twice groups thousands; once, it is the decimal mark (as the last of both is).
    const std::size_t last = number.find_last_of(",.");
    char mark = ',';
    if (last != std::string_view::npos) {
        const char seen = number[last];
        const bool grouping = number.find(seen) != last && number.find(seen == ',' ? '.' : ',') == std::string_view::npos;
        mark = grouping ? (seen == ',' ? '.' : ',') : seen;
    }
    // As many decimals as the model shows, where the value has fewer.
    const std::size_t decimalsShown = last != std::string_view::npos && number[last] == mark ? number.size() - last - 1 : 0;
    const std::size_t point = value.find('.');
    const std::size_t decimals = point == std::string_view::npos ? 0 : value.size() - point - 1;
    std::string text(model.substr(0, begin));
    for (const char c : value)
        text += c == '.' ? mark : c;
    if (decimals < decimalsShown)
        text += (decimals == 0 ? std::string(1, mark) : std::string()) + std::string(decimalsShown - decimals, '0');
    return text + std::string(model.substr(end));
}

std::string_view OpenDocumentCells::text(const Cell& cell) const
{
    return isNumber(cell) ? cell.attribute("office:value") : std::string_view(cell.value);
}

// The text shown is the value rounded to some decimals: the count for which their digits agree
// ("1,79 €" for 1.789 is 2, "1.234 €" for 1234 is 0).
int OpenDocumentCells::shownDecimals(const Cell& cell) const
{
    constexpr int kMostShown = 8;
    if (!isNumber(cell))
        return kShownAsStored;
    std::string shown;
    for (const char c : cell.value)
        if (c >= '0' && c <= '9' && !(shown.empty() && c == '0'))
            shown += c;
    for (int decimals = 0; decimals <= kMostShown; ++decimals) {
        const auto units = scaledDecimal(cell.attribute("office:value"), decimals);
        if (!units)
            break;
        if ((*units == 0 ? std::string() : std::to_string(*units < 0 ? -*units : *units)) == shown)
            return decimals;
    }
    return kShownAsStored;
}

bool OpenDocumentCells::isNumber(const Cell& cell) const
{
    return numberType(cell.attribute(kValueType));
}

int OpenDocumentCells::lastUsedColumn(const Cell& cell) const
{
    const bool used = cell.formula || !cell.attribute(kValueType).empty() || !isBlank(cell.value) ||
                      cell.name.ends_with("covered-table-cell");
    return used ? cell.column + cell.repeat - 1 : 0;
}

void OpenDocumentCells::replace(const Row& row, const Cell& cell, int column, const NewCell& with, std::vector<Edit>& edits)
{
    if (row.begin != fRowBegin) {
        fRowBegin = row.begin;
        fReplaced.clear();
    }
    auto& columns = fReplaced[cell.begin];
    columns.insert_or_assign(column, with);
    // A cell standing for several columns is written again whole, split where columns change.
    std::erase_if(edits, [&](const Edit& e) { return e.begin == cell.begin && e.end == cell.end; });
    std::string text;
    int next = cell.column;
    for (const auto& [changed, newCell] : columns) {
        text += kept(row, cell, changed - next) + rewritten(row, cell, newCell);
        next = changed + 1;
    }
    text += kept(row, cell, cell.column + cell.repeat - next);
    edits.push_back({cell.begin, cell.end, std::move(text)});
}

void OpenDocumentCells::append(const Row& row, int after, const std::vector<NewCell>& cells, std::vector<Edit>& edits)
{
    std::string added;
    for (const NewCell& c : cells)
        added += created(c);
    const int rowEnd = row.cells.empty() ? 0 : row.cells.back().column + row.cells.back().repeat - 1;
    if (rowEnd <= after) {
        // The row ends before the new columns: empty cells lead up to them.
        std::string filler;
        if (rowEnd < after)
            filler = startTag("table:table-cell", repeated({}, after - rowEnd), true);
        if (row.empty)
            edits.push_back({row.begin, row.end, startTag(row.name, row.attributes, false) + filler + added + "</" + row.name + ">"});
        else
            edits.push_back({row.contentEnd, row.contentEnd, filler + added});
        return;
    }
    // The empty cells from column after + 1 on give up as many columns as are added.
    int taken = 0;
    const int wanted = static_cast<int>(cells.size());
    for (const Cell& c : row.cells) {
        const int last = c.column + c.repeat - 1;
        if (last <= after || taken == wanted)
            continue;
        const int before = std::max(after + 1 - c.column, 0);
        const int given = std::min(c.repeat - before, wanted - taken);
        taken += given;
        std::string text = kept(row, c, before);
        if (c.column <= after + 1)
            text += added;
        edits.push_back({c.begin, c.end, text + kept(row, c, c.repeat - before - given)});
    }
}

std::string OpenDocumentCells::columnsReaching(int columns, int wanted)
{
    if (columns >= wanted)
        return {};
    return startTag("table:table-column", repeated({}, wanted - columns), true);
}

} // namespace kv::prices::sheet
