#pragma once

// A launcher for tests, plain C++: while it lives it stands in for the system's, starts
// nothing and records what kvWinExec asks of it.  Each request says it started, or throws
// `failure` where one is set.  The launcher before it is back once it ends.

#include "tools/kvWinExec.h"

#include <exception>
#include <string>
#include <vector>

class RecordingLauncher : public kv::Launcher {
public:
    bool openWithDesktop(const std::string& target) override
    {
        opened.push_back(target);
        return answer();
    }
    bool startProgram(const std::vector<std::string>& argv) override
    {
        started.push_back(argv);
        return answer();
    }

    std::exception_ptr failure;
    std::vector<std::string> opened;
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
