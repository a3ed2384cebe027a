#pragma once

// A launcher for tests, plain C++: while it lives it hands every request on to the system's
// launcher, and counts the openers that have told how they ended, so that a test can wait for
// that instead of for time.  The launcher before it is back once it ends.

#include "tools/kvWinExec.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class WatchedLauncher : public kv::Launcher {
public:
    bool openWithDesktop(const std::string& target, const kv::OpenerEnded& ended) override
    {
        // The opener may end after the test: the count goes with whoever holds it last.
        return kv::systemLauncher().openWithDesktop(target, [ended, told = fTold](bool succeeded) {
            if (ended)
                ended(succeeded);
            ++*told;
        });
    }
    bool startProgram(const std::vector<std::string>& argv) override
    {
        return kv::systemLauncher().startProgram(argv);
    }

    // How many openers have told how they ended, each after the caller's own `ended` ran.
    int openersEnded() const { return *fTold; }

private:
    std::shared_ptr<std::atomic<int>> fTold = std::make_shared<std::atomic<int>>(0);
    // Last, so that the launcher is taken out before its count goes.
    kv::ScopedLauncher fInstalled{*this};
};
