#pragma once

// A launcher for tests, plain C++: while it lives it stands in for the system's, starts
// nothing and records what kvWinExec asks of it.  Each request says it started, or throws
// `failure` where one is set.  An opener it "started" ends when the test says so
// (endOpener).  The launcher before it is back once it ends.

#include "tools/kvWinExec.h"

#include <exception>
#include <string>
#include <thread>
#include <vector>

class RecordingLauncher : public kv::Launcher {
public:
    bool openWithDesktop(const std::string& target, const kv::OpenerEnded& ended) override
    {
        opened.push_back(target);
        const bool started = answer();
        openerEnded.push_back(ended);
        return started;
    }
    bool startProgram(const std::vector<std::string>& argv) override
    {
        started.push_back(argv);
        return answer();
    }

    // Tells the caller of the last open how its opener ended, from a thread other than the
    // test's, as the system's launcher tells it.
    void endOpener(bool succeeded) const
    {
        if (const kv::OpenerEnded& ended = openerEnded.back())
            std::thread(ended, succeeded).join();
    }

    std::exception_ptr failure;
    std::vector<std::string> opened;
    // What each open was to tell once its opener had ended.
    std::vector<kv::OpenerEnded> openerEnded;
    std::vector<std::vector<std::string>> started;

private:
    bool answer() const
    {
        if (failure)
            std::rethrow_exception(failure);
        return true;
    }

    // Last, so that the launcher is taken out before its records go.
    kv::ScopedLauncher fInstalled{*this};
};
