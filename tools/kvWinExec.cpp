#include "tools/kvWinExec.h"

#include "tools/Exceptions.h"
#include "tools/TextRoutines.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr std::size_t kMaxCommandLine = 1000;

// Characters as the original counted them: UTF-16 code units.
std::size_t utf16Length(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            ++n;  // a code point starts here
        if (c >= 0xF0)
            ++n;  // beyond the basic plane: a surrogate pair
    }
    return n;
}

bool isExecutableFile(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// A scheme as RFC 3986 spells it, followed by its ":".  Characters are compared by hand: the
// <cctype> tests follow the locale, the grammar does not.
bool beginsWithUrlScheme(std::string_view cmd)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto schemeChar = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; };
    if (cmd.empty() || !letter(cmd[0]))
        return false;
    std::size_t i = 1;
    while (i < cmd.size() && schemeChar(cmd[i]))
        ++i;
    return i < cmd.size() && cmd[i] == ':';
}

// A program the shell's "open" would start rather than hand to a viewer.  An address is never
// one, though "http://host/x" also reads as the relative path "http:/host/x".
bool isProgram(const std::string& cmd)
{
    if (cmd.empty() || beginsWithUrlScheme(cmd))
        return false;
    if (cmd.find('/') != std::string::npos)
        return isExecutableFile(cmd);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const auto cut = dirs.find(':');
        const std::string_view dir = dirs.substr(0, cut);
        // An empty entry is the working directory.
        if (isExecutableFile(std::filesystem::path(dir.empty() ? "." : dir) / cmd))
            return true;
        dirs = cut == std::string_view::npos ? std::string_view{} : dirs.substr(cut + 1);
    }
    return false;
}

// Called between fork and exec, so async-signal-safe.  The few bytes go through a pipe at once.
void reportErrno(int fd, int error)
{
    while (write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// Starts argv[0] (looked up on PATH) with the other arguments in a session of its own, so that
// what is meant for this program's terminal (Ctrl+C, a hang-up) does not reach it.  An orphan
// is forked twice, so that it belongs to init at once and leaves no zombie here; any other
// program stays this process's child, for the caller to reap.  Returns the process id this
// process forked (for an orphan one that has already been reaped), or -1 when the program
// could not be started (argv empty, no such program, not executable), with nothing to reap.
pid_t spawn(const std::vector<std::string>& argv, bool orphan)
{
    if (argv.empty())
        return -1;
    // Everything the children need is made before forking: a forked child of a threaded
    // process may only make async-signal-safe calls.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program is not waited for, yet whether it could be started at all is told by this
    // pipe: a successful exec closes the writing end (close-on-exec), a failed one writes its
    // errno first, so reading meets the end at once exactly when it started.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (orphan) {
            const pid_t grandchild = fork();
            if (grandchild != 0) {
                if (grandchild < 0)
                    reportErrno(report[1], errno);
                _exit(0);
            }
        }
        execvp(args[0], args.data());
        reportErrno(report[1], errno);
        _exit(127);
    }
    close(report[1]);
    bool started = false;
    if (child > 0) {
        int error;
        ssize_t got;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        started = got == 0;
        // The first child of an orphan ends at once; a program that could not start has ended.
        if (orphan || !started)
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    close(report[0]);
    return started ? child : -1;
}

class SystemLauncher : public Launcher {
public:
    bool openWithDesktop(const std::string& target, const OpenerEnded& ended) override
    {
        if (isProgram(target))
            return startProgram({target});
        // The opener starts, and may still fail: xdg-open exits 3 where it finds no browser.
        // So it stays a child of this process, and a thread of its own waits for its exit
        // status, which neither holds up the caller nor ties the opener, or a browser it waits
        // on, to this process: should this one end first, init takes the opener over.  The
        // thread is there before the opener, so that no opener can be left without one to
        // reap it.
        std::promise<pid_t> opener;
        std::thread([started = opener.get_future(), ended]() mutable {
            pid_t child = -1;
            try {
                child = started.get();
            } catch (const std::future_error&) {
                return;  // spawn threw: nothing was started
            }
            if (child < 0)
                return;
            int status = 0;
            pid_t reaped;
            while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
            }
            // Reaped by someone else, its end is unknown: not a success to rely on.
            if (ended)
                ended(reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }).detach();
        const pid_t child = spawn({"xdg-open", target}, false);
        opener.set_value(child);
        return child > 0;
    }

    bool startProgram(const std::vector<std::string>& argv) override { return spawn(argv, true) > 0; }
};

Launcher* currentLauncher = nullptr;

Launcher& launcher()
{
    return currentLauncher ? *currentLauncher : systemLauncher();
}

} // namespace

Launcher& systemLauncher()
{
    static SystemLauncher system;
    return system;
}

Launcher* setLauncher(Launcher* l)
{
    return std::exchange(currentLauncher, l);
}

bool kvWinExec(const std::string& Cmd, const std::string& Params, int /*CmdShow*/, const OpenerEnded& ended)
{
    const std::string line = Cmd + PrefixIfNotEmpty(" ", Params);
    if (utf16Length(line) > kMaxCommandLine)
        throw Exception("kvWinExec -> Länge größer 1000");
    if (Params.empty())
        return launcher().openWithDesktop(Cmd, ended);
    return launcher().startProgram(splitCommandLine(line));
}

std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == '\'') {
            const auto end = line.find('\'', i + 1);
            word += line.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
            i = end == std::string_view::npos ? line.size() : end;
        } else if (c == '"') {
            // Within double quotes a backslash only escapes what the shell would expand.
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos)
                    ++i;
                word += line[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

} // namespace kv
