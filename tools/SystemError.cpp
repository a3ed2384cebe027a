/*
 * Maps an errno value to a German phrase: a known code returns its fixed text from the switch, and
 * any other falls through to a text built from its number. It reads only its argument, not errno,
 * so a caller can save the code before later calls overwrite it.
 */
#include "tools/SystemError.h"

#include <cerrno>

namespace kv {

std::string systemErrorText(int code)
{
    switch (code) {
    case ENOENT:
        return "Datei oder Ordner nicht gefunden";
    case ENOTDIR:
        return "ein Teil des Pfads ist kein Ordner";
    case EISDIR:
        return "ist ein Ordner";
    case EACCES:
        return "keine Berechtigung";
    case EPERM:
        return "nicht erlaubt";
    case EROFS:
        return "das Dateisystem ist schreibgeschützt";
    case ENOSPC:
        return "kein Platz mehr auf dem Datenträger";
    case EDQUOT:
        return "das Speicherkontingent ist erschöpft";
    case EFBIG:
        return "die Datei wird zu groß (Grenze der Dateigröße erreicht)";
    case ENAMETOOLONG:
        return "der Name ist zu lang";
    case ELOOP:
        return "zu viele Verweise hintereinander";
    case EMLINK:
        return "zu viele Verknüpfungen";
    case EIO:
        return "Lese- oder Schreibfehler des Datenträgers";
    case EBUSY:
        return "Gerät oder Datei ist belegt";
    case ETXTBSY:
        return "die Datei ist gerade als Programm in Gebrauch";
    // EMFILE is the limit of this process, ENFILE that of the whole system; both give one text.
    case EMFILE:
    case ENFILE:
        return "zu viele offene Dateien";
    case EEXIST:
        return "ist schon vorhanden";
    case ENOTEMPTY:
        return "der Ordner ist nicht leer";
    case EXDEV:
        return "nicht über die Grenze zwischen zwei Dateisystemen hinweg möglich";
    case ENXIO:
    case ENODEV:
        return "Gerät nicht vorhanden";
    case EPIPE:
        return "der Empfänger hat die Verbindung geschlossen";
    case ENOMEM:
        return "zu wenig Speicher";
    // On Linux ENOTSUP has this same value, so a case of its own would not compile there.
    case EOPNOTSUPP:
        return "vom Dateisystem nicht unterstützt";
    case ESTALE:
        return "die Datei im Netzlaufwerk ist nicht mehr gültig";
    case EINVAL:
        return "vom Dateisystem nicht angenommen";
    }
    // Zero and negative codes end here too: -1 gives "Systemfehler Nr. -1".
    return "Systemfehler Nr. " + std::to_string(code);
}

} // namespace kv
