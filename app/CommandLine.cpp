#include "app/CommandLine.h"
#include "app/Config.h"

#include "tools/CommandOutput.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage = "Aufruf: kvsolvarin [--saetze A/B] [Qt-Optionen] [DATEI] | --help | --version\n";
constexpr std::string_view kRatesExpected = "erwartet zwei Sätze von 0 bis 99,99 %, z. B. 7/5 oder 5,5/2,1";

// Qt's own options on Linux, which QGuiApplication, QApplication and the xcb platform take out of
// argv when the application object is made: they only have to pass here.  Qt reads each of them
// also with two dashes.  The list is ours because the command line is judged before that object
// exists (--help, --version and a refused argument must answer without a display, and making it
// needs one) and Qt names its options nowhere else; without it, the value of "-style fusion"
// could not be told from a stray argument.  An option a newer Qt adds is refused as unknown,
// with exit code 2, until it is listed here.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},      {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},    {"qwindowicon", true},   {"qwindowtitle", true},
    {"geometry", true},      {"title", true},              {"icon", true},          {"session", true},
    {"reverse", false},      {"testability", false},       {"style", true},         {"stylesheet", true},
    {"widgetcount", false},  {"display", true},            {"name", true},          {"visual", true},
    {"nograb", false},       {"dograb", false},
};

std::string helpText()
{
    return std::string(kUsage) +
           "\n"
           "MwSt-Rechner für die Umstellung zwischen zwei Sätzen: Nettobetrag, MwSt.- und\n"
           "Bruttobeträge zu beiden Sätzen und die Differenz der Bruttobeträge. Ohne Argumente\n"
           "öffnet sich das Fenster; mit DATEI (einer Preisliste: CSV, Text oder Arbeitsmappe\n"
           "wie .xlsx und .ods) dazu der Dialog\n"
           "\"Preisliste umrechnen\", der die Liste vor dem Speichern in der Vorschau zeigt.\n"
           "\n"
           "Optionen:\n"
           "  -h, --help         diese Hilfe anzeigen\n"
           "  -v, --version      die Version anzeigen\n"
           "      --saetze A/B   die Sätze für diesen Lauf, A links, B rechts, z. B. 7/5 oder\n"
           "                     5,5/2,1 (ohne die Option " +
           kv::ratesText(kv::kDefaultRates) +
           ")\n"
           "\n"
           "Qt-Optionen wie -style fusion, -platform offscreen oder -session gehen an Qt.\n";
}

int print(std::ostream& out, std::ostream& err, std::string_view text)
{
    return kv::printOrReport(out, err, "kvsolvarin", text);
}

int refuse(std::ostream& err, const std::string& message)
{
    return kv::refuseArguments(err, "kvsolvarin", message, kUsage);
}

std::string quoted(const QString& text)
{
    return "\u201e" + text.toStdString() + "\u201c";
}

// "--name=value" and "-name" as the parser reads them with single-dash words as long options.
QString optionName(const QString& argument)
{
    const qsizetype dashes = argument.startsWith(QLatin1String("--")) ? 2 : 1;
    return argument.mid(dashes).section(QLatin1Char('='), 0, 0);
}

const QCommandLineOption* findOption(const QList<QCommandLineOption>& options, const QString& name)
{
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const QCommandLineOption& o) { return o.names().contains(name); });
    return it == options.end() ? nullptr : &*it;
}

// Why the parser failed on args.  An option that takes a value can miss it only as the last
// argument; otherwise an option is unknown or a switch was given a value with "=".
std::string parseFault(const QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                       const QCommandLineOption& rates, const QStringList& args)
{
    const QStringList unknown = parser.unknownOptionNames();
    const QString& last = args.last();
    const QCommandLineOption* lastOption = findOption(options, optionName(last));
    const auto takesValue = [](const QCommandLineOption* option) { return !option->valueName().isEmpty(); };
    if (unknown.isEmpty() && lastOption && takesValue(lastOption) && !last.contains(QLatin1Char('='))) {
        if (lastOption->names() == rates.names())
            return quoted(last) + " ohne Satzpaar: " + std::string(kRatesExpected);
        return quoted(last) + " ohne Wert";
    }
    for (const QString& arg : args.sliced(1)) {
        const QString name = optionName(arg);
        const QCommandLineOption* option = findOption(options, name);
        const bool refused = unknown.isEmpty() ? option && !takesValue(option) && arg.contains(QLatin1Char('='))
                                               : name == unknown.first();
        if (refused)
            return "unbekanntes Argument " + quoted(arg);
    }
    return "unbekanntes Argument";
}

} // namespace

std::variant<int, StartOptions> handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // The parser reads the first argument as the program's name, which an empty argv lacks.
    if (args.isEmpty())
        args << QStringLiteral("kvsolvarin");

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption rates(QStringLiteral("saetze"), QString(), QStringLiteral("A/B"));
    QList<QCommandLineOption> options{help, version, rates};
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString(),
                                  qt.takesValue ? QStringLiteral("wert") : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    QCommandLineParser parser;
    // Qt's options are single-dash words: "-style" is one option, not -s -t -y -l -e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);

    if (!parser.parse(args))
        return refuse(err, parseFault(parser, options, rates, args));
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return refuse(err, "unbekanntes Argument " + quoted(files.at(1)));
    StartOptions start;
    if (!files.isEmpty())
        start.priceList = files.first().toLocal8Bit().toStdString();
    if (parser.isSet(rates)) {
        const QString value = parser.value(rates);
        start.rates = kv::parseRates(value.toStdString());
        if (!start.rates)
            return refuse(err, quoted(value) + " ist kein Satzpaar: " + std::string(kRatesExpected));
    }
    if (parser.isSet(help))
        return print(out, err, helpText());
    if (parser.isSet(version))
        return print(out, err, "kvSolvarin " KV_VERSION "\n");
    return start;
}
