#include "pricelist/ListConversion.h"

#include <algorithm>
#include <iterator>

namespace kv::prices {

using csv::Field;
using csv::Record;
using csv::Scan;

namespace {

// The records of a converted list's beginning as cells in UTF-8: the list read once more as the
// conversion reads its input, so that the preview shows what the file will hold.
std::vector<std::vector<std::string>> cellsOf(const std::string& bytes, const Beginning& b)
{
    Options reading;
    reading.encoding = b.dialect.encoding.encoding;
    MemorySource source(bytes);
    const Hooks none;
    Input input(source, reading, none);
    const std::string_view data = input.data();
    std::vector<std::vector<std::string>> rows;
    std::string scratch;
    std::string cell;
    Record r;
    for (std::size_t at = 0; at < data.size(); at = r.end) {
        if (csv::scanRecord(data, at, true, b.syntax, SIZE_MAX, r) != Scan::Complete)
            break;
        if (r.contentEnd == r.begin && at > 0)
            continue;
        auto& row = rows.emplace_back();
        for (const Field& f : r.fields)
            row.emplace_back(csv::cellText(data, f, b.dialect.encoding.encoding, scratch, cell));
    }
    return rows;
}

} // namespace

Preview preview(std::string_view beginning, bool complete, const Options& options, std::size_t rows)
{
    check(options);
    beginning = beginning.substr(0, kProbeBytes);
    MemorySource source(beginning);
    Preview result;
    Hooks hooks;
    hooks.onRow = [&](const RowResult& row) { result.results.push_back(row); };
    Input input(source, options, hooks);
    const Beginning b = readBeginning(input, options);
    result.dialect = b.dialect;
    result.columns = b.columns;
    MemorySink sink;
    {
        Output output(sink, TextEncoding{input.encoding.encoding, false});
        Conversion conversion(input, output, options, hooks, b);
        conversion.stopAfter(rows, !complete || beginning.size() == kProbeBytes);
        result.warnings = conversion.run().warnings;
    }
    auto cells = cellsOf(sink.bytes, b);
    // Records before the header (and Excel's "sep=" line) stay out of the table.
    const std::size_t before = options.headerSkip + (csv::sepLine(sink.bytes).length > 0);
    cells.erase(cells.begin(), cells.begin() + std::min(before, cells.size()));
    const Layout layout = layoutOf(b, options);
    if (options.header && !cells.empty()) {
        result.header = std::move(cells.front());
        cells.erase(cells.begin());
    } else if (!options.header) {
        // Without a header the table names the columns by their number.
        result.header = layout.names;
    }
    result.rows.assign(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
    if (options.converts())
        result.newColumns = layout.written;
    return result;
}

std::optional<PriceColumnGuess> likelyPriceColumn(const std::vector<std::string>& columns)
{
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return text;
    };
    // In the order of their likeliness: a list that names a gross and a net price is repriced
    // by its gross one, the price the customer sees.
    struct Kind {
        std::vector<std::string_view> words;
        AmountKind kind;
    };
    const Kind kinds[] = {
        {{"brutto", "vk"}, AmountKind::Gross},
        {{"preis", "betrag", "price"}, AmountKind::Gross},
        {{"netto"}, AmountKind::Net},
    };
    for (const auto& [words, kind] : kinds)
        for (std::size_t i = 0; i < columns.size(); ++i)
            for (std::string_view word : words)
                if (const std::string name = lower(columns[i]); name.find(word) != std::string::npos) {
                    // "Preis netto" is a price, but a net one.
                    const bool net = name.find("netto") != std::string::npos && name.find("brutto") == std::string::npos;
                    return PriceColumnGuess{i, net ? AmountKind::Net : kind};
                }
    return std::nullopt;
}


} // namespace kv::prices
