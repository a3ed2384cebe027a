/*
 * Runs handleCommandLine on a table of argument lists, with string streams standing in for
 * standard output and error. A row expects either an exit code or the rates of a run that goes on
 * to open the window, and a text for each stream. The one test body builds argv from the row,
 * makes the call, then checks first which kind of result came back and after that both streams.
 */
#include "testing/CaseName.h"
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes hundredths of a percent, so 5,5 % is 550. The results are dereferenced unchecked: pass
// only values that fromHundredths accepts.
constexpr kv::VatRates rates(int first, int second)
{
    return {*kv::VatRate::fromHundredths(first), *kv::VatRate::fromHundredths(second)};
}

enum class Output { Writable, Broken };

struct CommandLineCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }
    // Without the program name, which the test puts in front.
    std::vector<const char*> args;
    // The exit code, or the rates of a run that opens the window (empty: the default ones).
    std::variant<int, std::optional<kv::VatRates>> result;
    // Text that out and err contain ("" for nothing at all).
    const char* out;
    const char* err;
    Output output = Output::Writable;
};

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, Result)
{
    const auto& c = GetParam();
    // The vector ends with the last argument and lacks the null pointer that closes main's argv,
    // so only the count bounds it.
    std::vector<const char*> argv{"kvsolvarin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out;
    std::ostringstream err;
    // With badbit set before the call every write to out fails and its text stays empty.
    if (c.output == Output::Broken)
        out.setstate(std::ios::badbit);

    const auto result = handleCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);

    // The ASSERT lines leave the test on the wrong alternative, before std::get could throw.
    if (const int* expected = std::get_if<int>(&c.result)) {
        ASSERT_TRUE(std::holds_alternative<int>(result));
        EXPECT_EQ(std::get<int>(result), *expected);
    } else {
        ASSERT_TRUE(std::holds_alternative<StartOptions>(result));
        // An expected nullopt matches only rates left unset, not the default pair filled in.
        EXPECT_EQ(std::get<StartOptions>(result).rates, std::get<std::optional<kv::VatRates>>(c.result));
    }
    for (const auto& [text, expected] : {std::pair{out.str(), c.out}, std::pair{err.str(), c.err}}) {
        // The empty text needs its own branch: find("") succeeds at position 0 of any output and
        // would let unexpected text pass.
        if (*expected == '\0')
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(expected), std::string::npos) << "'" << expected << "' not in:\n" << text;
    }
}

// Exit code 0 goes with help and version, 1 with output that cannot be written, 2 with refused
// arguments. In UnknownAfterQtOption "fusion" is taken as the value of -style, so the message
// names -bogus.
const CommandLineCase kCases[] = {
    {"NoArguments", {}, std::nullopt, "", ""},
    {"Rates", {"--saetze", "7/5"}, rates(700, 500), "", ""},
    {"RatesAssigned", {"--saetze=19/16"}, rates(1900, 1600), "", ""},
    {"RatesWithComma", {"--saetze", "5,5/2,1"}, rates(550, 210), "", ""},
    {"QtStyle", {"-style", "fusion"}, std::nullopt, "", ""},
    {"QtStyleAssigned", {"-style=fusion"}, std::nullopt, "", ""},
    {"QtPlatformTwoDashes", {"--platform", "offscreen"}, std::nullopt, "", ""},
    {"QtSwitches", {"-reverse", "-widgetcount", "-nograb"}, std::nullopt, "", ""},
    {"QtDisplayAndGeometry", {"-display", ":1", "-qwindowgeometry", "400x300"}, std::nullopt, "", ""},
    {"SessionThenRates", {"-session", "abc", "--saetze=19/7"}, rates(1900, 700), "", ""},
    {"Help", {"--help"}, 0, "--saetze A/B", ""},
    {"HelpShort", {"-h"}, 0, "Aufruf: kvsolvarin", ""},
    {"Version", {"--version"}, 0, "kvSolvarin " KV_VERSION "\n", ""},
    {"VersionShort", {"-v"}, 0, "kvSolvarin " KV_VERSION "\n", ""},
    {"HelpUnwritable", {"--help"}, 1, "", "kvsolvarin: Ausgabe nicht m\u00f6glich", Output::Broken},
    {"VersionUnwritable", {"--version"}, 1, "", "kvsolvarin: Ausgabe nicht m\u00f6glich", Output::Broken},
    {"Unknown", {"--bogus"}, 2, "", "unbekanntes Argument \u201e--bogus\u201c"},
    {"UnknownSingleDash", {"-bogus=1"}, 2, "", "unbekanntes Argument \u201e-bogus=1\u201c"},
    {"UnknownAfterQtOption", {"-style", "fusion", "-bogus"}, 2, "", "unbekanntes Argument \u201e-bogus\u201c"},
    // One file is a price list to open; a second is refused, before --version too.
    {"SecondFile", {"liste.csv", "extra"}, 2, "", "unbekanntes Argument \u201eextra\u201c"},
    {"SecondFileAfterVersion", {"--version", "a.csv", "x"}, 2, "", "unbekanntes Argument \u201ex\u201c"},
    {"SwitchWithValue", {"-reverse=1"}, 2, "", "unbekanntes Argument \u201e-reverse=1\u201c"},
    {"QtOptionWithoutValue", {"-session"}, 2, "", "\u201e-session\u201c ohne Wert"},
    {"RatesWithoutValue", {"--saetze"}, 2, "", "\u201e--saetze\u201c ohne Satzpaar: erwartet zwei S\u00e4tze"},
    {"OneRate", {"--saetze", "7"}, 2, "",
     "\u201e7\u201c ist kein Satzpaar: erwartet zwei S\u00e4tze von 0 bis 99,99 %"},
    {"RateTooHigh", {"--saetze", "100/5"}, 2, "", "\u201e100/5\u201c ist kein Satzpaar"},
    {"RateNotANumber", {"--saetze=7/x"}, 2, "", "\u201e7/x\u201c ist kein Satzpaar"},
    {"BadRatesBeforeHelp", {"--saetze", "7", "--help"}, 2, "", "\u201e7\u201c ist kein Satzpaar"},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(kCases), CaseName());

} // namespace
