#pragma once

// Stand-ins for the programs a launcher starts: scripts in a temporary folder put first on
// PATH, each writing its arguments, one per line, to NAME.args in that folder, then exiting
// with the status given (0 unless told), as an opener that finds no browser exits 3.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

class StubPrograms {
public:
    explicit StubPrograms(std::initializer_list<const char*> names, int exitStatus = 0)
    {
        char pattern[] = "/tmp/kvstubs-XXXXXX";
        fDir = mkdtemp(pattern);
        for (const char* name : names) {
            const auto script = fDir / name;
            std::ofstream(script) << "#!/bin/sh\n"
                                     "out=\"$(dirname \"$0\")/$(basename \"$0\").args\"\n"
                                     "printf '%s\\n' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n"
                                     "exit "
                                  << exitStatus << "\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        fOldPath = path ? path : "";
        setenv("PATH", (fDir.string() + ":" + fOldPath).c_str(), 1);
    }

    ~StubPrograms()
    {
        setenv("PATH", fOldPath.c_str(), 1);
        std::filesystem::remove_all(fDir);
    }

    StubPrograms(const StubPrograms&) = delete;
    StubPrograms& operator=(const StubPrograms&) = delete;

    const std::filesystem::path& dir() const { return fDir; }

    // The arguments the stub was started with, once it has run (the launcher does not wait).
    std::optional<std::string> argsOf(const char* name) const
    {
        const auto file = fDir / (std::string(name) + ".args");
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(file)) {
                std::stringstream s;
                s << std::ifstream(file).rdbuf();
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    std::filesystem::path fDir;
    std::string fOldPath;
};
