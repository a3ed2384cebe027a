#include "Exceptions.h"
#include "kvWinExec.h"

#include "StubPrograms.h"

#include <gtest/gtest.h>

namespace {

using kv::kvWinExec;

class Recording : public kv::Launcher {
public:
    Recording() { kv::setLauncher(this); }
    ~Recording() override { kv::setLauncher(nullptr); }
    void openWithDesktop(const std::string& target) override { opened.push_back(target); }
    void startProgram(const std::vector<std::string>& argv) override { started.push_back(argv); }

    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> started;
};

std::string repeat(const char* s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

struct LimitCase {
    const char* name;
    std::string cmd;
    std::string params;
    bool accepted;
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(LauncherLimit, CountsTheJoinedLine)
{
    const auto& c = GetParam();
    Recording rec;
    if (c.accepted) {
        EXPECT_NO_THROW(kvWinExec(c.cmd, c.params, kv::SW_SHOW));
        EXPECT_EQ(rec.opened.size() + rec.started.size(), 1u);
    } else {
        try {
            kvWinExec(c.cmd, c.params, kv::SW_SHOW);
            ADD_FAILURE() << "no error";
        } catch (const kv::Exception& e) {
            EXPECT_STREQ(e.what(), "kvWinExec -> Länge größer 1000");
        }
        EXPECT_TRUE(rec.opened.empty() && rec.started.empty());
    }
}

const LimitCase kLimitCases[] = {
    {"Cmd1000", std::string(1000, 'a'), "", true},
    {"Cmd1001", std::string(1001, 'a'), "", false},
    // The blank between them counts: 500 + 1 + 500.
    {"Joined1001", std::string(500, 'a'), std::string(500, 'b'), false},
    {"Joined1000", std::string(499, 'a'), std::string(500, 'b'), true},
    // Characters, not bytes: "ä" is one, a character beyond the basic plane two.
    {"UmlautsCountOnce", repeat("a", 750) + repeat("ä", 250), "", true},
    {"EmojiCountTwice", repeat("😀", 500) + "a", "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LauncherLimit, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Launcher, EmptyParamsAlwaysOpensWithTheDesktop)
{
    Recording rec;
    for (const char* cmd : {"http://example.invalid/mwst_faq", "prog 'a b'", "-x", "", "/bin/true"})
        kvWinExec(cmd, "", kv::SW_SHOW);
    EXPECT_EQ(rec.opened, (std::vector<std::string>{"http://example.invalid/mwst_faq", "prog 'a b'", "-x", "", "/bin/true"}));
    EXPECT_TRUE(rec.started.empty());
}

TEST(Launcher, ParamsStartTheProgramWithItsWords)
{
    Recording rec;
    kvWinExec("prog", "'a b' c", kv::SW_SHOW);
    ASSERT_EQ(rec.started.size(), 1u);
    EXPECT_EQ(rec.started[0], (std::vector<std::string>{"prog", "a b", "c"}));
}

struct SplitCase {
    const char* name;
    const char* line;
    std::vector<std::string> words;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, SplitsAsAShellWould)
{
    EXPECT_EQ(kv::splitCommandLine(GetParam().line), GetParam().words);
}

const SplitCase kSplitCases[] = {
    {"Blanks", "  a   b\tc ", {"a", "b", "c"}},
    {"Empty", "", {}},
    {"SingleQuotes", "p 'a b' 'it''s'", {"p", "a b", "its"}},
    {"DoubleQuotes", R"(p "a b" "say \"hi\"")", {"p", "a b", R"(say "hi")"}},
    {"BackslashInDoubleQuotesStays", R"(p "a\b")", {"p", R"(a\b)"}},
    {"EscapedBlank", R"(p a\ b)", {"p", "a b"}},
    {"EmptyQuotedWord", "p '' x", {"p", "", "x"}},
    {"NoExpansion", "p $HOME `id` $(id) ; rm -rf x | y > z", {"p", "$HOME", "`id`", "$(id)", ";", "rm", "-rf", "x", "|", "y", ">", "z"}},
    {"UnterminatedQuote", "p 'a b", {"p", "a b"}},
    {"QuotesJoinAWord", R"(p a"b c"'d')", {"p", "ab cd"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLine, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The real launcher, with stub programs in place of the desktop's opener and a program.
TEST(LauncherSystem, OpensAddressesThroughTheDesktopOpener)
{
    StubPrograms stubs{"xdg-open", "stubprog"};
    kvWinExec("http://wiki.example.invalid/mwst_faq", "", kv::SW_SHOW);
    EXPECT_EQ(stubs.argsOf("xdg-open"), "http://wiki.example.invalid/mwst_faq\n");
}

TEST(LauncherSystem, StartsAProgramDirectlyOnTheShellPath)
{
    StubPrograms stubs{"xdg-open", "stubprog"};
    kvWinExec("stubprog", "", kv::SW_SHOW);
    EXPECT_EQ(stubs.argsOf("stubprog"), "\n");
    EXPECT_FALSE(std::filesystem::exists(stubs.dir() / "xdg-open.args"));
}

TEST(LauncherSystem, StartsTheCommandLineWithoutAShell)
{
    StubPrograms stubs{"stubprog"};
    const auto marker = stubs.dir() / "injected";
    kvWinExec("stubprog", "'first arg' second \"third arg\" ; touch " + marker.string(), kv::SW_SHOW);
    EXPECT_EQ(stubs.argsOf("stubprog"), "first arg\nsecond\nthird arg\n;\ntouch\n" + marker.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(LauncherSystem, MissingProgramIsIgnored)
{
    StubPrograms stubs{};
    EXPECT_NO_THROW(kvWinExec("kv-no-such-program", "x", kv::SW_SHOW));
}

} // namespace
