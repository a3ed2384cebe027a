// The price list dialog: its preview of a 1 GB file against that of a 1 MB file, the largest
// stall of the event loop while it converts a million rows, and its conversion against the
// command line's on the same file.

#include "app/DlgPreisliste.h"
#include "pricelist/cli/Conversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sstream>
#include <unistd.h>

namespace {

// Rows as a shop exports them, numbered so that no two are alike.
QByteArray rows(std::int64_t count)
{
    QByteArray list = "Artikelnummer;Bezeichnung;Bruttopreis;Satz\n";
    list.reserve(count * 40);
    for (std::int64_t i = 0; i < count; ++i)
        list += QByteArray::number(1000000 + i) + ";Artikel " + QByteArray::number(i) + ";" +
                QByteArray::number(i % 100000) + "," + QByteArray::number(10 + i % 90) + ";19\n";
    return list;
}

// A file of the list's beginning, and zeros up to `size` bytes that no preview may read: a
// sparse file, so that 1 GB costs no disk.
QString listFile(const char* name, std::int64_t size)
{
    const QString path = QDir::temp().filePath(QStringLiteral("kvbench-%1-%2").arg(getpid()).arg(QLatin1String(name)));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(rows(40000).left(size));
    f.resize(size);
    return path;
}

QString millionRows()
{
    static const QString path = [] {
        const QString p = QDir::temp().filePath(QStringLiteral("kvbench-%1-million.csv").arg(getpid()));
        QFile f(p);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(rows(1000000));
            // On disk before the first conversion, whose own fsync would otherwise wait for it.
            f.flush();
            ::fsync(f.handle());
        }
        return p;
    }();
    return path;
}

void previewOf(benchmark::State& state, std::int64_t size, const char* name)
{
    const QString file = listFile(name, size);
    TDlgPreisliste dialog(file, kv::kDefaultRates);
    for (auto _ : state)
        dialog.OpenFile(file);
    if (!dialog.Message().isEmpty())
        state.SkipWithError(dialog.Message().toStdString().c_str());
    QFile::remove(file);
}

void previewMegabyte(benchmark::State& state)
{
    previewOf(state, std::int64_t{1} << 20, "1MB.csv");
}
void previewGigabyte(benchmark::State& state)
{
    previewOf(state, std::int64_t{1} << 30, "1GB.csv");
}
BENCHMARK(previewMegabyte)->Name("preview/1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(previewGigabyte)->Name("preview/1GB")->Unit(benchmark::kMillisecond);

// The dialog saves the million rows; with `ticks`, a 1 ms timer measures the largest gap between
// its ticks, which costs the conversion's time a share of the two cores.
void dialogConversion(benchmark::State& state, bool ticks)
{
    const QString out = millionRows() + QStringLiteral(".dialog");
    TDlgPreisliste dialog(millionRows(), kv::kDefaultRates);
    double largestGap = 0;
    for (auto _ : state) {
        QTimer tick;
        tick.setInterval(1);
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] { gap = std::max(gap, sinceTick.restart()); });
        QSignalSpy finished(&dialog, &TDlgPreisliste::Finished);
        sinceTick.start();
        if (ticks)
            tick.start();
        dialog.SaveTo(out);
        if (!finished.wait(600000))
            state.SkipWithError("the conversion did not end");
        largestGap = std::max(largestGap, static_cast<double>(gap));
    }
    if (ticks)
        state.counters["largestGapMs"] = largestGap;
    QFile::remove(out);
}
BENCHMARK_CAPTURE(dialogConversion, plain, false)->Name("convert/dialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dialogConversion, ticks, true)->Name("eventLoop/dialog")->Unit(benchmark::kMillisecond);

// The command line's conversion, its messages to nowhere.
void cliConversion(benchmark::State& state)
{
    PriceRun run;
    run.options.priceColumns = {kv::prices::Column::parse("Bruttopreis")};
    run.input = millionRows().toStdString();
    run.output = run.input + ".cli";
    for (auto _ : state) {
        std::ostringstream err;
        if (runConversion(run, err, false) > 1)
            state.SkipWithError(err.str().c_str());
    }
    QFile::remove(QString::fromStdString(run.output));
}
BENCHMARK(cliConversion)->Name("convert/cli")->Unit(benchmark::kMillisecond);

} // namespace
