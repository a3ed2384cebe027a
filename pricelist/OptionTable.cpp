/*
 * Ties each setting of a conversion to its option name, help text and dialog label, and to the
 * functions that read it into Options and write it back as text. A front end takes an entry from
 * optionTable() or optionFor() and hands its values to readValues(), which empties a repeatable
 * setting and then calls the entry's reader once per value. Settings with a fixed set of words
 * share the template ChoiceOption; the others bring their own functions, the rate pairs going
 * through the parser readPairs(). Readers return a German message on failure and nothing on
 * success. The table is constant, so what changes is the Options object the caller passes in.
 */
#include "pricelist/OptionTable.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kv::prices {

namespace {

std::string_view trimmed(std::string_view text)
{
    // Strips blanks and no other white space: a tab must survive, since it is itself a spelling of
    // a delimiter in kDelimiters.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// ASCII letters compared without case; "NETTO" is "netto", while "Ä" stays apart from "ä".
bool sameWord(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// "a, b oder c" of the words.
std::string expectedWords(std::span<const Word> words)
{
    std::string text = "erwartet ";
    // The test for the first word comes before the one for the last. The three words of kRoundings
    // give "erwartet ab, auf oder naechst".
    for (std::size_t i = 0; i < words.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == words.size() ? " oder " : ", ") + std::string(words[i].word);
    return text;
}

// The index of `value` among the words and their other spellings, -1 for none.
int wordIndex(std::span<const Word> words, std::string_view value)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (sameWord(value, words[i].word))
            return static_cast<int>(i);
        // Walks the other spellings, which must be parted by single blanks: two in a row would
        // make an empty spelling that an empty value matches.
        for (std::string_view rest = words[i].others; !rest.empty();) {
            const std::size_t blank = rest.find(' ');
            if (sameWord(value, rest.substr(0, blank)))
                return static_cast<int>(i);
            // Without a blank left the rest is emptied to end the loop. npos + 1 wraps to 0, so a
            // plain substr would yield the same text again and the loop would not end.
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
    }
    return -1;
}

// A choice's words and the settings they stand for, in the same order.
template <class T, std::size_t N>
struct Choice {
    // Position i of `words` belongs to position i of `values`, so an entry is added or moved in
    // both arrays. The order of the words is also the order of the dialog's items.
    std::array<Word, N> words;
    std::array<T, N> values;

    int indexOf(const T& value) const
    {
        // A value that is in no entry gives -1, the same answer as for a setting that is not
        // chosen.
        const auto it = std::find(values.begin(), values.end(), value);
        return it == values.end() ? -1 : static_cast<int>(it - values.begin());
    }
};

// The choices are constants at namespace scope because ChoiceOption takes them by reference as
// template arguments and the table keeps spans into their words, which must outlive it.
constexpr Choice<AmountKind, 2> kAmounts{{{{"brutto", "Bruttopreise"}, {"netto", "Nettopreise"}}},
                                         {AmountKind::Gross, AmountKind::Net}};
// The same two words as in kAmounts, but in the other order and for another type: "netto" is index
// 0 here and 1 there, so an index has a meaning only together with its own choice.
constexpr Choice<Keep, 2> kKeeps{{{{"netto", "Nettobetrag halten (Bruttopreis ändert sich)"}, {"brutto", "Bruttopreis halten"}}},
                                 {Keep::Net, Keep::Gross}};
constexpr Choice<Route, 2> kRoutes{{{{"netto", "über den Nettobetrag in Cent"}, {"direkt", "direkt mal (100+B)/(100+A)"}}},
                                   {Route::ThroughNet, Route::Direct}};
// "nächst" needs its own entry among the other spellings, as sameWord() folds ASCII letters alone
// and does not take "ä" for "ae".
constexpr Choice<Rounding, 3> kRoundings{
    {{{"ab", "abrunden"}, {"auf", "aufrunden"}, {"naechst", "zur nächsten", "nächst"}}},
    {Rounding::Down, Rounding::Up, Rounding::Nearest}};
// The other spellings of "tab" are a real tab character and the two characters backslash and t,
// with the blank between them as the separator that wordIndex() splits at.
constexpr Choice<char, 4> kDelimiters{
    {{{";", "Semikolon ;"}, {",", "Komma ,"}, {"tab", "Tabulator", "\t \\t"}, {"|", "Senkrechter Strich |"}}},
    {';', ',', '\t', '|'}};
constexpr Choice<char, 2> kMarks{{{{",", "Komma ,"}, {".", "Punkt ."}}}, {',', '.'}};
constexpr Choice<Encoding, 4> kEncodings{{{{"utf-8", "UTF-8", "utf8"},
                                           {"utf-16le", "UTF-16LE", "utf16le"},
                                           {"utf-16be", "UTF-16BE", "utf16be"},
                                           {"windows-1252", "Windows-1252", "cp1252"}}},
                                         {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE, Encoding::Windows1252}};

// The member of Options each choice sets, for reading and for writing.
#define KV_FIELD(Name, member)                                                                     \
    struct Name {                                                                                  \
        static auto& of(Options& o) { return o.member; }                                           \
        static const auto& of(const Options& o) { return o.member; }                               \
    }
// Accessors handed to ChoiceOption as `Field`. They return a reference, so the assignment in
// choose() lands in the Options object itself, also for a member nested in `rule`; the const
// overload serves index().
KV_FIELD(AmountField, rule.column);
KV_FIELD(KeepField, rule.keep);
KV_FIELD(RouteField, rule.route);
KV_FIELD(RoundingField, rule.rounding);
KV_FIELD(DelimiterField, delimiter);
KV_FIELD(MarkField, decimalMark);
KV_FIELD(EncodingField, encoding);
#undef KV_FIELD

// These two pairs of overloads let ChoiceOption treat a plain member and an optional one alike;
// for an optional the compiler prefers the more specialised overload. valueOf() dereferences
// without a test, so chosen() has to be asked first.
template <class T>
const T& valueOf(const T& value) { return value; }
template <class T>
const T& valueOf(const std::optional<T>& value) { return *value; }
template <class T>
bool chosen(const T&) { return true; }
template <class T>
bool chosen(const std::optional<T>& value) { return value.has_value(); }

// The reading, writing and indexing of a choice: `kChoice` its words and values, `Field` the
// setting of Options it sets.
template <const auto& kChoice, class Field>
struct ChoiceOption {
    static std::optional<std::string> read(std::string_view value, Options& o)
    {
        // An unknown word returns before choose() is reached, so the setting keeps its former
        // value.
        const int i = wordIndex(kChoice.words, trimmed(value));
        if (i < 0)
            return expectedWords(kChoice.words);
        choose(o, i);
        return std::nullopt;
    }
    static int index(const Options& o)
    {
        const auto& v = Field::of(o);
        // The order matters: valueOf() is evaluated only once chosen() has said that there is a
        // value.
        return chosen(v) ? kChoice.indexOf(valueOf(v)) : -1;
    }
    static std::string write(const Options& o)
    {
        // Writes the main word whatever spelling was read: "CP1252" is read as index 3 of
        // kEncodings and comes back as "windows-1252". An unset choice gives an empty text.
        const int i = index(o);
        return i < 0 ? std::string() : std::string(kChoice.words[static_cast<std::size_t>(i)].word);
    }
    // Does not check `i`: a -1 from index() or wordIndex() must be caught before the call, as
    // read() does.
    static void choose(Options& o, int i) { Field::of(o) = kChoice.values[static_cast<std::size_t>(i)]; }

    static constexpr Option with(Setting setting, std::string_view name, std::string_view placeholder,
                                 std::string_view help, std::string_view label)
    {
        // `values` and `clear` stay null and `adds` is false, so a choice given twice ends up with
        // the later word.
        return {setting, name, placeholder, help, label, kChoice.words, false, read, write, index, choose};
    }
};

std::string columnText(const Column& column)
{
    // Column numbers count from 1; a number of 0 or less marks a column that is known by its name.
    return column.number > 0 ? std::to_string(column.number) : column.name;
}

std::string columnText(const std::optional<Column>& column)
{
    return column ? columnText(*column) : std::string();
}

std::optional<std::string> readColumn(std::string_view value, std::optional<Column>& column)
{
    // An empty value leaves `column` as it was. The text is not trimmed here but goes to
    // Column::parse as it was given.
    if (value.empty())
        return "erwartet den Namen oder die Nummer einer Spalte";
    column = Column::parse(value);
    return std::nullopt;
}

std::optional<std::string> addColumn(std::string_view value, std::vector<Column>& columns)
{
    // Reads into a local first, so `columns` grows only when the value could be read. After a
    // success readColumn() has assigned `column`, which is what the dereference below relies on.
    std::optional<Column> column;
    if (auto why = readColumn(value, column))
        return why;
    columns.push_back(*column);
    return std::nullopt;
}

std::vector<std::string> columnTexts(const std::vector<Column>& columns)
{
    std::vector<std::string> texts;
    for (const Column& column : columns)
        texts.push_back(columnText(column));
    return texts;
}

std::string joined(const std::vector<std::string>& values)
{
    // Puts one value on a line: the columns 3 and "Preis" become "3", a line break and "Preis".
    // The break goes before a value once there is text, so none is left at the end.
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : "\n") + value;
    return text;
}

// A rate name as --satzname writes it: "USt 19%=19", "=19" for the empty cell.
std::string rateNameText(const RateName& name)
{
    return name.label + "=" + rateText(name.rate, ',');
}

std::vector<std::string> rateNameTexts(const Options& o)
{
    std::vector<std::string> texts;
    for (const RateName& name : o.rateNames)
        texts.push_back(rateNameText(name));
    return texts;
}

std::optional<std::string> addRateName(std::string_view value, Options& o)
{
    // Splits at the last "=", so that a label may hold one itself: "a=b=19" is the label "a=b"
    // with the rate 19. With "=19" the label is empty and stands for the empty cell.
    const std::size_t equals = value.rfind('=');
    if (equals == std::string_view::npos)
        return "erwartet TEXT=SATZ, z. B. standard=19, \u201EUSt 19%=19\u201C oder =19 f\u00FCr eine leere Zelle";
    const auto rate = VatRate::parse(value.substr(equals + 1));
    if (!rate)
        return inQuotes(value.substr(equals + 1)) + " ist kein Satz von 0 bis 99,99 %";
    const std::string label(value.substr(0, equals));
    // Labels are compared by their nameKey() but stored as typed. A second label with the same key
    // is refused even if its rate is the same. Reading a whole list again works because
    // readValues() empties the names beforehand.
    for (const RateName& name : o.rateNames)
        if (nameKey(name.label) == nameKey(label))
            return "den Satznamen " + inQuotes(label) + " gibt es schon";
    o.rateNames.push_back({label, *rate});
    return std::nullopt;
}

std::string endingsText(const std::vector<Ending>& endings)
{
    // Endings are joined by semicolons: remainder 5 with modulus 100 and remainder 9 with modulus
    // 10 give "05;9".
    std::string text;
    for (const Ending& e : endings) {
        const std::string digits = std::to_string(e.remainder);
        // An ending of the cents keeps both digits: 05 is not the last digit 5.
        text += (text.empty() ? "" : ";") + (e.modulus == 100 && digits.size() < 2 ? "0" + digits : digits);
    }
    return text;
}

// The entries are filled by position: after the reader and the writer come `index`, `choose`,
// `values` and `clear`, hence the two nullptr before the last two of a repeatable option. The
// lambdas capture nothing, as they must to convert to plain function pointers. An entry that sets
// `adds` also has a `clear`, without which readValues() would append to the old values. Keep the
// order of the entries in step with Setting, since it is the order of the help.
const Option kTable[] = {
    {Setting::PriceColumn, "spalte", "NAME|NR",
     "eine Preisspalte, nach Überschrift oder Nummer (1 = erste); mehrmals für mehrere Preise je Zeile (z. B. Normal- und "
     "Sonderpreis), jeder mit dem Satzpaar seiner Zeile. Pflicht, wo keine Netto- und Bruttospalten genannt sind",
     "&Preisspalte:", {}, true,
     [](std::string_view v, Options& o) { return addColumn(v, o.priceColumns); },
     [](const Options& o) { return joined(columnTexts(o.priceColumns)); }, nullptr, nullptr,
     [](const Options& o) { return columnTexts(o.priceColumns); }, [](Options& o) { o.priceColumns.clear(); }},
    {Setting::NetColumns, "netto-spalte", "NAME|NR",
     "die Nettospalte eines Preises, dessen Bruttopreis in der ebenso oft genannten --brutto-spalte steht (die erste "
     "Nettospalte mit der ersten Bruttospalte); beide werden zusammen umgerechnet",
     "&Nettospalte:", {}, true,
     [](std::string_view v, Options& o) { return addColumn(v, o.netColumns); },
     [](const Options& o) { return joined(columnTexts(o.netColumns)); }, nullptr, nullptr,
     [](const Options& o) { return columnTexts(o.netColumns); }, [](Options& o) { o.netColumns.clear(); }},
    {Setting::GrossColumns, "brutto-spalte", "NAME|NR",
     "die Bruttospalte zur Nettospalte desselben Preises; eine Zeile, deren Netto und Brutto um mehr als einen Cent "
     "nicht zum alten Satz passen, wird genannt und nicht umgerechnet",
     "&Bruttospalte:", {}, true,
     [](std::string_view v, Options& o) { return addColumn(v, o.grossColumns); },
     [](const Options& o) { return joined(columnTexts(o.grossColumns)); }, nullptr, nullptr,
     [](const Options& o) { return columnTexts(o.grossColumns); }, [](Options& o) { o.grossColumns.clear(); }},
    ChoiceOption<kAmounts, AmountField>::with(Setting::Amount, "betrag", "brutto|netto", "was die Preisspalte enthält",
                                           "Preisspalte e&nthält:"),
    {Setting::Pairs, "saetze", "A/B[,C/D...]",
     "Paare vom alten zum neuen Satz, z. B. 19/16, 5,5/2,1 oder 19/16,7/5; wiederholt kommen die Paare hinzu. Zwischen "
     "Paaren trennt ein Komma oder Semikolon; ein Dezimalkomma im neuen Satz nur, wenn auch der alte eines hat: "
     "statt des mehrdeutigen 19/16,7 also 19/16.7 oder 19/16;7/5 schreiben.",
     "S&atzpaare (alt/neu):", {}, true,
     [](std::string_view v, Options& o) -> std::optional<std::string> {
         // The whole text is parsed before the first pair is appended, so a mistake in a later
         // pair leaves `o.pairs` untouched. A successful list is added to the pairs already there.
         auto pairs = readPairs(v);
         if (auto* why = std::get_if<std::string>(&pairs))
             return *why;
         for (const VatRates& pair : std::get<std::vector<VatRates>>(pairs))
             o.pairs.push_back(pair);
         return std::nullopt;
     },
     [](const Options& o) {
         // Writes the pairs as one comma-separated list. There is no `values` function for this
         // option, because a single value can carry several pairs.
         std::string text;
         for (const VatRates& pair : o.pairs)
             text += (text.empty() ? "" : ",") + ratesText(pair);
         return text;
     },
     nullptr, nullptr, nullptr, [](Options& o) { o.pairs.clear(); }},
    {Setting::RateColumn, "satzspalte", "NAME|NR", "die Spalte mit dem alten Satz jeder Zeile; Pflicht bei mehreren Paaren",
     "Satzspa&lte:", {}, false,
     [](std::string_view v, Options& o) { return readColumn(v, o.rateColumn); },
     [](const Options& o) { return columnText(o.rateColumn); }},
    {Setting::RateNames, "satzname", "TEXT=SATZ",
     "ein Name, der in der Satzspalte statt des Satzes steht, z. B. standard=19, reduced-rate=7, \"USt 19%=19\" oder =19 "
     "für eine leere Zelle; mehrmals für mehrere Namen. Eine so gelesene Zelle bleibt, wie sie ist; Namen, die zu nichts "
     "passen, werden mit ihrer Zahl genannt",
     "Satz&namen:", {}, true,
     addRateName, [](const Options& o) { return joined(rateNameTexts(o)); }, nullptr, nullptr, rateNameTexts,
     [](Options& o) { o.rateNames.clear(); }},
    ChoiceOption<kKeeps, KeepField>::with(
        Setting::Keep, "halten", "netto|brutto",
        "netto: Nettobetrag bleibt, der Bruttopreis ändert sich; brutto: Bruttopreis bleibt", "&Halten:"),
    ChoiceOption<kRoutes, RouteField>::with(Setting::Route, "weg", "netto|direkt",
                                         "Bruttopreis über den Nettobetrag in Cent oder direkt mal (100+B)/(100+A)",
                                         "&Weg zum Bruttopreis:"),
    {Setting::Endings, "endung", "LISTE",
     "Preisendungen neuer Bruttopreise, z. B. 99, 00, 05, 9 oder 49;99 (mehrere durch Semikolon, Leerzeichen oder "
     "Komma mit Leerzeichen getrennt; 0,99 ist die Endung 99)",
     "&Endungen:", {}, false,
     [](std::string_view v, Options& o) -> std::optional<std::string> {
         // The list read takes the place of the former endings as a whole, in line with `adds`
         // being false. On failure the former endings stay.
         auto read = parseEndings(v);
         if (!read.endings)
             return read.message;
         o.rule.endings = std::move(*read.endings);
         return std::nullopt;
     },
     [](const Options& o) { return endingsText(o.rule.endings); }},
    ChoiceOption<kRoundings, RoundingField>::with(Setting::Rounding, "runden", "ab|auf|naechst",
                                               "in welche Richtung ein Preis zur Endung geht; naechst darf auch nächst heißen",
                                               "&Runden zur Endung:"),
    {Setting::Replace, "ersetzen", "",
     "den neuen Betrag in die Preisspalte (und den neuen Satz in die Satzspalte) schreiben statt Spalten anzufügen",
     "Preis- und Satzspalte er&setzen statt Spalten anzufügen", {}, false,
     [](std::string_view, Options& o) -> std::optional<std::string> {
         // The value is ignored: reading an option without a value means switching it on. No
         // reader switches it off again, so a front end that wants it off starts from Options that
         // have it off.
         o.replace = true;
         return std::nullopt;
     },
     [](const Options& o) { return std::string(o.replace ? "ja" : ""); }},
    {Setting::NoHeader, "ohne-kopfzeile", "",
     "die Liste hat keine Kopfzeile: Spalten nur nach Nummer, die neuen Spalten ohne Überschrift",
     "Die Liste hat keine Kop&fzeile", {}, false,
     [](std::string_view, Options& o) -> std::optional<std::string> {
         // The option is the negation of the member: giving it sets `header` to false, and the
         // writer below answers "ja" while `header` is false.
         o.header = false;
         return std::nullopt;
     },
     [](const Options& o) { return std::string(o.header ? "" : "ja"); }},
    {Setting::ChangedOnly, "nur-geaendert", "",
     "nur die Kopfzeile und die Zeilen schreiben, deren Bruttopreis sich ändert: die Liste für neue Preisschilder",
     "nur &geänderte Zeilen schreiben", {}, false,
     [](std::string_view, Options& o) -> std::optional<std::string> {
         // Switched on as for `replace`, and likewise not reset by readValues(), as the entry has
         // no `clear`.
         o.changedOnly = true;
         return std::nullopt;
     },
     [](const Options& o) { return std::string(o.changedOnly ? "ja" : ""); }},
    {Setting::CheckOnly, "pruefen", "",
     "die ganze Liste lesen und nur sagen, was eine Umrechnung täte (Zeilen, Gründe, billiger, teurer, gleich); "
     "nichts schreiben",
     "nur &prüfen", {}, false,
     [](std::string_view, Options& o) -> std::optional<std::string> {
         o.checkOnly = true;
         return std::nullopt;
     },
     [](const Options& o) { return std::string(o.checkOnly ? "ja" : ""); }},
    {Setting::Failures, "fehler", "DATEI",
     "jede nicht umgerechnete Zeile mit Zeilennummer, Grund und ihren Zellen als CSV in DATEI schreiben (im Format der Liste)",
     "&Fehlerliste:", {}, false,
     [](std::string_view v, Options& o) -> std::optional<std::string> {
         // Refuses just the empty name; anything else is kept as given, including blanks around
         // it.
         if (v.empty())
             return "erwartet einen Dateinamen";
         o.failuresFile = std::string(v);
         return std::nullopt;
     },
     [](const Options& o) { return o.failuresFile; }},
    ChoiceOption<kDelimiters, DelimiterField>::with(Setting::Delimiter, "trenner", "ZEICHEN",
                                                 "Trennzeichen ; , | oder tab (sonst erkannt)", "&Trennzeichen:"),
    ChoiceOption<kMarks, MarkField>::with(Setting::DecimalMark, "dezimal", "ZEICHEN",
                                       "Dezimalzeichen der Beträge , oder . (sonst erkannt)", "De&zimalzeichen:"),
    ChoiceOption<kEncodings, EncodingField>::with(Setting::Encoding, "kodierung", "NAME",
                                               "utf-8, utf-16le, utf-16be oder windows-1252 (sonst erkannt)",
                                               "&Kodierung:"),
    {Setting::HeaderSkip, "kopfzeilen", "N", "Datensätze vor der Kopfzeile, höchstens 1000", "Datensätze vor der Kopfzeile:",
     {}, false,
     [](std::string_view v, Options& o) -> std::optional<std::string> {
         // Blanks around the number are dropped. "0005" is read as 5, while "00005" is refused
         // because more than four characters are not taken; 1000 is the highest number accepted.
         v = trimmed(v);
         int n = 0;
         const bool digits = !v.empty() && v.size() <= 4 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
         for (char c : v)
             n = n * 10 + (c - '0');
         if (!digits || n > kMaxHeaderSkip)
             return "erwartet eine Zahl von 0 bis " + std::to_string(kMaxHeaderSkip);
         o.headerSkip = n;
         return std::nullopt;
     },
     [](const Options& o) { return std::to_string(o.headerSkip); }},
    {Setting::Sheet, "blatt", "NAME|NR",
     "das Blatt einer Arbeitsmappe, mit dem Namen auf seinem Reiter oder seiner Nummer (1 für das erste); sonst das "
     "erste Blatt, dessen Kopfzeile die Preisspalte hat (nur für Arbeitsmappen)",
     // Its key is the delimiter's, which a workbook does not show.
     "Bla&tt:", {}, false,
     [](std::string_view v, Options& o) -> std::optional<std::string> {
         // Trimming serves the test alone. The text is stored as given, so blanks at either end of
         // a sheet's name are kept.
         if (trimmed(v).empty())
             return "erwartet den Namen oder die Nummer eines Blatts";
         o.sheet = std::string(v);
         return std::nullopt;
     },
     [](const Options& o) { return o.sheet; }},
};

// A rate of a pair list, or why it is none; `after` is the text before it, for the message.
std::variant<VatRate, std::string> rateIn(std::string_view text, std::string_view after)
{
    // The alternative held by the result tells success from failure: a VatRate for a rate, a
    // string for the message.
    text = trimmed(text);
    // `after` is empty just for the first rate of the list: "/16" is told that a rate is missing
    // before the first slash, "19/" that one is missing after "19/".
    if (text.empty())
        return trimmed(after).empty() ? std::string("vor dem ersten „/“ fehlt ein Satz") : "nach " + inQuotes(after) + " fehlt ein Satz";
    if (const auto rate = VatRate::parse(text))
        return *rate;
    return inQuotes(text) + " ist kein Satz von 0 bis 99,99 %";
}

} // namespace

std::optional<std::pair<std::string, std::string>> readValues(const Option& option, const std::vector<std::string>& values,
                                                              Options& options)
{
    // Emptying first makes the given values replace the old ones. An empty `values` therefore
    // clears a repeatable option and changes nothing for the others.
    if (option.clear)
        option.clear(options);
    // Stops at the first value that cannot be read. The values before it are then already in
    // `options` and a repeatable setting has lost its former content, so a caller who wants to
    // keep the old state passes a copy.
    for (const std::string& value : values)
        if (auto why = option.read(value, options))
            return std::pair{value, std::move(*why)};
    return std::nullopt;
}

std::span<const Option> optionTable()
{
    // The span points into the static table and stays valid for the whole run of the program.
    return kTable;
}

const Option& optionFor(Setting setting)
{
    // Searches by setting and not by position, so the lookup does not depend on the order of the
    // table. A new Setting needs an entry, or asking for it ends in the exception below.
    for (const Option& option : kTable)
        if (option.setting == setting)
            return option;
    throw std::logic_error("no option for a setting");
}

std::string labelText(const Option& option)
{
    std::string text;
    // Drops each "&" wherever it stands and then one colon at the end: "S&atzpaare (alt/neu):"
    // becomes "Satzpaare (alt/neu)". A label cannot show a literal ampersand this way.
    for (char c : option.label)
        if (c != '&')
            text += c;
    if (!text.empty() && text.back() == ':')
        text.pop_back();
    return text;
}

std::variant<std::vector<VatRates>, std::string> readPairs(std::string_view text)
{
    // Cuts the text at the slashes. The first part is the old rate of the first pair and the last
    // part the new rate of the last pair; a part in between holds a new rate, a separator and the
    // old rate of the next pair. "19/16,7/5" gives "19", "16,7" and "5", so the work left is to
    // find the separator within "16,7".
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = text.find('/', start);
        // After the last slash the length is npos, which takes the rest of the text, even an empty
        // one: "19/" yields the parts "19" and "".
        parts.push_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (parts.size() < 2)
        return inQuotes(text) + " ist kein Satzpaar: erwartet z. B. 19/16, 5,5/2,1 oder 19/16,7/5";

    std::vector<VatRates> pairs;
    // The old rate of the pair being read, carried from one turn of the loop to the next.
    std::string_view first = parts.front();
    // Where the text of the pair being read begins.
    std::size_t pairStart = 0;
    // Where parts[i] begins in `text`, the slash before it counted. The messages quote the user's
    // own text by this offset and `pairStart`, so both must advance in step with the parts.
    std::size_t partStart = parts.front().size() + 1;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // The old rate decides how commas in the new one are read, so this is worked out anew for
        // each pair.
        const bool decimalFirst = first.find(',') != std::string_view::npos;
        std::string_view second = part;
        std::string_view next;
        std::size_t nextAt = std::string_view::npos;
        if (i + 1 < parts.size()) {
            // Where this part's second rate ends and the next pair's first rate begins.
            if (const std::size_t semicolon = part.find(';'); semicolon != std::string_view::npos) {
                // A semicolon settles the split whatever commas there are: in "19/16,7;7/5" the
                // new rate is "16,7" and the next old rate is "7".
                nextAt = semicolon;
            } else {
                // One comma is taken as the separator even after a decimal old rate: "5,5/2,7/5"
                // is 5,5/2 and 7/5. With three commas and a decimal old rate the middle one
                // separates: "5,5/2,1,7,5/3" is 5,5/2,1 and 7,5/3. Any other number of commas, or
                // three after a whole old rate, leaves `nextAt` unset and is refused below.
                std::vector<std::size_t> commas;
                for (std::size_t c = part.find(','); c != std::string_view::npos; c = part.find(',', c + 1))
                    commas.push_back(c);
                // The second rate has a decimal comma only where the first has one: "5,5/2,1,7"
                // is 2,1 then 7, "19/16,7,5" is 16 then 7,5.
                if (commas.size() == 1)
                    nextAt = commas[0];
                else if (commas.size() == 2)
                    nextAt = commas[decimalFirst ? 1 : 0];
                else if (commas.size() == 3 && decimalFirst)
                    nextAt = commas[1];
            }
            // Quotes the text up to the end of this part: "19/16 7/5" is quoted as "19/16 7",
            // where the separator is missing.
            if (nextAt == std::string_view::npos)
                return "in " + inQuotes(text.substr(0, partStart + part.size())) +
                       " trennt kein Komma oder Semikolon das Paar vom nächsten";
            second = part.substr(0, nextAt);
            next = part.substr(nextAt + 1);
        } else if (const std::string_view rest = trimmed(part); !rest.empty() && (rest.back() == ',' || rest.back() == ';')) {
            // "19/16," while the next pair is still being typed; "5,5/2," while its decimals are.
            const bool decimals = decimalFirst && rest.back() == ',' && std::count(rest.begin(), rest.end(), ',') == 1;
            // "5,5/2," has a single comma, which starts the decimals of 2; in "5,5/2,1," that
            // place is taken, so the second comma announces another pair.
            return "nach " + inQuotes(trimmed(text)) + (decimals ? " fehlen die Nachkommastellen" : " fehlt das nächste Paar");
        } else if (!decimalFirst && part.find(',') != std::string_view::npos) {
            // "19/16,7": 19 -> 16,7 % or the pair 19/16 and a pair 7/… cut short.
            const std::size_t comma = part.find(',');
            std::string asRate(text.substr(pairStart));
            // This branch sees the last part alone, which ends the text, so the comma is found by
            // counting back from the end: in "19/16,7" it is 7 - 4 + 2 = 5, giving "19/16.7".
            asRate[asRate.size() - part.size() + comma] = '.';
            // Offers both readings in a spelling that is clear: for "19/16,7" these are "19/16.7"
            // and "19/16;7/…".
            return inQuotes(text.substr(pairStart)) + " ist mehrdeutig: für den Satz " + std::string(trimmed(part)) +
                   " % " + inQuotes(asRate) + " schreiben, für ein weiteres Paar " +
                   inQuotes(std::string(text.substr(pairStart, partStart - pairStart)) +
                            std::string(part.substr(0, comma)) + ";" + std::string(part.substr(comma + 1)) + "/\u2026");
        }
        // The pair as typed, without the separator after it: for the second pair of "19/16,7/5" it
        // starts at 6 and is 8 + 1 - 6 = 3 characters long, "7/5".
        const std::string_view pairText = text.substr(pairStart, partStart + second.size() - pairStart);
        // The old rate is checked before the new one, so the message names the leftmost mistake of
        // the pair.
        const auto from = rateIn(first, text.substr(0, pairStart));
        if (const auto* why = std::get_if<std::string>(&from))
            return *why;
        const auto to = rateIn(second, text.substr(0, partStart));
        if (const auto* why = std::get_if<std::string>(&to))
            return *why;
        const VatRates pair{std::get<VatRate>(from), std::get<VatRate>(to)};
        // A pair of equal rates fails the whole list, and the pairs read before it are not
        // returned.
        if (pair.first == pair.second)
            return inQuotes(trimmed(pairText)) + " ändert den Satz nicht";
        pairs.push_back(pair);
        first = next;
        // Moves on behind the separator: in "19/16,7/5" the second pair starts at 3 + 2 + 1 = 6.
        // It has to be computed before `partStart` advances. In the last turn `nextAt` is npos and
        // the unsigned sum wraps, but the loop ends there and the result is not read.
        pairStart = partStart + nextAt + 1;
        partStart += part.size() + 1;
    }
    return pairs;
}

} // namespace kv::prices
