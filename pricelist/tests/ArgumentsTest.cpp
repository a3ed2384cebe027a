// kvsolvarin-preise's arguments: every combination of choices written by commandLineOf reads
// back to the same options, repeated --saetze add up, and the examples of --help are command
// lines the program takes.

#include "testing/CaseName.h"
#include "pricelist/cli/PriceArguments.h"
#include "tools/kvWinExec.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using namespace kv::prices;

// What one call of readArguments gave: the exit code or the run, and the text it sent to each
// stream.
struct Parsed {
    std::variant<int, PriceRun> result;
    std::string out;
    std::string err;
};

// Calls readArguments as main does, but with string streams, so messages can be checked and
// nothing reaches the terminal.
Parsed parse(const std::vector<std::string>& words)
{
    // Holds pointers into `words`, which outlives the call. No null pointer is added at the end as
    // a real argv has, so readArguments has to go by argc.
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    std::ostringstream out, err;
    auto result = readArguments(static_cast<int>(argv.size()), argv.data(), out, err);
    return {std::move(result), out.str(), err.str()};
}

// Takes the line as a user would type it, program name included.
Parsed parse(const std::string& line)
{
    // Does the shell's part: it has to undo the quotes commandLineOf puts around a word like "mit
    // Leerzeichen.csv", or the reading back fails.
    return parse(kv::splitCommandLine(line));
}

// The fields of two options that differ, by name; empty where none does.
std::string differences(const Options& a, const Options& b)
{
    // Turns a column into text such as "Preis#0" or "#4", with "-" for none, so that both name and
    // number count in the comparison.
    const auto column = [](const std::optional<Column>& c) {
        return c ? c->name + "#" + std::to_string(c->number) : std::string("-");
    };
    std::string d;
    // Collects names instead of stopping at the first difference, so one failure shows all the
    // fields that were lost.
    const auto compare = [&](const char* name, bool same) {
        if (!same)
            d += std::string(" ") + name;
    };
    // Joins the columns in order, so a missing, extra or swapped column changes the text.
    const auto columns = [&](const std::vector<Column>& cs) {
        std::string text;
        for (const Column& c : cs)
            text += column(c) + ";";
        return text;
    };
    // A new field of Options needs a line in this list; without one, the round trip below would
    // pass even if the field were lost.
    compare("priceColumns", columns(a.priceColumns) == columns(b.priceColumns));
    compare("netColumns", columns(a.netColumns) == columns(b.netColumns));
    compare("grossColumns", columns(a.grossColumns) == columns(b.grossColumns));
    compare("rateNames", a.rateNames == b.rateNames);
    compare("changedOnly", a.changedOnly == b.changedOnly);
    compare("checkOnly", a.checkOnly == b.checkOnly);
    compare("failuresFile", a.failuresFile == b.failuresFile);
    compare("rateColumn", column(a.rateColumn) == column(b.rateColumn));
    compare("pairs", a.pairs == b.pairs);
    compare("column", a.rule.column == b.rule.column);
    compare("keep", a.rule.keep == b.rule.keep);
    compare("route", a.rule.route == b.rule.route);
    compare("endings", a.rule.endings == b.rule.endings);
    compare("rounding", a.rule.rounding == b.rule.rounding);
    compare("replace", a.replace == b.replace);
    compare("delimiter", a.delimiter == b.delimiter);
    compare("decimalMark", a.decimalMark == b.decimalMark);
    compare("encoding", a.encoding == b.encoding);
    compare("headerSkip", a.headerSkip == b.headerSkip);
    compare("header", a.header == b.header);
    return d;
}

// In hundredths of a percent, as 1900 for 19 %.
kv::VatRates rates(int from, int to)
{
    return {*kv::VatRate::fromHundredths(from), *kv::VatRate::fromHundredths(to)};
}

// Many combinations of every setting, drawn with a fixed seed, each written as a command line
// and read back.
TEST(Arguments, EveryCombinationReadsBackAsWritten)
{
    // The fixed seed repeats the same runs, so a failure can be reproduced. That holds for one
    // standard library only, as the results of uniform_int_distribution may differ between
    // implementations.
    std::mt19937 random(20261216);
    const auto pick = [&](auto... values) {
        // The const matters for bool: indexing a const std::vector<bool> is specified to give a
        // plain bool, while a non-const one gives a proxy into a vector that is gone after the
        // return.
        const std::vector<std::common_type_t<decltype(values)...>> all{values...};
        return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random)];
    };
    // Within a list no two pairs start from the same old rate, because readArguments refuses that.
    const std::vector<std::vector<kv::VatRates>> pairLists = {
        {rates(1900, 1600)}, {rates(1900, 700)}, {rates(550, 210)}, {rates(1900, 1670), rates(700, 500)},
        {rates(1600, 1900), rates(500, 700), rates(1070, 550)}};
    const std::vector<std::vector<Ending>> endingLists = {{}, {{100, 99}}, {{100, 5}}, {{10, 9}}, {{100, 49}, {100, 99}}, {{100, 0}}};
    for (int i = 0; i < 2000; ++i) {
        PriceRun run;
        Options& o = run.options;
        // Drawn first because the columns depend on it: without a header there are no names, and a
        // column can only be given by number.
        o.header = pick(true, false);
        // Gives either a name with number 0 or a number without a name. The names with a blank,
        // brackets or an apostrophe make commandLineOf quote them.
        const auto someColumn = [&](int number) {
            return o.header ? pick(Column{"Preis", 0}, Column{{}, number}, Column{"VK brutto (€)", 0}, Column{"it's", 0})
                            : Column{{}, number};
        };
        o.priceColumns = {someColumn(4)};
        if (pick(false, true))
            o.priceColumns.push_back(someColumn(5));
        // Net and gross columns are drawn together, and only then may the price columns be
        // emptied, so no run is left without a column of amounts.
        if (pick(false, true)) {
            o.netColumns = {someColumn(6)};
            o.grossColumns = {someColumn(7)};
            if (pick(false, true))
                o.priceColumns.clear();
        }
        // Only with a header, like column names. The last name contains a blank, a comma and a
        // percent sign, all of which have to survive the reading.
        if (o.header && pick(false, true))
            o.rateNames = {{"standard", *kv::VatRate::fromHundredths(1900)}, {"", *kv::VatRate::fromHundredths(700)},
                           {"USt 5,5%", *kv::VatRate::fromHundredths(550)}};
        o.changedOnly = pick(false, true);
        o.checkOnly = pick(false, true);
        o.failuresFile = pick(std::string(), std::string("fehler.csv"), std::string("mit Leerzeichen.csv"));
        // Goes through the lists in turn instead of drawing, so each of the five gets 400 of the
        // 2000 runs.
        o.pairs = pairLists[static_cast<std::size_t>(i) % pairLists.size()];
        // With several pairs a column has to tell which one a row takes; with a single pair it
        // stays unset.
        if (o.pairs.size() > 1)
            o.rateColumn = o.header ? pick(Column{"MwSt", 0}, Column{{}, 2}) : Column{{}, 2};
        o.rule.column = pick(AmountKind::Net, AmountKind::Gross);
        o.rule.keep = pick(Keep::Net, Keep::Gross);
        o.rule.route = pick(Route::ThroughNet, Route::Direct);
        // Endings together with a kept gross are refused, so that combination must not be drawn.
        if (o.rule.keep == Keep::Net)
            o.rule.endings = endingLists[std::uniform_int_distribution<std::size_t>(0, endingLists.size() - 1)(random)];
        o.rule.rounding = pick(Rounding::Down, Rounding::Up, Rounding::Nearest);
        o.replace = pick(true, false);
        // The empty optional stands for an option not given, which has to come back empty and not
        // as some default character.
        o.delimiter = pick(std::optional<char>(), std::optional(';'), std::optional(','), std::optional('\t'), std::optional('|'));
        o.decimalMark = pick(std::optional<char>(), std::optional(','), std::optional('.'));
        o.encoding = pick(std::optional<Encoding>(), std::optional(Encoding::Utf8), std::optional(Encoding::Utf16LE),
                          std::optional(Encoding::Utf16BE), std::optional(Encoding::Windows1252));
        // Takes in both ends of the range, 0 and 1000; the first value beyond it is among the
        // refused lines.
        o.headerSkip = pick(0, 1, 999, 1000);
        run.input = pick(std::string("liste.csv"), std::string("-"), std::string("mit Leerzeichen.csv"));
        run.output = pick(std::string("-"), std::string("neu.csv"));

        const std::string line = commandLineOf(run);
        const Parsed back = parse(line);
        // ASSERT ends the test at the first bad run, and the printed line can be tried by hand.
        ASSERT_TRUE(std::holds_alternative<PriceRun>(back.result)) << line << "\n" << back.err;
        const PriceRun& read = std::get<PriceRun>(back.result);
        // Comparing with an empty text makes the failure message list the fields that differ.
        ASSERT_EQ(differences(read.options, o), "") << line;
        ASSERT_EQ(read.input, run.input) << line;
        ASSERT_EQ(read.output, run.output) << line;
    }
}

struct LineCase {
    const char* name;
    // A whole command line, split as a shell would before it is read.
    const char* line;
    // Checked on what was read, field by field.
    std::function<bool(const Options&)> holds;
};

// Each case checks only the field it is about. In "5,5/2,1,7/5" the first two commas are decimal
// marks and the third separates the pairs 5.5 to 2.1 and 7 to 5.
const LineCase kLineCases[] = {
    {"RepeatedPairsAddUp", "kvsolvarin-preise --spalte 1 --satzspalte 2 --saetze 19/16 --saetze 7/5 a.csv",
     [](const Options& o) { return o.pairs == std::vector{rates(1900, 1600), rates(700, 500)}; }},
    {"DecimalCommasThenAPair", "kvsolvarin-preise --spalte 1 --satzspalte 2 --saetze 5,5/2,1,7/5 a.csv",
     [](const Options& o) { return o.pairs == std::vector{rates(550, 210), rates(700, 500)}; }},
    {"NaechstWithUmlaut", "kvsolvarin-preise --spalte 1 --endung 99 --runden nächst a.csv",
     [](const Options& o) { return o.rule.rounding == Rounding::Nearest; }},
    {"ThousandRecordsBeforeTheHeader", "kvsolvarin-preise --spalte 1 --kopfzeilen 1000 a.csv",
     [](const Options& o) { return o.headerSkip == 1000; }},
    {"NoHeader", "kvsolvarin-preise --spalte 2 --ohne-kopfzeile a.csv", [](const Options& o) { return !o.header; }},
    {"EndingFive", "kvsolvarin-preise --spalte 1 --endung 05 a.csv",
     [](const Options& o) { return o.rule.endings == std::vector<Ending>{{100, 5}}; }},
};

class Lines : public testing::TestWithParam<LineCase> {};

TEST_P(Lines, AreRead)
{
    const LineCase& c = GetParam();
    const Parsed p = parse(std::string(c.line));
    // Shows the refusal if there was one, and guards the std::get below, which would throw.
    ASSERT_TRUE(std::holds_alternative<PriceRun>(p.result)) << p.err;
    EXPECT_TRUE(c.holds(std::get<PriceRun>(p.result).options));
}

INSTANTIATE_TEST_SUITE_P(Cases, Lines, testing::ValuesIn(kLineCases), CaseName());

struct RefusedLineCase {
    const char* name;
    const char* line;
    // A part of the expected message, so rewording a refusal means changing it here as well.
    const char* message;
};

// These lines are well formed word by word; what is refused is a value out of range, a text with
// two readings, or options that contradict each other.
const RefusedLineCase kRefusedLineCases[] = {
    {"OneMoreThanTheMaximum", "kvsolvarin-preise --spalte 1 --kopfzeilen 1001 a.csv",
     "„1001“ passt nicht zu --kopfzeilen: erwartet eine Zahl von 0 bis 1000"},
    {"AmbiguousPairs", "kvsolvarin-preise --spalte 1 --saetze 19/16,7 a.csv",
     "„19/16,7“ passt nicht zu --saetze: „19/16,7“ ist mehrdeutig: für den Satz 16,7 % „19/16.7“ schreiben, "
     "für ein weiteres Paar „19/16;7/…“"},
    {"OldRateTwiceOverTwoOptions", "kvsolvarin-preise --spalte 1 --satzspalte 2 --saetze 19/16 --saetze 19/7 a.csv",
     "Zwei Satzpaare gehen vom selben Satz aus: 19/16 und 19/7 (--saetze 19/16,19/7)."},
    {"EndingsWhileTheGrossIsKept", "kvsolvarin-preise --spalte 1 --endung 9 --halten brutto a.csv",
     "Preisendungen gibt es nur für neue Bruttopreise beim Halten des Nettobetrags (--endung 9 und --halten brutto)."},
    {"ANameWithoutAHeader", "kvsolvarin-preise --spalte Preis --ohne-kopfzeile a.csv",
     "nicht nach dem Namen „Preis“ (--spalte Preis und --ohne-kopfzeile)."},
};

class RefusedLines : public testing::TestWithParam<RefusedLineCase> {};

TEST_P(RefusedLines, ExitTwoSayingWhy)
{
    const RefusedLineCase& c = GetParam();
    const Parsed p = parse(std::string(c.line));
    ASSERT_TRUE(std::holds_alternative<int>(p.result));
    EXPECT_EQ(std::get<int>(p.result), 2);
    // Searches instead of comparing, since other text may surround the message; the last case, for
    // one, gives only the end of a sentence.
    EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLines, testing::ValuesIn(kRefusedLineCases), CaseName());

TEST(Arguments, EndingFiveIsWrittenWithItsZero)
{
    PriceRun run;
    run.options.priceColumns = {Column{"Preis", 0}};
    // One ending of each modulus: {100, 5} has to be written "05", because "5" would be read back
    // as {10, 5}.
    run.options.rule.endings = {{100, 5}, {10, 9}};
    run.input = "a.csv";
    // The semicolon is why the word is quoted, as a shell would end the command there. Settings at
    // their defaults, such as the output "-", are left out.
    EXPECT_EQ(commandLineOf(run), "kvsolvarin-preise --spalte Preis --endung '05;9' a.csv");
}

// The three examples of --help are taken as they stand, and do what their line says.
TEST(Arguments, HelpExamplesAreTaken)
{
    // The vector is spelled out because two bare literals in braces would also fit std::string's
    // constructor from two iterators, leaving the call ambiguous.
    const Parsed help = parse(std::vector<std::string>{"kvsolvarin-preise", "--help"});
    std::vector<Options> examples;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("    kvsolvarin-preise ")) {
            // The line goes in with its indentation, so the leading blanks must not turn into a
            // word.
            const Parsed p = parse(line);
            ASSERT_TRUE(std::holds_alternative<PriceRun>(p.result)) << line << "\n" << p.err;
            examples.push_back(std::get<PriceRun>(p.result).options);
        }
    // Guards the indexing below and also the loop itself: if the help were indented differently,
    // no line would match and nothing would have been checked.
    ASSERT_EQ(examples.size(), 3u) << help.out;
    // A shop from 19 to 16 % keeping its shelf prices.
    EXPECT_EQ(examples[0].pairs, std::vector{rates(1900, 1600)});
    EXPECT_EQ(examples[0].rule.keep, Keep::Gross);
    // A restaurant from 19 to 7 % keeping its gross prices.
    EXPECT_EQ(examples[1].pairs, std::vector{rates(1900, 700)});
    EXPECT_EQ(examples[1].rule.keep, Keep::Gross);
    // A rate column and two pairs.
    EXPECT_EQ(examples[2].pairs, std::vector({rates(1900, 1600), rates(700, 500)}));
    EXPECT_EQ(examples[2].rateColumn->name, "MwSt");
}

} // namespace
