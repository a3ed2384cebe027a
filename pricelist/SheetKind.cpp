/*
 * Tells a workbook from a list by reading the start of a regular file and comparing it with the
 * ZIP and OLE signatures.
 */
#include "pricelist/SheetKind.h"

#include "pricelist/Sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::prices {

std::string firstBytes(const std::string& path, std::size_t count)
{
    std::string bytes(count, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, bytes.data(), count);
    ::close(fd);
    // A failed read (-1) leaves an empty string, which matches neither signature, just as an empty
    // file does.
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

bool isSpreadsheetFile(const std::string& path)
{
    // A pipe's bytes, once read, would be missing from the list.
    struct stat file {};
    if (path == "-" || ::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    return startsWorkbook(firstBytes(path, kOleMagic.size()));
}

} // namespace kv::prices
