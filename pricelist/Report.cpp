/*
 * Tallies what happened to each row and words the result in German. Report::count() takes one
 * RowResult at a time; the summary, the explanation of an empty run and the failure list
 * afterwards only read what it gathered. The entries of Report::pairs must be in place before
 * counting, because count() looks pairs up and adds none. Price changes stay whole numbers in
 * units of kStatsDecimals places until amountText() prints them, so no rounding enters the sums.
 * Several functions index byReason by the numeric value of Reason, which ties them to that enum's
 * order.
 */
#include "pricelist/Report.h"

#include "pricelist/Csv.h"
#include "pricelist/PriceList.h"
#include "pricelist/Streams.h"

#include <algorithm>

namespace kv::prices {

namespace {

// A tab is spelled out because it would be invisible between quotation marks; a semicolon gives
// "Trenner „;“, Dezimalkomma" where the decimal mark is a comma.
std::string dialectText(const Dialect& d)
{
    const std::string delimiter = d.delimiter == '\t' ? "Tabulator" : inQuotes(std::string(1, d.delimiter));
    return std::string(encodingName(d.encoding.encoding)) + (d.encoding.bom ? " mit BOM" : "") + ", Trenner " +
           delimiter + ", Dezimal" + (d.decimalMark == ',' ? "komma" : "punkt");
}

// " (2 Preis leer, 1 Satz ohne Paar)" for the reasons in [first, last) that occurred.
std::string reasonsText(const Report& report, bool failures)
{
    // The empty text doubles as the sign that no reason has been added yet: the first one opens
    // the bracket, later ones add a comma, and without any no bracket is closed either.
    std::string text;
    for (std::size_t i = 0; i < kReasons; ++i) {
        const auto reason = static_cast<Reason>(i);
        if (isFailure(reason) != failures || report.byReason[i] == 0)
            continue;
        text += (text.empty() ? " (" : ", ") + std::to_string(report.byReason[i]) + " " + std::string(reasonText(reason));
    }
    return text.empty() ? text : text + ")";
}

// An amount in units of kStatsDecimals places as people read it: "-1.234,56 €", with more
// decimals only where they are not zero ("1,789 €").
std::string amountText(Int128 units)
{
    // Works on the magnitude and puts the sign back at the end, so that the remainders below are
    // digits from 0 to 9. For -12345600 the decimals come out as "5600", are trimmed to "56", and
    // the remaining 1234 becomes "1.234".
    const bool negative = units < 0;
    Int128 magnitude = negative ? -units : units;
    std::string decimals;
    for (int i = 0; i < kStatsDecimals; ++i) {
        decimals.insert(decimals.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    // Two decimals always stay, so "5000" ends as "50" and "7890" as "789".
    while (decimals.size() > 2 && decimals.back() == '0')
        decimals.pop_back();
    std::string whole;
    int digits = 0;
    // The body runs once even for a magnitude of 0, so that zero reads "0,00 €" and not ",00 €".
    do {
        // The dot is set only when a further digit follows a full group of three, so 123 gets none
        // in front.
        if (digits > 0 && digits % 3 == 0)
            whole.insert(whole.begin(), '.');
        whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    // The sign is a true minus (U+2212), and a no-break space keeps the amount and the euro sign
    // on one line.
    return (negative ? "\u2212" : "") + whole + "," + decimals + "\u00A0\u20AC";
}

std::string statsText(const PairStats& p)
{
    std::string text = p.pair.first.caption() + " \u2192 " + p.pair.second.caption() + ": " +
                       std::to_string(p.cheaper) + " billiger, " + std::to_string(p.dearer) + " teurer, " +
                       std::to_string(p.same) + " gleich; Summe der \u00C4nderungen " + amountText(p.sum);
    // Without a drop the largest one and its line are still 0 and would mislead. A drop is stored
    // as a negative change and printed with its minus; the rise below is guarded likewise.
    if (p.cheaper > 0)
        text += "; gr\u00F6\u00DFte Senkung " + amountText(p.largestDrop) + " (Zeile " + std::to_string(p.largestDropLine) + ")";
    if (p.dearer > 0)
        text += "; gr\u00F6\u00DFte Erh\u00F6hung " + amountText(p.largestRise) + " (Zeile " + std::to_string(p.largestRiseLine) + ")";
    return text + ".";
}

} // namespace

Int128 statsUnits(const Prices& prices)
{
    // Brings differences of varying precision to one scale so that they can be added: -25 at 2
    // decimals becomes -2500 at 4. It only scales up and so relies on prices.decimals being no
    // more than kStatsDecimals.
    Int128 units = prices.difference;
    for (int i = prices.decimals; i < kStatsDecimals; ++i)
        units *= 10;
    return units;
}

bool isFailure(Reason reason)
{
    // Rests on the order of Reason: a new reason for skipping belongs before UnreadablePrice, a
    // new failure after it, and kReasons must grow with either.
    return reason >= Reason::UnreadablePrice;
}

std::string_view reasonText(Reason reason)
{
    switch (reason) {
    case Reason::BlankPrice:
        return "Preis leer";
    case Reason::BlankRate:
        return "Satz leer";
    case Reason::OtherRate:
        return "Satz ohne Satzpaar";
    case Reason::UnreadablePrice:
        return "Betrag nicht lesbar";
    case Reason::UnreadableRate:
        return "Satz nicht lesbar";
    case Reason::NetGrossMismatch:
        return "Netto und Brutto passen nicht zum Satz";
    case Reason::CellCount:
        return "Zellenzahl passt nicht zur Kopfzeile";
    case Reason::StrayQuote:
        return "Anführungszeichen mitten in einer Zelle";
    }
    return {};
}

bool grossChanged(const RowResult& row)
{
    // One changed price is enough, in either direction; blank cells, which hold no Prices, do not
    // count as a change.
    return row.outcome == RowResult::Outcome::Converted &&
           std::any_of(row.prices.begin(), row.prices.end(), [](const std::optional<Prices>& p) { return p && p->difference != 0; });
}

// Detail and cell are added only where present, so a wrong cell count reads "Zellenzahl passt
// nicht zur Kopfzeile (3 Zellen statt 5)".
std::string failureReason(const RowResult& row)
{
    std::string text(reasonText(row.reason));
    if (!row.detail.empty())
        text += " (" + row.detail + ")";
    if (!row.cell.empty())
        text += ": " + inQuotes(row.cell);
    return text;
}

std::string rowText(const RowResult& row)
{
    return "Zeile " + std::to_string(row.line) + ": " + failureReason(row);
}

std::string failureList(const std::vector<RowResult>& rows, const Report& report)
{
    const Dialect& d = report.dialect;
    // The crlf flag takes precedence; newline matters only where it is not set.
    const std::string_view lineEnd = d.crlf ? "\r\n" : d.newline == '\r' ? "\r" : "\n";
    std::string utf8;
    // Builds the whole list in UTF-8 first, header and rows alike, so the encoding is dealt with
    // once at the end.
    const auto record = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                utf8 += d.delimiter;
            csv::appendCell(utf8, cells[i], d.delimiter, false);
        }
        utf8 += lineEnd;
    };
    std::vector<std::string> header{"Zeile", "Grund"};
    header.insert(header.end(), report.columns.begin(), report.columns.end());
    record(header);
    for (const RowResult& row : rows) {
        // The row's own cells follow these two. They are there only if the run was made with
        // Hooks::rowCells; otherwise the record ends after the reason.
        std::vector<std::string> cells{std::to_string(row.line),
                                       std::string(reasonText(row.reason)) + (row.detail.empty() ? "" : " (" + row.detail + ")")};
        cells.insert(cells.end(), row.cells.begin(), row.cells.end());
        record(cells);
    }
    std::string text;
    // Only Windows-1252 is converted here; for the other encodings Output receives the UTF-8 text
    // along with d.encoding.
    if (d.encoding.encoding == Encoding::Windows1252)
        appendUtf8AsWindows1252(text, utf8);
    else
        text = std::move(utf8);
    MemorySink sink;
    Output output(sink, d.encoding);
    output.put(text);
    // Must come before sink.bytes is read, so that the output is complete by then.
    output.finish();
    return sink.bytes;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many)
{
    // Only exactly 1 takes the singular; 0 takes the plural, "0 Zeilen".
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void Report::count(const RowResult& row)
{
    if (row.outcome == RowResult::Outcome::Converted) {
        ++converted;
        // Both rates of the pair have to match the row's. A row whose pair has no entry still
        // counts as converted, and its blank cells are counted, but its price changes enter no
        // statistics.
        const auto stats = std::find_if(pairs.begin(), pairs.end(), [&](const PairStats& p) { return p.pair == row.rates; });
        for (const std::optional<Prices>& prices : row.prices) {
            if (!prices) {
                ++blankPrices;
                continue;
            }
            if (stats == pairs.end())
                continue;
            const Int128 change = statsUnits(*prices);
            stats->sum += change;
            if (change < 0) {
                if (stats->cheaper++ == 0 || change < stats->largestDrop) {
                    stats->largestDrop = static_cast<std::int64_t>(change);
                    stats->largestDropLine = row.line;
                }
            } else if (change > 0) {
                if (stats->dearer++ == 0 || change > stats->largestRise) {
                    stats->largestRise = static_cast<std::int64_t>(change);
                    stats->largestRiseLine = row.line;
                }
            } else {
                ++stats->same;
            }
        }
        return;
    }
    // Skipped and failed rows share this array; skipped() and failed() tell them apart through
    // isFailure(), so no separate totals need to be kept in step.
    ++byReason[static_cast<std::size_t>(row.reason)];
    if (row.reason == Reason::OtherRate)
        ++otherRates[row.oldRate.hundredths()];
    if (row.reason == Reason::UnreadableRate)
        ++unknownRates[row.cell];
    // Rows beyond the limit are still counted above, only their details are dropped, which bounds
    // the memory a badly broken list takes.
    if (row.outcome == RowResult::Outcome::Failed && failures.size() < kKeptFailures)
        failures.push_back(row);
}

std::uint64_t Report::skipped() const
{
    // Complements failed(): the two sums together cover every counted row that was not converted.
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < kReasons; ++i)
        n += isFailure(static_cast<Reason>(i)) ? 0 : byReason[i];
    return n;
}

std::uint64_t Report::failed() const
{
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < kReasons; ++i)
        n += isFailure(static_cast<Reason>(i)) ? byReason[i] : 0;
    return n;
}

std::vector<std::string> summaryLines(const Report& report)
{
    std::vector<std::string> lines{counted(report.converted, "Zeile", "Zeilen") + " umgerechnet, " +
                                   std::to_string(report.skipped()) + " übersprungen" + reasonsText(report, false) + ", " +
                                   std::to_string(report.failed()) + " fehlerhaft" + reasonsText(report, true) +
                                   (report.blankPrices > 0 ? "; " + counted(report.blankPrices, "leere Preiszelle", "leere Preiszellen") +
                                                                 " blieben leer"
                                                           : std::string()) +
                                   "."};
    // The labels come from a map and so appear in sorted order, not in the order of the list.
    if (!report.unknownRates.empty()) {
        std::string labels;
        for (const auto& [label, rows] : report.unknownRates)
            labels += (labels.empty() ? "" : ", ") + inQuotes(label) + " (" + counted(rows, "Zeile", "Zeilen") + ")";
        lines.push_back("Kein Satz und kein Satzname: " + labels + ".");
    }
    // A pair that met no price gets no line; one whose prices all stayed the same does.
    for (const PairStats& p : report.pairs)
        if (p.cheaper + p.dearer + p.same > 0)
            lines.push_back(statsText(p));
    lines.push_back(report.sheet.empty() ? "Gelesen als " + dialectText(report.dialect) + "."
                                         : "Gelesen aus dem Blatt " + inQuotes(report.sheet) + ".");
    return lines;
}

std::string whyNothingConverted(const Report& report, const std::vector<VatRates>& pairs)
{
    // The checks run from the general to the particular, and each relies on those before it: past
    // the next two, at least one row was skipped.
    if (report.converted > 0)
        return {};
    if (report.skipped() + report.failed() == 0)
        return "Die Liste hat keine Datenzeilen.";
    if (report.failed() > 0 && report.skipped() == 0)
        return "Keine Zeile ließ sich lesen.";
    // The rows skipped then had a blank price or a blank rate, so there is no foreign rate to
    // name.
    if (report.otherRates.empty())
        return "Keine Zeile hat einen Preis und einen Satz, von dem ein Satzpaar ausgeht.";
    std::string found;
    // May start as true because at least one rate is known to follow. It stays true only if each
    // rate found is the new rate of some pair: with 19 → 16 and 7 → 5 asked for, a list holding 16
    // and 5 looks converted already, one holding 16 and 10 does not.
    bool allNew = true;
    for (const auto& [hundredths, rows] : report.otherRates) {
        // Dereferenced unchecked because count() takes these keys from the hundredths() of an
        // existing VatRate.
        const VatRate rate = *VatRate::fromHundredths(hundredths);
        found += (found.empty() ? "" : ", ") + rate.caption() + " (" + counted(rows, "Zeile", "Zeilen") + ")";
        allNew = allNew && std::any_of(pairs.begin(), pairs.end(), [&](const VatRates& p) { return p.second == rate; });
    }
    std::string asked;
    for (const VatRates& p : pairs)
        asked += (asked.empty() ? "" : ", ") + p.first.caption() + " \u2192 " + p.second.caption();
    if (allNew)
        return "Die Satzspalte enthält schon die neuen Sätze (" + found +
               "): die Liste ist wohl schon umgerechnet. Umgerechnet wird " + asked + ".";
    return "Die Satzspalte enthält " + found + ", umgerechnet wird aber " + asked + ".";
}

} // namespace kv::prices
