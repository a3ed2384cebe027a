// The table of options: pair lists as users write them, every choice's words read back to the
// setting they stand for, the values refused with their reasons, the conflicts check() names,
// and the manual page that must document every option and word of the table.

#include "testing/CaseName.h"
#include "pricelist/OptionTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace kv::prices;

// The rates are plain numbers here, so that the table does not lean on the rate parser it helps to
// test: 5,5 % is 550.
struct PairsCase {
    const char* name;
    const char* text;
    // Old and new rate of each pair, in hundredths of a percent.
    std::vector<std::pair<int, int>> want;
};

// A comma can be a decimal mark or the end of a pair, and the pair's first rate decides. In
// "19/16,7/5" the 19 has no decimal comma, so 16 ends there and 7/5 follows. In "10,7/5,5" the
// first rate has one, so the second comma belongs to 5,5. A point or a semicolon leaves no such
// choice.
const PairsCase kPairsCases[] = {
    {"One", "19/16", {{1900, 1600}}},
    {"DecimalCommas", "5,5/2,1", {{550, 210}}},
    {"DecimalPoint", "19/16.7", {{1900, 1670}}},
    // The first rate writes a decimal comma, so the second may: 19,0 -> 16,7.
    {"DecimalCommaAfterOne", "19,0/16,7", {{1900, 1670}}},
    {"TwoByComma", "19/16,7/5", {{1900, 1600}, {700, 500}}},
    {"TwoBySemicolon", "19/16;7/5", {{1900, 1600}, {700, 500}}},
    // After "5,5/" the first comma is the decimal mark of 2,1, the second separates.
    {"DecimalCommasThenAPair", "5,5/2,1,7/5", {{550, 210}, {700, 500}}},
    // After "19/" 16 has no decimals, so 7,5 is the next pair's first rate.
    {"APairFromADecimalComma", "19/16,7,5/4", {{1900, 1600}, {750, 400}}},
    {"Blanks", " 19 / 16 , 7 / 5 ", {{1900, 1600}, {700, 500}}},
    {"Three", "19/16;7/5;10,7/5,5", {{1900, 1600}, {700, 500}, {1070, 550}}},
};

class PairLists : public testing::TestWithParam<PairsCase> {};

TEST_P(PairLists, ReadAsWritten)
{
    const PairsCase& c = GetParam();
    const auto read = readPairs(c.text);
    // readPairs gives either the pairs or a message. The assertion must come before the pairs are
    // taken out, since std::get throws on the other alternative; the message is fetched just when
    // the assertion fails, and then it is the one held.
    ASSERT_TRUE(std::holds_alternative<std::vector<kv::VatRates>>(read)) << std::get<std::string>(read);
    std::vector<std::pair<int, int>> got;
    for (const kv::VatRates& pair : std::get<std::vector<kv::VatRates>>(read))
        got.emplace_back(pair.first.hundredths(), pair.second.hundredths());
    EXPECT_EQ(got, c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairLists, testing::ValuesIn(kPairsCases), CaseName());

// The message is a part of the expected text, found by search, so words around it may change
// without breaking a case.
struct RefusedPairsCase {
    const char* name;
    const char* text;
    const char* message;
};

// The same rule for commas decides which reason is given. "19/16," lacks the next pair, because
// its comma separates; "5,5/2," lacks decimals, because its comma is a decimal mark; "5,5/2,1,"
// has used up its decimal comma, so a pair is missing again. In "19/16,7/7" the second pair is
// 7/7, which changes nothing.
const RefusedPairsCase kRefusedPairsCases[] = {
    // The "/5" forgotten: must not read as 19 -> 16,7 %; the message spells both meanings.
    {"AmbiguousComma", "19/16,7",
     "„19/16,7“ ist mehrdeutig: für den Satz 16,7 % „19/16.7“ schreiben, für ein weiteres Paar „19/16;7/…“"},
    {"AmbiguousCommaInTheLastPair", "7/5,19/16,7",
     "„19/16,7“ ist mehrdeutig: für den Satz 16,7 % „19/16.7“ schreiben, für ein weiteres Paar „19/16;7/…“"},
    {"EqualRates", "19/19", "„19/19“ ändert den Satz nicht"},
    {"EqualRatesInTheSecondPair", "19/16,7/7", "„7/7“ ändert den Satz nicht"},
    {"NoSeparator", "19/16/5", "in „19/16“ trennt kein Komma oder Semikolon das Paar vom nächsten"},
    {"RateTooHigh", "19/100", "„100“ ist kein Satz von 0 bis 99,99 %"},
    {"NoPair", "19", "„19“ ist kein Satzpaar"},
    {"SecondRateMissing", "19/16,7/", "nach „19/16,7/“ fehlt ein Satz"},
    {"FirstRateMissing", "/16", "vor dem ersten „/“ fehlt ein Satz"},
    // Half typed: the next pair is to come, not a rate "16,".
    {"NextPairMissing", "19/16,", "nach „19/16,“ fehlt das nächste Paar"},
    {"NextPairMissingAfterSemicolon", "5,5/2,1; ", "nach „5,5/2,1;“ fehlt das nächste Paar"},
    {"NextPairMissingAfterDecimals", "5,5/2,1,", "nach „5,5/2,1,“ fehlt das nächste Paar"},
    {"DecimalsMissing", "5,5/2,", "nach „5,5/2,“ fehlen die Nachkommastellen"},
};

class RefusedPairLists : public testing::TestWithParam<RefusedPairsCase> {};

TEST_P(RefusedPairLists, SayWhy)
{
    const RefusedPairsCase& c = GetParam();
    const auto read = readPairs(c.text);
    // A list that is accepted stops the test here, before the message is taken from a variant that
    // holds none.
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_NE(std::get<std::string>(read).find(c.message), std::string::npos) << std::get<std::string>(read);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPairLists, testing::ValuesIn(kRefusedPairsCases), CaseName());

// Every word of every choice reads back to the setting it was written from, and its item is
// the one at the same place.
TEST(OptionTable, EveryWordReadsBackToItsSetting)
{
    for (const Option& option : optionTable()) {
        // Options without a list of words have nothing to go through and are passed over.
        for (int i = 0; i < static_cast<int>(option.words.size()); ++i) {
            // Fresh for each word, so that an earlier choice cannot stand in for one that failed
            // to take effect.
            Options chosen;
            option.choose(chosen, i);
            // The test stops if choose and index disagree, as the word written next would then say
            // nothing about place i.
            ASSERT_EQ(option.index(chosen), i) << option.name;
            const std::string word = option.write(chosen);
            EXPECT_EQ(word, option.words[static_cast<std::size_t>(i)].word) << option.name;
            // Starts from the defaults again, so that the setting comes from reading the word and
            // not from the choose call above.
            Options read;
            EXPECT_EQ(option.read(word, read), std::nullopt) << option.name << " " << word;
            EXPECT_EQ(option.index(read), i) << option.name << " " << word;
        }
    }
}

// The settings live in fields of different types, so each case brings its own check of the field
// instead of an expected value.
struct WordCase {
    const char* name;
    Setting setting;
    const char* value;
    // What the setting then holds, checked by the test on the field itself.
    std::function<bool(const Options&)> holds;
};

// Capitals do not matter in words such as NAECHST, TAB and CP1252, and "nächst" is read like
// "naechst". A tab may be given as a word or as the character itself. For a rate name the text
// before "=" is the cell's content, so "USt 19%=19" keeps its percent sign in the name, and "=7,5"
// gives the empty cell 7,5 %, or 750 hundredths.
const WordCase kWordCases[] = {
    {"NaechstWithUmlaut", Setting::Rounding, "nächst", [](const Options& o) { return o.rule.rounding == Rounding::Nearest; }},
    {"NaechstCapitals", Setting::Rounding, "NAECHST", [](const Options& o) { return o.rule.rounding == Rounding::Nearest; }},
    {"AufIsUp", Setting::Rounding, "auf", [](const Options& o) { return o.rule.rounding == Rounding::Up; }},
    {"AbIsDown", Setting::Rounding, "ab", [](const Options& o) { return o.rule.rounding == Rounding::Down; }},
    {"BruttoCapital", Setting::Keep, "Brutto", [](const Options& o) { return o.rule.keep == Keep::Gross; }},
    {"NetColumn", Setting::Amount, "netto", [](const Options& o) { return o.rule.column == AmountKind::Net; }},
    {"Direct", Setting::Route, "direkt", [](const Options& o) { return o.rule.route == Route::Direct; }},
    {"TabWord", Setting::Delimiter, "TAB", [](const Options& o) { return o.delimiter == '\t'; }},
    {"TabCharacter", Setting::Delimiter, "\t", [](const Options& o) { return o.delimiter == '\t'; }},
    {"Pipe", Setting::Delimiter, "|", [](const Options& o) { return o.delimiter == '|'; }},
    {"Point", Setting::DecimalMark, ".", [](const Options& o) { return o.decimalMark == '.'; }},
    {"Cp1252", Setting::Encoding, "CP1252", [](const Options& o) { return o.encoding == Encoding::Windows1252; }},
    {"Utf16be", Setting::Encoding, "utf-16be", [](const Options& o) { return o.encoding == Encoding::Utf16BE; }},
    // The documented maximum.
    {"ThousandRecordsBeforeTheHeader", Setting::HeaderSkip, "1000", [](const Options& o) { return o.headerSkip == 1000; }},
    // 05 is the cents 05, not the last digit 5.
    {"EndingFive", Setting::Endings, "05",
     [](const Options& o) { return o.rule.endings == std::vector<Ending>{{100, 5}}; }},
    {"NoHeader", Setting::NoHeader, "", [](const Options& o) { return !o.header; }},
    {"ColumnNumber", Setting::PriceColumn, "3", [](const Options& o) { return o.priceColumns.back().number == 3; }},
    {"RateName", Setting::RateNames, "USt 19%=19",
     [](const Options& o) { return o.rateNames.back() == RateName{"USt 19%", *kv::VatRate::fromHundredths(1900)}; }},
    {"RateNameOfTheEmptyCell", Setting::RateNames, "=7,5",
     [](const Options& o) { return o.rateNames.back() == RateName{"", *kv::VatRate::fromHundredths(750)}; }},
    {"ColumnName", Setting::RateColumn, "MwSt", [](const Options& o) { return o.rateColumn->name == "MwSt"; }},
    // A sheet's name as its tab shows it, blanks and all: the workbook decides name or number.
    {"SheetName", Setting::Sheet, " Preise 2027", [](const Options& o) { return o.sheet == " Preise 2027"; }},
};

class OptionWords : public testing::TestWithParam<WordCase> {};

TEST_P(OptionWords, SetTheirSetting)
{
    const WordCase& c = GetParam();
    Options o;
    // The value goes in as a list of one, through readValues. A result of nullopt means no
    // complaint; otherwise the check of the field below would judge an option that was refused.
    ASSERT_EQ(readValues(optionFor(c.setting), {c.value}, o), std::nullopt);
    EXPECT_TRUE(c.holds(o));
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionWords, testing::ValuesIn(kWordCases), CaseName());

struct RefusedCase {
    const char* name;
    Setting setting;
    const char* value;
    const char* why;
};

// The numbers lie just outside the range from 0 to 1000. In the delimiter's message the comma is
// itself one of the words listed, hence ",,". A sheet's name may have blanks around it, but a
// value of nothing but a blank is refused.
const RefusedCase kRefusedCases[] = {
    {"OneMoreThanTheMaximum", Setting::HeaderSkip, "1001", "erwartet eine Zahl von 0 bis 1000"},
    {"NegativeSkip", Setting::HeaderSkip, "-1", "erwartet eine Zahl von 0 bis 1000"},
    {"RoundingWord", Setting::Rounding, "zufall", "erwartet ab, auf oder naechst"},
    {"AmountWord", Setting::Amount, "bar", "erwartet brutto oder netto"},
    {"Colon", Setting::Delimiter, ":", "erwartet ;, ,, tab oder |"},
    {"Latin9", Setting::Encoding, "latin9", "erwartet utf-8, utf-16le, utf-16be oder windows-1252"},
    {"ThreeDigitEnding", Setting::Endings, "999", "\u201E999\u201C ist keine Liste von Endungen: Eine Endung ist eine Ziffer oder zwei"},
    {"EmptyColumn", Setting::PriceColumn, "", "erwartet den Namen oder die Nummer einer Spalte"},
    {"BlankSheet", Setting::Sheet, " ", "erwartet den Namen oder die Nummer eines Blatts"},
};

class RefusedOptionValues : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOptionValues, SayWhatIsExpected)
{
    const RefusedCase& c = GetParam();
    Options o;
    // Calls the option's own read, not readValues, so the reason is checked as the table's entry
    // words it.
    const auto why = optionFor(c.setting).read(c.value, o);
    // A value that is accepted gives no reason, so the test must stop before the reason is looked
    // into.
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(c.why), std::string::npos) << *why;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOptionValues, testing::ValuesIn(kRefusedCases), CaseName());

// Each case changes default options just enough to bring about one conflict. The settings are
// compared as a vector, so their order counts too.
struct ConflictCase {
    const char* name;
    std::function<void(Options&)> set;
    std::vector<Setting> settings;
};

// The default options already hold the pair 19 to 16 %, so one push_back makes two pairs. With 7/5
// added, a rate column is needed to tell which pair a row takes; with 19/7 added, even that cannot
// help, since 19 would lead to both 16 and 7.
const ConflictCase kConflictCases[] = {
    {"EndingsWhileTheGrossIsKept", [](Options& o) {
         o.rule.keep = Keep::Gross;
         o.rule.endings = {{100, 99}};
     }, {Setting::Endings, Setting::Keep}},
    {"TwoPairsWithoutARateColumn", [](Options& o) { o.pairs.push_back(*kv::parseRates("7/5")); },
     {Setting::Pairs, Setting::RateColumn}},
    {"TwoPairsFromOneRate", [](Options& o) {
         // A rate column is set so that the lack of one is not the conflict reported. A Column
         // with a name and the number 0 is asked for by name.
         o.rateColumn = Column{"Satz", 0};
         o.pairs.push_back(*kv::parseRates("19/7"));
     }, {Setting::Pairs}},
    {"ANameWithoutAHeader", [](Options& o) {
         o.header = false;
         o.priceColumns = {Column{"Preis", 0}};
     }, {Setting::PriceColumn, Setting::NoHeader}},
    {"ARateColumnNameWithoutAHeader", [](Options& o) {
         o.header = false;
         // The price column goes by number, which needs no header, so the name of the rate column
         // is the one thing left to object to.
         o.priceColumns = {Column{{}, 2}};
         o.rateColumn = Column{"Satz", 0};
     }, {Setting::RateColumn, Setting::NoHeader}},
};

class OptionConflicts : public testing::TestWithParam<ConflictCase> {};

// The library names the settings, never a front end's words for them.
TEST_P(OptionConflicts, NameTheirSettings)
{
    const ConflictCase& c = GetParam();
    Options o;
    c.set(o);
    try {
        check(o);
        // Reached when check accepted the options. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "no conflict";
    } catch (const Conflict& e) {
        EXPECT_EQ(e.settings, c.settings);
        EXPECT_EQ(std::string(e.what()).find("--"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionConflicts, testing::ValuesIn(kConflictCases), CaseName());

// The counterpart to the conflicts above: two pairs are fine once a rate column is set, and a
// missing header is fine as long as both columns go by number.
TEST(OptionTable, ColumnNumbersNeedNoHeader)
{
    Options o;
    o.header = false;
    o.priceColumns = {Column{{}, 2}};
    o.rateColumn = Column{{}, 3};
    o.pairs.push_back(*kv::parseRates("7/5"));
    EXPECT_NO_THROW(check(o));
}

// The page's source with groff's escaped hyphens as the reader sees them.
std::string manualPage()
{
    // The path comes from a macro. If the file cannot be opened the page stays empty, which the
    // test reports together with the path.
    std::ifstream in(KV_PRICES_MANPAGE);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    // Just the backslash is erased, so "\-\-" becomes "--". The search goes on from the same
    // place, where the hyphen now stands.
    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at))
        page.erase(at, 1);
    return page;
}

TEST(OptionTable, ManualPageNamesEveryOptionAndWord)
{
    const std::string page = manualPage();
    // Checked first, so that a page that was not read shows up as such and not as a missing entry
    // for the first option.
    ASSERT_FALSE(page.empty()) << KV_PRICES_MANPAGE;
    for (const Option& option : optionTable()) {
        const std::string name = "--" + std::string(option.name);
        // An option without a placeholder is looked for as ".B --name" and one with a placeholder
        // as ".BR --name". The search below covers the other form, ".BI --name".
        const std::size_t at = page.find(".TP\n.B" + std::string(option.placeholder.empty() ? " " : "R ") + name);
        const std::size_t atValue = page.find(".TP\n.BI " + name);
        // npos is the largest value of its type, so the minimum is the place of the form that was
        // found, and npos if neither was.
        const std::size_t entry = std::min(at, atValue);
        // Must hold before the entry is cut out, as substr throws when it is told to start at
        // npos.
        ASSERT_NE(entry, std::string::npos) << "no entry for " << name;
        // The words are named in the option's own entry, as far as the next one.
        const std::string text = page.substr(entry, page.find(".TP\n", entry + 4) - entry);
        // Searching the entry and not the whole page matters for short words: "ab" or "auf" would
        // easily turn up in the text of another option.
        for (const Word& word : option.words)
            EXPECT_NE(text.find(std::string(word.word)), std::string::npos) << name << " " << word.word;
    }
}

} // namespace
