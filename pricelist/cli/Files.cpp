/*
 * Converts one price list between file descriptors and lets a regular output file appear only when
 * it is complete. Bytes come in through a source and leave through a sink; the target decides
 * whether that sink leads to standard output, a device or a temporary file. Its commit, called
 * after the conversion has ended without an exception, renames the temporary file into place. The
 * temporary path is held twice: in the target for ordinary cleanup, and in a global buffer with a
 * flag for the signal handler.
 */
#include "pricelist/cli/Files.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kv::prices;

std::string reason()
{
    return std::strerror(errno);
}

// The path of the temporary file while it exists, for the signal handler.
char gTemporary[PATH_MAX + 32];
// Set once gTemporary holds the finished name, and cleared after the rename or just before the
// removal. The type is one that a handler may read at any moment.
volatile std::sig_atomic_t gTemporaryExists = 0;

// Raising the signal again with its default action lets the parent process see a program ended by
// that signal, not an ordinary exit. The name is a plain array, so nothing is allocated inside the
// handler.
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
    // Returns 0 at the end of the input and otherwise the bytes read, which may be fewer than
    // `size`, as from a pipe. A read that a signal interrupted is tried again.
    std::size_t read(char* buffer, std::size_t size) override
    {
        while (true) {
            const ssize_t n = ::read(fFd, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw Error("EINGABE " + fName + " lässt sich nicht lesen: " + reason());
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
        // The system may take only a part: if 5000 of 8192 bytes are written, the next round
        // offers the remaining 3192.
        while (!bytes.empty()) {
            const ssize_t n = ::write(fFd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            // A result of 0 counts as an error too, or the loop could turn forever; errno says
            // nothing then, hence the text of its own.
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

// Device and inode together identify a file, so a hard link or another spelling of the path is
// recognised as well.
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
            // fClose stays -1 here, so standard output is neither closed by the destructor nor
            // flushed to disk by commit().
            open(STDOUT_FILENO, "die Standardausgabe", input);
            return;
        }
        std::string real = path;
        struct stat st;
        const bool exists = ::stat(path.c_str(), &st) == 0;
        // Otherwise commit() would replace the very list that was read.
        if (exists && sameFile(st, input))
            throw Error("AUSGABE " + inQuotes(path) + " ist dieselbe Datei wie EINGABE.");
        if (exists && !S_ISREG(st.st_mode)) {
            // A device or a FIFO has no folder to write beside it; it is written directly.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                throw Error("AUSGABE " + inQuotes(path) + " lässt sich nicht öffnen: " + reason());
            fClose = fd;
            open(fd, inQuotes(path), input);
            return;
        }
        if (exists) {
            // Through a symbolic link the file it names is replaced, not the link.
            char resolved[PATH_MAX];
            // Where the path cannot be resolved, it is used as it was given.
            if (::realpath(path.c_str(), resolved))
                real = resolved;
        }
        const std::size_t slash = real.rfind('/');
        // "liste/neu.csv" gives the folder "liste", "neu.csv" gives ".", and "/neu.csv" keeps its
        // slash as the folder "/". The temporary file must lie in the target's folder because
        // rename() cannot move a file to another file system.
        const std::string folder = slash == std::string::npos ? "." : real.substr(0, slash + (slash == 0));
        const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
        const std::string pattern = folder + "/." + name + ".XXXXXX";
        // Equal size is already too long: the terminating null needs a byte as well.
        if (pattern.size() >= sizeof gTemporary)
            throw Error("AUSGABE " + inQuotes(path) + ": der Pfad ist zu lang.");
        std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
        // mkostemp replaces the six X in the buffer itself, so gTemporary then holds the real
        // name.
        const int fd = ::mkostemp(gTemporary, O_CLOEXEC);
        if (fd < 0)
            throw Error("AUSGABE " + inQuotes(path) + ": keine temporäre Datei in " + inQuotes(folder) + " möglich: " + reason());
        // Set only now, so that the handler does not unlink an unfinished pattern.
        gTemporaryExists = 1;
        fTemporary = gTemporary;
        fClose = fd;
        fFinal = real;
        // mkostemp creates the file for its owner alone, so commit() applies these permissions
        // later. A replaced file keeps its own bits; a new one gets the usual ones, 0644 with a
        // umask of 022.
        fMode = exists ? st.st_mode & 07777 : 0666 & ~currentUmask();
        fSink.emplace(fd, inQuotes(path));
    }

    // An fTemporary that is not empty means that commit() did not finish, so the partial output is
    // removed. After a commit, or for output written directly, there is nothing to remove.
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
            // Pipes and terminals cannot be flushed to disk and answer EINVAL, which is no failure
            // of the output.
            if (fClose >= 0 && ::fsync(fClose) != 0 && errno != EINVAL && errno != EROFS)
                throw Error("Schreiben nicht möglich: " + reason());
            return;
        }
        // The contents must be on disk before the rename; otherwise a crash could leave the final
        // name on an incomplete file.
        if (::fchmod(fClose, fMode) != 0 || ::fsync(fClose) != 0)
            throw Error("Schreiben in " + inQuotes(fFinal) + " nicht möglich: " + reason());
        const int fd = fClose;
        // Cleared before close() so that the destructor does not close the same number again, even
        // if close() reports an error.
        fClose = -1;
        if (::close(fd) != 0)
            throw Error("Schreiben in " + inQuotes(fFinal) + " nicht möglich: " + reason());
        // rename() swaps the file in one step: a reader of the target finds the old list or the
        // new one. If it fails, fTemporary is still set and the destructor cleans up.
        if (::rename(fTemporary.c_str(), fFinal.c_str()) != 0)
            throw Error("AUSGABE " + inQuotes(fFinal) + " lässt sich nicht ersetzen: " + reason());
        gTemporaryExists = 0;
        fTemporary.clear();
    }

private:
    static mode_t currentUmask()
    {
        // The umask can be read only by setting it, so it is put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    void open(int fd, std::string name, const struct stat& input)
    {
        struct stat st;
        // Catches a shell redirection of standard output onto the input file, which has no path to
        // compare. Only regular files count: a terminal may well be both input and output.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && sameFile(st, input))
            throw Error("AUSGABE ist dieselbe Datei wie EINGABE.");
        fSink.emplace(fd, std::move(name));
    }

    std::optional<FileSink> fSink;
    std::string fTemporary;
    std::string fFinal;
    mode_t fMode = 0;
    // The descriptor to close, or -1 where there is none: for standard output and after commit().
    int fClose = -1;
};

// The progress line on a terminal: from a second after the start, a few times a second.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled, std::uint64_t total) : fErr(err), fEnabled(enabled), fTotal(total) {}
    ~ProgressLine() { clear(); }

    // Takes the line off the terminal, for a message or the end.
    void clear()
    {
        if (fShown)
            fErr << "\r\033[K" << std::flush;
        fShown = false;
    }

    void update(const Progress& p)
    {
        using namespace std::chrono;
        const auto now = steady_clock::now();
        if (!fEnabled || now - fStart < seconds(1) || now - fLast < milliseconds(250))
            return;
        fLast = now;
        fShown = true;
        fErr << "\r" << kProgram << ": " << p.rows << " Zeilen, " << p.bytesRead / 1000000 << " MB";
        // Without a known size only the rows and megabytes read are shown.
        if (fTotal > 0)
            fErr << " von " << fTotal / 1000000 << " MB (" << p.bytesRead * 100 / fTotal << " %)";
        fErr << "\033[K" << std::flush;
    }

private:
    std::ostream& fErr;
    bool fEnabled;
    std::uint64_t fTotal;
    bool fShown = false;
    std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point fLast;
};

// Describes how the list was read, for the summary: "UTF-8 mit BOM, Trenner Tabulator,
// Dezimalkomma".
std::string dialectText(const Dialect& d)
{
    const std::string delimiter = d.delimiter == '\t' ? "Tabulator" : inQuotes(std::string(1, d.delimiter));
    return std::string(encodingName(d.encoding.encoding)) + (d.encoding.bom ? " mit BOM" : "") + ", Trenner " +
           delimiter + ", Dezimal" + (d.decimalMark == ',' ? "komma" : "punkt");
}

// Failed rows beyond this many are counted, not listed.
constexpr std::uint64_t kListedFailures = 20;

} // namespace

void removeTemporaryFileOnSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, onSignal);
}

int runConversion(const PriceRun& run, std::ostream& err, bool progress)
{
    const bool fromStdin = run.input == "-";
    const std::string inputName = fromStdin ? "(Standardeingabe)" : inQuotes(run.input);
    const int in = fromStdin ? STDIN_FILENO : ::open(run.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        err << kProgram << ": EINGABE " << inputName << " lässt sich nicht öffnen: " << reason() << "\n";
        return 2;
    }
    // Zeroed, so that after a failed fstat the input counts as no regular file and its size as
    // unknown.
    struct stat input {};
    ::fstat(in, &input);
    if (!fromStdin)
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t failed = 0;
    try {
        FileSource source(in, inputName);
        Target target(run.output, input);
        // Only a regular file has a size to measure progress against; a pipe passes 0. Declared
        // after the target, the line is destroyed before it.
        ProgressLine line(err, progress, S_ISREG(input.st_mode) ? input.st_size : 0);
        Hooks hooks;
        hooks.onProgress = [&](const Progress& p) { line.update(p); };
        hooks.onRow = [&](const RowResult& row) {
            // Only failed rows raise the count; from the 21st on they are no longer printed.
            if (row.outcome != RowResult::Outcome::Failed || ++failed > kListedFailures)
                return;
            line.clear();
            err << kProgram << ": Zeile " << row.line << ": " << row.reason
                << (row.cell.empty() ? "" : ": " + inQuotes(row.cell)) << "\n";
        };
        const Summary s = convert(source, target.sink(), run.options, hooks);
        // Reached only if convert() did not throw. Failed rows do not prevent it: the output is
        // put in place and the status is 1.
        target.commit();
        line.clear();
        if (failed > kListedFailures)
            err << kProgram << ": … und " << failed - kListedFailures << " weitere fehlerhafte Zeilen\n";
        err << kProgram << ": " << s.converted << " Zeilen umgerechnet, " << s.skipped << " übersprungen, " << s.failed
            << " fehlerhaft (" << dialectText(s.dialect) << ")\n";
        if (!fromStdin)
            ::close(in);
        return s.failed > 0 ? 1 : 0;
    } catch (const Error& e) {
        // Leaving the try block has already destroyed the progress line and the target, so the
        // message starts on a cleared line and the temporary file has been dealt with.
        err << kProgram << ": " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << kProgram << ": zu wenig Speicher\n";
    }
    if (!fromStdin)
        ::close(in);
    return 2;
}
