#include "pricelist/cli/PriceArguments.h"

#include "tools/CommandOutput.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

using namespace kv::prices;

constexpr std::string_view kUsage = "Aufruf: kvsolvarin-preise [OPTIONEN] EINGABE [AUSGABE] | --help | --version\n";

std::string helpText()
{
    return std::string(kUsage) +
           "\n"
           "Rechnet eine Preisliste (CSV) von einem MwSt-Satz auf einen anderen um, auf den Cent\n"
           "genau; jedes Byte, das nicht ersetzt wird, bleibt wie es war. EINGABE und AUSGABE sind\n"
           "Dateien oder - (Standardeingabe bzw. -ausgabe); ohne AUSGABE geht das Ergebnis auf die\n"
           "Standardausgabe. Nach der Preisspalte kommen die Spalten \"Satz neu\", \"Netto neu\",\n"
           "\"MwSt. neu\", \"Brutto neu\" und \"Differenz\" hinzu.\n"
           "\n"
           "Optionen:\n"
           "  -h, --help                  diese Hilfe anzeigen\n"
           "  -v, --version               die Version anzeigen\n"
           "      --spalte NAME|NR        die Preisspalte, nach Überschrift oder Nummer (1 = erste);\n"
           "                              Pflicht\n"
           "      --betrag netto|brutto   was die Preisspalte enthält (ohne die Option brutto)\n"
           "      --saetze A/B[,C/D...]   Paare vom alten zum neuen Satz, z. B. 19/16 oder\n"
           "                              19/16,7/5 (ohne die Option " +
           kv::ratesText(kv::kDefaultRates) +
           ")\n"
           "      --satzspalte NAME|NR    die Spalte mit dem alten Satz jeder Zeile; Pflicht bei\n"
           "                              mehreren Paaren\n"
           "      --halten netto|brutto   netto: Nettobetrag bleibt, der Bruttopreis ändert sich;\n"
           "                              brutto: Bruttopreis bleibt (ohne die Option netto)\n"
           "      --weg netto|direkt      Bruttopreis über den Nettobetrag in Cent oder direkt\n"
           "                              mal (100+B)/(100+A) (ohne die Option netto)\n"
           "      --endung LISTE          Preisendungen neuer Bruttopreise, z. B. 99, 00, 9 oder\n"
           "                              49;99\n"
           "      --runden ab|auf|naechst in welche Richtung ein Preis zur Endung geht (ohne die\n"
           "                              Option ab)\n"
           "      --ersetzen              den neuen Betrag in die Preisspalte (und den neuen Satz\n"
           "                              in die Satzspalte) schreiben statt Spalten anzufügen\n"
           "      --trenner ZEICHEN       Trennzeichen ; , | oder tab (sonst erkannt)\n"
           "      --dezimal ZEICHEN       Dezimalzeichen der Beträge , oder . (sonst erkannt)\n"
           "      --kodierung NAME        utf-8, utf-16le, utf-16be oder windows-1252 (sonst\n"
           "                              erkannt)\n"
           "      --kopfzeilen N          Datensätze vor der Kopfzeile (ohne die Option 0)\n"
           "\n"
           "Rückgabewert: 0 alles umgerechnet, 1 Zeilen mit unlesbarem Betrag oder Satz,\n"
           "2 Fehler (Argumente, Eingabe, Ausgabe); dann bleibt keine Ausgabedatei zurück.\n";
}

int print(std::ostream& out, std::ostream& err, std::string_view text)
{
    return kv::printOrReport(out, err, kProgram, text);
}

int refuse(std::ostream& err, const std::string& message)
{
    return kv::refuseArguments(err, kProgram, message, kUsage);
}

std::string quoted(const QString& text)
{
    return inQuotes(text.toStdString());
}

// A reader of one of the words `values` name, for --betrag, --halten, --weg and --runden.
template <class T>
auto choice(std::initializer_list<std::pair<const char*, T>> values)
{
    return [values = std::vector<std::pair<const char*, T>>(values)](const QString& value) -> std::optional<T> {
        for (const auto& [name, v] : values)
            if (value == QLatin1String(name))
                return v;
        return std::nullopt;
    };
}

// Reads the values of the options that are set, until one cannot be read: that one is refused
// with a message on `err`, and the exit code kept.
class OptionValues {
public:
    OptionValues(const QCommandLineParser& parser, std::ostream& err) : fParser(parser), fErr(err) {}

    // `read` turns the option's value into `target` (an empty result where it cannot);
    // `expected` says what the option takes.
    template <class T, class Read>
    void read(const QCommandLineOption& option, T& target, Read read, std::string_view expected)
    {
        if (refused || !fParser.isSet(option))
            return;
        const QString value = fParser.value(option);
        auto v = read(value);
        if (v)
            target = std::move(*v);
        else
            refused = refuse(fErr, quoted(value) + " passt nicht zu --" + option.names().first().toStdString() +
                                       ": erwartet " + std::string(expected));
    }

    std::optional<int> refused;

private:
    const QCommandLineParser& fParser;
    std::ostream& fErr;
};

// The value of --trenner: ";", ",", "|", "tab" or a tab character.
std::optional<char> delimiterNamed(const QString& value)
{
    if (value == QLatin1String("tab") || value == QLatin1String("\\t"))
        return '\t';
    if (value.size() == 1 && QStringLiteral(";,|\t").contains(value))
        return value.at(0).toLatin1();
    return std::nullopt;
}

// A word as a POSIX shell reads it back: as it stands where it holds only safe characters, in
// single quotes otherwise.
std::string shellWord(std::string_view word)
{
    const bool safe = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./,=:+%@").find(c) != std::string_view::npos;
    });
    if (safe)
        return std::string(word);
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string columnArgument(const Column& column)
{
    return column.number > 0 ? std::to_string(column.number) : column.name;
}

} // namespace

// "19/16", "5,5/2,1", "19/16,7/5": pairs as parseRates reads them, separated by commas.  Between
// two slashes the last comma separates the pairs, so a decimal comma may stand in any rate but
// the first of a later pair ("19/16,7.5/5").
std::optional<std::vector<kv::VatRates>> readPairs(const QString& text)
{
    const std::string s = text.toStdString();
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = s.find('/', start);
        parts.push_back(s.substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (parts.size() < 2)
        return std::nullopt;
    std::vector<kv::VatRates> pairs;
    std::string first = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::size_t comma = last ? std::string::npos : parts[i].rfind(',');
        if (!last && comma == std::string::npos)
            return std::nullopt;
        const auto pair = kv::parseRates(first + "/" + parts[i].substr(0, comma));
        if (!pair)
            return std::nullopt;
        pairs.push_back(*pair);
        if (!last)
            first = parts[i].substr(comma + 1);
    }
    return pairs;
}


std::variant<int, PriceRun> readArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        args << QString::fromLatin1(kProgram);

    const auto valued = [](const char* name, const char* value) {
        return QCommandLineOption(QString::fromLatin1(name), QString(), QString::fromLatin1(value));
    };
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption column = valued("spalte", "NAME|NR");
    const QCommandLineOption amount = valued("betrag", "netto|brutto");
    const QCommandLineOption rates = valued("saetze", "A/B");
    const QCommandLineOption rateColumn = valued("satzspalte", "NAME|NR");
    const QCommandLineOption keep = valued("halten", "netto|brutto");
    const QCommandLineOption route = valued("weg", "netto|direkt");
    const QCommandLineOption endings = valued("endung", "LISTE");
    const QCommandLineOption rounding = valued("runden", "ab|auf|naechst");
    const QCommandLineOption replace(QStringLiteral("ersetzen"));
    const QCommandLineOption delimiter = valued("trenner", "ZEICHEN");
    const QCommandLineOption decimal = valued("dezimal", "ZEICHEN");
    const QCommandLineOption encoding = valued("kodierung", "NAME");
    const QCommandLineOption skip = valued("kopfzeilen", "N");
    QCommandLineParser parser;
    parser.addOptions({help, version, column, amount, rates, rateColumn, keep, route, endings, rounding, replace,
                       delimiter, decimal, encoding, skip});

    if (!parser.parse(args)) {
        // Qt's message is English; the argument it is about is the one to name.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(err, "unbekannte Option " + quoted((unknown.first().size() == 1 ? "-" : "--") + unknown.first()));
        return refuse(err, quoted(args.last()) + " ohne Wert");
    }
    if (parser.isSet(help))
        return print(out, err, helpText());
    if (parser.isSet(version))
        return print(out, err, std::string(kProgram) + " (kvSolvarin) " KV_VERSION "\n");

    PriceRun run;
    Options& o = run.options;
    if (!parser.isSet(column))
        return refuse(err, "die Preisspalte fehlt: --spalte NAME oder --spalte NR");
    o.priceColumn = Column::parse(parser.value(column).toStdString());
    if (parser.isSet(rateColumn))
        o.rateColumn = Column::parse(parser.value(rateColumn).toStdString());
    o.replace = parser.isSet(replace);
    OptionValues values(parser, err);
    values.read(amount, o.rule.column, choice<AmountKind>({{"netto", AmountKind::Net}, {"brutto", AmountKind::Gross}}),
                "netto oder brutto");
    values.read(rates, o.pairs, readPairs, "Satzpaare von 0 bis 99,99 %, z. B. 19/16, 5,5/2,1 oder 19/16,7/5");
    values.read(keep, o.rule.keep, choice<Keep>({{"netto", Keep::Net}, {"brutto", Keep::Gross}}), "netto oder brutto");
    values.read(route, o.rule.route, choice<Route>({{"netto", Route::ThroughNet}, {"direkt", Route::Direct}}),
                "netto oder direkt");
    values.read(endings, o.rule.endings, [](const QString& v) { return parseEndings(v.toStdString()).endings; },
                "Endungen aus ein oder zwei Ziffern, mit Leerzeichen oder ; getrennt, z. B. 99, 9 oder 49;99");
    values.read(rounding, o.rule.rounding,
                choice<Rounding>({{"ab", Rounding::Down}, {"auf", Rounding::Up}, {"naechst", Rounding::Nearest}}),
                "ab, auf oder naechst");
    values.read(delimiter, o.delimiter, delimiterNamed, "; , | oder tab");
    values.read(decimal, o.decimalMark, choice<char>({{",", ','}, {".", '.'}}), ", oder .");
    values.read(encoding, o.encoding, [](const QString& v) { return encodingNamed(v.toStdString()); },
                "utf-8, utf-16le, utf-16be oder windows-1252");
    values.read(skip, o.headerSkip, [](const QString& v) -> std::optional<int> {
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok && n >= 0 && n <= 1000 ? std::optional(n) : std::nullopt;
    }, "eine Zahl von 0 bis 1000");
    if (values.refused)
        return *values.refused;
    try {
        check(o);
    } catch (const Error& e) {
        return refuse(err, e.what());
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return refuse(err, "die EINGABE fehlt");
    if (files.size() > 2)
        return refuse(err, "unbekanntes Argument " + quoted(files.at(2)));
    run.input = files.at(0).toLocal8Bit().toStdString();
    if (files.size() == 2)
        run.output = files.at(1).toLocal8Bit().toStdString();
    return run;
}

std::string commandLineOf(const PriceRun& run)
{
    const Options& o = run.options;
    const Options defaults;
    std::vector<std::string> words{kProgram, "--spalte", columnArgument(*o.priceColumn)};
    const auto add = [&](const char* option, std::string value) {
        words.emplace_back(option);
        words.push_back(std::move(value));
    };
    if (o.rule.column != defaults.rule.column)
        add("--betrag", o.rule.column == AmountKind::Net ? "netto" : "brutto");
    if (o.pairs != defaults.pairs) {
        std::string pairs;
        for (const kv::VatRates& pair : o.pairs)
            pairs += (pairs.empty() ? "" : ",") + kv::ratesText(pair);
        add("--saetze", pairs);
    }
    if (o.rateColumn)
        add("--satzspalte", columnArgument(*o.rateColumn));
    if (o.rule.keep != defaults.rule.keep)
        add("--halten", o.rule.keep == Keep::Net ? "netto" : "brutto");
    if (o.rule.route != defaults.rule.route)
        add("--weg", o.rule.route == Route::ThroughNet ? "netto" : "direkt");
    if (!o.rule.endings.empty()) {
        std::string endings;
        for (const Ending& e : o.rule.endings) {
            const std::string digits = std::to_string(e.remainder);
            endings += (endings.empty() ? "" : ",") + (e.modulus == 100 && digits.size() < 2 ? "0" + digits : digits);
        }
        add("--endung", endings);
    }
    if (o.rule.rounding != defaults.rule.rounding)
        add("--runden", o.rule.rounding == Rounding::Down ? "ab" : o.rule.rounding == Rounding::Up ? "auf" : "naechst");
    if (o.replace)
        words.emplace_back("--ersetzen");
    if (o.delimiter)
        add("--trenner", *o.delimiter == '\t' ? "tab" : std::string(1, *o.delimiter));
    if (o.decimalMark)
        add("--dezimal", std::string(1, *o.decimalMark));
    if (o.encoding)
        add("--kodierung", std::string(encodingName(*o.encoding)));
    if (o.headerSkip != 0)
        add("--kopfzeilen", std::to_string(o.headerSkip));
    words.push_back(run.input);
    if (run.output != "-")
        words.push_back(run.output);
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}
