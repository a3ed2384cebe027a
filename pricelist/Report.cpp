#include "pricelist/Report.h"

#include <algorithm>

namespace kv::prices {

namespace {

// A rate as the messages name it: "19 %", "5,5 %".
std::string rateCaption(VatRate rate)
{
    std::string text = rate.text();
    std::replace(text.begin(), text.end(), '.', ',');
    return text + "\u00A0%";
}

std::string dialectText(const Dialect& d)
{
    const std::string delimiter = d.delimiter == '\t' ? "Tabulator" : "\u201E" + std::string(1, d.delimiter) + "\u201C";
    return std::string(encodingName(d.encoding.encoding)) + (d.encoding.bom ? " mit BOM" : "") + ", Trenner " +
           delimiter + ", Dezimal" + (d.decimalMark == ',' ? "komma" : "punkt");
}

// " (2 Preis leer, 1 Satz ohne Paar)" for the reasons in [first, last) that occurred.
std::string reasonsText(const Report& report, bool failures)
{
    std::string text;
    for (std::size_t i = 0; i < kReasons; ++i) {
        const auto reason = static_cast<Reason>(i);
        if (isFailure(reason) != failures || report.byReason[i] == 0)
            continue;
        text += (text.empty() ? " (" : ", ") + std::to_string(report.byReason[i]) + " " + std::string(reasonText(reason));
    }
    return text.empty() ? text : text + ")";
}

} // namespace

bool isFailure(Reason reason)
{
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
    case Reason::CellCount:
        return "Zellenzahl passt nicht zur Kopfzeile";
    case Reason::StrayQuote:
        return "Anführungszeichen mitten in einer Zelle";
    }
    return {};
}

std::string rowText(const RowResult& row)
{
    std::string text = "Zeile " + std::to_string(row.line) + ": " + std::string(reasonText(row.reason));
    if (!row.detail.empty())
        text += " (" + row.detail + ")";
    if (!row.cell.empty())
        text += ": \u201E" + row.cell + "\u201C";
    return text;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void Report::count(const RowResult& row)
{
    if (row.outcome == RowResult::Outcome::Converted) {
        ++converted;
        return;
    }
    ++byReason[static_cast<std::size_t>(row.reason)];
    if (row.reason == Reason::OtherRate)
        ++otherRates[row.oldRate.hundredths()];
    if (row.outcome == RowResult::Outcome::Failed && failures.size() < kKeptFailures)
        failures.push_back(row);
}

std::uint64_t Report::skipped() const
{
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
    return {counted(report.converted, "Zeile", "Zeilen") + " umgerechnet, " + std::to_string(report.skipped()) +
                " übersprungen" + reasonsText(report, false) + ", " + std::to_string(report.failed()) + " fehlerhaft" +
                reasonsText(report, true),
            report.sheet.empty() ? "Gelesen als " + dialectText(report.dialect) + "."
                                 : "Gelesen aus dem Blatt \u201E" + report.sheet + "\u201C."};
}

std::string whyNothingConverted(const Report& report, const std::vector<VatRates>& pairs)
{
    if (report.converted > 0)
        return {};
    if (report.skipped() + report.failed() == 0)
        return "Die Liste hat keine Datenzeilen.";
    if (report.failed() > 0 && report.skipped() == 0)
        return "Keine Zeile ließ sich lesen.";
    if (report.otherRates.empty())
        return "Keine Zeile hat einen Preis und einen Satz, von dem ein Satzpaar ausgeht.";
    std::string found;
    bool allNew = true;
    for (const auto& [hundredths, rows] : report.otherRates) {
        const VatRate rate = *VatRate::fromHundredths(hundredths);
        found += (found.empty() ? "" : ", ") + rateCaption(rate) + " (" + counted(rows, "Zeile", "Zeilen") + ")";
        allNew = allNew && std::any_of(pairs.begin(), pairs.end(), [&](const VatRates& p) { return p.second == rate; });
    }
    std::string asked;
    for (const VatRates& p : pairs)
        asked += (asked.empty() ? "" : ", ") + rateCaption(p.first) + " \u2192 " + rateCaption(p.second);
    if (allNew)
        return "Die Satzspalte enthält schon die neuen Sätze (" + found +
               "): die Liste ist wohl schon umgerechnet. Umgerechnet wird " + asked + ".";
    return "Die Satzspalte enthält " + found + ", umgerechnet wird aber " + asked + ".";
}

} // namespace kv::prices
