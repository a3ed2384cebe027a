#include "pricelist/Files.h"

#include "pricelist/Sheet.h"
#include "pricelist/SheetKind.h"

#include "tools/SystemError.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::prices {

namespace {

std::string reason()
{
    return systemErrorText(errno);
}

// The named temporary file while it exists, for the signal handler.
char gTemporary[PATH_MAX + 32];
volatile std::sig_atomic_t gTemporaryExists = 0;
// What each signal did before prepareSignals(), done again after the file is removed.
struct sigaction gPrevious[NSIG];

void onSignal(int signal)
{
    if (gTemporaryExists)
        ::unlink(gTemporary);
    ::sigaction(signal, &gPrevious[signal], nullptr);
    ::raise(signal);
}

class FileSource : public ByteSource {
public:
    // `ahead`: bytes already taken from the file, read first.
    FileSource(int fd, std::string name, std::string ahead = {}) : fFd(fd), fName(std::move(name)), fAhead(std::move(ahead)) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        if (!fAhead.empty()) {
            const std::size_t n = fAhead.copy(buffer, size);
            fAhead.erase(0, n);
            return n;
        }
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
    std::string fAhead;
};

class FileSink : public ByteSink {
public:
    FileSink(int fd, std::string name) : fFd(fd), fName(std::move(name)) {}
    void write(std::string_view bytes) override
    {
        if (const int error = writeAll(fFd, bytes))
            throw Error("Schreiben in " + fName + " nicht möglich: " + systemErrorText(error));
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
// it; commit() puts it in place, and without that the destructor removes what is left of it.
class Target {
public:
    Target(const std::string& path, const struct stat& input, TemporaryFile temporary)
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
            // Replacing goes through the folder and would succeed for a file the user has made
            // read-only, as it would for root on any file: both are refused, as cp refuses them.
            if ((::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) || !(st.st_mode & S_IWUSR))
                throw Error("Die Ausgabedatei " + inQuotes(path) + " ist schreibgeschützt und wird nicht ersetzt.");
            // Through a symbolic link the file it names is replaced, not the link.
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved))
                real = resolved;
        }
        const std::size_t slash = real.rfind('/');
        fFolder = slash == std::string::npos ? "." : real.substr(0, slash + (slash == 0));
        fName = slash == std::string::npos ? real : real.substr(slash + 1);
        fFinal = real;
        fShownName = inQuotes(path);
        fMode = exists ? st.st_mode & 07777 : 0666 & ~currentUmask();
        if (fFolder.size() + fName.size() + 10 >= sizeof gTemporary)
            throw Error("Die Ausgabedatei " + fShownName + ": der Pfad ist zu lang.");
        if (temporary == TemporaryFile::Named || !openUnnamed())
            openNamed();
        fSink.emplace(fClose, fShownName);
    }

    ~Target()
    {
        if (fNamed) {
            gTemporaryExists = 0;
            ::unlink(gTemporary);
        }
        if (fClose >= 0)
            ::close(fClose);
    }

    ByteSink& sink() { return *fSink; }
    int fd() const { return fSink->fd(); }

    // Flushes the output to disk and puts a temporary file in the target's place.
    void commit()
    {
        if (fFinal.empty()) {
            if (fClose >= 0 && ::fsync(fClose) != 0 && errno != EINVAL && errno != EROFS)
                throw Error("Schreiben nicht möglich: " + reason());
            return;
        }
        if (::fchmod(fClose, fMode) != 0 || ::fsync(fClose) != 0)
            throw Error("Schreiben in " + fShownName + " nicht möglich: " + reason());
        if (fNamed) {
            const int fd = fClose;
            fClose = -1;
            if (::close(fd) != 0)
                throw Error("Schreiben in " + fShownName + " nicht möglich: " + reason());
            if (::rename(gTemporary, fFinal.c_str()) != 0)
                throw Error("Die Ausgabedatei " + fShownName + " lässt sich nicht ersetzen: " + reason());
            gTemporaryExists = 0;
            fNamed = false;
        } else {
            name();
        }
        // The new name on disk too, so that a power cut after the end finds the new file.  The
        // file is in place by now; a folder that cannot be flushed changes nothing about that.
        const int folder = ::open(fFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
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
        // Also standard output appended to the input (`>> liste.csv`).
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && sameFile(st, input))
            throw Error("Die Ausgabedatei ist dieselbe Datei wie die Eingabe.");
        fSink.emplace(fd, std::move(name));
    }

    [[noreturn]] void refuseTemporary() const
    {
        throw Error("Die Ausgabedatei " + fShownName + ": keine temporäre Datei in " + inQuotes(fFolder) + " möglich: " + reason());
    }

    // Calls `create` with fresh hidden names beside the target (".NAME.XXXXXX") in gTemporary
    // until one is not taken; `create` returns false with errno set where it fails.  Returns
    // false where it fails for another reason than a taken name.
    template <class Create>
    bool onFreshName(Create create)
    {
        static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = fFolder + "/." + fName + ".";
            for (int i = 0; i < 6; ++i)
                path += kLetters[random() % (sizeof kLetters - 1)];
            std::memcpy(gTemporary, path.c_str(), path.size() + 1);
            if (create(gTemporary))
                return true;
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // Opens a file without a name in the folder.  Returns false where the file system or the
    // kernel has none, or /proc, through which it gets its name, is not there.
    bool openUnnamed()
    {
        const int fd = ::open(fFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            return false;
        if (fd < 0)
            refuseTemporary();
        fClose = fd;
        fDescriptorPath = "/proc/self/fd/" + std::to_string(fd);
        if (::access(fDescriptorPath.c_str(), F_OK) == 0)
            return true;
        ::close(fd);
        fClose = -1;
        return false;
    }

    void openNamed()
    {
        gTemporaryExists = 0;
        const bool created = onFreshName([this](const char* path) {
            fClose = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fClose >= 0;
        });
        if (!created)
            refuseTemporary();
        gTemporaryExists = 1;
        fNamed = true;
    }

    // Gives the unnamed file the target's name.  linkat cannot replace a file: an existing
    // target is replaced by a fresh hidden name renamed over it at once, with the signals held
    // back in between, so that only SIGKILL or a power cut within those microseconds leaves the
    // hidden name.
    void name()
    {
        const auto link = [this](const char* path) {
            return ::linkat(AT_FDCWD, fDescriptorPath.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
        };
        if (link(fFinal.c_str()))
            return;
        if (errno != EEXIST)
            throw Error("Die Ausgabedatei " + fShownName + " lässt sich nicht anlegen: " + reason());
        sigset_t all;
        sigset_t before;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before);
        int error = 0;
        if (!onFreshName(link)) {
            error = errno;
        } else if (::rename(gTemporary, fFinal.c_str()) != 0) {
            error = errno;
            ::unlink(gTemporary);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (error != 0)
            throw Error("Die Ausgabedatei " + fShownName + " lässt sich nicht ersetzen: " + systemErrorText(error));
    }

    std::optional<FileSink> fSink;
    // For a regular file: where it goes, its folder and name, and how messages name it.
    std::string fFinal;
    std::string fFolder;
    std::string fName;
    std::string fShownName;
    // The unnamed file as linkat finds it.
    std::string fDescriptorPath;
    // Whether gTemporary names the file being written.
    bool fNamed = false;
    mode_t fMode = 0;
    int fClose = -1;
};

// Every signal that ends a process by default, apart from SIGKILL, which cannot be caught, and
// SIGXFSZ, which is ignored; the real-time signals come on top.
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

void removeNamedFileOn(int signal)
{
    // A second call must not take the handler for what was there before it.
    struct sigaction previous;
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN ||
        previous.sa_handler == onSignal)
        return;
    gPrevious[signal] = previous;
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void prepareSignals()
{
    // write() then fails with EFBIG, which the conversion reports.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal : kEndingSignals)
        removeNamedFileOn(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        removeNamedFileOn(signal);
}

namespace {

// The input file, open for reading until it goes: "-" is standard input, which stays open.
class InputFile {
public:
    explicit InputFile(const std::string& path)
        : fName(shownPath(path)),
          fFd(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fFd < 0)
            throw Error("Die Eingabe " + fName + " lässt sich nicht öffnen: " + reason());
        ::fstat(fFd, &stat);
        if (fFd != STDIN_FILENO)
            ::posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~InputFile()
    {
        if (fFd != STDIN_FILENO)
            ::close(fFd);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    FileSource source(std::string ahead = {}) const { return FileSource(fFd, fName, std::move(ahead)); }
    struct stat stat {};

private:
    std::string fName;
    int fFd;
};

class NullSink : public ByteSink {
public:
    void write(std::string_view) override {}
};

} // namespace

int unnamedTemporary()
{
    const char* folder = std::getenv("TMPDIR");
    int fd = ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && folder && *folder)
        fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error("Keine temporäre Datei möglich: " + reason());
    return fd;
}

namespace {

// Copies what is left of `from` (named `fromName` in messages) to `to`.
void copyRest(int from, const std::string& fromName, ByteSink& to)
{
    FileSource source(from, fromName);
    const auto block = std::make_unique_for_overwrite<char[]>(1 << 20);
    while (const std::size_t n = source.read(block.get(), 1 << 20))
        to.write({block.get(), n});
}

// Whether standard input holds a workbook, as its first bytes show.  A workbook is then copied
// to a temporary file that takes standard input's place: its container is read from its end,
// which a pipe cannot give.  A CSV list streams on; `ahead` gets the bytes looked at, to be
// read first.
bool workbookOnStandardInput(std::string& ahead)
{
    ahead.resize(kOleMagic.size());
    std::size_t got = 0;
    FileSource input(STDIN_FILENO, shownPath("-"));
    while (got < ahead.size())
        if (const std::size_t n = input.read(ahead.data() + got, ahead.size() - got); n > 0)
            got += n;
        else
            break;
    ahead.resize(got);
    if (!startsWorkbook(ahead))
        return false;
    const int fd = unnamedTemporary();
    try {
        FileSink spool(fd, "eine temporäre Datei");
        spool.write(ahead);
        copyRest(STDIN_FILENO, shownPath("-"), spool);
        if (::dup2(fd, STDIN_FILENO) < 0)
            throw Error("Die Standardeingabe lässt sich nicht umlenken: " + reason());
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    ahead.clear();
    return true;
}

// Whether `input` is a workbook, for the sheet code; throws Error where a CSV list is given a
// sheet.  On standard input, `ahead` is as workbookOnStandardInput() leaves it.
bool isWorkbook(const std::string& input, const Options& options, std::string& ahead)
{
    const bool workbook = input == "-" ? workbookOnStandardInput(ahead) : isSpreadsheetFile(input);
    if (!workbook && !options.sheet.empty())
        throw Error("--blatt gibt es nur für Arbeitsmappen; " + inQuotes(input) + " ist eine CSV-Liste.");
    return workbook;
}

} // namespace

Report convertFile(const std::string& inputPath, const std::string& outputPath, const Options& options,
                    const Hooks& hooks, TemporaryFile temporary)
{
    std::string ahead;
    if (isWorkbook(inputPath, options, ahead))
        return convertSheet(inputPath, outputPath, options, hooks);
    const InputFile input(inputPath);
    FileSource source = input.source(std::move(ahead));
    Target target(outputPath, input.stat, temporary);
    const Report s = convertList(source, target.sink(), options, hooks);
    // Without a result the temporary file goes, and the summary tells the front end why.
    if (hasResult(s, options))
        target.commit();
    return s;
}

Report checkFile(const std::string& inputPath, const Options& options, const Hooks& hooks)
{
    std::string ahead;
    if (isWorkbook(inputPath, options, ahead)) {
        Options checking = options;
        checking.checkOnly = true;
        return convertSheet(inputPath, {}, checking, hooks);
    }
    const InputFile input(inputPath);
    FileSource source = input.source(std::move(ahead));
    NullSink nothing;
    return convertList(source, nothing, options, hooks);
}

void writeFile(const std::string& path, std::string_view bytes, const std::string& inputPath)
{
    struct stat input {};
    if (inputPath != "-")
        ::stat(inputPath.c_str(), &input);
    Target target(path, input, TemporaryFile::Unnamed);
    target.sink().write(bytes);
    target.commit();
}

void replaceFile(const std::string& path, const std::string& inputPath, const std::function<bool(int fd)>& write)
{
    struct stat input {};
    ::stat(openedPath(inputPath).c_str(), &input);
    Target target(path, input, TemporaryFile::Unnamed);
    struct stat st {};
    if (::fstat(target.fd(), &st) == 0 && S_ISREG(st.st_mode) && ::lseek(target.fd(), 0, SEEK_CUR) == 0) {
        if (write(target.fd()))
            target.commit();
        return;
    }
    const int spool = unnamedTemporary();
    try {
        if (write(spool)) {
            if (::lseek(spool, 0, SEEK_SET) != 0)
                throw Error("Eine temporäre Datei lässt sich nicht lesen: " + reason());
            copyRest(spool, "eine temporäre Datei", target.sink());
            target.commit();
        }
    } catch (...) {
        ::close(spool);
        throw;
    }
    ::close(spool);
}

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string shownPath(const std::string& path)
{
    return path == "-" ? "(Standardeingabe)" : inQuotes(path);
}

std::string openedPath(const std::string& path)
{
    return path == "-" ? "/dev/stdin" : path;
}

bool hasResult(const Report& summary, const Options& options)
{
    return summary.converted > 0 || !options.converts();
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    const int found = path == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
    return found == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

} // namespace kv::prices
