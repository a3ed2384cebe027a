#pragma once

#include <string>

namespace kv {

// The reason of the system error `code` (an errno value) in German, whatever the locale, for
// messages such as "EINGABE „a.csv“ lässt sich nicht öffnen: Datei oder Ordner nicht gefunden".
// The errors that files, folders and disks give have a sentence of their own; any other code
// gives "Systemfehler Nr. CODE", never the C library's English text.
std::string systemErrorText(int code);

} // namespace kv
