#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The show command the calling code passes for a normal window.
inline constexpr int SW_SHOW = 5;

// Hears how the desktop's opener ended: true when it exited with status 0, false when it
// failed (another status, or ended by a signal).  It is called on a thread of the launcher's,
// not on the caller's.
using OpenerEnded = std::function<void(bool succeeded)>;

// How kvWinExec reaches the system.  Tests put a recording one in place so that nothing is
// started for real.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens a web address or a document with the desktop's default handler.  True when the
    // handler, or a program target itself, could be started.  Neither is waited for, but the
    // handler is watched: once it has ended, `ended` (where not empty) hears how, exactly
    // once.  It hears nothing when false is returned, nor for a program target, which is
    // started as startProgram starts it.
    virtual bool openWithDesktop(const std::string& target, const OpenerEnded& ended) = 0;
    // Starts argv[0] (looked up on PATH) with the other arguments, detached from this
    // process, without a shell in between.  True when the program could be started, false
    // when it could not (argv empty, no such program, not executable); it is not waited for.
    virtual bool startProgram(const std::vector<std::string>& argv) = 0;
};

// The launcher that reaches the system, for one that stands in front of it (a test's that
// watches what the system's does).
Launcher& systemLauncher();

// Makes kvWinExec use `launcher` (nullptr: the system's) and returns the one it used until
// now, nullptr for the system's.
Launcher* setLauncher(Launcher* launcher);

// Puts a launcher in place for as long as it lives, and the one before it back at its end.
// Scopes must end in the reverse order of their start, as nested ones do.
class ScopedLauncher {
public:
    explicit ScopedLauncher(Launcher& launcher) : fPrevious(setLauncher(&launcher)) {}
    ~ScopedLauncher() { setLauncher(fPrevious); }
    ScopedLauncher(const ScopedLauncher&) = delete;
    ScopedLauncher& operator=(const ScopedLauncher&) = delete;

private:
    Launcher* fPrevious;
};

// Starts a program or opens an address, without waiting for it.  Returns true when the
// program or the desktop's opener was started, false when nothing could be started (no such
// program, no opener installed), so that the caller can tell the user.  How a program fares
// afterwards is not known; how the opener ended is told to `ended`, as
// Launcher::openWithDesktop tells it, so that a caller can tell the user about an opener that
// started but could not open the address (no browser).
// With Params empty, Cmd is opened the way the desktop opens it.  A Cmd that begins with a
// URL scheme (a letter, then letters, digits, "+", "-" or "." up to a ":", as in "http:",
// "mailto:", "file:") always goes to the default handler, even where a file of that name could
// be run, so that an address never starts a program planted under a look-alike path.  That
// takes in one-letter schemes such as "c:dir", as there are no drive letters here.  Any other
// Cmd that names a program (a path or a name on PATH that can be run) is started, anything
// else (a document) goes to the default handler.  Otherwise the line Cmd + " " + Params is
// split into words as a shell splits them (blanks separate, quotes and backslashes group,
// nothing is expanded) and the program of the first word is started with the others as its
// arguments.
// Throws kv::Exception("kvWinExec -> Länge größer 1000"), and starts nothing, when that line
// is longer than 1000 characters.  CmdShow has no meaning for X11 and Wayland programs and is
// not used.
bool kvWinExec(const std::string& Cmd, const std::string& Params, int CmdShow, const OpenerEnded& ended = {});

// The words of a command line by the shell's rules for blanks, quotes and backslashes.
std::vector<std::string> splitCommandLine(std::string_view line);

} // namespace kv
