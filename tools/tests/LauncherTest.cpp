#include "tools/Exceptions.h"
#include "tools/kvWinExec.h"

#include "testing/CaseName.h"
#include "testing/RecordingLauncher.h"
#include "testing/stubs/StubPrograms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <sys/wait.h>

namespace {

using kv::kvWinExec;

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
    RecordingLauncher rec;
    if (c.accepted) {
        EXPECT_NO_THROW(kvWinExec(c.cmd, c.params, kv::SW_SHOW));
        EXPECT_EQ(rec.opened.size() + rec.started.size(), 1u);
    } else {
        EXPECT_THAT([&] { kvWinExec(c.cmd, c.params, kv::SW_SHOW); },
                    testing::ThrowsMessage<kv::Exception>(testing::StrEq("kvWinExec -> Länge größer 1000")));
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

INSTANTIATE_TEST_SUITE_P(Cases, LauncherLimit, testing::ValuesIn(kLimitCases), CaseName());

TEST(Launcher, EmptyParamsAlwaysOpensWithTheDesktop)
{
    RecordingLauncher rec;
    for (const char* cmd : {"http://example.invalid/mwst_faq", "prog 'a b'", "-x", "", "/bin/true"})
        kvWinExec(cmd, "", kv::SW_SHOW);
    EXPECT_EQ(rec.opened, (std::vector<std::string>{"http://example.invalid/mwst_faq", "prog 'a b'", "-x", "", "/bin/true"}));
    EXPECT_TRUE(rec.started.empty());
}

TEST(Launcher, ScopedLauncherPutsBackTheOneBefore)
{
    RecordingLauncher outer;
    {
        RecordingLauncher inner;
        kvWinExec("inner", "", kv::SW_SHOW);
        EXPECT_EQ(inner.opened, std::vector<std::string>{"inner"});
    }
    kvWinExec("outer", "", kv::SW_SHOW);
    EXPECT_EQ(outer.opened, std::vector<std::string>{"outer"});
}

TEST(Launcher, ParamsStartTheProgramWithItsWords)
{
    RecordingLauncher rec;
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

INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLine, testing::ValuesIn(kSplitCases), CaseName());

// Relative paths are resolved against the working directory, so a test that plants a program
// under one has to stand in a folder of its own, and leave it again whatever happens.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : fOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory()
    {
        std::error_code ignored;  // a destructor must not throw
        std::filesystem::current_path(fOld, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path fOld;
};

struct OpenCase {
    const char* name;
    const char* cmd;
    bool address;
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherOpen : public testing::TestWithParam<OpenCase> {};

// The real launcher, with stub programs in place of the desktop's opener.  A program is
// planted wherever Cmd, read as a program, would be found (the stub folder is both the working
// directory and first on PATH), so that an address taken for a path runs it.
TEST_P(LauncherOpen, AddressesGoToTheOpenerOthersRunAsPrograms)
{
    const auto& c = GetParam();
    StubPrograms stubs{"xdg-open", "planted"};
    const WorkingDirectory inStubs(stubs.dir());
    // An absolute path is taken below the stub folder, which the rows cannot know.
    const std::string cmd = c.cmd[0] == '/' ? stubs.dir().string() + c.cmd : c.cmd;
    const auto program = stubs.dir() / cmd;
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\nexec '" << (stubs.dir() / "planted").string() << "' \"$@\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    EXPECT_TRUE(kvWinExec(cmd, "", kv::SW_SHOW));
    // Only one of them is started, so once one has run the other never will.
    if (c.address) {
        EXPECT_EQ(stubs.argsOf("xdg-open"), cmd + "\n");
        EXPECT_FALSE(std::filesystem::exists(stubs.dir() / "planted.args"));
    } else {
        EXPECT_EQ(stubs.argsOf("planted"), "\n");
        EXPECT_FALSE(std::filesystem::exists(stubs.dir() / "xdg-open.args"));
    }
}

const OpenCase kOpenCases[] = {
    {"HelpAddress", "http://host/mwst_faq", true},
    {"UpperCaseScheme", "HTTPS://x", true},
    {"MailAddress", "mailto:a@b", true},
    {"FileAddress", "file:///tmp/x", true},
    {"EverySchemeCharacter", "a1+b-c.d:x", true},
    // There are no drive letters here: one letter before the colon is a scheme as any other.
    {"OneLetterScheme", "c:dir", true},
    {"AbsolutePath", "/prog", false},
    {"RelativePath", "./prog", false},
    {"NameOnPath", "prog", false},
    {"DigitFirst", "1http:", false},
    {"EmptyScheme", ":x", false},
    {"FolderBeforeScheme", "sub/http://x", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LauncherOpen, testing::ValuesIn(kOpenCases), CaseName());

TEST(LauncherSystem, StartsTheCommandLineWithoutAShell)
{
    StubPrograms stubs{"stubprog"};
    const auto marker = stubs.dir() / "injected";
    kvWinExec("stubprog", "'first arg' second \"third arg\" ; touch " + marker.string(), kv::SW_SHOW);
    EXPECT_EQ(stubs.argsOf("stubprog"), "first arg\nsecond\nthird arg\n;\ntouch\n" + marker.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// Replaces PATH, so that only what a test provides can be found, and puts it back after.
class SearchPath {
public:
    explicit SearchPath(const std::string& path)
    {
        const char* old = std::getenv("PATH");
        fOld = old ? old : "";
        setenv("PATH", path.c_str(), 1);
    }
    ~SearchPath() { setenv("PATH", fOld.c_str(), 1); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    std::string fOld;
};

// A function for kvWinExec's `ended`, and what it heard: it may be told after the test has
// given up waiting, so the promise goes with whoever holds it last.
struct OpenerReport {
    std::shared_ptr<std::promise<bool>> promise = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> told = promise->get_future().share();
    kv::OpenerEnded ended() const
    {
        return [promise = promise](bool succeeded) { promise->set_value(succeeded); };
    }
    // Waits for the opener to tell how it ended; false when it did not within ten seconds.
    bool arrived() const { return told.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
};

struct StartCase {
    const char* name;
    const char* stub;
    // Nothing but the stub folder on PATH, so that no program of this machine (a real
    // xdg-open) can stand in.  A stub that runs needs the system's tools behind it.
    bool onlyStubsOnPath;
    const char* cmd;
    const char* params;
    bool started;
    // The desktop's opener was started, and is watched until it ends.
    bool watched;
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherStart : public testing::TestWithParam<StartCase> {};

std::ptrdiff_t openDescriptors()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

std::ptrdiff_t threads()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

// Waits until no more than `count` threads of this process are left; false when they are not
// within ten seconds.
bool threadsDownTo(std::ptrdiff_t count)
{
    for (int i = 0; i < 10000 && threads() > count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threads() <= count;
}

TEST_P(LauncherStart, TellsWhetherAnythingWasStarted)
{
    const auto& c = GetParam();
    StubPrograms stubs{c.stub};
    std::optional<SearchPath> path;
    if (c.onlyStubsOnPath)
        path.emplace(stubs.dir().string());
    // The descriptors are counted while no thread but this one is under way: a thread that waits
    // for an opener (or for none, where none started) shares them, and a count taken beside it
    // is a moment of two threads.  An earlier test's may still be ending.
    ASSERT_TRUE(threadsDownTo(1)) << "a launcher's thread of before did not end";
    const auto descriptors = openDescriptors();
    const OpenerReport report;
    ASSERT_EQ(kvWinExec(c.cmd, c.params, kv::SW_SHOW, report.ended()), c.started);
    // A watched opener has been reaped by the time it tells how it ended.
    if (c.watched) {
        ASSERT_TRUE(report.arrived());
    }
    // The launcher's thread must end, and leave no descriptor open.
    ASSERT_TRUE(threadsDownTo(1)) << "the launcher's thread did not end";
    EXPECT_EQ(openDescriptors(), descriptors);
    // Neither a child left to reap nor one still running: a program went to init, an opener
    // was reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    if (c.started) {
        EXPECT_TRUE(stubs.argsOf(c.stub).has_value()) << "reported as started but never ran";
    }
}

const StartCase kStartCases[] = {
    {"NoOpenerForAnAddress", "stubprog", true, "http://x", "", false, false},
    {"NoOpenerForADocument", "stubprog", true, "notes.txt", "", false, false},
    {"OpenerForAnAddress", "xdg-open", false, "http://x", "", true, true},
    {"ProgramWithoutArguments", "stubprog", false, "stubprog", "", true, false},
    {"ProgramWithArguments", "stubprog", false, "stubprog", "x", true, false},
    {"MissingProgram", "xdg-open", false, "kv-no-such-program", "x", false, false},
    {"NotExecutable", "xdg-open", false, "/dev/null", "x", false, false},
    {"NoWords", "xdg-open", false, "", " ", false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LauncherStart, testing::ValuesIn(kStartCases), CaseName());

struct EndCase {
    const char* name;
    int exitStatus;
    bool succeeded;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherOpenerEnd : public testing::TestWithParam<EndCase> {};

TEST_P(LauncherOpenerEnd, TellsHowTheOpenerEnded)
{
    const auto& c = GetParam();
    StubPrograms stubs{{"xdg-open"}, c.exitStatus};
    const OpenerReport report;
    ASSERT_TRUE(kvWinExec("http://x", "", kv::SW_SHOW, report.ended()));
    ASSERT_TRUE(report.arrived());
    EXPECT_EQ(report.told.get(), c.succeeded);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the opener was not reaped";
}

// xdg-open's own statuses: 3 a required tool (a browser) is missing, 4 the action failed.
const EndCase kEndCases[] = {
    {"Opened", 0, true},
    {"NoBrowser", 3, false},
    {"ActionFailed", 4, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LauncherOpenerEnd, testing::ValuesIn(kEndCases), CaseName());

} // namespace
