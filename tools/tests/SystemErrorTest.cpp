/*
 * Checks the German wording that systemErrorText gives for errno values. A table of cases drives
 * one parameterized test, which compares the whole text, while a plain test runs through the low
 * codes and sets each text against strerror in the C locale. The table also fixes the fallback: a
 * code without wording, or 0, yields its number instead of an empty text.
 */
#include "testing/CaseName.h"
#include "tools/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace {

using kv::systemErrorText;

struct ErrorCase {
    const char* name;
    // googletest finds this by argument-dependent lookup, so a failing case is shown by its name
    // and not as raw bytes.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
    int code;
    const char* want;
};

class SystemErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(SystemErrorTest, SaysTheReasonInGerman)
{
    EXPECT_EQ(systemErrorText(GetParam().code), GetParam().want);
}

// What a user meets with files: each needs its own words, as they call for different remedies.
const ErrorCase kErrorCases[] = {
    {"Missing", ENOENT, "Datei oder Ordner nicht gefunden"},
    {"NotAFolder", ENOTDIR, "ein Teil des Pfads ist kein Ordner"},
    {"AFolder", EISDIR, "ist ein Ordner"},
    {"NoPermission", EACCES, "keine Berechtigung"},
    {"NotAllowed", EPERM, "nicht erlaubt"},
    {"ReadOnlyFileSystem", EROFS, "das Dateisystem ist schreibgeschützt"},
    {"DiskFull", ENOSPC, "kein Platz mehr auf dem Datenträger"},
    {"QuotaExceeded", EDQUOT, "das Speicherkontingent ist erschöpft"},
    // What write() gives under `ulimit -f` once SIGXFSZ is ignored.
    {"FileTooLarge", EFBIG, "die Datei wird zu groß (Grenze der Dateigröße erreicht)"},
    {"NameTooLong", ENAMETOOLONG, "der Name ist zu lang"},
    {"TooManyLinks", EMLINK, "zu viele Verknüpfungen"},
    {"SymbolicLinkLoop", ELOOP, "zu viele Verweise hintereinander"},
    {"InputOutput", EIO, "Lese- oder Schreibfehler des Datenträgers"},
    {"Busy", EBUSY, "Gerät oder Datei ist belegt"},
    {"TooManyOpenFiles", EMFILE, "zu viele offene Dateien"},
    {"TooManyOpenFilesInTheSystem", ENFILE, "zu viele offene Dateien"},
    {"ClosedPipe", EPIPE, "der Empfänger hat die Verbindung geschlossen"},
    // A code without words of its own still names itself, for a report to the developers.
    {"Unknown", 4711, "Systemfehler Nr. 4711"},
    {"NoError", 0, "Systemfehler Nr. 0"},
};

INSTANTIATE_TEST_SUITE_P(Codes, SystemErrorTest, testing::ValuesIn(kErrorCases), CaseName());

TEST(SystemError, NeverTheLibrarysEnglish)
{
    // Copied into a string, because a later setlocale call may overwrite the buffer it returns.
    // The copy restores the locale after the loop, which the EXPECT checks don't leave early.
    const std::string before = std::setlocale(LC_MESSAGES, nullptr);
    std::setlocale(LC_MESSAGES, "C");
    // Codes without a German wording are covered as well: their numbered fallback must also differ
    // from strerror's text.
    for (int code = 1; code < 200; ++code) {
        const std::string english = std::strerror(code);
        const std::string text = systemErrorText(code);
        EXPECT_NE(text, english) << code;
        EXPECT_FALSE(text.empty()) << code;
    }
    std::setlocale(LC_MESSAGES, before.c_str());
}

} // namespace
