#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The show command the calling code passes for a normal window.
inline constexpr int SW_SHOW = 5;

// How kvWinExec reaches the system.  Tests put a recording one in place so that nothing is
// started for real.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens a web address or a document with the desktop's default handler.
    virtual void openWithDesktop(const std::string& target) = 0;
    // Starts argv[0] (looked up on PATH) with the other arguments, detached from this
    // process, without a shell in between.
    virtual void startProgram(const std::vector<std::string>& argv) = 0;
};

// The launcher kvWinExec uses; nullptr puts back the system's.
void setLauncher(Launcher* launcher);

// Starts a program or opens an address, without waiting and without reporting the result.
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
// Throws kv::Exception("kvWinExec -> Länge größer 1000") when that line is longer than
// 1000 characters.  CmdShow has no meaning for X11 and Wayland programs and is not used.
void kvWinExec(const std::string& Cmd, const std::string& Params, int CmdShow);

// The words of a command line by the shell's rules for blanks, quotes and backslashes.
std::vector<std::string> splitCommandLine(std::string_view line);

} // namespace kv
