#include "pricelist/cli/Conversion.h"
#include "pricelist/Files.h"

#include <chrono>
#include <string>

namespace {

using namespace kv::prices;

// The progress line on a terminal: from a second after the start, a few times a second.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled, std::uint64_t total) : fErr(err), fEnabled(enabled), fTotal(total) {}
    ~ProgressLine() { clear(); }

    // Takes the line off the terminal, for a message or the end.
    void clear()
    {
        if (fShown)
            fErr << "\r\033[K" << std::flush;
        fShown = false;
    }

    void update(const Progress& p)
    {
        using namespace std::chrono;
        const auto now = steady_clock::now();
        if (!fEnabled || now - fStart < seconds(1) || now - fLast < milliseconds(250))
            return;
        fLast = now;
        fShown = true;
        fErr << "\r" << kProgram << ": " << p.rows << " Zeilen, " << p.bytesRead / 1000000 << " MB";
        if (fTotal > 0)
            fErr << " von " << fTotal / 1000000 << " MB (" << p.bytesRead * 100 / fTotal << " %)";
        fErr << "\033[K" << std::flush;
    }

private:
    std::ostream& fErr;
    bool fEnabled;
    std::uint64_t fTotal;
    bool fShown = false;
    std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point fLast;
};

std::string dialectText(const Dialect& d)
{
    const std::string delimiter = d.delimiter == '\t' ? "Tabulator" : inQuotes(std::string(1, d.delimiter));
    return std::string(encodingName(d.encoding.encoding)) + (d.encoding.bom ? " mit BOM" : "") + ", Trenner " +
           delimiter + ", Dezimal" + (d.decimalMark == ',' ? "komma" : "punkt");
}

// Failed rows beyond this many are counted, not listed.
constexpr std::uint64_t kListedFailures = 20;

} // namespace

int runConversion(const PriceRun& run, std::ostream& err, bool progress)
{
    std::uint64_t failed = 0;
    try {
        ProgressLine line(err, progress, fileSize(run.input));
        Hooks hooks;
        hooks.onProgress = [&](const Progress& p) { line.update(p); };
        hooks.onRow = [&](const RowResult& row) {
            if (row.outcome != RowResult::Outcome::Failed || ++failed > kListedFailures)
                return;
            line.clear();
            err << kProgram << ": Zeile " << row.line << ": " << row.reason
                << (row.cell.empty() ? "" : ": " + inQuotes(row.cell)) << "\n";
        };
        const Summary s = convertFile(run.input, run.output, run.options, hooks);
        line.clear();
        if (failed > kListedFailures)
            err << kProgram << ": … und " << failed - kListedFailures << " weitere fehlerhafte Zeilen\n";
        err << kProgram << ": " << s.converted << " Zeilen umgerechnet, " << s.skipped << " übersprungen, " << s.failed
            << " fehlerhaft (" << dialectText(s.dialect) << ")\n";
        if (!hasResult(s, run.options) && run.output != "-") {
            err << kProgram << ": Keine Zeile umgerechnet; AUSGABE " << inQuotes(run.output) << " wird nicht geschrieben.\n";
            return 1;
        }
        return s.failed > 0 ? 1 : 0;
    } catch (const Error& e) {
        err << kProgram << ": " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << kProgram << ": zu wenig Speicher\n";
    }
    return 2;
}
