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

namespace {

// A header name's words in lower case: runs of letters and digits (UTF-8 letters included),
// split at blanks, punctuation and "_".
std::vector<std::string> wordsOf(std::string_view name)
{
    std::vector<std::string> words(1);
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u >= 0x80)
            words.back() += c;
        else if (u >= 'A' && u <= 'Z')
            words.back() += static_cast<char>(u - 'A' + 'a');
        else if (!words.back().empty())
            words.emplace_back();
    }
    if (words.back().empty())
        words.pop_back();
    return words;
}

// Whether a word is one of `whole`, or holds one of `parts` ("Einkaufspreis" holds "einkauf").
bool says(const std::vector<std::string>& words, std::initializer_list<std::string_view> whole,
          std::initializer_list<std::string_view> parts = {})
{
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        return std::find(whole.begin(), whole.end(), w) != whole.end() ||
               std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return w.find(p) != std::string::npos; });
    });
}

bool saysNet(const std::vector<std::string>& w) { return says(w, {"net", "ek"}, {"netto"}); }
bool saysGross(const std::vector<std::string>& w) { return says(w, {"gross"}, {"brutto"}); }
bool saysTax(const std::vector<std::string>& w) { return says(w, {"mwst", "ust", "vat", "tax"}, {"steuer"}); }

// What is left of a name without its words for net and gross: equal for the two columns of one
// price.
std::string withoutKind(const std::vector<std::string>& words)
{
    std::string rest;
    for (const std::string& w : words)
        if (!saysNet({w}) && !saysGross({w}))
            rest += w + ' ';
    return rest;
}

} // namespace

std::vector<ColumnGuess> guessColumns(const std::vector<std::string>& columns)
{
    std::vector<ColumnGuess> guesses(columns.size());
    std::vector<std::vector<std::string>> words;
    for (const std::string& c : columns)
        words.push_back(wordsOf(c));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& w = words[i];
        const bool purchase = says(w, {"ek", "cost", "costs"}, {"einkauf", "purchase", "kosten"});
        const bool named = says(w, {"vk", "net", "gross", "uvp"}, {"preis", "price", "brutto", "netto", "sonder", "sale", "compare"});
        // "MwSt-Betrag" is tax; "Preis inkl. MwSt" is a price.
        const bool amount = says(w, {}, {"betrag", "amount"}) && !saysTax(w);
        guesses[i].price = !purchase && (named || amount);
        guesses[i].kind = saysNet(w) && !saysGross(w) ? AmountKind::Net : AmountKind::Gross;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!saysNet(words[i]) || saysGross(words[i]))
            continue;
        for (std::size_t j = 0; j < columns.size(); ++j)
            if (!guesses[j].partner && saysGross(words[j]) && !saysNet(words[j]) &&
                withoutKind(words[i]) == withoutKind(words[j])) {
                guesses[i].partner = j;
                guesses[j].partner = i;
                break;
            }
    }
    return guesses;
}

std::optional<std::size_t> likelyRateColumn(const std::vector<std::string>& columns)
{
    std::optional<std::size_t> taxAlone;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto w = wordsOf(columns[i]);
        if (!saysTax(w) || says(w, {"status"}, {"betrag", "amount", "preis", "price", "brutto", "netto"}))
            continue;
        if (says(w, {"rate", "class", "art", "code", "klasse"}, {"satz", "steuerart", "steuerklasse"}))
            return i;
        if (!taxAlone)
            taxAlone = i;
    }
    return taxAlone;
}

} // namespace kv::prices
