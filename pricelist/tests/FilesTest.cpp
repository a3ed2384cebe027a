// Files written through both kinds of temporary file: the same bytes as the conversion in
// memory, the target's permissions kept, nothing put in place when no row was converted, a
// read-only target refused, and nothing left behind when a signal ends the conversion.

#include "pricelist/Files.h"
#include "pricelist/tests/Lists.h"
#include "testing/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace kv::prices;

Options priceIn(const char* column)
{
    Options o;
    o.priceColumns = {Column::parse(column)};
    return o;
}

// Enough rows for many blocks of reading and writing, with prices of every size.
std::string longList()
{
    std::string list = "Nr;Preis;Text\r\n";
    for (int i = 1; i <= 20000; ++i)
        list += std::to_string(i) + ";" + std::to_string(i * 37 % 100000) + "," + std::to_string(10 + i % 90) +
                ";\"Artikel " + std::to_string(i) + "\"\r\n";
    return list;
}

// A scratch folder of its own per test, removed with what is in it.
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kvfilestest.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        fFolder = pattern;
    }
    void TearDown() override
    {
        for (const std::string& name : listing())
            ::unlink(path(name).c_str());
        ::rmdir(fFolder.c_str());
    }

    std::string path(const std::string& name) const { return fFolder + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string read(const std::string& name) const
    {
        std::ostringstream bytes;
        bytes << std::ifstream(path(name), std::ios::binary).rdbuf();
        return bytes.str();
    }

    // Every name in the folder, the hidden ones too.
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        DIR* dir = ::opendir(fFolder.c_str());
        while (dir) {
            const dirent* entry = ::readdir(dir);
            if (!entry)
                break;
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        }
        if (dir)
            ::closedir(dir);
        return names;
    }

    std::string fFolder;
};

struct WriteCase {
    const char* name;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
    TemporaryFile temporary;
    // The permissions of a target that exists, 0 for a new one.
    mode_t existing;
};

class FilesWriteTest : public FilesTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(FilesWriteTest, WritesWhatTheConversionInMemoryGives)
{
    const std::string list = longList();
    write("in.csv", list);
    if (GetParam().existing) {
        write("out.csv", "old");
        ASSERT_EQ(::chmod(path("out.csv").c_str(), GetParam().existing), 0);
    }
    const Report s = convertFile(path("in.csv"), path("out.csv"), priceIn("Preis"), {}, GetParam().temporary);
    EXPECT_EQ(s.converted, 20000u);
    EXPECT_EQ(read("out.csv"), listtest::converted(list, priceIn("Preis")));
    EXPECT_EQ(listing(), (std::set<std::string>{"in.csv", "out.csv"}));
    struct stat st {};
    ASSERT_EQ(::stat(path("out.csv").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, GetParam().existing ? GetParam().existing : 0666 & ~mask);
}

TEST_P(FilesWriteTest, PutsNothingInPlaceWhenNoRowWasConverted)
{
    write("in.csv", "Nr;Preis\n1;auf Anfrage\n2;zwei Euro\n");
    if (GetParam().existing)
        write("out.csv", "old");
    const auto before = listing();
    const Report s = convertFile(path("in.csv"), path("out.csv"), priceIn("Preis"), {}, GetParam().temporary);
    EXPECT_EQ(s.converted, 0u);
    EXPECT_EQ(s.failed(), 2u);
    EXPECT_EQ(listing(), before);
    if (GetParam().existing) {
        EXPECT_EQ(read("out.csv"), "old");
    }
}

TEST_P(FilesWriteTest, CopiesWithoutAPriceColumn)
{
    const std::string list = "Nr;Preis\n1;auf Anfrage\n";
    write("in.csv", list);
    if (GetParam().existing)
        write("out.csv", "old");
    const Report s = convertFile(path("in.csv"), path("out.csv"), {}, {}, GetParam().temporary);
    EXPECT_EQ(s.converted, 0u);
    EXPECT_EQ(read("out.csv"), list);
}

const WriteCase kWriteCases[] = {
    {"UnnamedNew", TemporaryFile::Unnamed, 0},
    // linkat cannot replace a file: this one goes through a hidden name.
    {"UnnamedReplacing", TemporaryFile::Unnamed, 0640},
    {"NamedNew", TemporaryFile::Named, 0},
    {"NamedReplacing", TemporaryFile::Named, 0604},
};

INSTANTIATE_TEST_SUITE_P(Targets, FilesWriteTest, testing::ValuesIn(kWriteCases), CaseName());

TEST_F(FilesTest, RefusesATargetItsOwnerMayNotWrite)
{
    write("in.csv", "Nr;Preis\n1;9,99\n");
    write("out.csv", "old");
    // Refused for root too, whom the permissions would let write.
    ASSERT_EQ(::chmod(path("out.csv").c_str(), 0464), 0);
    try {
        convertFile(path("in.csv"), path("out.csv"), priceIn("Preis"), {});
        ADD_FAILURE() << "a read-only target was replaced";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Die Ausgabedatei " + inQuotes(path("out.csv")) + " ist schreibgeschützt und wird nicht ersetzt.");
    }
    EXPECT_EQ(read("out.csv"), "old");
    EXPECT_EQ(listing(), (std::set<std::string>{"in.csv", "out.csv"}));
}

// What the writer given to replaceFile() does after writing with a seek back, as a ZIP
// container's writer fills in a header, and whether a target exists before.
struct ReplaceCase {
    const char* name;
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
    enum class Ending { Result, NoResult, Throws } ending;
    bool existing;
};

class FilesReplaceTest : public FilesTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(FilesReplaceTest, PutsOnlyAResultInPlace)
{
    const ReplaceCase& c = GetParam();
    write("in.zip", "input");
    if (c.existing) {
        write("out.zip", "old");
        ASSERT_EQ(::chmod(path("out.zip").c_str(), 0640), 0);
    }
    const auto replace = [&] {
        replaceFile(path("out.zip"), path("in.zip"), [&](int fd) {
            EXPECT_EQ(::write(fd, "....-body", 9), 9);
            EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
            EXPECT_EQ(::write(fd, "HEAD", 4), 4);
            if (c.ending == ReplaceCase::Ending::Throws)
                throw Error("abgebrochen");
            return c.ending == ReplaceCase::Ending::Result;
        });
    };
    if (c.ending == ReplaceCase::Ending::Throws)
        EXPECT_THROW(replace(), Error);
    else
        replace();
    if (c.ending == ReplaceCase::Ending::Result) {
        EXPECT_EQ(read("out.zip"), "HEAD-body");
    } else if (c.existing) {
        EXPECT_EQ(read("out.zip"), "old");
    }
    const std::set<std::string> left =
        c.existing || c.ending == ReplaceCase::Ending::Result ? std::set<std::string>{"in.zip", "out.zip"} : std::set<std::string>{"in.zip"};
    EXPECT_EQ(listing(), left);
    struct stat st {};
    if (c.existing && ::stat(path("out.zip").c_str(), &st) == 0) {
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(read("in.zip"), "input");
}

const ReplaceCase kReplaceCases[] = {
    {"ResultNew", ReplaceCase::Ending::Result, false},
    {"ResultReplacing", ReplaceCase::Ending::Result, true},
    {"NoResultNew", ReplaceCase::Ending::NoResult, false},
    {"NoResultKeepsTheTarget", ReplaceCase::Ending::NoResult, true},
    {"ThrownNew", ReplaceCase::Ending::Throws, false},
    {"ThrownKeepsTheTarget", ReplaceCase::Ending::Throws, true},
};

INSTANTIATE_TEST_SUITE_P(Files, FilesReplaceTest, testing::ValuesIn(kReplaceCases), CaseName());

TEST_F(FilesTest, ReplaceRefusesTheInput)
{
    write("in.zip", "input");
    ASSERT_EQ(::link(path("in.zip").c_str(), path("zweitname.zip").c_str()), 0);
    for (const std::string& target : {path("in.zip"), path("zweitname.zip")}) {
        bool written = false;
        EXPECT_THROW(replaceFile(target, path("in.zip"), [&](int) { return written = true; }), Error) << target;
        EXPECT_FALSE(written) << target;
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"in.zip", "zweitname.zip"}));
    EXPECT_EQ(read("in.zip"), "input");
}

// A FIFO cannot seek back, as a container's writing does: it gets the bytes once they are
// complete, and nothing without a result.
TEST_F(FilesTest, ReplaceIntoAFifoGivesTheFinishedBytes)
{
    write("in.zip", "input");
    ASSERT_EQ(::mkfifo(path("rohr").c_str(), 0600), 0);
    for (const bool result : {true, false}) {
        std::string received;
        std::thread reader([&] { received = read("rohr"); });
        replaceFile(path("rohr"), path("in.zip"), [&](int fd) {
            EXPECT_EQ(::write(fd, "abc", 3), 3);
            EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
            EXPECT_EQ(::write(fd, "X", 1), 1);
            return result;
        });
        reader.join();
        EXPECT_EQ(received, result ? "Xbc" : "") << result;
    }
}

// A conversion in a child process from a FIFO the test feeds, to be ended by a signal.
class FilesConversionChild : public FilesTest {
protected:
    // Starts the child, which ignores `ignored` (0: none) before prepareSignals(), as under
    // nohup, and exits 0 once its conversion has succeeded.
    void start(TemporaryFile temporary, int ignored = 0)
    {
        fFifo = path("in.fifo");
        ASSERT_EQ(::mkfifo(fFifo.c_str(), 0600), 0);
        fChild = ::fork();
        ASSERT_GE(fChild, 0);
        if (fChild == 0) {
            const struct rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGPIPE, fPreviousPipe);
            if (ignored)
                std::signal(ignored, SIG_IGN);
            prepareSignals();
            try {
                convertFile(fFifo, path("out.csv"), priceIn("Preis"), {}, temporary);
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
    }

    // Feeds rows until 256 KiB of the conversion have reached its file.  Returns the rows fed.
    int feedUntilUnderWay()
    {
        fIn = ::open(fFifo.c_str(), O_WRONLY);
        EXPECT_GE(fIn, 0);
        const std::string header = "Nr;Preis\n";
        EXPECT_EQ(::write(fIn, header.data(), header.size()), static_cast<ssize_t>(header.size()));
        std::string rows;
        for (int i = 0; i < 8192; ++i)
            rows += "1;9,99\n";
        // A conversion that never writes its file is given up after about 56 MiB.
        int blocks = 0;
        for (; blocks < 1000 && written() < 256 * 1024; ++blocks)
            EXPECT_EQ(::write(fIn, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
        EXPECT_GE(written(), 256u * 1024) << "the conversion wrote no file";
        return blocks * 8192;
    }

    // Sends `signal`, ends the input and returns how the child ended.
    int finish(int signal)
    {
        ::kill(fChild, signal);
        ::close(fIn);
        int status = 0;
        EXPECT_EQ(::waitpid(fChild, &status, 0), fChild);
        return status;
    }

    void TearDown() override
    {
        std::signal(SIGPIPE, fPreviousPipe);
        FilesTest::TearDown();
    }

    std::string fFifo;
    pid_t fChild = -1;
    int fIn = -1;
    // The child may end while rows are still being written to it.
    void (*fPreviousPipe)(int) = std::signal(SIGPIPE, SIG_IGN);

private:
    // The bytes the child has written to a regular file of the folder: through /proc, which
    // names the unnamed file too ("/folder/#123 (deleted)").
    std::uint64_t written() const
    {
        const std::string fds = "/proc/" + std::to_string(fChild) + "/fd";
        std::uint64_t bytes = 0;
        DIR* dir = ::opendir(fds.c_str());
        while (dir) {
            const dirent* entry = ::readdir(dir);
            if (!entry)
                break;
            char target[PATH_MAX];
            const std::string link = fds + "/" + entry->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            struct stat st {};
            if (n > 0 && std::string(target, n).rfind(fFolder + "/", 0) == 0 && ::stat(link.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode))
                bytes += st.st_size;
        }
        if (dir)
            ::closedir(dir);
        return bytes;
    }
};

TEST_F(FilesConversionChild, AnIgnoredSignalStaysIgnored)
{
    start(TemporaryFile::Named, SIGHUP);
    const int rows = feedUntilUnderWay();
    const int status = finish(SIGHUP);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string out = read("out.csv");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), rows + 1);
}

struct SignalCase {
    const char* name;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
    TemporaryFile temporary;
    int signal;
};

class FilesSignalTest : public FilesConversionChild, public testing::WithParamInterface<SignalCase> {};

TEST_P(FilesSignalTest, LeavesNothingBehind)
{
    start(GetParam().temporary);
    feedUntilUnderWay();
    const int status = finish(GetParam().signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << "status " << status;
    EXPECT_EQ(listing(), std::set<std::string>{"in.fifo"});
}

const SignalCase kSignalCases[] = {
    // The unnamed file goes with the process, whatever ends it.
    {"UnnamedKill", TemporaryFile::Unnamed, SIGKILL},
    {"UnnamedQuit", TemporaryFile::Unnamed, SIGQUIT},
    {"UnnamedUser1", TemporaryFile::Unnamed, SIGUSR1},
    {"UnnamedHangUp", TemporaryFile::Unnamed, SIGHUP},
    // The named one is removed by the handlers, which then end the process as the signal would.
    {"NamedInterrupt", TemporaryFile::Named, SIGINT},
    {"NamedTerminate", TemporaryFile::Named, SIGTERM},
    {"NamedQuit", TemporaryFile::Named, SIGQUIT},
    {"NamedUser1", TemporaryFile::Named, SIGUSR1},
    {"NamedUser2", TemporaryFile::Named, SIGUSR2},
    {"NamedHangUp", TemporaryFile::Named, SIGHUP},
    {"NamedPipe", TemporaryFile::Named, SIGPIPE},
    {"NamedAlarm", TemporaryFile::Named, SIGALRM},
    {"NamedCpuLimit", TemporaryFile::Named, SIGXCPU},
    {"NamedProfiling", TemporaryFile::Named, SIGPROF},
};

INSTANTIATE_TEST_SUITE_P(Signals, FilesSignalTest, testing::ValuesIn(kSignalCases), CaseName());

} // namespace
