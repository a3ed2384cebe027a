#pragma once

#include "pricelist/PriceList.h"

#include <cstdint>
#include <functional>
#include <string>

// Price lists converted from file to file, never leaving a half-written file behind.
namespace kv::prices {

// How convertFile writes a regular file before it takes the target's place.
enum class TemporaryFile {
    // A file without a name in the target's folder, named only when complete: the kernel
    // removes it with the process, whatever ends it.  Where the file system has no such files,
    // Named is used.
    Unnamed,
    // A hidden file ".NAME.XXXXXX" beside the target, removed by prepareSignals()'s handlers;
    // SIGKILL or a power cut leaves it.  Chosen directly only to test what Unnamed falls back to.
    Named,
};

// Sets the process up for convertFile: a file-size limit (ulimit -f) makes the writing fail
// with an error convertFile reports instead of ending the process, and every signal that ends
// a process by default first removes a named temporary file, then ends it as it would have
// (a signal that was ignored, as nohup's SIGHUP, stays ignored).
void prepareSignals();

// Converts the file `input` to `output`, standard input and output for "-".  A workbook
// (isSpreadsheetFile, or on standard input its first bytes) goes to convertSheet(), which writes
// through replaceFile() whatever `temporary` says; one on standard input is first copied to a
// temporary file that takes its place, as a workbook's container is read from its end.
// options.sheet for a CSV list is an Error.  A CSV list: a device or FIFO
// written directly, a regular file through a temporary file in its folder that is flushed to
// disk and takes the target's place only when complete.  The target keeps its permissions.
// Without a result (hasResult), no file is put in place (an existing target stays as it was)
// and the summary says why.  Throws Error (Cancelled through
// hooks.cancel) as convertList() does, and where a file cannot be opened or written, `output` is
// `input` (also as standard output, appended to), or `output` is read-only: not writable for
// the user, or without write permission for its owner (`chmod u-w`), which holds for root too;
// no output file and no temporary file are then left.  One conversion at a time per process.
Report convertFile(const std::string& input, const std::string& output, const Options& options, const Hooks& hooks,
                    TemporaryFile temporary = TemporaryFile::Unnamed);

// Reads the list or workbook `input` ("-": standard input) as convertFile converts it and writes
// nothing: what a run would do.  Throws Error as convertFile does.
Report checkFile(const std::string& input, const Options& options, const Hooks& hooks);

// Writes `bytes` to the file `path` as convertFile writes its output: never a half-written
// file, never over `input` or a read-only file.  Throws Error where it cannot.
void writeFile(const std::string& path, std::string_view bytes, const std::string& input);

// Writes the file `path` through `write`, as convertFile writes its output to a regular file:
// `write` gets the descriptor of a new empty file beside `path`, open for writing and seeking,
// and returns whether it wrote a result; only then is the file flushed to disk and put in
// `path`'s place (through a symbolic link, in the place of the file it names) with the
// permissions of the file it replaces.  Without a result, or where `write` throws, no file is
// left and an existing `path` stays as it was.  Standard output ("-"), a device or a FIFO, which
// cannot seek, get what `write` wrote to a temporary file, copied once it is complete.  Throws
// Error as convertFile does for its output.
void replaceFile(const std::string& path, const std::string& input, const std::function<bool(int fd)>& write);

// Whether a conversion that ended with `summary` has a result to write: a row was converted, or
// `options` name no price column (a copy).  convertFile puts no file in place without one.
bool hasResult(const Report& summary, const Options& options);

// A temporary file without a name in $TMPDIR (else /tmp), open for reading and writing; gone
// once closed.  Throws Error where there is none.
int unnamedTemporary();

// Writes all of `bytes` to `fd`, on after a signal or a short write: 0, or the errno value of
// the failure (ENOSPC where the system took nothing).
int writeAll(int fd, std::string_view bytes);

// A list's path as messages name it: "(Standardeingabe)" for "-", else in quotes.
std::string shownPath(const std::string& path);

// The file a list's path opens: standard input for "-".
std::string openedPath(const std::string& path);

// The size of a regular file ("-": standard input), 0 for anything else.
std::uint64_t fileSize(const std::string& path);

} // namespace kv::prices
