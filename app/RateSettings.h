#pragma once

#include "tools/Vat.h"

#include <ostream>

class TFormSolvarin;

// The pair of rates kept between runs, in the user's settings: the application's QSettings
// (TApplication makes them an INI file under "KORVANT/kvSolvarin").  Neither call ever fails the program: what cannot be read or written
// is said in one line on `err`.
class TRateSettings {
public:
    // The pair kept; the default pair where none is kept yet, and where the file cannot be
    // read or holds no pair of rates (then with a line on err).
    static kv::VatRates Load(std::ostream& err);
    // Keeps the pair; returns false, with a line on err, where the file cannot be written.
    static bool Save(const kv::VatRates& rates, std::ostream& err);
    // Keeps every pair the user chooses in the window; where that fails, the window says so.
    static void KeepChosenRates(TFormSolvarin& form, std::ostream& err);
};
