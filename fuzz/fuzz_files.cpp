// Any bytes as a price list file, converted to a file through the unnamed temporary file and
// through the named one it falls back to: both must give the conversion in memory byte for
// byte, or both refuse the list; a list of which no row was converted puts no file in place
// and leaves a target that existed as it was; and no temporary file is ever left in the folder.

#include "fuzz/Check.h"

#include "pricelist/Files.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace fuzzref;
using namespace kv::prices;

namespace {

// One scratch folder for the whole run, removed at its end; plain characters, which outlive
// the exit handler that removes it.
char gFolder[] = "/tmp/fuzz_files.XXXXXX";
constexpr const char* kNames[] = {"in.csv", "unnamed.csv", "named.csv"};

void removeFolder()
{
    for (const char* name : kNames)
        ::unlink((std::string(gFolder) + "/" + name).c_str());
    ::rmdir(gFolder);
}

const char* folder()
{
    static const bool made = [] {
        if (!::mkdtemp(gFolder))
            fail("no scratch folder");
        std::atexit(removeFolder);
        return true;
    }();
    return made ? gFolder : nullptr;
}

std::string path(const char* name)
{
    return std::string(folder()) + "/" + name;
}

std::set<std::string> listing()
{
    std::set<std::string> names;
    DIR* dir = ::opendir(folder());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.insert(entry->d_name);
    if (dir)
        ::closedir(dir);
    return names;
}

void write(const char* name, std::string_view bytes)
{
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
}

// The file's bytes, none where it does not exist.
std::optional<std::string> read(const char* name)
{
    std::ifstream in(path(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The summary of converting in.csv to `name`, none where the list was refused.
std::optional<Report> convertTo(const char* name, const Options& options, TemporaryFile temporary)
{
    try {
        return convertFile(path("in.csv"), path(name), options, {}, temporary);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    Options options;
    if (size % 4 != 0)
        options.priceColumns = {Column::parse("1")};
    // Half the time a target exists already, which the unnamed file reaches through a hidden name.
    const bool replacing = size % 2 == 0;
    const std::string old = "alt";

    std::optional<std::string> expected;
    {
        MemorySource source(list);
        MemorySink sink;
        try {
            const Report s = convertList(source, sink, options);
            if (s.converted > 0 || !options.converts())
                expected = sink.bytes;
        } catch (const Error&) {
        }
    }

    write("in.csv", list);
    std::optional<std::string> written[2];
    const char* names[2] = {"unnamed.csv", "named.csv"};
    const TemporaryFile kinds[2] = {TemporaryFile::Unnamed, TemporaryFile::Named};
    for (int i = 0; i < 2; ++i) {
        if (replacing)
            write(names[i], old);
        convertTo(names[i], options, kinds[i]);
        written[i] = read(names[i]);
        const std::set<std::string> want = written[i] ? std::set<std::string>{"in.csv", names[i]}
                                                      : std::set<std::string>{"in.csv"};
        if (listing() != want)
            fail(std::string(names[i]) + ": the folder holds more than the list and its conversion");
        ::unlink(path(names[i]).c_str());
    }
    if (written[0] != written[1])
        fail("the unnamed and the named temporary file wrote different files");
    const std::optional<std::string> want = expected ? expected : replacing ? std::optional(old) : std::nullopt;
    if (written[0] != want)
        fail("a file of " + (written[0] ? escaped(*written[0]) : "nothing") + " where the conversion in memory gives " +
             (want ? escaped(*want) : "nothing"));
    return 0;
}
