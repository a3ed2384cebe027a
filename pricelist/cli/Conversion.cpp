/*
 * Runs one conversion, or a mere check, and turns its report into German messages and an exit
 * status. The library call reports back through two hooks: one feeds the progress line, the other
 * lists failed rows and, where a failures file is wanted, gathers the rows not converted. A
 * message printed while the progress line may be showing has to take that line off first.
 */
#include "pricelist/cli/Conversion.h"
#include "pricelist/Files.h"

#include <chrono>
#include <vector>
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
        // Carriage return and "erase to end of line" wipe the line in place; without fShown the
        // escape codes would also reach an `err` that is no terminal.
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
        // A total of 0 leaves this part out, which also avoids dividing by zero. With 30 of 120 MB
        // read it shows 25 %.
        if (fTotal > 0)
            fErr << " von " << fTotal / 1000000 << " MB (" << p.bytesRead * 100 / fTotal << " %)";
        // Erases what a longer earlier text left to the right of this one.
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
        // Every row not converted, for --fehler.
        std::vector<RowResult> notConverted;
        // onRow reads this flag too, so rows pile up in memory only when a failures file will be
        // written.
        hooks.rowCells = !run.options.failuresFile.empty();
        hooks.onRow = [&](const RowResult& row) {
            if (row.outcome == RowResult::Outcome::Converted)
                return;
            if (hooks.rowCells)
                notConverted.push_back(row);
            // The count goes up only for failed rows, since `||` stops before it for others. Of 23
            // failed rows 20 are printed here and the line after the run reports the other 3.
            if (row.outcome != RowResult::Outcome::Failed || ++failed > kListedFailures)
                return;
            line.clear();
            err << kProgram << ": " << rowText(row) << "\n";
        };
        const Report report = run.options.checkOnly ? checkFile(run.input, run.options, hooks)
                                                    : convertFile(run.input, run.output, run.options, hooks);
        line.clear();
        if (hooks.rowCells)
            writeFile(run.options.failuresFile, failureList(notConverted, report), run.input);
        if (failed > kListedFailures)
            err << kProgram << ": \u2026 und " << counted(failed - kListedFailures, "weitere fehlerhafte Zeile", "weitere fehlerhafte Zeilen") << "\n";
        for (const std::string& warning : report.warnings)
            err << kProgram << ": Achtung: " << warning << "\n";
        for (const std::string& summary : summaryLines(report))
            err << kProgram << ": " << summary << "\n";
        // An empty reason means that something was converted.
        if (const std::string why = whyNothingConverted(report, run.options.pairs); !why.empty()) {
            err << kProgram << ": Nichts umgerechnet" << (run.options.checkOnly ? ": " : ", nichts geschrieben: ") << why << "\n";
            return 1;
        }
        if (run.options.checkOnly)
            err << kProgram << ": Nur gepr\u00FCft, nichts geschrieben.\n";
        // A doubtful report gives 1 even when no row failed.
        return report.failed() > 0 || report.doubtful ? 1 : 0;
    } catch (const Error& e) {
        err << kProgram << ": " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << kProgram << ": zu wenig Speicher\n";
    }
    return 2;
}
