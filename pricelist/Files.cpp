#include "pricelist/Files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::prices {

namespace {

std::string reason()
{
    return std::strerror(errno);
}

// The path of the temporary file while it exists, for the signal handler.
char gTemporary[PATH_MAX + 32];
volatile std::sig_atomic_t gTemporaryExists = 0;

void onSignal(int signal)
{
    if (gTemporaryExists)
        unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class FileSource : public ByteSource {
public:
    FileSource(int fd, std::string name) : fFd(fd), fName(std::move(name)) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        while (true) {
            const ssize_t n = ::read(fFd, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw Error("Die Eingabe " + fName + " lässt sich nicht lesen: " + reason());
        }
    }

private:
    int fFd;
    std::string fName;
};

class FileSink : public ByteSink {
public:
    FileSink(int fd, std::string name) : fFd(fd), fName(std::move(name)) {}
    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fFd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Error("Schreiben in " + fName + " nicht möglich: " + (n < 0 ? reason() : "nichts geschrieben"));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    int fd() const { return fFd; }

private:
    int fFd;
    std::string fName;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the output goes.  A regular file (or a new one) is written to a temporary file beside
// it; commit() puts it in place, and without that the destructor removes it.
class Target {
public:
    Target(const std::string& path, const struct stat& input)
    {
        if (path == "-") {
            open(STDOUT_FILENO, "die Standardausgabe", input);
            return;
        }
        std::string real = path;
        struct stat st;
        const bool exists = ::stat(path.c_str(), &st) == 0;
        if (exists && sameFile(st, input))
            throw Error("Die Ausgabedatei " + inQuotes(path) + " ist dieselbe Datei wie die Eingabe.");
        if (exists && !S_ISREG(st.st_mode)) {
            // A device or a FIFO has no folder to write beside it; it is written directly.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                throw Error("Die Ausgabedatei " + inQuotes(path) + " lässt sich nicht öffnen: " + reason());
            fClose = fd;
            open(fd, inQuotes(path), input);
            return;
        }
        if (exists) {
            // Through a symbolic link the file it names is replaced, not the link.
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved))
                real = resolved;
        }
        const std::size_t slash = real.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : real.substr(0, slash + (slash == 0));
        const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
        const std::string pattern = folder + "/." + name + ".XXXXXX";
        if (pattern.size() >= sizeof gTemporary)
            throw Error("Die Ausgabedatei " + inQuotes(path) + ": der Pfad ist zu lang.");
        std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
        const int fd = ::mkostemp(gTemporary, O_CLOEXEC);
        if (fd < 0)
            throw Error("Die Ausgabedatei " + inQuotes(path) + ": keine temporäre Datei in " + inQuotes(folder) + " möglich: " + reason());
        gTemporaryExists = 1;
        fTemporary = gTemporary;
        fClose = fd;
        fFinal = real;
        fMode = exists ? st.st_mode & 07777 : 0666 & ~currentUmask();
        fSink.emplace(fd, inQuotes(path));
    }

    ~Target()
    {
        if (!fTemporary.empty()) {
            gTemporaryExists = 0;
            ::unlink(fTemporary.c_str());
        }
        if (fClose >= 0)
            ::close(fClose);
    }

    ByteSink& sink() { return *fSink; }

    // Flushes the output to disk and, for a temporary file, renames it over the target.
    void commit()
    {
        if (fTemporary.empty()) {
            if (fClose >= 0 && ::fsync(fClose) != 0 && errno != EINVAL && errno != EROFS)
                throw Error("Schreiben nicht möglich: " + reason());
            return;
        }
        if (::fchmod(fClose, fMode) != 0 || ::fsync(fClose) != 0)
            throw Error("Schreiben in " + inQuotes(fFinal) + " nicht möglich: " + reason());
        const int fd = fClose;
        fClose = -1;
        if (::close(fd) != 0)
            throw Error("Schreiben in " + inQuotes(fFinal) + " nicht möglich: " + reason());
        if (::rename(fTemporary.c_str(), fFinal.c_str()) != 0)
            throw Error("Die Ausgabedatei " + inQuotes(fFinal) + " lässt sich nicht ersetzen: " + reason());
        gTemporaryExists = 0;
        fTemporary.clear();
    }

private:
    static mode_t currentUmask()
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    void open(int fd, std::string name, const struct stat& input)
    {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && sameFile(st, input))
            throw Error("Die Ausgabedatei ist dieselbe Datei wie die Eingabe.");
        fSink.emplace(fd, std::move(name));
    }

    std::optional<FileSink> fSink;
    std::string fTemporary;
    std::string fFinal;
    mode_t fMode = 0;
    int fClose = -1;
};

} // namespace

void removeTemporaryFileOnSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, onSignal);
}

Report convertFile(const std::string& inputPath, const std::string& outputPath, const Options& options,
                    const Hooks& hooks)
{
    const bool fromStdin = inputPath == "-";
    const std::string inputName = fromStdin ? "(Standardeingabe)" : inQuotes(inputPath);
    const int in = fromStdin ? STDIN_FILENO : ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw Error("Die Eingabe " + inputName + " lässt sich nicht öffnen: " + reason());
    // Closed however the conversion ends; standard input stays open.
    const std::unique_ptr<const int, void (*)(const int*)> closeInput(&in, [](const int* fd) {
        if (*fd != STDIN_FILENO)
            ::close(*fd);
    });
    struct stat input {};
    ::fstat(in, &input);
    if (!fromStdin)
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    FileSource source(in, inputName);
    Target target(outputPath, input);
    const Report s = convertList(source, target.sink(), options, hooks);
    target.commit();
    return s;
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    const int found = path == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
    return found == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

} // namespace kv::prices
