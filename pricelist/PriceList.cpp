/*
 * Runs a conversion from options to report. convertList() turns away contradictory options before
 * it touches the source, then reads the list's beginning through an Input and hands input, output
 * and beginning to a Conversion, whose run() yields the report. inspect() takes the same path over
 * bytes in memory but stops once the beginning is read.
 */
#include "pricelist/PriceList.h"

#include "pricelist/ListConversion.h"
#include "pricelist/OptionTable.h"

#include <algorithm>
#include <cstring>

namespace kv::prices {

Column Column::parse(std::string_view text)
{
    // At most six digits count as a number, which keeps std::stoi within int: "007" is column 7,
    // while "1234567" stays a name.
    const bool digits = !text.empty() && text.size() <= 6 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(std::string(text)) : 0;
    // Number 0 marks a column given by name, so "0" must end up as a name too.
    if (number > 0)
        return {{}, number};
    return {std::string(text), 0};
}

std::string Column::describe() const
{
    return number > 0 ? "Spalte " + std::to_string(number) : "Spalte " + inQuotes(name);
}

void check(const Options& options)
{
    if (options.pairs.empty())
        throw Conflict("Kein Satzpaar angegeben.", {Setting::Pairs});
    if (options.rule.keep == Keep::Gross && !options.rule.endings.empty())
        throw Conflict("Preisendungen gibt es nur für neue Bruttopreise beim Halten des Nettobetrags.",
                       {Setting::Endings, Setting::Keep});
    if (options.pairs.size() > 1 && !options.rateColumn)
        throw Conflict("Mehrere Satzpaare brauchen die Spalte mit dem Satz jeder Zeile.", {Setting::Pairs, Setting::RateColumn});
    // Each entry is compared with the ones before it, so every two meet once and the message names
    // the earlier pair first. Two pairs from one old rate would leave a row's new rate ambiguous.
    for (std::size_t i = 0; i < options.pairs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (options.pairs[i].first == options.pairs[j].first)
                throw Conflict("Zwei Satzpaare gehen vom selben Satz aus: " + ratesText(options.pairs[j]) + " und " +
                                   ratesText(options.pairs[i]) + ".",
                               {Setting::Pairs});
    if (options.headerSkip < 0)
        throw Conflict("Die Zahl der Datensätze vor der Kopfzeile ist negativ.", {Setting::HeaderSkip});
    if (options.netColumns.size() != options.grossColumns.size())
        throw Conflict("Netto- und Bruttospalten gehören paarweise zusammen: " + std::to_string(options.netColumns.size()) +
                           " Netto-, " + std::to_string(options.grossColumns.size()) + " Bruttospalten.",
                       {Setting::NetColumns, Setting::GrossColumns});
    // Without a header there are no names to find a column by.
    if (!options.header) {
        const auto byName = [&](const std::vector<Column>& columns, Setting setting) {
            for (const Column& column : columns)
                if (column.number == 0)
                    throw Conflict("Ohne Kopfzeile geht eine Spalte nur nach ihrer Nummer, nicht nach dem Namen " +
                                       inQuotes(column.name) + ".",
                                   {setting, Setting::NoHeader});
        };
        byName(options.priceColumns, Setting::PriceColumn);
        byName(options.netColumns, Setting::NetColumns);
        byName(options.grossColumns, Setting::GrossColumns);
        if (options.rateColumn)
            byName({*options.rateColumn}, Setting::RateColumn);
    }
}

std::string inQuotes(std::string_view text)
{
    return "\u201E" + std::string(text) + "\u201C";
}

std::size_t MemorySource::read(char* buffer, std::size_t size)
{
    // The smallest of buffer, piece and rest wins: size 10, piece 4 and 3 bytes left give 3. A
    // piece of 0 would return 0 at once, which a reader takes for the end.
    const std::size_t n = std::min({size, fPiece, fRest.size()});
    std::memcpy(buffer, fRest.data(), n);
    fRest.remove_prefix(n);
    return n;
}

Inspection inspect(std::string_view beginning, const Options& options)
{
    // substr() also accepts a shorter list, which is then probed whole.
    MemorySource source(beginning.substr(0, kProbeBytes));
    const Hooks none;
    const Input input(source, options, none);
    Beginning b = readBeginning(input, options);
    return {b.dialect, std::move(b.columns)};
}

Report convertList(ByteSource& in, ByteSink& out, const Options& options, const Hooks& hooks)
{
    check(options);
    // The input has to exist before the output, which takes over its encoding.
    Input input(in, options, hooks);
    const Beginning beginning = readBeginning(input, options);
    Output output(out, input.encoding, true);
    return Conversion(input, output, options, hooks, beginning).run();
}

} // namespace kv::prices
