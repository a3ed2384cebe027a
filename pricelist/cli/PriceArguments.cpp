/*
 * Turns a command line into a PriceRun or an exit status, and a PriceRun back into a command line.
 * Both directions and the help text walk the same option table, so names, placeholders and
 * defaults come from one place. Reading goes from parsing through help and version to the option
 * values, then to the check of their combination and last to the file names; the first failure
 * ends it with a German message.
 */
#include "pricelist/cli/PriceArguments.h"

#include "pricelist/OptionTable.h"
#include "tools/CommandOutput.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace kv::prices;

// Opens the help text and goes along with each refusal.
constexpr std::string_view kUsage = "Aufruf: kvsolvarin-preise [OPTIONEN] EINGABE [AUSGABE] | --help | --version\n";

// `text` wrapped to lines of at most 79 characters, the first after `first`, the others indented
// as far as it.
std::string wrapped(std::string first, std::string_view text)
{
    constexpr std::size_t kWidth = 79;
    const std::size_t indent = first.size();
    std::string lines;
    std::string line = std::move(first);
    // True while the line holds no word yet: the next word then needs no space before it, and one
    // too long for the width stays on this line instead of leaving a blank one.
    bool empty = true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // Counted in characters, not bytes: "ä" takes one column.
        const auto width = [](std::string_view t) {
            // UTF-8 continuation bytes have the form 10xxxxxx and are left out: "für" has 4 bytes
            // but counts 3.
            return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xC0) != 0x80; }));
        };
        // The 1 is the space before the word: a line of 70 characters still takes a word of 8,
        // which makes 79, but not one of 9.
        if (!empty && width(line) + 1 + width(word) > kWidth) {
            lines += line + "\n";
            line = std::string(indent, ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + std::string(word);
        empty = false;
        start = end + 1;
    }
    return lines + line + "\n";
}

// The option lines are made from the table, so a new entry there shows up here with its default
// and without a change to this text.
std::string helpText()
{
    std::string text = std::string(kUsage) +
                       "\n"
                       "Rechnet eine Preisliste (CSV) von einem MwSt-Satz auf einen anderen um, auf den Cent\n"
                       "genau; jedes Byte, das nicht ersetzt wird, bleibt wie es war. EINGABE und AUSGABE sind\n"
                       "Dateien oder - (Standardeingabe bzw. -ausgabe); ohne AUSGABE geht das Ergebnis auf die\n"
                       "Standardausgabe. Nach der Preisspalte kommen die Spalten \"Satz neu\", \"Netto neu\",\n"
                       "\"MwSt. neu\", \"Brutto neu\" und \"Differenz\" hinzu.\n"
                       "\n"
                       "Optionen:\n"
                       "  -h, --help                  diese Hilfe anzeigen\n"
                       "  -v, --version               die Version anzeigen\n";
    const Options defaults;
    for (const Option& option : optionTable()) {
        std::string left = "      --" + std::string(option.name);
        if (!option.placeholder.empty())
            left += " " + std::string(option.placeholder);
        // Help begins at column 30, or one space after a longer left part: 20 characters are
        // padded to 30, while 33 become 34.
        left.resize(std::max<std::size_t>(left.size() + 1, 30), ' ');
        std::string help(option.help);
        // The default is the table's own rendering of fresh Options. A switch without a
        // placeholder shows none, nor does an option whose default is empty.
        if (const std::string standard = option.write(defaults); !option.placeholder.empty() && !standard.empty())
            help += " (ohne die Option " + standard + ")";
        text += wrapped(left, help);
    }
    return text +
           "\n"
           "Rückgabewert: 0 alles umgerechnet, 1 Zeilen mit unlesbarem Betrag oder Satz,\n"
           "2 Fehler (Argumente, Eingabe, Ausgabe); dann bleibt keine Ausgabedatei zurück.\n"
           "\n"
           "Beispiele:\n"
           "  Ein Laden senkt von 19 auf 16 % und hält die Preise am Regal:\n"
           "    kvsolvarin-preise --spalte Preis --saetze 19/16 --halten brutto liste.csv neu.csv\n"
           "  Ein Restaurant rechnet Speisen von 19 auf 7 % um, die Preise der Karte bleiben:\n"
           "    kvsolvarin-preise --spalte Preis --saetze 19/7 --halten brutto karte.csv karte-neu.csv\n"
           "  Eine Liste mit dem Satz jeder Zeile in der Spalte MwSt, 19 auf 16 und 7 auf 5 %:\n"
           "    kvsolvarin-preise --spalte Preis --satzspalte MwSt --saetze 19/16,7/5 export.csv neu.csv\n";
}

int print(std::ostream& out, std::ostream& err, std::string_view text)
{
    return kv::printOrReport(out, err, kProgram, text);
}

// The result is the exit status, which readArguments passes on as the int of its variant.
int refuse(std::ostream& err, const std::string& message)
{
    return kv::refuseArguments(err, kProgram, message, kUsage);
}

std::string quoted(const QString& text)
{
    return inQuotes(text.toStdString());
}

// A word as a POSIX shell reads it back: as it stands where it holds only safe characters, in
// single quotes otherwise.
std::string shellWord(std::string_view word)
{
    // An empty word needs quotes too, or the shell would drop it. Bytes beyond ASCII are not in
    // the set, so "Stück" is quoted.
    const bool safe = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./,=:+%@").find(c) != std::string_view::npos;
    });
    if (safe)
        return std::string(word);
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so an apostrophe closes them, stands escaped,
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// How the command line names `setting` with its value in `options`: "--halten brutto", or
// "--satzspalte" where it has none.
std::string named(Setting setting, const Options& options)
{
    const Option& option = optionFor(setting);
    const std::string value = option.write(options);
    return "--" + std::string(option.name) + (option.placeholder.empty() || value.empty() ? "" : " " + shellWord(value));
}

} // namespace

std::variant<int, PriceRun> readArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // The parser takes the first entry for the program's name, so one is supplied where argc is 0.
    if (args.isEmpty())
        args << QString::fromLatin1(kProgram);

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    QCommandLineParser parser;
    parser.addOptions({help, version});
    // Filled in the order of optionTable(), so that the same index finds an option in both; the
    // loop reading the values relies on it.
    std::vector<QCommandLineOption> options;
    for (const Option& option : optionTable()) {
        const QString name = QString::fromUtf8(option.name.data(), static_cast<qsizetype>(option.name.size()));
        options.emplace_back(name, QString(),
                             option.placeholder.empty() ? QString() : QString::fromUtf8(option.placeholder.data(),
                                                                                        static_cast<qsizetype>(option.placeholder.size())));
        parser.addOption(options.back());
    }

    // parse() only reports a failure, whereas process() would print a message and end the program
    // itself.
    if (!parser.parse(args)) {
        // Qt's message is English; the argument it is about is the one to name.
        const QStringList unknown = parser.unknownOptionNames();
        // Qt gives the names without dashes, so they are put back by length: "x" becomes "-x",
        // "foo" becomes "--foo".
        if (!unknown.isEmpty())
            return refuse(err, "unbekannte Option " + quoted((unknown.first().size() == 1 ? "-" : "--") + unknown.first()));
        return refuse(err, quoted(args.last()) + " ohne Wert");
    }
    // Asked before the column and the files are required, so --help works alone. Arguments that
    // cannot be parsed are refused even beside it, and help wins over --version.
    if (parser.isSet(help))
        return print(out, err, helpText());
    if (parser.isSet(version))
        return print(out, err, std::string(kProgram) + " (kvSolvarin) " KV_VERSION "\n");

    PriceRun run;
    Options& o = run.options;
    // Options are applied in the table's order, not in the order they were typed.
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Option& option = optionTable()[i];
        if (!parser.isSet(options[i]))
            continue;
        // A second --saetze or --spalte adds to the first.
        std::vector<std::string> values;
        // For an option that does not add up, value() gives the last one typed: with "--halten
        // netto --halten brutto" it is brutto.
        for (const QString& value : option.adds ? parser.values(options[i]) : QStringList{parser.value(options[i])})
            values.push_back(value.toStdString());
        // A refusal carries the offending value first and the reason second.
        if (const auto refused = readValues(option, values, o))
            return refuse(err, inQuotes(refused->first) + " passt nicht zu --" + std::string(option.name) + ": " + refused->second);
    }
    if (!o.converts())
        return refuse(err, "die Preisspalte fehlt: --spalte NAME oder --spalte NR (oder --netto-spalte und --brutto-spalte)");
    try {
        // Runs after all options have been read, because a conflict may lie between any of them,
        // whatever their order.
        check(o);
    } catch (const Conflict& e) {
        // The full stop is taken off so that the options at fault can follow in parentheses before
        // it: two settings end the message with " (--a x und --b y).".
        std::string message = e.what();
        if (!message.empty() && message.back() == '.')
            message.pop_back();
        for (std::size_t i = 0; i < e.settings.size(); ++i)
            message += (i == 0 ? " (" : " und ") + named(e.settings[i], o);
        return refuse(err, message + ").");
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return refuse(err, "die EINGABE fehlt");
    if (files.size() > 2)
        return refuse(err, "unbekanntes Argument " + quoted(files.at(2)));
    // Back to the local 8-bit encoding the argument came in, since the path is a byte string here.
    run.input = files.at(0).toLocal8Bit().toStdString();
    if (files.size() == 2)
        run.output = files.at(1).toLocal8Bit().toStdString();
    return run;
}

// Gives a line that can be pasted into a shell. Values are compared as written text, so an option
// set to its own default is left out just like one never given.
std::string commandLineOf(const PriceRun& run)
{
    const Options defaults;
    std::vector<std::string> words{kProgram};
    for (const Option& option : optionTable()) {
        const std::string value = option.write(run.options);
        if (value == option.write(defaults))
            continue;
        // An option with several values is repeated for each, as in "--saetze 19/16 --saetze 7/5";
        // one without a list gives its single value, and a switch only its name.
        for (const std::string& each : option.values ? option.values(run.options) : std::vector<std::string>{value}) {
            words.push_back("--" + std::string(option.name));
            if (!option.placeholder.empty())
                words.push_back(each);
        }
    }
    words.push_back(run.input);
    // "-" is left out, since without AUSGABE the result goes to standard output anyway.
    if (run.output != "-")
        words.push_back(run.output);
    std::string line;
    // Quoting happens word by word, after the list is complete, so that a blank in a column or
    // file name does not split it.
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}
